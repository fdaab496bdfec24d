// The conformance suite: fixed inputs for every family of the library, the bit
// patterns of every output, and their digests checked against the ones
// checked in with the sources.
//
// Inputs come from integers only (splitmix64, integer oscillators, exact
// scaling by powers of two), so every runner builds the same inputs on every
// machine without a maths function. The Java runner (Conformance.java) builds
// its inputs with the same generator.
#ifndef ALG_CONFORMANCE_SUITE_H
#define ALG_CONFORMANCE_SUITE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conformance {

// splitmix64, and doubles made from it without rounding.
class Gen {
  public:
    explicit Gen(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // A multiple of 2^-52 in [-1, 1).
    double unit();
    // 0 .. n-1 (n >= 1).
    int below(int n);
    // Any double, NaN, infinities and subnormals included.
    double bits();

  private:
    uint64_t state_;
};

// A sine-like oscillation from integers alone (the circle algorithm: x and y
// in units of 2^-16 microvolts, step 2 sin(pi f / 250) in units of 2^-16).
class Osc {
  public:
    Osc(int64_t microvolts, int64_t step) : x_(microvolts * 65536), step_(step) {}
    double next();

  private:
    int64_t x_, y_ = 0, step_;
};

// Steps of Osc for a few frequencies at 250 samples per second.
constexpr int64_t kHz2 = 3294, kHz6 = 9873, kHz9 = 14792, kHz10 = 16428, kHz13 = 21317,
                  kHz18 = 29396, kHz25 = 40503, kHz30 = 48251, kHz50 = 77042;

// Every NaN as one pattern: sign and payload are the processor's choice.
uint64_t canonical(double v);

// The digests of one set of families (the native one or the Java one), and
// for each case its values: all of them (`values`) or, for more than
// kInlineValues, one 32-bit digest per kChunk values (`chunks`), which locates
// a difference within kChunk values.
constexpr size_t kInlineValues = 16;
constexpr size_t kChunk = 64;

struct FieldGroup {
    std::string name;
    size_t first, count;
};
struct Case {
    std::string label;
    size_t count = 0;
    std::vector<uint64_t> values;  // all values (computed), or up to kInlineValues (checked in)
    std::vector<uint64_t> chunks;
    std::vector<FieldGroup> fields;  // computed cases only
    std::string digest;
};
struct Entry {
    std::string name;
    std::vector<Case> cases;
    std::string digest;
};
struct Family {
    std::string name;
    std::vector<Entry> entries;
    std::string digest;
};
struct Set {
    std::string name;
    std::vector<Family> families;
    std::string digest;
};

// Collects the outputs of a run in order.
class Recorder {
  public:
    explicit Recorder(const std::string &set) { set_.name = set; }
    void family(const std::string &name);
    void entry(const std::string &name);
    void begin(const std::string &label);
    void put(const std::string &field, double v);
    void put(const std::string &field, float v) { put(field, static_cast<double>(v)); }
    void put(const std::string &field, int64_t v);
    void put(const std::string &field, int v) { put(field, static_cast<int64_t>(v)); }
    void put(const std::string &field, uint64_t v);
    template <typename T>
    void put_all(const std::string &field, const T *v, int n) {
        group(field);
        for (int i = 0; i < n; ++i) value(v[i]);
    }
    // The finished set, its digests computed.
    Set finish();

  private:
    Case &current();
    void group(const std::string &field);
    void value(double v) { add(canonical(v)); }
    void value(float v) { add(canonical(v)); }
    void value(int v) { add(static_cast<uint64_t>(static_cast<int64_t>(v))); }
    void value(int64_t v) { add(static_cast<uint64_t>(v)); }
    void value(uint64_t v) { add(v); }
    void add(uint64_t bits);
    Set set_;
};

// Digests of a set whose cases have their values or chunks: chunks are made
// from the values where missing, then every digest up to the set's.
void complete(Set &set);

// The text form checked in (the inverse of parse).
std::string write(const Set &set);
// Parses a checked-in text; false with a message when malformed or when its
// recorded digests disagree with its cases. A text without records gives an
// empty set whose digest is "none".
bool parse(const std::string &text, Set &set, std::string &error);

// The promise, checked in as conformance-promise.txt: "alglibrary
// conformance\nnative <digest>\njava <digest>\n", the two sets' digests. Its
// SHA-256 is the overall digest a library version promises (the build
// computes it for alg-replay --version).
constexpr const char *kNoPromise = "alglibrary conformance\nnative none\njava none\n";
// The digest on a set's line ("" when there is none).
std::string promised_set(const std::string &promise, const std::string &set);
// The promise with a set's line changed to digest.
std::string with_set(const std::string &promise, const std::string &set, const std::string &digest);
std::string overall(const std::string &promise);
std::string sha256_hex(const std::string &text);

// Compares a computed set with the checked-in one: one line per family, PASS
// or FAIL with the first differing output; returns the number of failures.
int compare(const Set &expected, const Set &actual, std::string &report);

// The native families, in their fixed order.
void run_native(Recorder &r);
void slots_family(Recorder &r);
void realtime_family(Recorder &r);
void frames_family(Recorder &r);
void reports_family(Recorder &r);
void ratio_family(Recorder &r);
void coherence_family(Recorder &r);
void sleep_family(Recorder &r);

// The whole native run against the checked-in sets compiled into the program:
// the report text, and the number of failing families (-1: the checked-in
// data is unusable).
int run_and_compare(std::string &report);
// The checked-in texts.
const std::string &native_expected_text();
const std::string &promise_text();

}  // namespace conformance

#endif
