// A small JVM stand-in for driving the Java entry points natively: one
// JNIEnv per object (one per thread, as a JVM gives), objects kept in an
// arena, and the bookkeeping a checking JVM does. It counts every JNI call
// made while an exception is pending that JNI does not allow, element buffers
// and strings not released, and local references made and deleted; and it can
// make the n-th call that can fail (FindClass, AllocObject, GetFieldID,
// New<Type>Array, Get<Type>ArrayElements, GetStringUTFChars) fail, with an
// OutOfMemoryError pending as a JVM leaves one, or with none, as HotSpot's
// GetDoubleArrayElements may.
#ifndef ALG_TEST_FAKE_JNI_H
#define ALG_TEST_FAKE_JNI_H

#include <jni.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct Object {
    enum class Kind { klass, instance, doubles, ints, rows, string };
    Kind kind;
    std::string name;  // a class's or instance's class name, a string's text
    std::vector<double> doubles;
    std::vector<jint> ints;
    std::vector<Object *> rows;
    std::map<std::string, double> double_fields;
    std::map<std::string, jlong> int_fields;  // int and long fields
    std::map<std::string, Object *> object_fields;
};

enum class Fault { with_exception, without_exception };

class Jvm {
  public:
    Jvm();
    Jvm(const Jvm &) = delete;
    Jvm &operator=(const Jvm &) = delete;
    JNIEnv *env() { return &holder_.env; }

    // Arguments made by the caller (not counted as local references of a call).
    jdoubleArray doubles(const std::vector<double> &values);
    jstring string(const std::string &text);
    jobjectArray rows(const std::vector<jobject> &rows);
    static Object *object(jobject ref) { return reinterpret_cast<Object *>(ref); }

    // Makes call number `n` (1-based) of the fallible calls fail.
    void fail_call(int n, Fault fault) {
        fail_at_ = n;
        fault_ = fault;
    }
    int fallible_calls() const { return fallible_calls_; }

    bool pending() const { return !pending_class_.empty(); }
    const std::string &pending_class() const { return pending_class_; }
    const std::string &pending_message() const { return pending_message_; }
    void clear_pending() { pending_class_.clear(), pending_message_.clear(); }

    int forbidden_calls() const { return forbidden_; }  // made with an exception pending
    int held() const { return held_; }                  // buffers and strings not released
    int live_refs() const { return refs_made_ - refs_deleted_; }
    int misuses() const {
        return misuses_;
    }  // bad region bounds, a release mode other than JNI_ABORT

  private:
    struct Holder {
        JNIEnv env;
        Jvm *jvm;
    };
    static Jvm &of(JNIEnv *env) { return *reinterpret_cast<Holder *>(env)->jvm; }
    Object *make(Object::Kind kind, const std::string &name);
    jobject new_ref(Object *o);
    // Every call starts here: counts a call JNI forbids while an exception is pending.
    void enter(bool allowed_when_pending);
    // A fallible call: true when it is the one chosen to fail.
    bool fails();

    static jclass FindClass(JNIEnv *env, const char *name);
    static jint ThrowNew(JNIEnv *env, jclass cls, const char *message);
    static jboolean ExceptionCheck(JNIEnv *env);
    static void DeleteLocalRef(JNIEnv *env, jobject ref);
    static jobject AllocObject(JNIEnv *env, jclass cls);
    static jfieldID GetFieldID(JNIEnv *env, jclass cls, const char *name, const char *sig);
    static void SetObjectField(JNIEnv *env, jobject obj, jfieldID id, jobject value);
    static void SetIntField(JNIEnv *env, jobject obj, jfieldID id, jint value);
    static void SetLongField(JNIEnv *env, jobject obj, jfieldID id, jlong value);
    static void SetDoubleField(JNIEnv *env, jobject obj, jfieldID id, jdouble value);
    static jsize GetArrayLength(JNIEnv *env, jarray array);
    static jobject GetObjectArrayElement(JNIEnv *env, jobjectArray array, jsize i);
    static jdoubleArray NewDoubleArray(JNIEnv *env, jsize n);
    static jintArray NewIntArray(JNIEnv *env, jsize n);
    static jdouble *GetDoubleArrayElements(JNIEnv *env, jdoubleArray array, jboolean *is_copy);
    static void ReleaseDoubleArrayElements(JNIEnv *env, jdoubleArray array, jdouble *elems,
                                           jint mode);
    static void SetDoubleArrayRegion(JNIEnv *env, jdoubleArray array, jsize start, jsize n,
                                     const jdouble *values);
    static void SetIntArrayRegion(JNIEnv *env, jintArray array, jsize start, jsize n,
                                  const jint *values);
    static const char *GetStringUTFChars(JNIEnv *env, jstring string, jboolean *is_copy);
    static void ReleaseStringUTFChars(JNIEnv *env, jstring string, const char *chars);

    JNINativeInterface_ table_{};
    Holder holder_{};
    std::deque<std::unique_ptr<Object>> arena_;
    std::set<std::string> field_names_;
    std::string pending_class_, pending_message_;
    int fail_at_ = 0;
    Fault fault_ = Fault::with_exception;
    int fallible_calls_ = 0, forbidden_ = 0, held_ = 0, refs_made_ = 0, refs_deleted_ = 0,
        misuses_ = 0;
};

}  // namespace fake

#endif
