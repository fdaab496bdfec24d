package com.kolvantra.alglibrary;

/** A 0..99 score curve with its summary ({@link NativeLib#focusScoreCalculate}). */
public class FocusStruct {
    /** Mean of the score curve. */
    public double mean;
    /** Maximum of the score curve. */
    public double max;
    /** Population rank of the mean. */
    public int rank;
    /** The score curve, as long as the input. */
    public double[] focuses;
}
