package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

class SleepTest {
    private static final double RATE = 250;

    /** Start of the k-th 13 Hz burst of 1.2 s, in seconds: one every 10 s from 380 s on. */
    private static double burstStart(int k) {
        return 380 + 10 * k;
    }

    /**
     * A synthetic night of 460 s: steady 30 Hz power (so the stability test fires after six
     * minutes), alpha, a little noise, and six spindle bursts. FP8 is 0.8 times FP7.
     */
    private static double[] night() {
        double[] x = new double[(int) (460 * RATE)];
        int seed = 1;
        for (int n = 0; n < x.length; n++) {
            double t = n / RATE;
            seed = seed * 1664525 + 1013904223;
            double noise = 2.0 * ((seed >>> 8) / 16777216.0 - 0.5);
            x[n] = 2 * Math.sin(2 * Math.PI * 30 * t) + 6 * Math.sin(2 * Math.PI * 9 * t) + noise;
            for (int k = 0; k < 6; k++)
                if (t >= burstStart(k) && t < burstStart(k) + 1.2)
                    x[n] += 20 * Math.sin(2 * Math.PI * 13 * t);
        }
        return x;
    }

    private static double[][] block(double[] x, int b) {
        double[][] rows = new double[2][16];
        for (int j = 0; j < 16; j++) {
            rows[0][j] = x[b * 16 + j];
            rows[1][j] = 0.8 * rows[0][j];
        }
        return rows;
    }

    @Test
    void nightReachesTheSleepPointOfTheFifthSpindle() {
        double[] x = night();
        NativeLib.sleepReset();
        int blocks = x.length / 16;
        int[] points = new int[blocks];
        for (int b = 0; b < blocks; b++) {
            double[][] in = block(x, b);
            double[][] copy = {in[0].clone(), in[1].clone()};
            points[b] = NativeLib.sleepDetect(in, 16);
            assertArrayEquals(copy[0], in[0]);
            assertArrayEquals(copy[1], in[1]);
        }
        int first = 0;
        while (first < blocks && points[first] == 0) first++;
        assertTrue(first < blocks, "no sleep point");
        for (int b = first; b < blocks; b++) assertEquals(points[first], points[b], "block " + b);

        // The fifth burst's end, found when the measure falls below the threshold: after the
        // burst, within the filters' decay, on a block boundary.
        int point = points[first];
        double fifthEnd = (burstStart(4) + 1.2) * RATE;
        assertEquals(0, point % 16);
        assertTrue(point >= fifthEnd && point <= fifthEnd + 0.5 * RATE, "sleep point " + point);
        // It is found at the end of the sixth.
        double sixthEnd = (burstStart(5) + 1.2) * RATE;
        int foundAt = (first + 1) * 16;
        assertTrue(foundAt >= sixthEnd && foundAt <= sixthEnd + 0.5 * RATE, "found at " + foundAt);

        NativeLib.sleepReset();
        assertEquals(0, NativeLib.sleepDetect(new double[2][16], 16), "a reset clears it");
    }
}
