package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import java.util.List;
import java.util.function.Function;
import org.junit.jupiter.api.Test;

class FramesTest {
    /** Microvolts per count of the main layout: 2.42 V reference, gain 12, 24 bits. */
    private static final double MAIN_UV = 2.42e6 / (12.0 * 8388608.0);
    /** Scale of the RV7345 layout. */
    private static final double RV_SCALE = 3600.0 / 4096.0;

    /** Frame text: index, length byte for the groups, the groups, a closing byte. */
    private static String frame(int index, int groupBytes, int[]... groups) {
        StringBuilder text =
                new StringBuilder(String.format("%02x%02x", index, groupBytes * groups.length + 3));
        for (int[] group : groups)
            for (int b : group) text.append(String.format("%02x", b & 0xFF));
        return text.append("5a").toString();
    }

    /**
     * A sample group: status, an unread byte, then each channel's reading, most significant first.
     */
    private static int[] sample(int sampleBytes, int status, int fp7, int fp8) {
        int[] g = new int[2 + 2 * sampleBytes];
        g[0] = status;
        g[1] = 0xA5;
        for (int i = 0; i < sampleBytes; i++) {
            g[2 + i] = fp7 >> (8 * (sampleBytes - 1 - i));
            g[2 + sampleBytes + i] = fp8 >> (8 * (sampleBytes - 1 - i));
        }
        return g;
    }

    /** A time-marker group: 0x80, an unread byte, the counter least significant byte first. */
    private static int[] marker(int counterBytes, long counter) {
        int[] g = new int[2 + counterBytes];
        g[0] = 0x80;
        for (int i = 0; i < counterBytes; i++) g[2 + i] = (int) (counter >>> (8 * i));
        return g;
    }

    private static void assertFrame(EegInfo info, int detect, int index, double[] fp7, double[] fp8,
            int[] off7, int[] off8, int timeFlag, int position, long counter) {
        assertNotNull(info);
        assertEquals(detect, info.frameDetect, "frameDetect");
        assertEquals(index, info.frameIndex, "frameIndex");
        assertEquals(fp7.length, info.groupCount, "groupCount");
        assertArrayEquals(fp7, info.eegDataFp7, "eegDataFp7");
        assertArrayEquals(fp8, info.eegDataFp8, "eegDataFp8");
        assertArrayEquals(off7, info.leadOffFp7, "leadOffFp7");
        assertArrayEquals(off8, info.leadOffFp8, "leadOffFp8");
        assertEquals(timeFlag, info.timeFlag, "timeFlag");
        assertEquals(position, info.timeFlagPosition, "timeFlagPosition");
        assertEquals(counter, info.timeCounter, "timeCounter");
    }

    private static void assertRejected(EegInfo info, int index) {
        assertFrame(info, 0, index, new double[0], new double[0], new int[0], new int[0], 0, 0, 0);
    }

    @Test
    void getEegDataDecodesEveryField() {
        String text = frame(200, 8, sample(3, 0x40, 0x7FFFFF, 0x800000), marker(6, 0xA1B2C3D4E5F6L),
                sample(3, 0x20, 0xFFFFFF, 0x000001));
        assertFrame(NativeLib.getEegData(text), 1, 200,
                new double[] {8388607 * MAIN_UV, -1 * MAIN_UV},
                new double[] {-8388608 * MAIN_UV, 1 * MAIN_UV}, new int[] {1, 0}, new int[] {0, 1},
                1, 1, 0xA1B2C3D4E5F6L);
    }

    @Test
    void getEegDataRV7345DecodesEveryField() {
        String text = frame(7, 6, sample(2, 0x60, 0xFFFF, 0x0001), sample(2, 0x00, 0x1234, 0x8000),
                marker(4, 0xFFFFFFFFL));
        assertFrame(NativeLib.getEegDataRV7345(text), 1, 7,
                new double[] {65535 * RV_SCALE, 0x1234 * RV_SCALE},
                new double[] {1 * RV_SCALE, 32768 * RV_SCALE}, new int[] {1, 0}, new int[] {1, 0},
                1, 2, 4294967295L);
    }

    @Test
    void scaleConstantsAreTheDecodersScales() {
        assertEquals(MAIN_UV, NativeLib.MAIN_MICROVOLTS_PER_COUNT);
        assertEquals(
                RV_SCALE, (double) NativeLib.RV7345_UV_NUMERATOR / NativeLib.RV7345_UV_DENOMINATOR);
        // One count of each layout decodes to exactly its scale.
        assertEquals(NativeLib.MAIN_MICROVOLTS_PER_COUNT,
                NativeLib.getEegData(frame(0, 8, sample(3, 0, 1, 1))).eegDataFp7[0]);
        assertEquals((double) NativeLib.RV7345_UV_NUMERATOR / NativeLib.RV7345_UV_DENOMINATOR,
                NativeLib.getEegDataRV7345(frame(0, 6, sample(2, 0, 1, 1))).eegDataFp7[0]);
    }

    @Test
    void rejectedAndShortFramesKeepOnlyTheIndex() {
        for (Function<String, EegInfo> entry : List.<Function<String, EegInfo>>of(
                     NativeLib::getEegData, NativeLib::getEegDataRV7345)) {
            assertRejected(entry.apply(""), 0);
            assertRejected(entry.apply("7"), 0);
            assertRejected(entry.apply("7f"), 0x7f);
            assertRejected(entry.apply("7f0b0"), 0x7f);
            // Length byte 0xff announces 31 groups; the text holds one.
            String lengthDisagrees = "3cff00000000000000005a";
            assertRejected(entry.apply(lengthDisagrees), 0x3c);
        }
    }

    @Test
    void nonAsciiCharactersDecodeAsBytes() {
        // The status U+00E9 arrives as the bytes C3 A9, which decode as 0x32: FP8 lead-off.
        // U+0000 arrives as C0 80; trailing bytes short of a group are ignored.
        // One group: status U+00E9, unread 00, FP7 000001, FP8 000002.
        String text = "000b\u00e900000001000002"
                + "5a\u0000\u00e9";
        assertFrame(NativeLib.getEegData(text), 1, 0, new double[] {1 * MAIN_UV},
                new double[] {2 * MAIN_UV}, new int[] {0}, new int[] {1}, 0, 0, 0);
        // U+4E2D is three bytes, E4 B8 AD: too short a frame, index (16 * 173 + 129) mod 256.
        assertRejected(NativeLib.getEegDataRV7345("\u4e2d"), 81);
    }
}
