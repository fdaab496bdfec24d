/*
 * Stands in for a Java virtual machine, so that native entries can run in an ordinary test and
 * have their JNI use checked. A test builds arguments, may choose one call to fail, runs an entry
 * with the fake environment, then reads the counters and the pending exception. The JNI functions
 * find their Jvm through the environment and report to enter(), which counts calls made while an
 * exception is pending; those that can fail then ask fails(). Handles are plain pointers to
 * objects that the arena keeps, while references and buffers are tracked only as counts.
 */
#include "jni/fake_jni.h"

#include <cstring>

namespace fake {

Jvm::Jvm() {
    // Only the functions listed here are provided, so an entry that starts using another JNI
    // function needs its slot filled as well.
    table_.FindClass = FindClass;
    table_.ThrowNew = ThrowNew;
    table_.ExceptionCheck = ExceptionCheck;
    table_.DeleteLocalRef = DeleteLocalRef;
    table_.AllocObject = AllocObject;
    table_.GetFieldID = GetFieldID;
    table_.SetObjectField = SetObjectField;
    table_.SetIntField = SetIntField;
    table_.SetLongField = SetLongField;
    table_.SetDoubleField = SetDoubleField;
    table_.GetArrayLength = GetArrayLength;
    table_.GetObjectArrayElement = GetObjectArrayElement;
    table_.NewDoubleArray = NewDoubleArray;
    table_.NewIntArray = NewIntArray;
    table_.GetDoubleArrayElements = GetDoubleArrayElements;
    table_.ReleaseDoubleArrayElements = ReleaseDoubleArrayElements;
    table_.SetDoubleArrayRegion = SetDoubleArrayRegion;
    table_.SetIntArrayRegion = SetIntArrayRegion;
    table_.GetStringUTFChars = GetStringUTFChars;
    table_.ReleaseStringUTFChars = ReleaseStringUTFChars;
    // Native code sees only the environment, so the Jvm is stored beside it for the static
    // functions to find.
    holder_.env.functions = &table_;
    holder_.jvm = this;
}

Object *Jvm::make(Object::Kind kind, const std::string &name) {
    // Each object has its own heap block, so handles stay valid when the arena grows, and also
    // after their reference is deleted.
    arena_.push_back(std::make_unique<Object>());
    Object *o = arena_.back().get();
    o->kind = kind;
    o->name = name;
    return o;
}

jobject Jvm::new_ref(Object *o) {
    // Only handles given out by JNI functions are counted. Arguments made by doubles(), string()
    // and rows() skip this, so an entry that cleans up ends at zero.
    ++refs_made_;
    return reinterpret_cast<jobject>(o);
}

jdoubleArray Jvm::doubles(const std::vector<double> &values) {
    Object *o = make(Object::Kind::doubles, "[D");
    o->doubles = values;
    return reinterpret_cast<jdoubleArray>(o);
}

jstring Jvm::string(const std::string &text) {
    // A string object keeps its text in the name field; GetStringUTFChars reads it from there.
    return reinterpret_cast<jstring>(make(Object::Kind::string, text));
}

jobjectArray Jvm::rows(const std::vector<jobject> &rows) {
    Object *o = make(Object::Kind::rows, "[[D");
    for (jobject r : rows) o->rows.push_back(object(r));
    return reinterpret_cast<jobjectArray>(o);
}

void Jvm::enter(bool allowed_when_pending) {
    // The forbidden call is counted and still carried out, so the test can finish and report it.
    if (pending() && !allowed_when_pending) ++forbidden_;
}

bool Jvm::fails() {
    // Counts from 1 and matches a single call: with the third chosen, the first two succeed, the
    // third fails and later ones succeed again.
    if (++fallible_calls_ != fail_at_) return false;
    // Otherwise the caller gets null with nothing pending and has to raise the exception itself.
    if (fault_ == Fault::with_exception) {
        pending_class_ = "java/lang/OutOfMemoryError";
        pending_message_ = "fake JVM: refused";
    }
    return true;
}

jclass Jvm::FindClass(JNIEnv *env, const char *name) {
    Jvm &jvm = of(env);
    // enter() must come before fails(), which may set an exception; in the other order the failing
    // call would count itself as forbidden.
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    return static_cast<jclass>(jvm.new_ref(jvm.make(Object::Kind::klass, name)));
}

jint Jvm::ThrowNew(JNIEnv *env, jclass cls, const char *message) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    // The class object carries the name passed to FindClass, so tests compare the slash form, such
    // as "java/lang/OutOfMemoryError". ThrowNew is not among the calls that can be made to fail.
    jvm.pending_class_ = object(cls)->name;
    jvm.pending_message_ = message;
    return 0;
}

jboolean Jvm::ExceptionCheck(JNIEnv *env) {
    Jvm &jvm = of(env);
    // Allowed with an exception pending, like deleting references and releasing buffers, because
    // cleanup after a failure depends on these calls.
    jvm.enter(true);
    return jvm.pending() ? JNI_TRUE : JNI_FALSE;
}

void Jvm::DeleteLocalRef(JNIEnv *env, jobject) {
    Jvm &jvm = of(env);
    jvm.enter(true);
    ++jvm.refs_deleted_;
}

jobject Jvm::AllocObject(JNIEnv *env, jclass cls) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    return jvm.new_ref(jvm.make(Object::Kind::instance, object(cls)->name));
}

jfieldID Jvm::GetFieldID(JNIEnv *env, jclass, const char *name, const char *) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    // The identifier is the address of the stored name. Inserting a name again finds the existing
    // entry, so repeated lookups give the same identifier, and the set must not move its strings
    // while it grows.
    const std::string &interned = *jvm.field_names_.insert(name).first;
    return reinterpret_cast<jfieldID>(const_cast<std::string *>(&interned));
}

namespace {
const std::string &field(jfieldID id) { return *reinterpret_cast<const std::string *>(id); }
}  // namespace

void Jvm::SetObjectField(JNIEnv *env, jobject obj, jfieldID id, jobject value) {
    of(env).enter(false);
    // Stores the object itself and leaves the reference count alone: the entry still has to delete
    // its own reference to the value.
    object(obj)->object_fields[field(id)] = object(value);
}

void Jvm::SetIntField(JNIEnv *env, jobject obj, jfieldID id, jint value) {
    of(env).enter(false);
    object(obj)->int_fields[field(id)] = value;
}

void Jvm::SetLongField(JNIEnv *env, jobject obj, jfieldID id, jlong value) {
    of(env).enter(false);
    // Int and long fields share one map, so a test reads both from int_fields.
    object(obj)->int_fields[field(id)] = value;
}

void Jvm::SetDoubleField(JNIEnv *env, jobject obj, jfieldID id, jdouble value) {
    of(env).enter(false);
    object(obj)->double_fields[field(id)] = value;
}

jsize Jvm::GetArrayLength(JNIEnv *env, jarray array) {
    of(env).enter(false);
    const Object *o = object(array);
    // Anything that is neither doubles nor ints is measured by its rows.
    const size_t n = o->kind == Object::Kind::doubles ? o->doubles.size()
                     : o->kind == Object::Kind::ints  ? o->ints.size()
                                                      : o->rows.size();
    return static_cast<jsize>(n);
}

jobject Jvm::GetObjectArrayElement(JNIEnv *env, jobjectArray array, jsize i) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    // at() throws on a bad index, and a negative one becomes a huge unsigned value, so it is
    // caught too.
    Object *row = object(array)->rows.at(static_cast<size_t>(i));
    // Fetching a row adds a reference each time, even for the same row, and each needs its own
    // deletion.
    return row ? jvm.new_ref(row) : nullptr;
}

jdoubleArray Jvm::NewDoubleArray(JNIEnv *env, jsize n) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    Object *o = jvm.make(Object::Kind::doubles, "[D");
    // New elements are zero, as in a new Java array.
    o->doubles.resize(static_cast<size_t>(n));
    return static_cast<jdoubleArray>(jvm.new_ref(o));
}

jintArray Jvm::NewIntArray(JNIEnv *env, jsize n) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    Object *o = jvm.make(Object::Kind::ints, "[I");
    o->ints.resize(static_cast<size_t>(n));
    return static_cast<jintArray>(jvm.new_ref(o));
}

// A copy of exactly the array's length, so that a read past its end is a
// heap overflow for AddressSanitizer.
jdouble *Jvm::GetDoubleArrayElements(JNIEnv *env, jdoubleArray array, jboolean *is_copy) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    const std::vector<double> &values = object(array)->doubles;
    auto *copy = new jdouble[values.size() + (values.empty() ? 1 : 0)];
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty()) std::memcpy(copy, values.data(), values.size() * sizeof(jdouble));
    if (is_copy) *is_copy = JNI_TRUE;
    ++jvm.held_;
    return copy;
}

void Jvm::ReleaseDoubleArrayElements(JNIEnv *env, jdoubleArray, jdouble *elems, jint mode) {
    Jvm &jvm = of(env);
    jvm.enter(true);
    // Any other mode would ask for the buffer to be copied back into the caller's array. The
    // entries are expected only to read it, so that counts as misuse.
    if (mode != JNI_ABORT) ++jvm.misuses_;
    delete[] elems;
    --jvm.held_;
}

namespace {
// Copies n values to to[start..]; false, copying nothing, when the range is not inside it.
template <typename T>
bool set_region(std::vector<T> &to, jsize start, jsize n, const T *values) {
    // Negative values are ruled out before the casts, and the sum is formed in size_t, where it
    // cannot overflow as a jsize would: start 2147483647 with n 1 is 2147483648 and is refused.
    if (start < 0 || n < 0 || static_cast<size_t>(start) + static_cast<size_t>(n) > to.size())
        return false;
    std::memcpy(to.data() + start, values, static_cast<size_t>(n) * sizeof(T));
    return true;
}
}  // namespace

void Jvm::SetDoubleArrayRegion(JNIEnv *env, jdoubleArray array, jsize start, jsize n,
                               const jdouble *values) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    // A bad range is counted instead of raising an exception, so expect_clean() reports it through
    // misuses().
    if (!set_region(object(array)->doubles, start, n, values)) ++jvm.misuses_;
}

void Jvm::SetIntArrayRegion(JNIEnv *env, jintArray array, jsize start, jsize n,
                            const jint *values) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (!set_region(object(array)->ints, start, n, values)) ++jvm.misuses_;
}

const char *Jvm::GetStringUTFChars(JNIEnv *env, jstring string, jboolean *is_copy) {
    Jvm &jvm = of(env);
    jvm.enter(false);
    if (jvm.fails()) return nullptr;
    const std::string &text = object(string)->name;
    // The extra character is the terminator; the buffer ends there, so reading further is a heap
    // overflow.
    auto *copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    if (is_copy) *is_copy = JNI_TRUE;
    ++jvm.held_;
    return copy;
}

void Jvm::ReleaseStringUTFChars(JNIEnv *env, jstring, const char *chars) {
    Jvm &jvm = of(env);
    jvm.enter(true);
    delete[] chars;
    // Shares its counter with the double buffers, so held() is zero only when both kinds have been
    // released.
    --jvm.held_;
}

}  // namespace fake
