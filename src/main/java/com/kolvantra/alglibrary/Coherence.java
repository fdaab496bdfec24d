package com.kolvantra.alglibrary;

/**
 * Magnitude-squared coherence between the two channels per band ({@link NativeLib#getCoherence}),
 * each between 0 and 1, or NaN where a channel has no power in the band. Bin k of the 256-point
 * segment spectrum lies at k * 250 / 256 Hz.
 */
public class Coherence {
    /** Coherence in the delta band, bins 2..4 (2.0 to 3.9 Hz). */
    public double delta;
    /** Coherence in the theta band, bins 5..8 (4.9 to 7.8 Hz). */
    public double theta;
    /** Coherence in the alpha band, bins 9..13 (8.8 to 12.7 Hz). */
    public double alpha;
    /** Coherence in the beta band, bins 14..37 (13.7 to 36.1 Hz). */
    public double beta;
    /** Coherence in the gamma band, bins 38..46 (37.1 to 44.9 Hz). */
    public double gamma;
}
