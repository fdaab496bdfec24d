// Java entries of the sleep detector: sleepReset, sleepDetect.
#include <cstdio>
#include <cstring>

#include "alg_algorithm.h"
#include "wrap_alg_rms_real/jni_util.h"

namespace {

constexpr const char *kDetect = "sleepDetect";
constexpr jint kRows = 2;
constexpr jint kBlock = 16;

// Copies row i of input into block, or throws (null row, wrong length) and returns false.
bool take_row(JNIEnv *env, jobjectArray input, jint i, double *block) {
    jni::LocalRef row(env, env->GetObjectArrayElement(input, i));
    if (env->ExceptionCheck()) return false;
    char param[16];
    std::snprintf(param, sizeof param, "input[%d]", static_cast<int>(i));
    if (!jni::require_nonnull(env, row.get(), kDetect, param)) return false;
    const auto array = static_cast<jdoubleArray>(row.get());
    const jsize col = env->GetArrayLength(array);
    if (col != kBlock) {
        jni::throw_illegalf(env, kDetect, param, "must hold 16 samples (has %d)", col);
        return false;
    }
    jni::DoubleElements samples(env, array);
    if (!samples.ok()) return false;
    std::memcpy(block, samples.data(), sizeof(double) * kBlock);
    return true;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL ALG_JNI(sleepReset)(JNIEnv *, jclass) { reset_sleep(); }

// Two rows (FP7, FP8) of 16 samples, len 16. Nothing reaches the detector
// unless the whole block is valid.
JNIEXPORT jint JNICALL ALG_JNI(sleepDetect)(JNIEnv *env, jclass, jobjectArray input, jint len) {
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

}  // extern "C"
