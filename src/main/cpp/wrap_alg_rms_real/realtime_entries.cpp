// Java entry of the real-time analysis: algorithm.
#include "alg_algorithm.h"
#include "wrap_alg_rms_real/jni_util.h"
#include "wrap_alg_rms_real/state_lock.h"

namespace {

constexpr const char *kMethod = "algorithm";
constexpr jsize kBlockValues = 2 * ALG_BLOCK;

// Fills a new Energy object from the record; false with an exception pending.
bool fill_energy(jni::ResultObject &energy, const energyName &e) {
    // The chain stops at the first field that fails, so no later setter is tried.
    return energy.set_double("alphaRelative", e.alphaRelative) &&
           energy.set_double("betaRelative", e.betaRelative) &&
           energy.set_double("thetaRelative", e.thetaRelative) &&
           energy.set_double("deltaRelative", e.deltaRelative) &&
           energy.set_double("gammaRelative", e.gammaRelative) &&
           energy.set_double("alphaAbsolute", e.alphaAbsolute) &&
           energy.set_double("betaAbsolute", e.betaAbsolute) &&
           energy.set_double("thetaAbsolute", e.thetaAbsolute) &&
           energy.set_double("deltaAbsolute", e.deltaAbsolute) &&
           energy.set_double("gammaAbsolute", e.gammaAbsolute);
}

// Two Java names differ from the record's: mindfullness goes to "mindfulness" and relax to
// "relaxation". The energy field is not set here but by the entry, which owns that object.
bool fill_target(jni::ResultObject &target, const algorithmTarget &r) {
    return target.set_int("isValid", r.isValid) && target.set_int("sqdValid", r.sqdValid) &&
           target.set_double("mindfulness", r.mindfullness) &&
           target.set_double("focus", r.focus) && target.set_double("emotion", r.emotion) &&
           target.set_double("stress", r.stress) && target.set_double("fatigue", r.fatigue) &&
           target.set_double("relaxation", r.relax) && target.set_int_array("sqd", r.sqd, 2);
}

}  // namespace

ALG_JNI_ENTRY(jobject, algorithm, JNIEnv *env, jclass, jdoubleArray inData, jint eog_flag) {
    // Taken before the checks and kept in scope until the function returns, so the analysis and
    // the building of the result both happen while it exists.
    const alg::StateLock lock(alg::StateFamily::realtime);
    if (!jni::require_nonnull(env, inData, kMethod, "inData")) return nullptr;
    const jsize length = env->GetArrayLength(inData);
    // A longer array is accepted, but only its first kBlockValues values are checked further down.
    if (length < kBlockValues) {
        jni::throw_illegalf(env, kMethod, "inData", "needs at least %d values, got %d",
                            static_cast<int>(kBlockValues), static_cast<int>(length));
        return nullptr;
    }
    // Both objects exist before the slot changes: a missing class changes no state.
    jni::ResultObject target(env, "AlgorithmTarget", kMethod);
    if (!target.ok()) return nullptr;
    jni::ResultObject energy(env, "Energy", kMethod);
    if (!energy.ok()) return nullptr;

    algorithmTarget result;
    {
        // The elements are given back at the end of this block; result is a separate record, so
        // the fields can be set from it afterwards.
        jni::DoubleElements data(env, inData, kMethod, "inData");
        if (!data.ok()) return nullptr;
        // A sample the arithmetic cannot carry would leave the slot's state non-finite.
        if (!jni::require_samples(env, data.data(), kBlockValues, kMethod, "inData"))
            return nullptr;
        result = get_algorithm_result(data.data(), eog_flag);
    }

    if (!fill_energy(energy, result.energy)) return nullptr;
    // Energy must be complete by now, because after release() it takes no more fields. set_object
    // then owns the reference and deletes it whether or not the field could be set.
    if (!target.set_object("energy", "Lcom/kolvantra/alglibrary/Energy;", energy.release()))
        return nullptr;
    if (!fill_target(target, result)) return nullptr;
    return target.release();
}
