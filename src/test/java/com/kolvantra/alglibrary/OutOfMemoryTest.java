package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Supplier;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;

/**
 * A result array the JVM cannot allocate: in a child JVM with a small heap, the entries whose
 * result is as long as their input get an input that fills most of the heap. The JVM's own
 * OutOfMemoryError must reach the caller with no further JNI call (-Xcheck:jni would report one),
 * and the library must work on afterwards. And each allocation of the library refused in turn, in
 * child JVMs with the refuser preloaded (its path in the property alg.refuse.malloc): the entry
 * that met it throws OutOfMemoryError naming itself, every other gives its result. Every other
 * failing JNI call is forced natively, on a stand-in JVM (src/test/cpp/jni).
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

    /** Every report entry that allocates working memory in the library, once each, in order. */
    static final class ReportCalls {
        static double[] curve(int n) {
            double[] c = new double[n];
            for (int i = 0; i < n; ++i) c[i] = 0.4 + 0.001 * (i % 17) + (i == 50 ? 5 : 0);
            return c;
        }

        public static void main(String[] args) {
            Map<String, Supplier<Object>> calls = new LinkedHashMap<>();
            calls.put("radarMap", () -> Arrays.toString(NativeLib.radarMap(curve(200))));
            calls.put("focusScoreCalculate", () -> {
                FocusStruct f = NativeLib.focusScoreCalculate(curve(40), 0);
                return f.mean + " " + f.max + " " + f.rank + " " + Arrays.toString(f.focuses);
            });
            calls.put(
                    "smoothArray", () -> Arrays.toString(NativeLib.smoothArray(curve(40), 40, 0)));
            calls.put("getAlgorithmK",
                    () -> Arrays.toString(NativeLib.getAlgorithmK(curve(9), curve(9), 1)));
            calls.put("quantizationAlgorithm",
                    () -> Arrays.toString(NativeLib.quantizationAlgorithm(curve(9), 0.5, 0.3)));
            calls.forEach((method, call) -> {
                try {
                    System.out.println(method + " = " + call.get());
                } catch (OutOfMemoryError e) {
                    System.out.println(method + " ! " + e.getMessage());
                }
            });
        }
    }

    static List<String> reportLines(Map<String, String> env) throws Exception {
        return ChildJvm.run(ReportCalls.class, List.of(), env)
                .lines()
                .filter(l -> l.contains(" = ") || l.contains(" ! "))
                .collect(Collectors.toList());
    }

    @Test
    void eachRefusedLibraryAllocationThrowsFromTheEntryThatMetIt() throws Exception {
        String refuser = System.getProperty("alg.refuse.malloc");
        Assumptions.assumeTrue(refuser != null, "no refuser (a sanitizer owns malloc)");
        List<String> expected = reportLines(Map.of());
        assertEquals(5, expected.stream().filter(l -> l.contains(" = ")).count(),
                String.join("\n", expected));
        Set<String> failed = new TreeSet<>();
        int n = 1;
        for (;; ++n) {
            assertTrue(n < 100, "the count never passed the entries' allocations");
            List<String> got =
                    reportLines(Map.of("LD_PRELOAD", refuser, "ALG_REFUSE_MALLOC", "" + n));
            assertEquals(expected.size(), got.size(), String.join("\n", got));
            int refused = 0;
            for (int k = 0; k < got.size(); ++k) {
                String line = got.get(k);
                if (line.equals(expected.get(k)))
                    continue;
                String method = expected.get(k).split(" ")[0];
                assertTrue(line.startsWith(method + " ! NativeLib." + method + ": "),
                        "allocation " + n + ": " + line);
                failed.add(method);
                ++refused;
            }
            if (refused == 0)
                break;
            assertEquals(1, refused, "allocation " + n + ": " + got);
        }
        // Counted from the code: radarMap 4 (the working copy, the clean-up, the abscissas, the
        // fit), focusScoreCalculate 3 (the score curve, the clean-up, the median), smoothArray 3
        // (the working copy, the output, the clean-up), getAlgorithmK 1, quantizationAlgorithm 1.
        assertEquals(12, n - 1, "allocations refused");
        assertEquals(
                "[focusScoreCalculate, getAlgorithmK, quantizationAlgorithm, radarMap, smoothArray]",
                failed.toString());
    }
}
