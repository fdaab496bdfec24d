package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * The real-time entry on the JVM. Each test feeds slots that no other test of this JVM feeds
 * (5 to 9), so every stream starts from filters at rest.
 */
class RealtimeTest {
    private static final int BLOCK = 29;

    /** Block {@code k} with the same EEG-like samples on both channels. */
    private static double[] sameOnBoth(int slot, int k) {
        double[] block = new double[2 * BLOCK];
        for (int i = 0; i < BLOCK; ++i)
            block[i] = block[BLOCK + i] = TestStreams.eeg(slot, 0, (long) k * BLOCK + i);
        return block;
    }

    /**
     * Whether block {@code b} (one-based) completes a window: window w needs 512 + 125 w samples.
     */
    private static boolean completesWindow(int b) {
        int before = BLOCK * (b - 1), now = BLOCK * b;
        for (int w = 0; 512 + 125 * w <= now; ++w)
            if (512 + 125 * w > before)
                return true;
        return false;
    }

    /**
     * With the same signal on both channels every channel mean is that channel's value, so the
     * record's relations can be checked from the Java fields alone: relative energies are the
     * absolute ones in percent of the five-band total (exactly), emotion is 0, fatigue is log10 of
     * (delta + theta + alpha) / beta, focus plus relaxation is log10 of theta / alpha, and with a
     * correlation of 1 mindfulness is focus - 2.
     */
    @Test
    void everyFieldCarriesItsIndexAndEnergy() {
        NativeLib.init();
        int windows = 0;
        for (int b = 1; b <= 60; ++b) {
            AlgorithmTarget r = NativeLib.algorithm(sameOnBoth(9, b - 1), 9);
            assertNotNull(r.energy);
            assertEquals(2, r.sqd.length);
            String at = "block " + b;
            if (!completesWindow(b)) {
                assertEquals(0, r.sqdValid, at);
                assertEquals(0, r.isValid, at);
                int code = windows == 0 ? 1 : 0;
                assertArrayEquals(new int[] {code, code}, r.sqd, at);
                assertEquals(0.0, r.focus + r.mindfulness + r.fatigue + r.energy.alphaRelative, at);
                continue;
            }
            ++windows;
            assertEquals(1, r.sqdValid, at);
            assertEquals(1, r.isValid, at);
            assertArrayEquals(new int[] {0, 0}, r.sqd, at);
            Energy e = r.energy;
            double total =
                    (((e.deltaAbsolute + e.thetaAbsolute) + e.alphaAbsolute) + e.betaAbsolute)
                    + e.gammaAbsolute;
            assertEquals((e.deltaAbsolute * 100) / total, e.deltaRelative, at);
            assertEquals((e.thetaAbsolute * 100) / total, e.thetaRelative, at);
            assertEquals((e.alphaAbsolute * 100) / total, e.alphaRelative, at);
            assertEquals((e.betaAbsolute * 100) / total, e.betaRelative, at);
            assertEquals((e.gammaAbsolute * 100) / total, e.gammaRelative, at);
            assertEquals(0.0, r.emotion, at);
            double fatigue = Math.log10(
                    ((e.deltaRelative + e.thetaRelative) + e.alphaRelative) / e.betaRelative);
            assertEquals(fatigue, r.fatigue, 1e-14, at);
            assertTrue(r.focus > -1 && r.focus < 3, at);
            assertEquals(Math.log10(e.thetaRelative / e.alphaRelative), r.focus + r.relaxation,
                    1e-12, at);
            assertEquals(r.focus - 2, r.mindfulness, 1e-9, at);
            assertTrue(r.stress < 0, at + ": 20-37 Hz is part of beta");
        }
        assertEquals(10, windows);
    }

    /**
     * FP8 goes flat after the first window (block 18), so the window of block 22 is bad on FP8
     * only: each flag lands in its own field, the energies and focus are those of the last good
     * window, and without a correlation mindfulness equals focus.
     */
    @Test
    void aBadWindowOnOneChannelKeepsTheLastGoodEnergies() {
        NativeLib.init();
        AlgorithmTarget good = null, bad = null;
        for (int k = 0; k < 22; ++k) {
            double[] block = TestStreams.realtimeBlock(5, k);
            if (k >= 18)
                Arrays.fill(block, BLOCK, 2 * BLOCK, 0.0);
            AlgorithmTarget r = NativeLib.algorithm(block, 5);
            if (k == 17)
                good = r;
            if (k == 21)
                bad = r;
        }
        assertEquals(1, good.isValid);
        assertTrue(good.mindfulness != good.focus, "a good window has a correlation");
        assertEquals(0, bad.isValid);
        assertEquals(1, bad.sqdValid);
        assertArrayEquals(new int[] {0, 5}, bad.sqd, "FP7 good, FP8 a flat stretch");
        double[] goodValues = {good.focus, good.emotion, good.stress, good.fatigue, good.relaxation,
                good.energy.alphaRelative, good.energy.betaRelative, good.energy.thetaRelative,
                good.energy.deltaRelative, good.energy.gammaRelative, good.energy.alphaAbsolute,
                good.energy.betaAbsolute, good.energy.thetaAbsolute, good.energy.deltaAbsolute,
                good.energy.gammaAbsolute};
        double[] badValues = {bad.focus, bad.emotion, bad.stress, bad.fatigue, bad.relaxation,
                bad.energy.alphaRelative, bad.energy.betaRelative, bad.energy.thetaRelative,
                bad.energy.deltaRelative, bad.energy.gammaRelative, bad.energy.alphaAbsolute,
                bad.energy.betaAbsolute, bad.energy.thetaAbsolute, bad.energy.deltaAbsolute,
                bad.energy.gammaAbsolute};
        assertArrayEquals(goodValues, badValues, "indices and energies of the last good window");
        assertEquals(bad.focus, bad.mindfulness, "correlation 0 on a bad window");
    }

    @Test
    void anIndexOutsideTheTableContinuesTheLastSlotWithoutSavingIt() {
        NativeLib.init();
        for (int k = 0; k < 17; ++k) NativeLib.algorithm(TestStreams.realtimeBlock(8, k), 8);
        AlgorithmTarget outside = NativeLib.algorithm(TestStreams.realtimeBlock(8, 17), 10);
        assertEquals(1, outside.sqdValid);
        NativeLib.algorithm(TestStreams.realtimeBlock(8, 17), -1);
        AlgorithmTarget slot = NativeLib.algorithm(TestStreams.realtimeBlock(8, 17), 8);
        assertEquals(TestStreams.describe(slot), TestStreams.describe(outside));
    }
}
