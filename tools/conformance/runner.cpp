// The native run against the digests checked in with the sources (compiled
// into the program), and the report.
#include "alg_conformance.h"

#include <cstring>
#include <exception>
#include <string>

#include "suite.h"

namespace conformance {

#include "expected.inc"

namespace {
// The array must end with a null pointer, since that alone stops the loop; a null first element
// gives an empty text.
std::string joined(const char *const *lines) {
    std::string text;
    for (; *lines; ++lines) text += *lines;
    return text;
}
}  // namespace

const std::string &native_expected_text() {
    // Joined on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::string text = joined(kNativeLines);
    return text;
}
const std::string &promise_text() {
    static const std::string text = joined(kPromiseLines);
    return text;
}

void run_native(Recorder &r) {
    slots_family(r);
    realtime_family(r);
    frames_family(r);
    reports_family(r);
    ratio_family(r);
    coherence_family(r);
    sleep_family(r);
}

Set run_native_set() {
    Recorder r("native");
    run_native(r);
    return r.finish();
}

int run_and_compare(std::string &report) {
    Set native;
    std::string error;
    if (!parse(native_expected_text(), native, error)) {
        report += "the checked-in digests are unusable: " + error + "\n";
        return -1;
    }
    const std::string &promise = promise_text();
    // parse only shows that the digests agree with their own cases. This check ties them to the
    // promise, so a digest text replaced without its promise is refused before anything runs.
    if (promised_set(promise, "native") != native.digest) {
        report +=
            "the checked-in digests are unusable: conformance-native.txt is not the one "
            "conformance-promise.txt promises\n";
        return -1;
    }
    const std::string promised = overall(promise);
    report += "alglibrary " ALG_VERSION " conformance " + promised.substr(0, 16) +
              " (native families here; the java families by the Java runner)\n";
    const Set actual = run_native_set();
    const int failures = compare(native, actual, report);
    // Only the native line is replaced; the java digest is carried over from the promise, so a
    // difference from the promised overall digest comes from the native families alone.
    const std::string computed = overall(with_set(promise, "native", actual.digest));
    report += std::string(failures == 0 ? "PASS" : "FAIL") + " overall " + computed.substr(0, 16) +
              (computed == promised ? ", as promised" : ", promised " + promised.substr(0, 16)) +
              "\n";
    return failures;
}

}  // namespace conformance

extern "C" int alg_conformance_run(char *report, int capacity) noexcept {
    // An exception leaving this noexcept function would end the process, so a standard one becomes
    // -1, the same result as unusable digests.
    try {
        std::string text;
        const int failures = conformance::run_and_compare(text);
        if (report && capacity > 0) {
            // One byte is kept for the terminating zero: a capacity of 10 takes at most 9
            // characters. A longer report is cut short, and the failure count is returned
            // regardless.
            const size_t n = text.size() < static_cast<size_t>(capacity) - 1
                                 ? text.size()
                                 : static_cast<size_t>(capacity) - 1;
            std::memcpy(report, text.data(), n);
            report[n] = '\0';
        }
        return failures;
    } catch (const std::exception &) {
        return -1;
    }
}

extern "C" const char *alg_conformance_version(void) noexcept { return ALG_VERSION; }

extern "C" const char *alg_conformance_promise(void) noexcept { return ALG_CONFORMANCE_PROMISE; }
