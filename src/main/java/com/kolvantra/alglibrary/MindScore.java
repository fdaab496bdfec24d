package com.kolvantra.alglibrary;

/** The summary of a mindfulness curve ({@link NativeLib#getMindfulnessScore}). */
public class MindScore {
    /** (1 - sample standard deviation) x mean x 100, truncated toward zero. */
    public int stability;
    /** (maximum - mean) x 100 + 50, at most 100: how far the peak rose above the mean. */
    public double potential;
    /** Percentage of the values above 0.38. */
    public double percent;
    /** Overall score: 0.3 x percent + 0.7 x 100 x the mean of the values above 0.38, truncated. */
    public int score;
}
