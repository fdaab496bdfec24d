package com.kolvantra.alglibrary;

/** The result of one real-time block ({@link NativeLib#algorithm}). */
public class AlgorithmTarget {
    /** 1 when this block completed a window with good signal on both channels. */
    public int isValid;
    /** 1 when this block completed a window whose signal quality was evaluated. */
    public int sqdValid;
    /**
     * Mindfulness index: focus minus twice the correlation of the two channels above 22 Hz; 0
     * when that is not a finite number (the next blocks then report code 11 or 12 in {@link #sqd}).
     */
    public double mindfulness;
    /**
     * Focus index: log10 of the theta (4-8 Hz) / 13-22 Hz power ratio averaged over the
     * channels, clamped to -1..3; 0 when the 13-22 Hz power is 0.
     */
    public double focus;
    /** Emotion index: frontal alpha asymmetry, log10(alpha FP8) - log10(alpha FP7). */
    public double emotion;
    /** Stress index: log10 of the 20-37 Hz / beta (13-37 Hz) ratio averaged over the channels. */
    public double stress;
    /**
     * Fatigue index: log10 of the (delta + theta + alpha) / beta ratio averaged over the channels.
     */
    public double fatigue;
    /** Relaxation index: log10 of the 13-22 Hz / alpha ratio averaged over the channels. */
    public double relaxation;
    /**
     * Signal-quality code per channel: 0 good, 1 no signal, 2 25 Hz, 3 50 Hz interference, 4
     * jump, 5 flat stretch; 11 and 12 a not-a-number or infinite mindfulness value.
     */
    public int[] sqd;
    /**
     * Band energies averaged over the two channels, of the last window with good signal. The six
     * indices and the energies are set only when {@link #sqdValid} is 1 (zeros otherwise).
     */
    public Energy energy;
}
