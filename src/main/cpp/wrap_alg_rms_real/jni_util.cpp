#include "wrap_alg_rms_real/jni_util.h"

#include <cstdarg>
#include <cstdio>

namespace jni {
namespace {

constexpr const char *kPackage = "com/kolvantra/alglibrary/";

// Fixed buffers instead of std::string: nothing here may throw.
void throw_class(JNIEnv *env, const char *class_name, const char *method, const char *param,
                 const char *what) {
    char message[512];
    std::snprintf(message, sizeof message, "NativeLib.%s: %s %s", method, param, what);
    jclass cls = env->FindClass(class_name);
    if (!cls) return;  // FindClass left its own exception pending
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
}

}  // namespace

void throw_null(JNIEnv *env, const char *method, const char *param) {
    throw_class(env, "java/lang/NullPointerException", method, param, "must not be null");
}

void throw_illegal(JNIEnv *env, const char *method, const char *param, const char *need) {
    throw_class(env, "java/lang/IllegalArgumentException", method, param, need);
}

void throw_illegalf(JNIEnv *env, const char *method, const char *param, const char *fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    throw_illegal(env, method, param, text);
}

bool require_nonnull(JNIEnv *env, jobject ref, const char *method, const char *param) {
    if (ref) return true;
    throw_null(env, method, param);
    return false;
}

DoubleElements::DoubleElements(JNIEnv *env, jdoubleArray array) : env_(env), array_(array) {
    if (!array_) return;
    length_ = env_->GetArrayLength(array_);
    data_ = env_->GetDoubleArrayElements(array_, nullptr);
    if (!data_) length_ = -1;  // refused: ok() is false
}

DoubleElements::~DoubleElements() {
    if (data_) env_->ReleaseDoubleArrayElements(array_, data_, JNI_ABORT);
}

Utf8Chars::Utf8Chars(JNIEnv *env, jstring string) : env_(env), string_(string) {
    if (string_) chars_ = env_->GetStringUTFChars(string_, nullptr);
}

Utf8Chars::~Utf8Chars() { release(); }

void Utf8Chars::release() {
    if (chars_) env_->ReleaseStringUTFChars(string_, chars_);
    chars_ = nullptr;
}

ResultObject::ResultObject(JNIEnv *env, const char *class_name) : env_(env) {
    char path[128];
    std::snprintf(path, sizeof path, "%s%s", kPackage, class_name);
    class_ = env_->FindClass(path);
    if (class_) object_ = env_->AllocObject(class_);
}

ResultObject::~ResultObject() {
    if (object_) env_->DeleteLocalRef(object_);
    if (class_) env_->DeleteLocalRef(class_);
}

jfieldID ResultObject::field_id(const char *field, const char *sig) {
    if (!ok()) return nullptr;
    jfieldID id = env_->GetFieldID(class_, field, sig);
    if (!id) failed_ = true;
    return id;
}

bool ResultObject::set_int(const char *field, jint value) {
    jfieldID id = field_id(field, "I");
    if (id) env_->SetIntField(object_, id, value);
    return id != nullptr;
}

bool ResultObject::set_long(const char *field, jlong value) {
    jfieldID id = field_id(field, "J");
    if (id) env_->SetLongField(object_, id, value);
    return id != nullptr;
}

bool ResultObject::set_double(const char *field, jdouble value) {
    jfieldID id = field_id(field, "D");
    if (id) env_->SetDoubleField(object_, id, value);
    return id != nullptr;
}

bool ResultObject::set_object(const char *field, const char *sig, jobject value) {
    LocalRef held(env_, value);
    if (!value) {
        failed_ = true;
        return false;
    }
    jfieldID id = field_id(field, sig);
    if (id) env_->SetObjectField(object_, id, value);
    return id != nullptr;
}

bool ResultObject::set_int_array(const char *field, const jint *values, jsize n) {
    if (!ok()) return false;
    return set_object(field, "[I", new_int_array(env_, values, n));
}

bool ResultObject::set_double_array(const char *field, const jdouble *values, jsize n) {
    if (!ok()) return false;
    return set_object(field, "[D", new_double_array(env_, values, n));
}

jobject ResultObject::release() {
    if (!ok()) return nullptr;
    jobject result = object_;
    object_ = nullptr;
    return result;
}

jintArray new_int_array(JNIEnv *env, const jint *values, jsize n) {
    jintArray array = env->NewIntArray(n);
    if (array && n > 0) env->SetIntArrayRegion(array, 0, n, values);
    return array;
}

jdoubleArray new_double_array(JNIEnv *env, const jdouble *values, jsize n) {
    jdoubleArray array = env->NewDoubleArray(n);
    if (array && n > 0) env->SetDoubleArrayRegion(array, 0, n, values);
    return array;
}

}  // namespace jni
