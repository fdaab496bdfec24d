package com.kolvantra.alglibrary;

/**
 * One decoded headband frame ({@link NativeLib#getEegData}, {@link NativeLib#getEegDataRV7345}).
 *
 * <p>The native entries create it without running a constructor; every field they do not set
 * keeps the Java default. A rejected frame keeps only {@link #frameIndex}: the other numbers are
 * 0 and the four arrays are empty.
 */
public class EegInfo {
    /** 1 when the frame's length byte agreed with its text length, 0 when it was rejected. */
    public int frameDetect;
    /** The frame's running index, 0..255 (byte 0 of the text, also for a rejected frame). */
    public int frameIndex;
    /** Number of samples per channel: the length of the four arrays. */
    public int groupCount;
    /**
     * FP7 samples in frame order: microvolts in the main layout, the raw reading times {@link
     * NativeLib#RV7345_UV_NUMERATOR} / {@link NativeLib#RV7345_UV_DENOMINATOR} in the RV7345
     * layout.
     */
    public double[] eegDataFp7;
    /** FP8 samples, scaled as {@link #eegDataFp7}. */
    public double[] eegDataFp8;
    /** FP7 lead-off flag (0 or 1) of each sample. */
    public int[] leadOffFp7;
    /** FP8 lead-off flag (0 or 1) of each sample. */
    public int[] leadOffFp8;
    /** 1 when the frame carried a time marker, else 0. */
    public int timeFlag;
    /** Zero-based position of the (last) time marker among all groups of the frame. */
    public int timeFlagPosition;
    /** The time marker's counter as the headband sends it (48 or 32 bits, never negative). */
    public long timeCounter;
}
