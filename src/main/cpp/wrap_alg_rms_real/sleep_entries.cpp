// Java entries of the sleep detector: sleepReset, sleepDetect.
#include <cstdio>
#include <cstring>

#include "alg_algorithm.h"
#include "wrap_alg_rms_real/jni_util.h"
#include "wrap_alg_rms_real/state_lock.h"

namespace {

constexpr const char *kDetect = "sleepDetect";
constexpr jint kRows = 2;
constexpr jint kBlock = 16;

// The name of row i for a message, "input[i]" (built only when one is thrown).
struct RowName {
    char text[24];
    explicit RowName(jint i) { std::snprintf(text, sizeof text, "input[%d]", static_cast<int>(i)); }
};

// Copies row i of input into block, or throws (null row, wrong length, a
// sample not finite or beyond ALG_MAX_SAMPLE) and returns false.
bool take_row(JNIEnv *env, jobjectArray input, jint i, double *block) {
    jni::LocalRef row(env, env->GetObjectArrayElement(input, i));
    if (env->ExceptionCheck()) return false;
    if (!row.get()) {
        jni::throw_null(env, kDetect, RowName(i).text);
        return false;
    }
    const auto array = static_cast<jdoubleArray>(row.get());
    const jsize col = env->GetArrayLength(array);
    if (col != kBlock) {
        jni::throw_illegalf(env, kDetect, RowName(i).text, "must hold 16 samples (has %d)", col);
        return false;
    }
    jni::DoubleElements samples(env, array, kDetect, "input");
    if (!samples.ok()) return false;
    // A sample the arithmetic cannot carry would leave the detector's state non-finite.
    if (!jni::require_samples(env, samples.data(), kBlock, kDetect, RowName(i).text)) return false;
    std::memcpy(block, samples.data(), sizeof(double) * kBlock);
    return true;
}

}  // namespace

ALG_JNI_ENTRY(void, sleepReset, JNIEnv *, jclass) {
    const alg::StateLock lock(alg::StateFamily::sleep);
    reset_sleep();
}

// Two rows (FP7, FP8) of 16 samples, len 16. Nothing reaches the detector
// unless the whole block is valid.
ALG_JNI_ENTRY(jint, sleepDetect, JNIEnv *env, jclass, jobjectArray input, jint len) {
    const alg::StateLock lock(alg::StateFamily::sleep);
    if (!jni::require_nonnull(env, input, kDetect, "input")) return 0;
    if (len != kBlock) {
        jni::throw_illegalf(env, kDetect, "len", "must be 16 (was %d)", len);
        return 0;
    }
    const jsize size = env->GetArrayLength(input);
    if (size != kRows) {
        jni::throw_illegalf(env, kDetect, "input", "must have 2 rows (has %d)", size);
        return 0;
    }

    double inData[kRows][kBlock];
    for (jint i = 0; i < kRows; ++i)
        if (!take_row(env, input, i, inData[i])) return 0;

    return sleep_detect(inData);
}
