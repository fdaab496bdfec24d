// Java entries of the device slots: init, addDevice, deleteDevice.
#include "alg_algorithm.h"
#include "alg_log.h"
#include "wrap_alg_rms_real/jni_util.h"

namespace {

// Reads the name, logs it under the method's name, and applies `bind` to it.
jint with_logged_name(JNIEnv *env, jstring mac_address, const char *method,
                      int (*bind)(const char *)) {
    if (!jni::require_nonnull(env, mac_address, method, "mac_address")) return 0;
    jni::Utf8Chars name(env, mac_address);
    if (!name.ok()) return 0;
    __android_log_print(ANDROID_LOG_ERROR, method, "%s", name.c_str());
    return bind(name.c_str());
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL ALG_JNI(init)(JNIEnv *, jclass) { initAll(); }

JNIEXPORT jint JNICALL ALG_JNI(addDevice)(JNIEnv *env, jclass, jstring mac_address) {
    return with_logged_name(env, mac_address, "addDevice", add_device);
}

JNIEXPORT jint JNICALL ALG_JNI(deleteDevice)(JNIEnv *env, jclass, jstring mac_address) {
    return with_logged_name(env, mac_address, "deleteDevice", delete_device);
}

}  // extern "C"
