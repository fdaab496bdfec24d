package com.kolvantra.alglibrary;

/** The score of a mindfulness curve ({@link NativeLib#getMindfulnessScore}). */
public class MindScore {
    /** Stability of the curve. */
    public int stability;
    /** Potential of the curve. */
    public double potential;
    /** Percent of the curve. */
    public double percent;
    /** The overall score. */
    public int score;
}
