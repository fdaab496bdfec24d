package com.kolvantra.alglibrary;

/** The result of one real-time block ({@link NativeLib#algorithm}). */
public class AlgorithmTarget {
    /** 1 when this block completed a window with good signal on both channels. */
    public int isValid;
    /** 1 when this block completed a window whose signal quality was evaluated. */
    public int sqdValid;
    /** Mindfulness index. */
    public double mindfulness;
    /** Focus index: log10 of the theta/13-22 Hz power ratio, clamped to -1..3. */
    public double focus;
    /** Emotion index: frontal alpha asymmetry, log10(alpha FP8) - log10(alpha FP7). */
    public double emotion;
    /** Stress index. */
    public double stress;
    /** Fatigue index. */
    public double fatigue;
    /** Relaxation index. */
    public double relaxation;
    /**
     * Signal-quality code per channel: 0 good, 1 no signal, 2 25 Hz, 3 50 Hz interference, 4
     * jump, 5 flat stretch; 11 and 12 a not-a-number or infinite mindfulness value.
     */
    public int[] sqd;
    /** Band energies averaged over the two channels. */
    public Energy energy;
}
