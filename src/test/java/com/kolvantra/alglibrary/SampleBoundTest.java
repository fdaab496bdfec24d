package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * Samples as large as {@link NativeLib#MAX_SAMPLE} are carried: a slot or the sleep detector fed
 * the largest accepted values (constant, or alternating in sign, which a filter amplifies most)
 * gives finite results afterwards and, once the filters have rung down, exactly what a detector
 * that never saw them gives. Just beyond the bound a sample is refused naming its position and
 * value (the other refused forms are in BadInputTest).
 */
class SampleBoundTest {
    static final double MAX = NativeLib.MAX_SAMPLE;
    static final int WARM_UP = 60; // clean blocks first: the slot has good band powers to repeat
    static final int BURST = 20; // blocks of the largest samples
    static final int SETTLED = 1200; // blocks after which the filters have rung down (about 140 s)

    /** Sample i of a burst block: "constant" or "alternating" in sign, the other row negated. */
    static double burst(String form, int channel, int i) {
        double v = form.equals("constant") || i % 2 == 0 ? MAX : -MAX;
        return channel == 0 ? v : -v;
    }

    static boolean finite(AlgorithmTarget r) {
        Energy e = r.energy;
        double[] values = {r.mindfulness, r.focus, r.emotion, r.stress, r.fatigue, r.relaxation,
                e.alphaRelative, e.betaRelative, e.thetaRelative, e.deltaRelative, e.gammaRelative,
                e.alphaAbsolute, e.betaAbsolute, e.thetaAbsolute, e.deltaAbsolute, e.gammaAbsolute};
        for (double v : values)
            if (!Double.isFinite(v))
                return false;
        return true;
    }

    /**
     * Real-time (args: "realtime" form): slot a gets the clean stream with a burst in place of
     * blocks WARM_UP.., slot b the clean stream throughout. Prints the first block from the
     * burst on with a non-finite evaluated result (-1: none) and whether the two slots agree
     * from SETTLED on. Sleep (args: "sleep"
     * form or "sleep" "none"): a burst of 64 blocks, then a recording; prints its sleep point.
     */
    static final class Probe {
        public static void main(String[] args) {
            String form = args[1];
            if (args[0].equals("sleep")) {
                NativeLib.sleepReset();
                if (!form.equals("none")) {
                    double[][] b = new double[2][TestStreams.SLEEP_BLOCK];
                    for (int k = 0; k < 64; ++k) {
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < TestStreams.SLEEP_BLOCK; ++i)
                                b[c][i] = burst(form, c, i);
                        NativeLib.sleepDetect(b, TestStreams.SLEEP_BLOCK);
                    }
                    NativeLib.sleepReset();
                }
                int point = 0;
                for (int k = 0; k < TestStreams.SLEEP_FOUND_BY; ++k)
                    point = NativeLib.sleepDetect(
                            TestStreams.sleepBlock(k), TestStreams.SLEEP_BLOCK);
                System.out.println("sleep point " + point);
                return;
            }
            NativeLib.init();
            int a = NativeLib.addDevice("bound-a"), b = NativeLib.addDevice("bound-b");
            int firstNonFinite = -1;
            boolean agree = true;
            for (int k = 0; k < SETTLED + 200; ++k) {
                double[] clean = TestStreams.realtimeBlock(0, k);
                double[] fed = clean.clone();
                if (k >= WARM_UP && k < WARM_UP + BURST)
                    for (int i = 0; i < fed.length; ++i)
                        fed[i] = burst(form, i / TestStreams.BLOCK, i);
                AlgorithmTarget ra = NativeLib.algorithm(fed, a);
                AlgorithmTarget rb = NativeLib.algorithm(clean, b);
                if (k >= WARM_UP && ra.sqdValid == 1 && !finite(ra) && firstNonFinite < 0)
                    firstNonFinite = k;
                if (k >= SETTLED)
                    agree &= TestStreams.describe(ra).equals(TestStreams.describe(rb));
            }
            System.out.println("first non-finite " + firstNonFinite);
            System.out.println("agree " + agree);
        }
    }

    @Test
    void aSlotFedTheLargestSamplesStaysFiniteAndSettlesOnTheCleanResults() throws Exception {
        for (String form : List.of("constant", "alternating")) {
            String out = ChildJvm.run(Probe.class, List.of(), "realtime", form);
            assertTrue(out.contains("first non-finite -1"), form + ": " + out);
            assertTrue(out.contains("agree true"), form + ": " + out);
        }
    }

    @Test
    void theSleepDetectorFedTheLargestSamplesFindsTheSameSleepPoint() throws Exception {
        String fresh = ChildJvm.run(Probe.class, List.of(), "sleep", "none");
        assertNotEquals("sleep point 0", fresh.strip(), "the recording has a sleep point");
        for (String form : List.of("constant", "alternating"))
            assertEquals(fresh, ChildJvm.run(Probe.class, List.of(), "sleep", form), form);
    }

    @Test
    void justBeyondTheBoundIsRefusedNamingPositionAndValue() {
        double beyond = Math.nextUp(MAX);
        double[] block = new double[58];
        block[40] = -beyond;
        IllegalArgumentException e = TestSupport.assertRejects(IllegalArgumentException.class,
                "algorithm", "inData[40]", () -> NativeLib.algorithm(block, 3));
        String message = e.getMessage();
        assertEquals(-beyond,
                Double.parseDouble(
                        message.substring(message.indexOf("(was ") + 5, message.length() - 1)),
                message);
        double[] accepted = new double[58];
        accepted[40] = -MAX;
        NativeLib.algorithm(accepted, 3); // no exception
        NativeLib.sleepDetect(new double[][] {new double[16], new double[16]}, 16);
    }
}
