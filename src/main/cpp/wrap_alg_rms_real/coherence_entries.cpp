// Java entry of the coherence: getCoherence.
#include "alg_algorithm.h"
#include "wrap_alg_rms_real/jni_util.h"

namespace {

constexpr const char *kMethod = "getCoherence";
// A 64-bit constant, so that sums and comparisons made with it are 64-bit too.
constexpr long long kChannelSamples = 512;  // samples of each channel that are used

}  // namespace

// Channel FP7 at input[0..511], FP8 at input[len..len+511].
ALG_JNI_ENTRY(jobject, getCoherence, JNIEnv *env, jclass, jdoubleArray input, jint len) {
    if (!jni::require_nonnull(env, input, kMethod, "input")) return nullptr;
    if (len < 0) {
        jni::throw_illegalf(env, kMethod, "len", "must not be negative (was %d)", len);
        return nullptr;
    }
    const jsize length = env->GetArrayLength(input);
    // Added in 64 bits, because a len near the top of the jint range would wrap to a negative sum
    // and pass the test below. For len = 512 the array must hold 1024 values; for len = 0 it must
    // hold 512, and both channels then read the same samples.
    const long long needed = static_cast<long long>(len) + kChannelSamples;
    if (length < needed) {
        jni::throw_illegalf(env, kMethod, "input", "must hold len + 512 = %lld values (has %d)",
                            needed, length);
        return nullptr;
    }

    energyCoherence coherence;
    {
        // The elements are given back at the end of this block, before the result object is made;
        // coherence is returned by value and outlives them.
        jni::DoubleElements elements(env, input, kMethod, "input");
        if (!elements.ok()) return nullptr;
        coherence = get_alg_coherence(elements.data(), len);
    }

    jni::ResultObject result(env, "Coherence", kMethod);
    if (!result.ok() || !result.set_double("delta", coherence.delta) ||
        !result.set_double("theta", coherence.theta) ||
        !result.set_double("alpha", coherence.alpha) ||
        !result.set_double("beta", coherence.beta) || !result.set_double("gamma", coherence.gamma))
        return nullptr;
    return result.release();
}
