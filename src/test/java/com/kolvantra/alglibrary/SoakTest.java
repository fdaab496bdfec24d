package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * Every entry called many times in a loop, in a JVM of its own with -Xcheck:jni (so the library
 * state of the other tests is left alone, and theirs does not blur the memory figures): no crash,
 * no JNI warning, no leak. The child's heap is fixed and pre-touched, so resident memory grows
 * only with native allocations; after the loop it may exceed the figure taken after the first
 * tenth of the calls by at most {@link #RSS_BOUND_KIB} (4 MiB; the JVM itself adds about 1 MiB).
 * Over the remaining nine tenths, a leak of 48 bytes per call of any one entry exceeds that in
 * the full form, one of 500 bytes in the CI form.
 *
 * <p>Calls per entry: the system property {@code alg.soak.calls}, 10,000 by default (the CI
 * form); the full form is 100,000 ({@code ALG_SOAK_CALLS=100000}, see {@code
 * scripts/reliability.sh soak}). {@code init} and {@code sleepReset} get their calls in a second
 * loop, so that the first loop reaches analysis windows and the sleep point.
 */
class SoakTest {
    private static final String CALLS_PROPERTY = "alg.soak.calls";
    private static final long RSS_BOUND_KIB = 4 * 1024;

    private static long residentKiB() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status")))
            if (line.startsWith("VmRSS:"))
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
        throw new IOException("no VmRSS in /proc/self/status");
    }

    /** A main-layout frame of n sample groups with a time marker at group 1. */
    private static String frame(int index, int groups, int groupBytes) {
        StringBuilder b = new StringBuilder();
        b.append(String.format("%02X%02X", index & 0xFF, groupBytes * groups + 3));
        for (int g = 0; g < groups; ++g) {
            b.append(g == 1 ? "80" : "60").append("00");
            for (int k = 2; k < groupBytes; ++k)
                b.append(String.format("%02X", (index + g * k) & 0xFF));
        }
        return b.append("AA").toString();
    }

    @Test
    void everyEntryManyTimesKeepsMemoryFlat() throws Exception {
        int calls = Integer.getInteger(CALLS_PROPERTY, 10_000);
        // A fixed, pre-touched heap: its pages are resident from the start, so what grows is
        // native.
        String out = ChildJvm.run(Loop.class,
                List.of("-Xms96m", "-Xmx96m", "-XX:+AlwaysPreTouch",
                        "-D" + CALLS_PROPERTY + "=" + calls));
        assertTrue(out.contains("soak: " + calls + " calls per entry"), out);
    }

    /** The loop, run in the child JVM; throws (and exits non-zero) on any failure. */
    static final class Loop {
        public static void main(String[] args) throws IOException {
            run(Integer.getInteger(CALLS_PROPERTY));
        }
    }

    private static void run(int calls) throws IOException {
        NativeLib.init();
        NativeLib.sleepReset();
        double[] curve = TestStreams.curve(300, 0.5, 7);
        double[] ramp = new double[300];
        for (int i = 0; i < ramp.length; ++i) ramp[i] = i;
        double[] coherenceInput = new double[1024];
        for (int i = 0; i < 1024; ++i) coherenceInput[i] = TestStreams.eeg(i / 512, 0, i);
        String mainFrame = frame(5, 10, 8), rvFrame = frame(6, 12, 6);
        int[] blocks = new int[10];
        int sleepPoint = 0;
        long checksum = 0;

        long afterTenth = 0;
        for (int i = 0; i < calls; ++i) {
            if (i == calls / 10) {
                System.gc();
                afterTenth = residentKiB();
            }
            int slot = i % 10;
            AlgorithmTarget r =
                    NativeLib.algorithm(TestStreams.realtimeBlock(slot, blocks[slot]++), slot);
            checksum += r.isValid + r.sqd[0];
            checksum += NativeLib.getEegData(mainFrame).groupCount;
            checksum += NativeLib.getEegDataRV7345(rvFrame).groupCount;
            checksum += NativeLib.smoothArray(curve, 300, i & 1).length;
            checksum += NativeLib.quantizationAlgorithm(curve, 0.6, 0.4).length;
            checksum += NativeLib.focusScoreCalculate(curve, new int[] {0, 2, 3, 4}[i & 3]).rank;
            checksum += NativeLib.radarMap(curve)[0];
            checksum += NativeLib.getAlgorithmK(ramp, curve, 1).length;
            checksum += (long) (NativeLib.mapStress(0.01 * (i % 50))
                    + NativeLib.mapFocus(0.01 * (i % 50)) + NativeLib.mapFatigue(0.01 * (i % 50)));
            checksum += NativeLib.getMindfulnessScore(curve, 300 - i % 7).score;
            assertNotNull(NativeLib.getCoherence(coherenceInput, 512));
            int point = NativeLib.sleepDetect(TestStreams.sleepBlock(i), 16);
            assertTrue(sleepPoint == 0 || point == sleepPoint, "the sleep point stays once found");
            sleepPoint = point;
            String name = "soak-" + (i % 13);
            int bound = NativeLib.addDevice(name);
            if (bound >= 0) // -1 only when other tests left all ten slots busy
                assertEquals(bound, NativeLib.deleteDevice(name));
        }
        for (int i = 0; i < calls; ++i) {
            NativeLib.init();
            NativeLib.sleepReset();
        }
        System.gc();
        long after = residentKiB();
        assertTrue(checksum != 0);
        assertTrue(calls < TestStreams.SLEEP_FOUND_BY || sleepPoint > 0, "no sleep point");
        System.out.println("soak: " + calls + " calls per entry, resident " + afterTenth
                + " KiB after a tenth, " + after + " KiB after all");
        // AddressSanitizer holds freed memory in quarantine, so there resident memory says nothing
        // of leaks: the bound holds for the plain build.
        boolean sanitized = System.getenv().getOrDefault("LD_PRELOAD", "").contains("libasan");
        assertTrue(sanitized || after - afterTenth <= RSS_BOUND_KIB,
                "resident memory grew from " + afterTenth + " KiB to " + after + " KiB");
    }
}
