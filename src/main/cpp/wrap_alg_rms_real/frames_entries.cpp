// Java entries of the frame decoders: getEegData, getEegDataRV7345.
#include <cstdint>

#include "alg_algorithm.h"
#include "wrap_alg_rms_real/jni_util.h"

namespace {

// Decodes the frame with `decode` into a new EegInfo. The string is released
// before any field is set; the four arrays hold exactly groupCount elements.
jobject eeg_info(JNIEnv *env, jstring ble_str, const char *method,
                 get_eeg_info_t (*decode)(const char *)) {
    if (!jni::require_nonnull(env, ble_str, method, "ble_str")) return nullptr;
    jni::ResultObject result(env, "EegInfo", method);
    if (!result.ok()) return nullptr;
    jni::Utf8Chars text(env, ble_str, method, "ble_str");
    if (!text.ok()) return nullptr;
    const get_eeg_info_t info = decode(text.c_str());
    text.release();

    // At most 42 groups (the length byte's limit), so the count fits a jsize.
    const jint count = static_cast<jint>(static_cast<uint32_t>(info.group_count));
    if (!result.set_int("frameDetect", static_cast<jint>(info.frame_dect_ok)) ||
        !result.set_int("frameIndex", info.frame_index) || !result.set_int("groupCount", count) ||
        !result.set_double_array("eegDataFp7", info.FP7_eeg_data, count) ||
        !result.set_double_array("eegDataFp8", info.FP8_eeg_data, count) ||
        !result.set_int_array("leadOffFp7", info.FP7_leadoff_flag, count) ||
        !result.set_int_array("leadOffFp8", info.FP8_leadoff_flag, count) ||
        !result.set_int("timeFlag", info.have_4sec_time_flag) ||
        !result.set_int("timeFlagPosition", info.time_flag_postion) ||
        !result.set_long("timeCounter", info.time_counter))
        return nullptr;
    return result.release();
}

}  // namespace

ALG_JNI_ENTRY(jobject, getEegData, JNIEnv *env, jclass, jstring ble_str) {
    return eeg_info(env, ble_str, "getEegData", Split_data_frame);
}

ALG_JNI_ENTRY(jobject, getEegDataRV7345, JNIEnv *env, jclass, jstring ble_str) {
    return eeg_info(env, ble_str, "getEegDataRV7345", Split_RV7345_data_frame);
}
