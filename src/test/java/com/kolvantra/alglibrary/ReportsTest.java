package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The report entries through the real library: results, lengths, untouched inputs. */
class ReportsTest {
    /** 1, 3, 1, 3, ...: at 179 values the radar scores are known in closed form. */
    private static double[] alternating(int len) {
        double[] c = new double[len];
        for (int i = 0; i < len; ++i) c[i] = (i % 2 == 0) ? 1 : 3;
        return c;
    }

    @Test
    void focusScoreCalculate() {
        // Copy, outlier 100 -> median 3, five-point average of the middle: 13/5.
        double[] feat = {1, 2, 3, 4, 100};
        FocusStruct f = NativeLib.focusScoreCalculate(feat, 4);
        assertArrayEquals(new double[] {1, 2, 13.0 / 5, 4, 3}, f.focuses);
        assertEquals((1 + 2 + 13.0 / 5 + 4 + 3) / 5, f.mean);
        assertEquals(4.0, f.max);
        assertEquals(0, f.rank);
        assertArrayEquals(new double[] {1, 2, 3, 4, 100}, feat, "the input is not changed");

        FocusStruct attention = NativeLib.focusScoreCalculate(new double[] {0.5, 0.5}, 0);
        assertEquals(43, attention.rank, "median ratio 0.5");
        assertEquals(2, attention.focuses.length);
        assertEquals(0.5 * -81.8777 + 107.8657, attention.focuses[0]);
    }

    @Test
    void mapEntriesReturnIntegerScoresAsDoubles() {
        assertEquals(85.0, NativeLib.mapStress(0));
        assertEquals(99.0, NativeLib.mapStress(0.1));
        assertEquals(0.0, NativeLib.mapStress(Double.NaN));
        assertEquals(76.0, NativeLib.mapFocus(0.3));
        assertEquals(49.0, NativeLib.mapFocus(0.4593));
        assertEquals(100.0, NativeLib.mapFocus(-1));
        assertEquals(51.0, NativeLib.mapFatigue(0.5));
        assertEquals(10.0, NativeLib.mapFatigue(0));
        assertEquals(100.0, NativeLib.mapFatigue(2));
    }

    @Test
    void smoothArray() throws Exception {
        double[] ones = new double[100];
        Arrays.fill(ones, 1.0);
        double[] strong = NativeLib.smoothArray(ones, 100, 0);
        assertEquals(100, strong.length);
        assertTrue(strong[0] < 1.0, "the filter is still rising at sample 25");
        for (int i = 76; i < 100; ++i) assertEquals(strong[75], strong[i]);
        assertNotEquals(strong[74], strong[75], "the tail repeats sample 98, not 99");

        // A spike is cleaned in the native copy only.
        double[] spiky = new double[40];
        for (int i = 0; i < spiky.length; ++i) spiky[i] = 1 + i % 4;
        spiky[7] = 500;
        double[] before = spiky.clone();
        NativeLib.smoothArray(spiky, 40, 0);
        assertArrayEquals(before, spiky);

        // Light smoothing over the first len values only.
        double[] light = {1, 2, 9, 4, 4, 77};
        assertArrayEquals(new double[] {1, 2, 4, 4, 4}, NativeLib.smoothArray(light, 5, 1));
        assertArrayEquals(new double[] {1, 2, 9, 4, 4, 77}, light);
        assertEquals(0, NativeLib.smoothArray(light, 0, 3).length);

        List<String> lines = TestSupport.nativeStderrLines();
        assertTrue(
                TestSupport.hasLogLine(lines, 'E', "smoothArray", "40"), String.join("\n", lines));
    }

    @Test
    void quantizationAlgorithm() {
        double[] in = {1, 2, 0, 5, -2, 1.5};
        assertArrayEquals(
                new double[] {40, 60, 20, 100, 0, 50}, NativeLib.quantizationAlgorithm(in, 2, 1));
        assertArrayEquals(new double[] {1, 2, 0, 5, -2, 1.5}, in);
        // Equal bases are accepted: the slope is infinite and the values are not numbers.
        double[] equal = NativeLib.quantizationAlgorithm(new double[] {1, 2}, 1, 1);
        assertEquals(2, equal.length);
        assertTrue(Double.isNaN(equal[0]) && Double.isNaN(equal[1]));
        assertEquals(0, NativeLib.quantizationAlgorithm(new double[0], 2, 1).length);
    }

    @Test
    void getAlgorithmK() {
        double[] x = {0, 1, 2}, y = {1, 3, 5};
        assertArrayEquals(new double[] {1, 2}, NativeLib.getAlgorithmK(x, y, 1));
        assertArrayEquals(new double[] {0, 2},
                NativeLib.getAlgorithmK(
                        new double[] {1, 2, 3, 4}, new double[] {2, 4, 6, 8, 99}, 1),
                "extra ordinates are ignored");
        double[] single = NativeLib.getAlgorithmK(new double[] {2}, new double[] {3}, 1);
        assertTrue(Double.isNaN(single[0]) && Double.isNaN(single[1]));
        assertArrayEquals(new double[] {0, 1, 2}, x);
    }

    @Test
    void radarMap() {
        double[] curve = alternating(179);
        assertArrayEquals(new int[] {76, 100, 72, 70, 60}, NativeLib.radarMap(curve));

        double[] spiky = alternating(240);
        spiky[100] = 1e4;
        double[] before = spiky.clone();
        assertEquals(5, NativeLib.radarMap(spiky).length);
        assertArrayEquals(before, spiky, "the outlier clean-up works on a copy");

        // The shortest curve: the 120-value baseline from index 59.
        assertEquals(59 + 120, NativeLib.RADAR_MIN_LEN);
        assertEquals(5, NativeLib.radarMap(alternating(NativeLib.RADAR_MIN_LEN)).length);
        assertThrows(IllegalArgumentException.class,
                () -> NativeLib.radarMap(alternating(NativeLib.RADAR_MIN_LEN - 1)));
    }

    @Test
    void getMindfulnessScore() {
        double[] in = {0.2, 0.4, 0.6, 0.8};
        MindScore s = NativeLib.getMindfulnessScore(in, 4);
        assertEquals(37, s.stability);
        assertEquals(80.0, s.potential, 1e-12);
        assertEquals(75.0, s.percent);
        assertEquals(64, s.score, "the float sum of the valid values lies below 1.8");
        assertArrayEquals(new double[] {0.2, 0.4, 0.6, 0.8}, in);

        MindScore prefix = NativeLib.getMindfulnessScore(new double[] {0.5, 0.5, 0.5, 0.5, 9}, 4);
        assertEquals(50, prefix.stability);
        assertEquals(65, prefix.score);

        MindScore empty = NativeLib.getMindfulnessScore(in, 0);
        assertEquals(0, empty.stability);
        assertTrue(Double.isNaN(empty.potential) && Double.isNaN(empty.percent));
        assertEquals(0, empty.score);
    }
}
