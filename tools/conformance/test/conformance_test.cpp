// The conformance suite's machinery: SHA-256 against the standard's examples,
// the generator against splitmix64's reference outputs and the oscillator's
// first steps worked by hand (the Java runner's test checks the same values),
// and a one-bit change of one output named by the comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "sha256.h"
#include "suite.h"

namespace {

using conformance::Gen;
using conformance::Osc;
using conformance::Recorder;
using conformance::Set;

TEST(Conformance, Sha256OfTheStandardsExamples) {
    const struct {
        std::string message;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases) EXPECT_EQ(conformance::sha256_hex(c.message), c.digest);
}

TEST(Conformance, GeneratorGivesSplitmix64AndExactDoubles) {
    Gen gen(0);
    for (uint64_t want :
         {0xe220a8397b1dcdafu, 0x6e789e6aa1b965f4u, 0x06c45d188009454fu, 0xf88bb8a8724c81ecu})
        EXPECT_EQ(gen.next(), want);
    // unit(): the top 53 bits of the next output, less 2^52, times 2^-52.
    Gen a(0), b(0);
    EXPECT_EQ(a.unit(), (static_cast<double>(0xe220a8397b1dcdafu >> 11) - 0x1p52) * 0x1p-52);
    EXPECT_EQ(b.below(1000), static_cast<int>(0xe220a8397b1dcdafu % 1000));
    // The circle algorithm from x = 2^16, y = 0 with step 16428: y1 = 16428, then
    // x2 = 65536 - trunc(16428 * 16428 / 65536) = 61418, y2 = 16428 + trunc(16428 * 61418 / 65536).
    Osc osc(1, conformance::kHz10);
    EXPECT_EQ(osc.next(), 16428.0 / 65536);
    EXPECT_EQ(osc.next(), 31823.0 / 65536);
}

TEST(Conformance, EveryNanIsOnePattern) {
    double negative_payload;
    const uint64_t bits = 0xfff0000000000123u;
    std::memcpy(&negative_payload, &bits, sizeof bits);
    EXPECT_EQ(conformance::canonical(negative_payload), 0x7ff8000000000000u);
    EXPECT_EQ(conformance::canonical(std::numeric_limits<double>::quiet_NaN()),
              0x7ff8000000000000u);
    EXPECT_EQ(conformance::canonical(-0.0), 0x8000000000000000u);
}

// A set of one family with a small case (values checked in) and a large one (chunk digests).
Set small_set(double changed_small, double changed_large) {
    Recorder r("native");
    r.family("fam");
    r.entry("ent");
    r.begin("small");
    const double small[] = {1.0, 2.0, changed_small};
    r.put_all("x", small, 3);
    r.put("n", 7);
    r.begin("large");
    double large[600];
    for (int i = 0; i < 600; ++i) large[i] = i == 300 ? changed_large : i;
    r.put_all("y", large, 600);
    return r.finish();
}

TEST(Conformance, OneChangedBitFailsAndIsNamed) {
    Set expected;
    std::string error;
    ASSERT_TRUE(conformance::parse(conformance::write(small_set(3.0, 300.0)), expected, error))
        << error;
    const struct {
        double small, large;
        const char *named;  // null: the same results
    } cases[] = {
        {3.0, 300.0, nullptr},
        {0x1.8000000000001p+1, 300.0,
         "entry ent, case small: field x[2]: expected 4008000000000000, actual 4008000000000001"},
        {3.0, 0x1.2c00000000001p+8,
         "entry ent, case large: a field among y[256] .. y[319] (values 256..319)"},
    };
    for (const auto &c : cases) {
        std::string report;
        const int failures = conformance::compare(expected, small_set(c.small, c.large), report);
        EXPECT_EQ(failures, c.named ? 1 : 0) << report;
        EXPECT_EQ(report.rfind(c.named ? "FAIL fam " : "PASS fam ", 0), 0u) << report;
        if (c.named) {
            EXPECT_NE(report.find(c.named), std::string::npos) << report;
        }
    }
}

TEST(Conformance, AnEditedDigestFileIsRefused) {
    std::string text = conformance::write(small_set(3.0, 300.0));
    const size_t at = text.find("case small 4 = ") + 15;
    text[at + 15] = text[at + 15] == '0' ? '1' : '0';  // the last digit of the first value
    Set set;
    std::string error;
    EXPECT_FALSE(conformance::parse(text, set, error));
    EXPECT_EQ(error, "family fam: recorded digest disagrees with its cases");
}

}  // namespace
