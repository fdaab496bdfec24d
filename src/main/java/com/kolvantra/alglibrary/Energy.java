package com.kolvantra.alglibrary;

/** Band energies of a real-time block, each the mean over the two channels. */
public class Energy {
    /** Relative power of 8-13 Hz, percent of the five-band total. */
    public double alphaRelative;
    /** Relative power of 13-37 Hz, percent. */
    public double betaRelative;
    /** Relative power of 4-8 Hz, percent. */
    public double thetaRelative;
    /** Relative power of 1-4 Hz, percent. */
    public double deltaRelative;
    /** Relative power of 37-45 Hz, percent. */
    public double gammaRelative;
    /** Absolute power of 8-13 Hz: band width times the summed density, in squared sample units. */
    public double alphaAbsolute;
    /** Absolute power of 13-37 Hz. */
    public double betaAbsolute;
    /** Absolute power of 4-8 Hz. */
    public double thetaAbsolute;
    /** Absolute power of 1-4 Hz. */
    public double deltaAbsolute;
    /** Absolute power of 37-45 Hz. */
    public double gammaAbsolute;
}
