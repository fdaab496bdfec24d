package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * A result array the JVM cannot allocate: in a child JVM with a small heap, the entries whose
 * result is as long as their input get an input that fills most of the heap. The JVM's own
 * OutOfMemoryError must reach the caller with no further JNI call (-Xcheck:jni would report one),
 * and the library must work on afterwards. Every other failing JNI call and refused allocation is
 * forced natively, on a stand-in JVM (src/test/cpp/jni).
 */
class OutOfMemoryTest {
    static final class Probe {
        public static void main(String[] args) {
            double[] huge = new double[5_000_000]; // 40 MB of a 64 MB heap
            List<Runnable> calls = List.of(()
                                                   -> NativeLib.quantizationAlgorithm(huge, 2, 1),
                    ()
                            -> NativeLib.smoothArray(huge, huge.length, 1),
                    () -> NativeLib.focusScoreCalculate(huge, 4));
            for (Runnable call : calls) {
                try {
                    call.run();
                    System.out.println("no error");
                } catch (OutOfMemoryError expected) {
                    System.out.println("OutOfMemoryError");
                }
            }
            double[] small = {1, 2, 0, 5};
            System.out.println("after: " + NativeLib.quantizationAlgorithm(small, 2, 1)[3]);
        }
    }

    @Test
    void aResultArrayTheJvmCannotAllocateThrowsAndTheLibraryWorksOn() throws Exception {
        String out = ChildJvm.run(Probe.class, List.of("-Xmx64m", "-XX:+UseSerialGC"));
        assertEquals(3, out.lines().filter(l -> l.equals("OutOfMemoryError")).count(), out);
        assertTrue(out.contains("after: 100.0"), out);
    }
}
