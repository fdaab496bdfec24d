package com.kolvantra.alglibrary;

/**
 * Magnitude-squared coherence between the two channels per band ({@link NativeLib#getCoherence}).
 */
public class Coherence {
    /** Coherence in the delta band. */
    public double delta;
    /** Coherence in the theta band. */
    public double theta;
    /** Coherence in the alpha band. */
    public double alpha;
    /** Coherence in the beta band. */
    public double beta;
    /** Coherence in the gamma band. */
    public double gamma;
}
