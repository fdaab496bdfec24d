package com.kolvantra.alglibrary;

/** A 0..99 score curve with its summary ({@link NativeLib#focusScoreCalculate}). */
public class FocusStruct {
    /** Mean of the final score curve. */
    public double mean;
    /** Largest value of the final score curve, never below 0. */
    public double max;
    /**
     * Population rank 0..99 of the median input ratio (type 0 only, 0 for the other types): the
     * number of model values above it, so a lower ratio ranks higher.
     */
    public int rank;
    /** The final score curve (mapped, cleaned of outliers, smoothed), as long as the input. */
    public double[] focuses;
}
