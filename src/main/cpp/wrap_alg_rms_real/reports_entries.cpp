// Java entries of the recording reports: focusScoreCalculate, mapStress,
// mapFocus, mapFatigue, smoothArray, quantizationAlgorithm, getAlgorithmK,
// radarMap, getMindfulnessScore.
#include <cstring>

#include "alg_algorithm.h"
#include "alg_log.h"
#include "wrap_alg_rms_real/jni_util.h"

namespace {

// Samples smooth_array needs for its lag compensation.
constexpr jint kSmoothMinLen = 27;
// Length of the array that rader_map fills and of the int[] returned to Java.
constexpr int kRadarScores = 5;

// A writable copy of the first n values, so that in-place work never reaches
// the caller's array (the JVM may hand out the array itself). False with an
// exception pending when either side failed.
bool copy_into(const jni::WorkArray &copy, const jni::DoubleElements &from, jsize n) {
    // Tests both sides, so a caller that has already checked the copy needs no separate test of
    // the elements.
    if (!copy.ok() || !from.ok()) return false;
    if (n > 0) std::memcpy(copy.get(), from.data(), sizeof(double) * size_t(n));
    return true;
}

bool is_focus_type(jint type) {
    return type == ALG_SCORE_ATTENTION || type == ALG_SCORE_STRESS || type == ALG_SCORE_FATIGUE ||
           type == ALG_SCORE_COPY;
}

}  // namespace

// Scores a whole curve: the result carries the summary's mean, rank and max, plus a "focuses"
// array with one score for each input value. The input is read in place, since the scores go to an
// array of their own.
ALG_JNI_ENTRY(jobject, focusScoreCalculate, JNIEnv *env, jclass, jdoubleArray input_arr,
              jint type) {
    const char *method = "focusScoreCalculate";
    if (!jni::require_nonnull(env, input_arr, method, "input_arr")) return nullptr;
    const jsize len = env->GetArrayLength(input_arr);
    if (len == 0) {
        jni::throw_illegal(env, method, "input_arr", "must hold at least one value");
        return nullptr;
    }
    if (!is_focus_type(type)) {
        jni::throw_illegalf(env, method, "type", "must be 0, 2, 3 or 4 (was %d)", int(type));
        return nullptr;
    }
    // Allocated before the elements are taken, so a refusal returns without having touched the
    // Java array. Its own exception is already pending then, and needs no watch.
    jni::WorkArray score(env, len, method, "the score curve");
    if (!score.ok()) return nullptr;
    focusStruct summary;
    {
        jni::DoubleElements feat(env, input_arr, method, "input_arr");
        if (!feat.ok()) return nullptr;
        // Needed only as arguments of the call; the Java object is filled from summary instead.
        double mean = 0, max = 0;
        int rank = 0;
        // Made immediately before the call, so that an indication left by earlier work on this
        // thread is not taken for a failure of this one.
        const jni::AllocationWatch watch;
        summary = focus_score_calculate(feat.data(), len, score.get(), &mean, &max, &rank, type);
        if (!watch.ok(env, method)) return nullptr;
    }
    jni::ResultObject out(env, "FocusStruct", method);
    // score still exists here because it was declared outside the block that held the input
    // elements.
    if (!out.ok() || !out.set_double("mean", summary.mean) || !out.set_int("rank", summary.rank) ||
        !out.set_double("max", summary.max) || !out.set_double_array("focuses", score.get(), len))
        return nullptr;
    return out.release();
}

// The macro gives the entry a longer exported name, so mapStress in the body is the library
// function and not a call to itself. The two entries below work the same way, the last one through
// mapFatig.
ALG_JNI_ENTRY(jdouble, mapStress, JNIEnv *, jclass, jdouble stress) { return mapStress(stress); }

ALG_JNI_ENTRY(jdouble, mapFocus, JNIEnv *, jclass, jdouble focus) { return mapFocus(focus); }

ALG_JNI_ENTRY(jdouble, mapFatigue, JNIEnv *, jclass, jdouble fatigue) { return mapFatig(fatigue); }

// Smooths the first len values of data and returns a new array of len values; data may be longer.
// The caller's array is left unchanged, as the smoothing works on a copy.
ALG_JNI_ENTRY(jdoubleArray, smoothArray, JNIEnv *env, jclass, jdoubleArray data, jint len,
              jint type) {
    const char *method = "smoothArray";
    if (!jni::require_nonnull(env, data, method, "data")) return nullptr;
    const jsize available = env->GetArrayLength(data);
    if (len < 0 || len > available) {
        jni::throw_illegalf(env, method, "len", "must be 0..data.length (%d), was %d",
                            int(available), int(len));
        return nullptr;
    }
    // The minimum holds for type 0 alone: a len of 26 is refused and 27 accepted there, while
    // other types take any len from 0 up to data.length.
    if (type == 0 && len < kSmoothMinLen) {
        jni::throw_illegalf(env, method, "len", "must be at least %d for type 0, was %d",
                            int(kSmoothMinLen), int(len));
        return nullptr;
    }
    __android_log_print(ANDROID_LOG_ERROR, "smoothArray", "%d", int(len));
    jni::WorkArray work(env, len, method, "a working copy of data");
    if (!work.ok()) return nullptr;
    jni::WorkArray output(env, len, method, "the smoothed curve");
    if (!output.ok()) return nullptr;
    {
        // The elements are needed only for the copy, so they are released before the smoothing
        // starts.
        jni::DoubleElements elements(env, data, method, "data");
        if (!copy_into(work, elements, len)) return nullptr;
    }
    const jni::AllocationWatch watch;
    // Type 0 selects smooth_array; every other value, negative ones included, selects smooth_pro.
    if (type == 0)
        smooth_array(work.get(), len, output.get());
    else
        smooth_pro(work.get(), len, output.get());
    if (!watch.ok(env, method)) return nullptr;
    return jni::new_double_array(env, output.get(), len, method);
}

// Returns one output value for each input value. The two base levels are handed on without a
// check, and an empty input is not refused: the work array still has room for one value, so its
// ok() holds.
ALG_JNI_ENTRY(jdoubleArray, quantizationAlgorithm, JNIEnv *env, jclass, jdoubleArray input_arr,
              jdouble base_high, jdouble base_low) {
    const char *method = "quantizationAlgorithm";
    if (!jni::require_nonnull(env, input_arr, method, "input_arr")) return nullptr;
    const jsize len = env->GetArrayLength(input_arr);
    jni::WorkArray output(env, len, method, "the quantized curve");
    if (!output.ok()) return nullptr;
    {
        jni::DoubleElements elements(env, input_arr, method, "input_arr");
        if (!elements.ok()) return nullptr;
        quantization_algorithm(elements.data(), len, base_high, base_low, output.get());
    }
    return jni::new_double_array(env, output.get(), len, method);
}

// Fits a first-degree polynomial to the points (x[k], y[k]) and returns its two coefficients in
// the order polyfit stores them. x sets the number of points: with 10 values in x and 12 in y, the
// last two of y are ignored.
ALG_JNI_ENTRY(jdoubleArray, getAlgorithmK, JNIEnv *env, jclass, jdoubleArray x, jdoubleArray y,
              jint poly_n) {
    const char *method = "getAlgorithmK";
    // The second check runs only if the first passes, so a null y is not reported on top of a
    // pending exception for x.
    if (!jni::require_nonnull(env, x, method, "x") || !jni::require_nonnull(env, y, method, "y"))
        return nullptr;
    const jsize len = env->GetArrayLength(x);
    const jsize y_len = env->GetArrayLength(y);
    if (y_len < len) {
        jni::throw_illegalf(env, method, "y", "must hold at least x.length (%d) values, has %d",
                            int(len), int(y_len));
        return nullptr;
    }
    // a below has room for two coefficients, and the call passes the degree as a literal 1.
    // Accepting a higher degree means changing both, and the length of the returned array.
    if (poly_n != 1) {
        jni::throw_illegalf(env, method, "poly_n", "must be 1 (was %d)", int(poly_n));
        return nullptr;
    }
    double a[2] = {0, 0};
    {
        jni::DoubleElements xs(env, x, method, "x");
        if (!xs.ok()) return nullptr;
        // If y's elements are refused, the early return still releases those of x through its
        // destructor.
        jni::DoubleElements ys(env, y, method, "y");
        if (!ys.ok()) return nullptr;
        const jni::AllocationWatch watch;
        polyfit(len, xs.data(), ys.data(), 1, a);
        if (!watch.ok(env, method)) return nullptr;
    }
    return jni::new_double_array(env, a, 2, method);
}

// Reduces a curve of at least ALG_RADAR_MIN_LEN values to kRadarScores integers. rader_map gets a
// private copy, so the caller's array stays as it was.
ALG_JNI_ENTRY(jintArray, radarMap, JNIEnv *env, jclass, jdoubleArray data) {
    const char *method = "radarMap";
    if (!jni::require_nonnull(env, data, method, "data")) return nullptr;
    const jsize len = env->GetArrayLength(data);
    if (len < ALG_RADAR_MIN_LEN) {
        jni::throw_illegalf(env, method, "data", "must hold at least %d values, has %d",
                            ALG_RADAR_MIN_LEN, int(len));
        return nullptr;
    }
    jni::WorkArray work(env, len, method, "a working copy of data");
    if (!work.ok()) return nullptr;
    {
        jni::DoubleElements elements(env, data, method, "data");
        if (!copy_into(work, elements, len)) return nullptr;
    }
    // Not initialised, so its values count only once the call has run; they reach Java only if the
    // watch saw no refused allocation.
    int raders[kRadarScores];
    const jni::AllocationWatch watch;
    rader_map(work.get(), len, raders);
    if (!watch.ok(env, method)) return nullptr;
    return jni::new_int_array(env, raders, kRadarScores, method);
}

// Scores the first len values of input, where len may be shorter than the array. The elements are
// passed directly, without a working copy.
ALG_JNI_ENTRY(jobject, getMindfulnessScore, JNIEnv *env, jclass, jdoubleArray input, jint len) {
    const char *method = "getMindfulnessScore";
    if (!jni::require_nonnull(env, input, method, "input")) return nullptr;
    const jsize available = env->GetArrayLength(input);
    if (len < 0 || len > available) {
        jni::throw_illegalf(env, method, "len", "must be 0..input.length (%d), was %d",
                            int(available), int(len));
        return nullptr;
    }
    // Declared outside the block so that the record outlives the elements, which are released
    // before the result object is built.
    mindfulnessScore s;
    {
        jni::DoubleElements elements(env, input, method, "input");
        if (!elements.ok()) return nullptr;
        // Calls the library function of the same name; the entry itself is exported under the
        // longer name made by the macro.
        s = getMindfulnessScore(elements.data(), len);
    }
    jni::ResultObject out(env, "MindScore", method);
    if (!out.ok() || !out.set_int("stability", s.stability) ||
        !out.set_double("potential", s.potential) || !out.set_double("percent", s.percent) ||
        !out.set_int("score", s.score))
        return nullptr;
    return out.release();
}
