// The Java entry points, declared for calling them natively with a fake::Jvm.
#ifndef ALG_TEST_JNI_ENTRIES_H
#define ALG_TEST_JNI_ENTRIES_H

#include "wrap_alg_rms_real/jni_util.h"

// The arguments are the return type, the Java method name and the native parameters. JNI passes
// the environment and the class first to a static native method; the tests pass null for the
// class.
ALG_JNI_ENTRY(void, init, JNIEnv *, jclass);
ALG_JNI_ENTRY(jint, addDevice, JNIEnv *, jclass, jstring);
ALG_JNI_ENTRY(jint, deleteDevice, JNIEnv *, jclass, jstring);
ALG_JNI_ENTRY(jobject, algorithm, JNIEnv *, jclass, jdoubleArray, jint);
ALG_JNI_ENTRY(jobject, getEegData, JNIEnv *, jclass, jstring);
ALG_JNI_ENTRY(jobject, getEegDataRV7345, JNIEnv *, jclass, jstring);
ALG_JNI_ENTRY(jdoubleArray, smoothArray, JNIEnv *, jclass, jdoubleArray, jint, jint);
ALG_JNI_ENTRY(jdoubleArray, quantizationAlgorithm, JNIEnv *, jclass, jdoubleArray, jdouble,
              jdouble);
ALG_JNI_ENTRY(jobject, focusScoreCalculate, JNIEnv *, jclass, jdoubleArray, jint);
ALG_JNI_ENTRY(jintArray, radarMap, JNIEnv *, jclass, jdoubleArray);
ALG_JNI_ENTRY(jdoubleArray, getAlgorithmK, JNIEnv *, jclass, jdoubleArray, jdoubleArray, jint);
ALG_JNI_ENTRY(jobject, getMindfulnessScore, JNIEnv *, jclass, jdoubleArray, jint);
ALG_JNI_ENTRY(jobject, getCoherence, JNIEnv *, jclass, jdoubleArray, jint);
ALG_JNI_ENTRY(void, sleepReset, JNIEnv *, jclass);
ALG_JNI_ENTRY(jint, sleepDetect, JNIEnv *, jclass, jobjectArray, jint);

// Pastes the method name onto the exported symbol's prefix, so NATIVE(radarMap)(env, nullptr,
// data) is a plain C++ call. The prefix must match what ALG_JNI_ENTRY declares, or the call does
// not compile.
#define NATIVE(name) Java_com_kolvantra_alglibrary_NativeLib_##name

#endif
