package com.kolvantra.alglibrary;

/**
 * The native EEG library of the two-channel (FP7, FP8) forehead headband, 250 samples per second.
 *
 * <p>All methods are static and backed by {@code libalglibrary.so}, loaded when this class is
 * initialised. The library keeps process-wide state in two families: the real-time analysis
 * ({@link #init}, {@link #addDevice}, {@link #deleteDevice}, {@link #algorithm}: the ten device
 * slots, their names and the working state) and the sleep detector ({@link #sleepReset}, {@link
 * #sleepDetect}). The intended use is one call at a time per family, in the order the data
 * arrives. Calls that overlap anyway (from several threads) are serialised by one lock per family:
 * they give exactly the results of some one-at-a-time order, and the two families run in
 * parallel. The other methods keep no state and are never serialised.
 *
 * <p>Arguments outside a method's contract (a null reference, an array shorter than the values the
 * call reads, a bad length or selector, a sample that is NaN, infinite or beyond {@link
 * #MAX_SAMPLE}) raise {@link NullPointerException} or {@link IllegalArgumentException} naming the
 * method and the parameter, and leave every state of the library unchanged. When the JVM or the
 * library runs out of memory the method throws {@link OutOfMemoryError} naming the method.
 */
public final class NativeLib {
    /**
     * The library's version, {@code major.minor.patch}: the project's version, the same as the
     * native build's and the jar manifest's {@code Implementation-Version}.
     */
    public static final String VERSION = Version.VERSION;

    /**
     * The shortest curve {@link #radarMap} scores: its baseline is the 120 values from index 59.
     */
    public static final int RADAR_MIN_LEN = 179;

    /**
     * Microvolts per count of the main frame layout ({@link #getEegData}): 2.42 V reference, gain
     * 12, 24-bit converter, 2.42e6 / (12 * 2^23) rounded to the nearest double.
     */
    public static final double MAIN_MICROVOLTS_PER_COUNT = 0.02404054005940755;

    /**
     * Microvolts per count of the RV7345 layout ({@link #getEegDataRV7345}): {@code
     * RV7345_UV_NUMERATOR / RV7345_UV_DENOMINATOR}.
     */
    public static final int RV7345_UV_NUMERATOR = 3600, RV7345_UV_DENOMINATOR = 4096;

    /**
     * The largest sample magnitude {@link #algorithm} and {@link #sleepDetect} accept, 1e60:
     * samples up to it, in any number, leave every filter state, power and sum of the analysis
     * finite (powers are squares of filtered samples, and the sleep detector's power history is
     * squared again for its deviation, which overflows from about 3e79). Real signals, in
     * microvolts, stay far below.
     */
    public static final double MAX_SAMPLE = 1e60;

    static {
        System.loadLibrary("alglibrary");
    }

    private NativeLib() {}

    // ---- device slots ---------------------------------------------------------------------

    /**
     * Starts the window bookkeeping of the working state and of all ten slots again: the next
     * window of every slot is a first window of 512 samples, and the quality codes read 1 (no
     * signal) until it has been evaluated. Buffers, filter states, band powers and names are kept.
     * Call once before the first {@link #algorithm} call.
     */
    public static native void init();

    /**
     * Binds a headband name to a device slot and writes the name to the log (tag "addDevice").
     *
     * @param mac_address the headband's name; a name beginning with "Tarn-EEGM" selects the EEG-M
     *     quality rules
     * @return the slot index 0..9, or -1 when all ten slots are busy
     * @throws NullPointerException if {@code mac_address} is null
     */
    public static native int addDevice(String mac_address);

    /**
     * Frees the first slot bound to a name and writes the name to the log (tag "deleteDevice").
     *
     * <p>Until a slot is bound, its name is a placeholder: "dev1" for slot 0 up to "dev10" for
     * slot 9, and "temp" once freed. Those names are found like any other: in a fresh process
     * {@code deleteDevice("dev1")} frees slot 0 and returns 0.
     *
     * @param mac_address the name to free
     * @return the index of the first slot with that name (bound or placeholder), or -1 when no
     *     slot has it
     * @throws NullPointerException if {@code mac_address} is null
     */
    public static native int deleteDevice(String mac_address);

    // ---- real-time analysis ---------------------------------------------------------------

    /**
     * Analyses one block of 29 samples per channel of one headband. The block is filtered and
     * buffered in the headband's slot; after the first 512 samples, and then every 125 samples, the
     * latest two-second window is evaluated: signal-quality codes for both channels and, when both
     * are good, new band powers, from which the brain-state indices and band energies follow.
     * Call {@link #init} first: until then no window is evaluated.
     *
     * @param inData 58 samples in microvolts: elements 0..28 channel FP7, 29..57 channel FP8, each
     *     oldest first
     * @param eog_flag the slot index from {@link #addDevice}; an index outside 0..9 is processed
     *     on the working state without loading or saving a slot
     * @return the block's result: {@code sqdValid} 1 when a window was evaluated, {@code isValid}
     *     1 when its signal was good on both channels; indices and energies are set when {@code
     *     sqdValid} is 1 (from the slot's last good band powers when the window was bad)
     * @throws NullPointerException if {@code inData} is null
     * @throws IllegalArgumentException if {@code inData} holds fewer than 58 values, or one of
     *     the first 58 is NaN, infinite or beyond {@link #MAX_SAMPLE} in magnitude (the message
     *     names the first such position and its value); the block is then not fed and no slot
     *     changes
     */
    public static native AlgorithmTarget algorithm(double[] inData, int eog_flag);

    // ---- frame decoding -------------------------------------------------------------------

    /**
     * Decodes one frame of the main layout: two hexadecimal digits per byte (either case), the
     * frame index, the length byte (8 per group plus 3), then groups of 8 bytes, each a sample
     * of both channels (24-bit two's complement counts times {@link #MAIN_MICROVOLTS_PER_COUNT})
     * or a time marker (status 0x80,
     * 48-bit counter). The frame is rejected when the length byte disagrees with the text's
     * length; other characters are decoded as bytes, never refused.
     *
     * @param ble_str the frame as hexadecimal text
     * @return the decoded frame; the four arrays hold {@code groupCount} values (none when
     *     rejected)
     * @throws NullPointerException if {@code ble_str} is null
     */
    public static native EegInfo getEegData(String ble_str);

    /**
     * Decodes one frame of the RV7345 layout: as {@link #getEegData}, with groups of 6 bytes
     * (length byte 6 per group plus 3), 16-bit unsigned samples scaled by {@link
     * #RV7345_UV_NUMERATOR} / {@link #RV7345_UV_DENOMINATOR} and a 32-bit time counter.
     *
     * @param ble_str the frame as hexadecimal text
     * @return the decoded frame; the four arrays hold {@code groupCount} values (none when
     *     rejected)
     * @throws NullPointerException if {@code ble_str} is null
     */
    public static native EegInfo getEegDataRV7345(String ble_str);

    // ---- recording reports ----------------------------------------------------------------

    /**
     * Smooths a recorded index curve and writes {@code len} to the log (tag "smoothArray"). Type 0
     * replaces outliers (beyond three scaled median absolute deviations) by the median, low-passes
     * the curve (second order, cut-off at 0.02 of the Nyquist frequency) and advances it by 25
     * samples, repeating the filtered value of sample {@code len}-2 over the last 25; any other
     * type takes a five-point moving average (the first and last two values kept). {@code data}
     * itself is not changed.
     *
     * @param data the curve
     * @param len the number of values of {@code data} to smooth, from the first
     * @param type 0 for the strong smoothing, anything else for the moving average
     * @return the smoothed curve of {@code len} values
     * @throws NullPointerException if {@code data} is null
     * @throws IllegalArgumentException if {@code len} is negative or beyond {@code data.length},
     *     or {@code type} is 0 and {@code len} is below 27
     * @throws OutOfMemoryError if the working memory of the computation cannot be allocated
     */
    public static native double[] smoothArray(double[] data, int len, int type);

    /**
     * Rescales a curve linearly so that {@code base_low} lands on 40 and {@code base_high} on 60,
     * clipped to 0..100 (NaN stays NaN). Equal bases give no meaningful values.
     *
     * @param input_arr the curve
     * @param base_high the value mapped to 60
     * @param base_low the value mapped to 40
     * @return the quantized curve, as long as the input
     * @throws NullPointerException if {@code input_arr} is null
     */
    public static native double[] quantizationAlgorithm(
            double[] input_arr, double base_high, double base_low);

    /**
     * Turns an index curve into a 0..99 score curve: each value mapped by the type's piecewise
     * line, outliers replaced by the median, a five-point moving average; with the curve's mean
     * and maximum, and for type 0 the population rank of the median input ratio.
     *
     * @param input_arr the index curve (not changed)
     * @param type 0 attention (input: theta/beta ratios; the rank is computed), 2 stress, 3
     *     fatigue, 4 a curve already on its final scale (copied)
     * @return the score curve ({@code focuses}, as long as the input) and its summary
     * @throws NullPointerException if {@code input_arr} is null
     * @throws IllegalArgumentException if {@code input_arr} is empty or {@code type} is not 0, 2,
     *     3 or 4
     * @throws OutOfMemoryError if the working memory of the computation cannot be allocated
     */
    public static native FocusStruct focusScoreCalculate(double[] input_arr, int type);

    /**
     * Sums up a recorded curve, read as lower-is-better, in five scores 0..100 after replacing
     * its outliers by the median (on a copy: {@code data} is not changed). The 120 values from
     * index 59 form the baseline.
     *
     * @param data the curve, at least {@value #RADAR_MIN_LEN} values
     * @return five scores: stability (variation after index 59 against the baseline), duration
     *     (share of values from index 10 at or below a low baseline level), trend (a falling curve
     *     scores high), best and mean (of the values mapped by the baseline line)
     * @throws NullPointerException if {@code data} is null
     * @throws IllegalArgumentException if {@code data} holds fewer than {@value #RADAR_MIN_LEN}
     *     values
     * @throws OutOfMemoryError if the working memory of the computation cannot be allocated
     */
    public static native int[] radarMap(double[] data);

    /**
     * Least-squares straight line through the points ({@code x[i]}, {@code y[i]}). Fewer than two
     * distinct abscissas give NaN or infinite coefficients.
     *
     * @param x the abscissas
     * @param y the ordinates, at least as many as {@code x} (extra values are ignored)
     * @param poly_n the degree of the fit; only 1 is supported
     * @return two coefficients: the intercept, then the slope
     * @throws NullPointerException if {@code x} or {@code y} is null
     * @throws IllegalArgumentException if {@code y} is shorter than {@code x} or {@code poly_n}
     *     is not 1
     * @throws OutOfMemoryError if the working memory of the computation cannot be allocated
     */
    public static native double[] getAlgorithmK(double[] x, double[] y, int poly_n);

    /**
     * Maps a stress index onto an integer score 0..100 (three straight lines; 0 gives 85).
     *
     * @param stress the stress index
     * @return the integer score as a double; NaN gives 0
     */
    public static native double mapStress(double stress);

    /**
     * Maps a focus index onto an integer score 0..100; higher inputs give lower scores (three
     * straight lines; 0.3 gives 76).
     *
     * @param focus the focus index
     * @return the integer score as a double; NaN gives 0
     */
    public static native double mapFocus(double focus);

    /**
     * Maps a fatigue index onto an integer score 0..100 (three straight lines; 1 gives 90).
     *
     * @param fatigue the fatigue index
     * @return the integer score as a double; NaN gives 0
     */
    public static native double mapFatigue(double fatigue);

    /**
     * Scores a recorded mindfulness curve; values above 0.38 count as valid. The mean and the sum
     * of the valid values are totalled in single precision.
     *
     * @param input the mindfulness curve
     * @param len the number of values of {@code input} to use, from the first; with 0 the
     *     potential and percentage are NaN
     * @return stability, potential, percentage of valid values and overall score
     * @throws NullPointerException if {@code input} is null
     * @throws IllegalArgumentException if {@code len} is negative or beyond {@code input.length}
     */
    public static native MindScore getMindfulnessScore(double[] input, int len);

    // ---- coherence ------------------------------------------------------------------------

    /**
     * Magnitude-squared coherence between the two channels in five bands, by Welch's method: the
     * first 512 samples (250 samples/s) of each channel are cut into three 256-sample Hamming
     * windowed segments overlapping by half, and the per-bin coherence is averaged over the bins
     * of each band. Other samples of {@code input} are not read, and the array is not changed.
     *
     * @param input channel FP7 at elements 0..511 and channel FP8 at elements {@code len}..{@code
     *     len}+511
     * @param len the offset of the second channel; below 512 the two channels overlap (0 compares
     *     a channel with itself)
     * @return a new object with the coherence of each band, between 0 and 1; NaN in every band
     *     that has a bin where either channel has zero power (for example an all-zero channel)
     * @throws NullPointerException if {@code input} is null
     * @throws IllegalArgumentException if {@code len} is negative or {@code input} holds fewer
     *     than {@code len} + 512 values
     */
    public static native Coherence getCoherence(double[] input, int len);

    // ---- sleep ----------------------------------------------------------------------------

    /**
     * Starts a new sleep recording: the detector's clock goes back to 0 and its spindle history,
     * spectral tests and sleep point are cleared. The filters, their sample windows and the
     * signal-quality hold-offs carry over, as does the last spindle threshold.
     */
    public static native void sleepReset();

    /**
     * Feeds the next block of 16 samples per channel (64 ms at 250 samples per second) to the
     * sleep detector. Call {@link #sleepReset()} at the start of a recording, then this method for
     * every block in time order.
     *
     * <p>The detector counts sleep spindles (11-15 Hz bursts of about 1 to 3 s) from the moment
     * its 20-45 Hz power history of the last six minutes has fallen or become steady; the sleep
     * point is the end of the fifth of six spindles that follow each other within 30 s.
     *
     * @param input two rows, FP7 then FP8, of 16 raw samples each; not changed
     * @param len the number of samples per row, 16
     * @return the sleep point: the sample count since {@link #sleepReset()} at which sleep set
     *     in, or 0 while it has not been found; once found, the same value for every later block
     * @throws NullPointerException if {@code input} or one of its rows is null
     * @throws IllegalArgumentException if {@code input} does not have two rows of 16 values, a
     *     value is NaN, infinite or beyond {@link #MAX_SAMPLE} in magnitude (the message names
     *     the first such position and its value) or {@code len} is not 16; the block is then not
     *     fed and the detector is unchanged
     */
    public static native int sleepDetect(double[][] input, int len);
}
