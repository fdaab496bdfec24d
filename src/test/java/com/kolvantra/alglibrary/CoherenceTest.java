package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.Random;
import org.junit.jupiter.api.Test;

class CoherenceTest {
    private static double[] bands(Coherence c) {
        return new double[] {c.delta, c.theta, c.alpha, c.beta, c.gamma};
    }

    /** One channel of 512 samples: a 10 Hz sine and noise. */
    private static double[] channel(long seed) {
        Random random = new Random(seed);
        double[] x = new double[512];
        for (int t = 0; t < x.length; ++t)
            x[t] = Math.sin(2 * Math.PI * 10 * t / 250.0) + random.nextGaussian();
        return x;
    }

    @Test
    void channelAgainstMinusTwiceItselfIsCoherentAndAZeroChannelIsNot() {
        double[] x = channel(1);
        // Second channel at len = 600 (-2 times the first), with ignored samples between.
        double[] input = new double[1112];
        for (int t = 0; t < 512; ++t) {
            input[t] = x[t];
            input[600 + t] = -2 * x[t];
        }
        for (int t = 512; t < 600; ++t) input[t] = 1e9;
        for (double b : bands(NativeLib.getCoherence(input, 600))) assertEquals(1.0, b, 1e-12);

        double[] withZero = new double[1024];
        System.arraycopy(x, 0, withZero, 0, 512);
        for (double b : bands(NativeLib.getCoherence(withZero, 512)))
            assertTrue(Double.isNaN(b), "zero channel: " + b);

        // len below 512: the channels overlap; valid, and the array is left as it was.
        double[] copy = x.clone();
        Coherence overlap = NativeLib.getCoherence(x, 0);
        assertNotNull(overlap);
        for (double b : bands(overlap)) assertEquals(1.0, b, 1e-12);
        assertEquals(Arrays.toString(copy), Arrays.toString(x));
    }

    @Test
    void exactlyLenPlus512ValuesAreEnough() {
        assertNotNull(NativeLib.getCoherence(channel(2), 0));
    }
}
