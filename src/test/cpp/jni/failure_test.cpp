// Every JNI call that can fail, failing in turn, in every entry that makes
// one; and every allocation of an entry refused in turn, the library's own
// working memory included. Each time the entry must return with an exception
// pending (OutOfMemoryError naming the method when the JVM failed without
// one), make no JNI call after it, and release every buffer, string and local
// reference it took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "jni/entries.h"
#include "jni/fake_jni.h"
#include "support/refuse_allocation.h"

namespace {

// One entry with arguments that let it succeed. The same call is repeated for every fault, so it
// must do the same JNI calls and allocations each time and leave no state behind that changes the
// next run.
struct EntryCall {
    // Must be the Java name, because the error message is searched for "NativeLib.", this name and
    // a colon.
    const char *method;
    int allocations;  // the entry's working copies and the library's working arrays
    std::function<jobject(fake::Jvm &)> call;  // the result reference (null for int results)
};

std::vector<double> ramp(size_t n) {
    std::vector<double> v(n);
    // Repeats 1 to 7, so ramp(9) is 1 2 3 4 5 6 7 1 2: varied, finite and never zero.
    for (size_t i = 0; i < n; ++i) v[i] = 1.0 + static_cast<double>(i % 7);
    return v;
}

constexpr char kName[] = "Failure-test-headband";

const std::vector<EntryCall> &entries() {
    // Built on the first call and kept. Both tests first call entries() in their loop header,
    // before any allocation is counted or refused, so the table's own memory is not part of the
    // counts.
    static const std::vector<EntryCall> table = {
        {"algorithm", 0,
         [](fake::Jvm &j) { return NATIVE(algorithm)(j.env(), nullptr, j.doubles(ramp(58)), 1); }},
        {"addDevice", 1,
         [](fake::Jvm &j) {
             NATIVE(addDevice)(j.env(), nullptr, j.string(kName));
             // Unbinds the name until the library reports that it is gone, so each run starts with
             // the device unbound. When the entry failed before binding, the first call already
             // returns a negative value and the loop ends.
             while (delete_device(kName) >= 0) {
             }
             return jobject{};
         }},
        {"deleteDevice", 0,
         [](fake::Jvm &j) {
             NATIVE(deleteDevice)(j.env(), nullptr, j.string("never-bound"));
             return jobject{};
         }},
        {"getEegData", 0,
         [](fake::Jvm &j) {
             return NATIVE(getEegData)(j.env(), nullptr, j.string("000b0100000100000200"));
         }},
        {"getEegDataRV7345", 0,
         [](fake::Jvm &j) {
             return NATIVE(getEegDataRV7345)(j.env(), nullptr, j.string("0009010001000200"));
         }},
        {"smoothArray", 3,
         [](fake::Jvm &j) {
             return jobject{NATIVE(smoothArray)(j.env(), nullptr, j.doubles(ramp(40)), 40, 0)};
         }},
        {"quantizationAlgorithm", 1,
         [](fake::Jvm &j) {
             return jobject{
                 NATIVE(quantizationAlgorithm)(j.env(), nullptr, j.doubles(ramp(9)), 5, 2)};
         }},
        {"focusScoreCalculate", 3,
         [](fake::Jvm &j) {
             return NATIVE(focusScoreCalculate)(j.env(), nullptr, j.doubles(ramp(12)), 0);
         }},
        {"radarMap", 4,
         [](fake::Jvm &j) {
             return jobject{NATIVE(radarMap)(j.env(), nullptr, j.doubles(ramp(200)))};
         }},
        {"getAlgorithmK", 1,
         [](fake::Jvm &j) {
             return jobject{NATIVE(getAlgorithmK)(j.env(), nullptr, j.doubles(ramp(5)),
                                                  j.doubles(ramp(6)), 1)};
         }},
        {"getMindfulnessScore", 0,
         [](fake::Jvm &j) {
             return NATIVE(getMindfulnessScore)(j.env(), nullptr, j.doubles(ramp(8)), 8);
         }},
        {"getCoherence", 0,
         [](fake::Jvm &j) {
             return NATIVE(getCoherence)(j.env(), nullptr, j.doubles(ramp(1024)), 512);
         }},
        {"sleepDetect", 0,
         [](fake::Jvm &j) {
             // Each row fetched from the outer array is a new local reference. The call yields a
             // null result, so live_refs() has to come back to 0 and the entry must delete the row
             // references itself.
             NATIVE(sleepDetect)
             (j.env(), nullptr, j.rows({j.doubles(ramp(16)), j.doubles(ramp(16))}), 16);
             return jobject{};
         }},
    };
    return table;
}

// What every call must leave behind, failed or not.
void expect_clean(const fake::Jvm &jvm, const std::string &what) {
    EXPECT_EQ(jvm.forbidden_calls(), 0) << what << ": JNI calls with an exception pending";
    EXPECT_EQ(jvm.held(), 0) << what << ": buffers or strings not released";
    EXPECT_EQ(jvm.misuses(), 0) << what;
}

// jvm_threw tells whose exception is expected: the one raised by the failing JNI call, which must
// survive unchanged, or one the entry throws itself after a bare null or a refused allocation.
void expect_failed(const fake::Jvm &jvm, jobject result, const char *method,
                   const std::string &what, bool jvm_threw) {
    expect_clean(jvm, what);
    EXPECT_EQ(result, nullptr) << what;
    // This includes a result that was only partly built: on failure it must be deleted, not just
    // dropped.
    EXPECT_EQ(jvm.live_refs(), 0) << what << ": local references left";
    // ASSERT leaves this helper only; the calling loop goes on with the next fault.
    ASSERT_TRUE(jvm.pending()) << what << ": returned without an exception";
    if (jvm_threw) {
        EXPECT_EQ(jvm.pending_message(), "fake JVM: refused") << what << ": exception replaced";
    } else {
        EXPECT_EQ(jvm.pending_class(), "java/lang/OutOfMemoryError") << what;
        EXPECT_NE(jvm.pending_message().find(std::string("NativeLib.") + method + ": "),
                  std::string::npos)
            << what << ": " << jvm.pending_message();
    }
}

TEST(JniFailures, EveryFailingJniCallLeavesOneExceptionAndNoFurtherCall) {
    initAll();
    for (const EntryCall &e : entries()) {
        int calls;
        {
            // A run without faults comes first: it proves that the arguments work and counts the
            // calls that can fail, which bounds the loop below. A new fallible call in an entry is
            // thus covered without changing the table.
            fake::Jvm jvm;
            const jobject result = e.call(jvm);
            expect_clean(jvm, e.method);
            EXPECT_FALSE(jvm.pending()) << e.method;
            // The returned object is the one reference an entry may leave. The arguments do not
            // count, as the fake makes them without a reference.
            EXPECT_EQ(jvm.live_refs(), result ? 1 : 0) << e.method;
            calls = jvm.fallible_calls();
            EXPECT_GT(calls, 0) << e.method;
        }
        // Call numbers start at 1, as in fail_call(). Each round gets a fresh Jvm, since its
        // counters and pending exception last as long as it does.
        for (int k = 1; k <= calls; ++k)
            for (fake::Fault fault :
                 {fake::Fault::with_exception, fake::Fault::without_exception}) {
                const bool threw = fault == fake::Fault::with_exception;
                fake::Jvm jvm;
                // Only the k-th call fails. After a bare null the entry can therefore still look
                // up OutOfMemoryError and throw it.
                jvm.fail_call(k, fault);
                const jobject result = e.call(jvm);
                expect_failed(jvm, result, e.method,
                              std::string(e.method) + ", call " + std::to_string(k) +
                                  (threw ? " (JVM threw)" : " (null, nothing thrown)"),
                              threw);
            }
    }
}

TEST(JniFailures, EveryRefusedAllocationThrowsOutOfMemoryErrorNamingTheMethod) {
    for (const EntryCall &e : entries()) {
        {
            // Position 0 matches no request, so this run refuses nothing and only counts.
            const RefuseNthAllocation count(0);
            fake::Jvm jvm;
            e.call(jvm);
            ASSERT_FALSE(jvm.pending()) << e.method;
            // The count must be exact, because the loop below refuses requests 1 to e.allocations;
            // an unlisted one would never be tried.
            EXPECT_EQ(RefuseNthAllocation::requests(), e.allocations) << e.method;
        }
        for (int k = 1; k <= e.allocations; ++k) {
            fake::Jvm jvm;
            jobject result;
            {
                // The refusal ends with this block, before the checks build their messages, which
                // need memory themselves.
                const RefuseNthAllocation refuse(k);
                result = e.call(jvm);
            }
            expect_failed(jvm, result, e.method,
                          std::string(e.method) + ", allocation " + std::to_string(k), false);
        }
    }
}

}  // namespace
