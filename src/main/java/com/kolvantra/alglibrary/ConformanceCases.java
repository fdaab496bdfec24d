package com.kolvantra.alglibrary;

import com.kolvantra.alglibrary.Conformance.Gen;
import com.kolvantra.alglibrary.Conformance.Osc;
import com.kolvantra.alglibrary.Conformance.Recorder;

/**
 * The cases of the Java conformance suite: every method of {@link NativeLib} on inputs from the
 * generator of {@link Conformance}, including inputs the methods refuse.
 */
final class ConformanceCases {
    private ConformanceCases() {}

    static void run(Recorder r) {
        slots(r);
        realtime(r);
        frames(r);
        reports(r);
        coherence(r);
        sleep(r);
    }

    /** Records whether a call was refused with IllegalArgumentException (1) or not (0). */
    private static void refused(Recorder r, String field, Runnable call) {
        long thrown = 0;
        try {
            call.run();
        } catch (IllegalArgumentException e) {
            thrown = 1;
        }
        r.put(field, thrown);
    }

    // ---- slots and real-time analysis ---------------------------------------------------------

    private static void slots(Recorder r) {
        r.family("slots");
        r.entry("addDevice");
        r.begin("fill_and_refuse");
        String[] names = {"Tarn-EEGM-j1", "head-a", "head-b", "head-c", "head-d", "head-e",
                "head-f", "head-g", "head-h", "head-i", "head-j"};
        for (String n : names) r.put(n, NativeLib.addDevice(n));
        r.entry("deleteDevice");
        r.begin("free");
        for (String n : new String[] {"head-b", "nobody", "dev3", "temp"})
            r.put(n, NativeLib.deleteDevice(n));
        for (int i = 0; i < 10; ++i) NativeLib.deleteDevice(i < names.length ? names[i] : "");
        r.put("rebind", NativeLib.addDevice("Tarn-EEGM-j2"));
        r.put("second", NativeLib.addDevice("band-j"));
        r.entry("init");
        r.begin("then_a_block");
        NativeLib.init();
        AlgorithmTarget t = NativeLib.algorithm(new double[58], 0);
        r.put("isValid", t.isValid);
        r.put("sqdValid", t.sqdValid);
    }

    /** One EEG channel: 10, 6 and 18 Hz rhythms and noise. */
    private static final class Eeg {
        final Osc alpha;
        final Osc theta;
        final Osc beta;
        final Gen noise;

        Eeg(long seed, long scale) {
            alpha = new Osc(20 * scale, Conformance.HZ10);
            theta = new Osc(9 * scale, Conformance.HZ6);
            beta = new Osc(4 * scale, Conformance.HZ18);
            noise = new Gen(seed);
        }

        double next() {
            return alpha.next() + theta.next() + beta.next() + 6.0 * noise.unit();
        }
    }

    private static void putTarget(Recorder r, String l, AlgorithmTarget t) {
        r.put(l + ".isValid", t.isValid);
        r.put(l + ".sqdValid", t.sqdValid);
        r.putAll(l + ".sqd", t.sqd);
        if (t.sqdValid == 0)
            return;
        Energy e = t.energy;
        r.putAll(l + ".values",
                new double[] {t.mindfulness, t.focus, t.emotion, t.stress, t.fatigue, t.relaxation,
                        e.alphaRelative, e.betaRelative, e.thetaRelative, e.deltaRelative,
                        e.gammaRelative, e.alphaAbsolute, e.betaAbsolute, e.thetaAbsolute,
                        e.deltaAbsolute, e.gammaAbsolute});
    }

    private static void realtime(Recorder r) {
        r.family("realtime");
        r.entry("algorithm");
        // Slot 0 is the EEG-M headband bound above, slot 1 another; index 12 is no slot.
        Eeg[][] eeg = {{new Eeg(1, 1), new Eeg(2, 1)}, {new Eeg(3, 2), new Eeg(4, 1)}};
        Osc[] hum = {new Osc(100, Conformance.HZ50), new Osc(60, Conformance.HZ25)};
        int blocks = 100;
        AlgorithmTarget[][] out = new AlgorithmTarget[2][blocks];
        int[][] index = new int[2][blocks];
        for (int b = 0; b < blocks; ++b) {
            for (int s = 0; s < 2; ++s) {
                double[] block = new double[58];
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 29; ++i) {
                        double x = eeg[s][c].next();
                        if (s == 0 && b >= 50 && b < 75)
                            x = x * 0x1p-4; // quiet: no signal for EEG-M
                        if (s == 1 && c == 0 && b >= 30 && b < 60)
                            x += hum[0].next();
                        if (s == 1 && c == 1 && b >= 65 && b < 95)
                            x += hum[1].next();
                        if (s == 1 && b == 20 && i == 5)
                            x += 3000.0;
                        block[29 * c + i] = x;
                    }
                index[s][b] = s == 1 && b % 30 == 29 ? 12 : s;
                out[s][b] = NativeLib.algorithm(block, index[s][b]);
            }
        }
        for (int s = 0; s < 2; ++s) {
            r.begin(s == 0 ? "eegm.quiet" : "hum.jump");
            for (int b = 0; b < blocks; ++b) putTarget(r, "b" + b + ".i" + index[s][b], out[s][b]);
        }
        r.begin("refused");
        double[] bad = new double[58];
        bad[7] = Double.NaN;
        refused(r, "nan", () -> NativeLib.algorithm(bad, 0));
        refused(r, "short", () -> NativeLib.algorithm(new double[57], 0));
    }

    // ---- frames -------------------------------------------------------------------------------

    private static String hex(byte[] bytes) {
        StringBuilder s = new StringBuilder();
        for (byte b : bytes) s.append(String.format("%02X", b & 0xff));
        return s.toString();
    }

    private static String frame(Gen gen, int groups, int size, int marker, int lengthError) {
        byte[] b = new byte[3 + size * groups];
        b[0] = (byte) gen.below(256);
        b[1] = (byte) (size * groups + 3 + lengthError);
        for (int g = 0; g < groups; ++g) {
            boolean isMarker = marker >= 0 && g % 5 == marker;
            b[2 + size * g] = (byte) (isMarker ? 0x80 : gen.below(256) & 0x7f);
            for (int k = 1; k < size; ++k) b[2 + size * g + k] = (byte) gen.below(256);
        }
        b[b.length - 1] = (byte) gen.below(256);
        return hex(b);
    }

    private static void putFrame(Recorder r, EegInfo f) {
        r.put("frameDetect", f.frameDetect);
        r.put("frameIndex", f.frameIndex);
        r.put("groupCount", f.groupCount);
        r.putAll("eegDataFp7", f.eegDataFp7);
        r.putAll("eegDataFp8", f.eegDataFp8);
        r.putAll("leadOffFp7", f.leadOffFp7);
        r.putAll("leadOffFp8", f.leadOffFp8);
        r.put("timeFlag", f.timeFlag);
        r.put("timeFlagPosition", f.timeFlagPosition);
        r.put("timeCounter", f.timeCounter);
    }

    private static void frames(Recorder r) {
        r.family("frames");
        int[][] cases = {{1, -1, 0}, {12, 3, 0}, {30, 0, 0}, {8, 1, 1}, {0, -1, 0}};
        String[] labels = {"one_group", "markers", "full", "length_plus_one", "no_groups"};
        for (int layout = 0; layout < 2; ++layout) {
            r.entry(layout == 0 ? "getEegData" : "getEegDataRV7345");
            Gen gen = new Gen(2000 + layout);
            int size = layout == 0 ? 8 : 6;
            for (int k = 0; k < cases.length; ++k) {
                r.begin(labels[k]);
                String text = frame(gen, cases[k][0], size, cases[k][1], cases[k][2]);
                putFrame(r,
                        layout == 0 ? NativeLib.getEegData(text)
                                    : NativeLib.getEegDataRV7345(text));
            }
            for (String text : new String[] {"", "A", "0b1c2", "ZZ0Bxy11223344556677!!"}) {
                r.begin("text" + text.length());
                putFrame(r,
                        layout == 0 ? NativeLib.getEegData(text)
                                    : NativeLib.getEegDataRV7345(text));
            }
        }
    }

    // ---- reports ------------------------------------------------------------------------------

    private static final int[] LENGTHS = {0, 1, 5, 27, 179, 300, 2000, 20000};

    /**
     * A curve around level, a slow wave, noise, two outliers; with NaN and signed zeros if
     * special.
     */
    static double[] curve(int n, double level, double spread, boolean special, long seed) {
        Gen gen = new Gen(seed * 7919 + n);
        Osc wave = new Osc(1, Conformance.HZ2);
        double[] x = new double[n];
        for (int i = 0; i < n; ++i) x[i] = level + spread * (wave.next() + 0.375 * gen.unit());
        if (n < 3)
            return x;
        x[n / 3] = level + 40.0 * spread;
        x[2 * n / 3] = level - 40.0 * spread;
        if (!special)
            return x;
        for (int i = 0; i < n; ++i) {
            if (i % 37 == 5)
                x[i] = Double.NaN;
            if (i % 41 == 7)
                x[i] = -0.0;
            if (i % 43 == 9)
                x[i] = 0.0;
        }
        return x;
    }

    private interface CurveCase {
        void run(double[] x, int n);
    }

    private static void eachCurve(
            Recorder r, double level, double spread, long seed, CurveCase body) {
        for (int special = 0; special < 2; ++special)
            for (int n : LENGTHS) {
                r.begin((special == 1 ? "special" : "plain") + ".n" + n);
                body.run(curve(n, level, spread, special == 1, seed), n);
            }
    }

    private static void reports(Recorder r) {
        r.family("reports");
        r.entry("smoothArray");
        eachCurve(r, 50.0, 20.0, 1, (x, n) -> {
            for (int type : new int[] {0, 1}) {
                if (type == 0 && n < 27) {
                    refused(r, "type0.refused", () -> NativeLib.smoothArray(x, n, 0));
                    continue;
                }
                r.putAll("type" + type, NativeLib.smoothArray(x, n, type));
            }
        });
        r.entry("quantizationAlgorithm");
        eachCurve(r, 0.5, 0.25, 2,
                (x, n) -> r.putAll("out", NativeLib.quantizationAlgorithm(x, 0.75, 0.25)));
        r.entry("focusScoreCalculate");
        eachCurve(r, 0.5, 0.25, 3, (x, n) -> {
            for (int type : new int[] {0, 2, 3, 4}) {
                if (n == 0) {
                    refused(r, "type" + type + ".refused",
                            () -> NativeLib.focusScoreCalculate(x, type));
                    continue;
                }
                FocusStruct f = NativeLib.focusScoreCalculate(x, type);
                r.put("type" + type + ".mean", f.mean);
                r.put("type" + type + ".max", f.max);
                r.put("type" + type + ".rank", f.rank);
                r.putAll("type" + type + ".focuses", f.focuses);
            }
            refused(r, "type1.refused", () -> NativeLib.focusScoreCalculate(x, 1));
        });
        r.entry("radarMap");
        eachCurve(r, 0.5, 0.1, 4, (x, n) -> {
            if (n < 179) {
                refused(r, "refused", () -> NativeLib.radarMap(x));
                return;
            }
            r.putAll("raders", NativeLib.radarMap(x));
        });
        r.entry("getAlgorithmK");
        eachCurve(r, 3.0, 1.0, 5, (y, n) -> {
            double[] x = new double[n];
            for (int i = 0; i < n; ++i) x[i] = 0.5 * i;
            r.putAll("coefficients", NativeLib.getAlgorithmK(x, y, 1));
        });
        r.entry("getMindfulnessScore");
        eachCurve(r, 0.4, 0.15, 6, (x, n) -> {
            MindScore m = NativeLib.getMindfulnessScore(x, n);
            r.put("stability", m.stability);
            r.put("potential", m.potential);
            r.put("percent", m.percent);
            r.put("score", m.score);
        });
        double[] sweep = new double[97 + 6];
        for (int i = -48; i <= 48; ++i) sweep[i + 48] = i * 0.0625;
        double[] special = {-0.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                1e300, 0x1p-1074};
        System.arraycopy(special, 0, sweep, 97, special.length);
        r.entry("mapStress");
        r.begin("sweep");
        for (double v : sweep) r.put("score", NativeLib.mapStress(v));
        r.entry("mapFocus");
        r.begin("sweep");
        for (double v : sweep) r.put("score", NativeLib.mapFocus(v));
        r.entry("mapFatigue");
        r.begin("sweep");
        for (double v : sweep) r.put("score", NativeLib.mapFatigue(v));
    }

    // ---- coherence and sleep ------------------------------------------------------------------

    private static void coherence(Recorder r) {
        r.family("coherence");
        r.entry("getCoherence");
        for (int len : new int[] {512, 600, 100, 0}) {
            r.begin("len" + len);
            Gen gen = new Gen(3000 + len);
            Osc alpha = new Osc(20, Conformance.HZ10);
            Osc theta = new Osc(8, Conformance.HZ6);
            double[] x = new double[len + 512];
            for (int i = 0; i < x.length; ++i) {
                double a = alpha.next();
                x[i] = (i < len ? a : 0.5 * a) + theta.next() + 4.0 * gen.unit();
            }
            Coherence c = NativeLib.getCoherence(x, len);
            r.putAll("bands", new double[] {c.delta, c.theta, c.alpha, c.beta, c.gamma});
        }
        r.begin("zero_channel");
        Coherence c = NativeLib.getCoherence(new double[1024], 512);
        r.putAll("bands", new double[] {c.delta, c.theta, c.alpha, c.beta, c.gamma});
    }

    private static void sleep(Recorder r) {
        r.family("sleep");
        r.entry("sleepReset");
        r.begin("twice");
        NativeLib.sleepReset();
        NativeLib.sleepReset();
        r.put("first_block", NativeLib.sleepDetect(new double[2][16], 16));
        NativeLib.sleepReset();
        r.entry("sleepDetect");
        r.begin("night");
        // 30 Hz power that steadies, a 9 Hz rhythm, noise, and 13 Hz bursts of 1.2 s every 10 s
        // from 380 s on: the stability test fires and the sixth burst gives the sleep point.
        Osc beta = new Osc(2, Conformance.HZ30);
        Osc rhythm = new Osc(6, Conformance.HZ9);
        Osc spindle = new Osc(20, Conformance.HZ13);
        Gen noise = new Gen(91);
        for (int b = 0; b < 7400; ++b) {
            double[][] block = new double[2][16];
            for (int i = 0; i < 16; ++i) {
                int t = 16 * b + i;
                double x = beta.next() + rhythm.next() + 2.0 * noise.unit();
                double s = spindle.next();
                int inBurst = t - 380 * 250;
                if (inBurst >= 0 && inBurst % 2500 < 300)
                    x += s;
                block[0][i] = x;
                block[1][i] = 0.75 * x;
            }
            r.put("b" + b + ".point", NativeLib.sleepDetect(block, 16));
        }
        r.begin("refused");
        double[][] bad = new double[2][16];
        bad[1][3] = Double.POSITIVE_INFINITY;
        refused(r, "infinite", () -> NativeLib.sleepDetect(bad, 16));
        refused(r, "len15", () -> NativeLib.sleepDetect(new double[2][16], 15));
    }
}
