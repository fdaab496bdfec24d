/*
 * Turns failed checks and refused JNI calls into pending Java exceptions, and ties native access
 * to Java arrays, strings and result objects to the lifetime of C++ objects. The throwing helpers
 * all end in throw_class, which formats the message and raises it. When a JNI call is refused, a
 * wrapper's constructor leaves the exception pending and a null pointer inside, so the caller must
 * test ok() before going on. ResultObject also remembers a failed setter, which lets a chain of
 * setters stop without touching JNI again.
 */
#include "wrap_alg_rms_real/jni_util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "alg_algorithm.h"
#include "alg_alloc.h"

namespace jni {
namespace {

constexpr const char *kPackage = "com/kolvantra/alglibrary/";

// Fixed buffers instead of std::string: nothing here may throw.
void throw_class(JNIEnv *env, const char *class_name, const char *method, const char *param,
                 const char *what) {
    // A longer message is cut to fit and stays terminated. For getCoherence with len = -1 the text
    // is "NativeLib.getCoherence: len must not be negative (was -1)".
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

// Call it straight after the failure. An exception the JVM has already raised, such as a missing
// class or field, is kept, because throw_class calls FindClass, which must not run while one is
// pending.
void ensure_pending(JNIEnv *env, const char *method, const char *what) {
    if (env->ExceptionCheck()) return;
    throw_class(env, "java/lang/OutOfMemoryError", method, "no memory for", what);
}

bool require_nonnull(JNIEnv *env, jobject ref, const char *method, const char *param) {
    if (ref) return true;
    throw_null(env, method, param);
    return false;
}

bool require_samples(JNIEnv *env, const double *values, jsize n, const char *method,
                     const char *param) {
    for (jsize k = 0; k < n; ++k) {
        const double v = values[k];
        // Written so that a NaN fails the comparison and falls through to the throw; a test for v
        // > ALG_MAX_SAMPLE would let it pass. The limit itself is accepted, with either sign.
        if (std::fabs(v) <= ALG_MAX_SAMPLE) continue;
        char position[64];
        std::snprintf(position, sizeof position, "%s[%d]", param, static_cast<int>(k));
        if (std::isfinite(v))
            throw_illegalf(env, method, position, "must be at most %g in magnitude (was %.17g)",
                           ALG_MAX_SAMPLE, v);
        else
            throw_illegalf(env, method, position, "must be finite (was %g)", v);
        return false;
    }
    return true;
}

DoubleElements::DoubleElements(JNIEnv *env, jdoubleArray array, const char *method,
                               const char *param)
    : env_(env), array_(array) {
    // A null array counts as empty: length_ stays 0 and ok() is true with no exception pending,
    // yet data() is null. Callers therefore reject null first.
    if (!array_) return;
    length_ = env_->GetArrayLength(array_);
    data_ = env_->GetDoubleArrayElements(array_, nullptr);
    if (data_) return;
    // Without the -1, a refused array of length 0 would pass ok(), which accepts a null pointer
    // when the length is 0.
    length_ = -1;  // refused: ok() is false
    ensure_pending(env_, method, param);
}

DoubleElements::~DoubleElements() {
    if (data_) env_->ReleaseDoubleArrayElements(array_, data_, JNI_ABORT);
}

Utf8Chars::Utf8Chars(JNIEnv *env, jstring string, const char *method, const char *param)
    : env_(env), string_(string) {
    if (!string_) return;
    chars_ = env_->GetStringUTFChars(string_, nullptr);
    if (!chars_) ensure_pending(env_, method, param);
}

Utf8Chars::~Utf8Chars() { release(); }

void Utf8Chars::release() {
    if (chars_) env_->ReleaseStringUTFChars(string_, chars_);
    // The cleared pointer is what keeps the destructor from releasing the same bytes twice.
    chars_ = nullptr;
}

AllocationWatch::AllocationWatch() { alg_clear_out_of_memory(); }

bool AllocationWatch::ok(JNIEnv *env, const char *method) const {
    if (!alg_out_of_memory()) return true;
    ensure_pending(env, method, "its working arrays");
    return false;
}

WorkArray::WorkArray(JNIEnv *env, jsize n, const char *method, const char *what)
    : data_(alg::alloc_array<double>(n)) {
    if (!data_) ensure_pending(env, method, what);
}

// alloc_array has to hand out memory that std::free can take. After a refused allocation this
// frees null, which does nothing.
WorkArray::~WorkArray() { std::free(data_); }

ResultObject::ResultObject(JNIEnv *env, const char *class_name, const char *method)
    : env_(env), method_(method) {
    char path[128];
    std::snprintf(path, sizeof path, "%s%s", kPackage, class_name);
    class_ = env_->FindClass(path);
    // Skipped for a missing class, since AllocObject must not run with FindClass's exception
    // pending; object_ then stays null and ok() is false.
    if (class_) object_ = env_->AllocObject(class_);
    if (!object_) ensure_pending(env_, method_, "the result object");
}

ResultObject::~ResultObject() {
    // After release() object_ is null, so only the class reference is dropped.
    if (object_) env_->DeleteLocalRef(object_);
    if (class_) env_->DeleteLocalRef(class_);
}

jfieldID ResultObject::field_id(const char *field, const char *sig) {
    // Ends a chain after its first failure: GetFieldID must not be called with an exception
    // pending.
    if (!ok()) return nullptr;
    jfieldID id = env_->GetFieldID(class_, field, sig);
    if (id) return id;
    // object_ still exists at this point, so this flag is what turns ok() false for the setters
    // that follow and for release().
    failed_ = true;
    ensure_pending(env_, method_, "a field of the result object");
    return nullptr;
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
    // Takes over the local reference before any test, so it is deleted on the failing paths too.
    // Once set, the field itself keeps the value reachable.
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
    // Tested here as well as in field_id, because the argument of the call below would otherwise
    // create an array with an exception pending.
    if (!ok()) return false;
    return set_object(field, "[I", new_int_array(env_, values, n, method_));
}

bool ResultObject::set_double_array(const char *field, const jdouble *values, jsize n) {
    if (!ok()) return false;
    return set_object(field, "[D", new_double_array(env_, values, n, method_));
}

jobject ResultObject::release() {
    if (!ok()) return nullptr;
    jobject result = object_;
    // Gives up ownership, so the destructor leaves the reference alone. ok() is false from here on
    // and later setters do nothing.
    object_ = nullptr;
    return result;
}

jintArray new_int_array(JNIEnv *env, const jint *values, jsize n, const char *method) {
    jintArray array = env->NewIntArray(n);
    if (!array) {
        ensure_pending(env, method, "the result array");
        return nullptr;
    }
    // With n = 0 the new array is returned empty and values is not read.
    if (n > 0) env->SetIntArrayRegion(array, 0, n, values);
    return array;
}

jdoubleArray new_double_array(JNIEnv *env, const jdouble *values, jsize n, const char *method) {
    jdoubleArray array = env->NewDoubleArray(n);
    if (!array) {
        ensure_pending(env, method, "the result array");
        return nullptr;
    }
    if (n > 0) env->SetDoubleArrayRegion(array, 0, n, values);
    return array;
}

}  // namespace jni
