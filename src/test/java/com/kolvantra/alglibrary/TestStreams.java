package com.kolvantra.alglibrary;

/**
 * Deterministic synthetic recordings for the reliability tests: every sample is a pure function
 * of (slot, channel, time), so two runs, two processes or two machines see the same values.
 */
final class TestStreams {
    private TestStreams() {}

    static final int RATE = 250;
    static final int BLOCK = 29;
    static final int SLEEP_BLOCK = 16;

    /** A uniform value in [-1, 1) from a 64-bit key (a splitmix64 step). */
    static double noise(long key) {
        long z = key * 0x9E3779B97F4A7C15L + 0x632BE59BD9B4E5BL;
        z = (z ^ (z >>> 30)) * 0xBF58476D1CE4E5B9L;
        z = (z ^ (z >>> 27)) * 0x94D049BB133111EBL;
        z ^= z >>> 31;
        return (z >>> 11) * 0x1.0p-52 - 1.0;
    }

    /** One EEG-like sample in microvolts: alpha, theta and beta rhythms plus noise. */
    static double eeg(int slot, int channel, long t) {
        double s = (double) t / RATE;
        double phase = 0.7 * slot + 1.3 * channel;
        return 20.0 * Math.sin(2 * Math.PI * 10.0 * s + phase)
                + 9.0 * Math.sin(2 * Math.PI * 6.0 * s + 0.5 * phase)
                + 4.0 * Math.sin(2 * Math.PI * 18.0 * s + 2.0 * phase)
                + 6.0 * noise((((long) slot * 2 + channel) << 40) ^ t);
    }

    /** Block {@code k} of a slot's stream: 29 samples of FP7 then 29 of FP8. */
    static double[] realtimeBlock(int slot, int k) {
        double[] block = new double[2 * BLOCK];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < BLOCK; ++i)
                block[c * BLOCK + i] = eeg(slot, c, (long) k * BLOCK + i);
        return block;
    }

    /** Blocks of the sleep stream after which its sleep point has been found. */
    static final int SLEEP_FOUND_BY = 7200;

    /**
     * Block {@code k} of the sleep stream, two rows of 16 samples: 30 Hz power that drops after
     * 175 s and then stays steady, and 13 Hz bursts of 2 s every 10 s, so that the spectral tests
     * fire after six minutes and the following spindles give a sleep point (about 415 s in).
     */
    static double[][] sleepBlock(int k) {
        double[][] rows = new double[2][SLEEP_BLOCK];
        for (int i = 0; i < SLEEP_BLOCK; ++i) {
            long t = (long) k * SLEEP_BLOCK + i;
            double s = (double) t / RATE;
            double phase = s % 10.0;
            double burst = phase >= 3.0 && phase < 5.0 ? 15.0 : 0.0;
            double beta = s < 175.0 ? 3.0 : 1.0;
            double common = 10.0 * Math.sin(2 * Math.PI * 8.0 * s)
                    + beta * Math.sin(2 * Math.PI * 30.0 * s + 1.0)
                    + burst * Math.sin(2 * Math.PI * 13.0 * s);
            rows[0][i] = common + 1.5 * noise((200L << 40) ^ t);
            rows[1][i] = 0.9 * common + 1.5 * noise((201L << 40) ^ t);
        }
        return rows;
    }

    /** A report curve of {@code n} values around {@code level}, with a slow drift. */
    static double[] curve(int n, double level, long seed) {
        double[] x = new double[n];
        for (int i = 0; i < n; ++i)
            x[i] = level + 0.2 * level * Math.sin(i / 17.0)
                    + 0.1 * level * noise(seed * 100003 + i);
        return x;
    }

    /** Every field of a real-time result, one line, bit-exact. */
    static String describe(AlgorithmTarget r) {
        Energy e = r.energy;
        StringBuilder b = new StringBuilder();
        b.append(r.isValid).append(' ').append(r.sqdValid).append(' ');
        b.append(r.sqd == null ? "null" : r.sqd.length == 2 ? r.sqd[0] + "," + r.sqd[1] : "bad");
        double[] values = {r.mindfulness, r.focus, r.emotion, r.stress, r.fatigue, r.relaxation};
        for (double v : values) b.append(' ').append(Double.toHexString(v));
        if (e == null)
            return b.append(" energy=null").toString();
        double[] energies = {e.alphaRelative, e.betaRelative, e.thetaRelative, e.deltaRelative,
                e.gammaRelative, e.alphaAbsolute, e.betaAbsolute, e.thetaAbsolute, e.deltaAbsolute,
                e.gammaAbsolute};
        for (double v : energies) b.append(' ').append(Double.toHexString(v));
        return b.toString();
    }
}
