// Shared helpers of the Java entry points: scoped access to Java arrays and
// strings, working copies, result objects and arrays, and the exceptions.
//
// Every entry reads: check, take, compute, build, return. A helper that fails
// leaves a Java exception pending (OutOfMemoryError naming the method where
// the JVM failed without one) and the entry returns at once: no JNI call is
// made while an exception is pending.
#ifndef ALG_JNI_UTIL_H
#define ALG_JNI_UTIL_H

#include <jni.h>

#include <cstddef>

// Defines the NativeLib entry `name`: exported with C linkage, and noexcept,
// so that nothing thrown inside can unwind into the JVM.
//   ALG_JNI_ENTRY(jint, addDevice, JNIEnv *env, jclass, jstring mac_address) { ... }
#define ALG_JNI_ENTRY(type, name, ...)                                                \
    extern "C" JNIEXPORT type JNICALL Java_com_kolvantra_alglibrary_NativeLib_##name( \
        __VA_ARGS__) noexcept

namespace jni {

// Throws java.lang.NullPointerException "NativeLib.<method>: <param> must not be null".
void throw_null(JNIEnv *env, const char *method, const char *param);
// Throws java.lang.IllegalArgumentException "NativeLib.<method>: <param> <need>".
void throw_illegal(JNIEnv *env, const char *method, const char *param, const char *need);
// The same with a printf-style explanation.
void throw_illegalf(JNIEnv *env, const char *method, const char *param, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Leaves an exception pending after a failed JNI call: the JVM's own, or else
// java.lang.OutOfMemoryError "NativeLib.<method>: no memory for <what>".
void ensure_pending(JNIEnv *env, const char *method, const char *what);

// Checks that a reference is not null; throws NullPointerException otherwise.
bool require_nonnull(JNIEnv *env, jobject ref, const char *method, const char *param);
// Checks that the n values are samples the analysis can carry: finite and of
// magnitude at most ALG_MAX_SAMPLE. Otherwise throws IllegalArgumentException
// "NativeLib.<method>: <param>[k] must be finite (was nan)" or "... must be at
// most 1e+60 in magnitude (was 1.0000000000000001e+60)" for the first one.
bool require_samples(JNIEnv *env, const double *values, jsize n, const char *method,
                     const char *param);

// The elements of a double[] for the life of the object, released with JNI_ABORT
// (nothing is written back into the caller's array).
class DoubleElements {
  public:
    DoubleElements(JNIEnv *env, jdoubleArray array, const char *method, const char *param);
    ~DoubleElements();
    DoubleElements(const DoubleElements &) = delete;
    DoubleElements &operator=(const DoubleElements &) = delete;
    // False when the JVM refused the elements (an exception is pending).
    bool ok() const { return data_ != nullptr || length_ == 0; }
    const double *data() const { return data_; }
    jsize length() const { return length_; }

  private:
    JNIEnv *env_;
    jdoubleArray array_;
    double *data_ = nullptr;
    jsize length_ = 0;
};

// The modified UTF-8 bytes of a String for the life of the object.
class Utf8Chars {
  public:
    Utf8Chars(JNIEnv *env, jstring string, const char *method, const char *param);
    ~Utf8Chars();
    Utf8Chars(const Utf8Chars &) = delete;
    Utf8Chars &operator=(const Utf8Chars &) = delete;
    bool ok() const { return chars_ != nullptr; }
    const char *c_str() const { return chars_; }
    // Releases the bytes now (later calls and the destructor do nothing).
    void release();

  private:
    JNIEnv *env_;
    jstring string_;
    const char *chars_ = nullptr;
};

// A native working array of n doubles (room for one when n is 0), freed when
// it goes out of scope. When the allocation is refused it throws
// OutOfMemoryError "NativeLib.<method>: no memory for <what>" and ok() is false.
class WorkArray {
  public:
    WorkArray(JNIEnv *env, jsize n, const char *method, const char *what);
    ~WorkArray();
    WorkArray(const WorkArray &) = delete;
    WorkArray &operator=(const WorkArray &) = delete;
    bool ok() const { return data_ != nullptr; }
    double *get() const { return data_; }

  private:
    double *data_;
};

// A local reference deleted when the object goes out of scope.
class LocalRef {
  public:
    LocalRef(JNIEnv *env, jobject ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef &) = delete;
    LocalRef &operator=(const LocalRef &) = delete;
    jobject get() const { return ref_; }

  private:
    JNIEnv *env_;
    jobject ref_;
};

// A new object of a class of the package (e.g. "EegInfo"), found with FindClass
// and made with AllocObject (no constructor runs). Field setters look up the
// field ID on every call. After the first failure (an exception pending) every
// setter does nothing and returns false, and release() returns null.
class ResultObject {
  public:
    ResultObject(JNIEnv *env, const char *class_name, const char *method);
    ~ResultObject();
    ResultObject(const ResultObject &) = delete;
    ResultObject &operator=(const ResultObject &) = delete;
    bool ok() const { return object_ != nullptr && !failed_; }
    bool set_int(const char *field, jint value);
    bool set_long(const char *field, jlong value);
    bool set_double(const char *field, jdouble value);
    // Sets an object field of signature `sig` (e.g. "[I"); the value's local
    // reference is deleted afterwards. A null value means its making failed.
    bool set_object(const char *field, const char *sig, jobject value);
    bool set_int_array(const char *field, const jint *values, jsize n);
    bool set_double_array(const char *field, const jdouble *values, jsize n);
    // Hands the object to the caller (null when anything failed).
    jobject release();

  private:
    jfieldID field_id(const char *field, const char *sig);
    JNIEnv *env_;
    const char *method_;
    jclass class_ = nullptr;
    jobject object_ = nullptr;
    bool failed_ = false;
};

// Watches one library call for a refused working allocation, which the C
// functions report only through the thread's out-of-memory indication: made
// just before the call, it lowers the indication; ok() after the call is
// false, with OutOfMemoryError "NativeLib.<method>: no memory for its working
// arrays" pending, when the call raised it.
class AllocationWatch {
  public:
    AllocationWatch();
    bool ok(JNIEnv *env, const char *method) const;
};

// New Java arrays filled from native values; null with an exception pending on failure.
jintArray new_int_array(JNIEnv *env, const jint *values, jsize n, const char *method);
jdoubleArray new_double_array(JNIEnv *env, const jdouble *values, jsize n, const char *method);

}  // namespace jni

#endif
