// Java entries of the device slots: init, addDevice, deleteDevice.
#include "alg_algorithm.h"
#include "alg_log.h"
#include "wrap_alg_rms_real/jni_util.h"
#include "wrap_alg_rms_real/state_lock.h"

namespace {

// add_device, which with a slot free fails only when it cannot copy the name:
// then OutOfMemoryError.
jint bind_name(JNIEnv *env, const char *name) {
    const int slot = add_device(name);
    if (slot < 0 && device_meet_busy < ALG_SLOTS) jni::ensure_pending(env, "addDevice", "the name");
    return slot;
}

jint free_name(JNIEnv *, const char *name) { return delete_device(name); }

// Reads the name, logs it under the method's name, and applies `apply` to it,
// all under the real-time lock (the name table belongs to that family).
jint with_logged_name(JNIEnv *env, jstring mac_address, const char *method,
                      jint (*apply)(JNIEnv *, const char *)) {
    const alg::StateLock lock(alg::StateFamily::realtime);
    if (!jni::require_nonnull(env, mac_address, method, "mac_address")) return 0;
    jni::Utf8Chars name(env, mac_address, method, "mac_address");
    if (!name.ok()) return 0;
    __android_log_print(ANDROID_LOG_ERROR, method, "%s", name.c_str());
    return apply(env, name.c_str());
}

}  // namespace

ALG_JNI_ENTRY(void, init, JNIEnv *, jclass) {
    const alg::StateLock lock(alg::StateFamily::realtime);
    initAll();
}

ALG_JNI_ENTRY(jint, addDevice, JNIEnv *env, jclass, jstring mac_address) {
    return with_logged_name(env, mac_address, "addDevice", bind_name);
}

ALG_JNI_ENTRY(jint, deleteDevice, JNIEnv *env, jclass, jstring mac_address) {
    return with_logged_name(env, mac_address, "deleteDevice", free_name);
}
