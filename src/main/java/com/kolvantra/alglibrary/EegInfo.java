package com.kolvantra.alglibrary;

/** One decoded headband frame ({@link NativeLib#getEegData}). */
public class EegInfo {
    /** 1 when the frame was decoded, 0 when it was rejected. */
    public int frameDetect;
    /** The frame's running index, 0..255. */
    public int frameIndex;
    /** Number of sample groups decoded: the length of the four arrays. */
    public int groupCount;
    /** FP7 samples in microvolts. */
    public double[] eegDataFp7;
    /** FP8 samples in microvolts. */
    public double[] eegDataFp8;
    /** FP7 lead-off flag per sample. */
    public int[] leadOffFp7;
    /** FP8 lead-off flag per sample. */
    public int[] leadOffFp8;
    /** 1 when the frame carried a time marker. */
    public int timeFlag;
    /** Position of the time marker among the frame's groups. */
    public int timeFlagPosition;
    /** The time marker's counter. */
    public long timeCounter;
}
