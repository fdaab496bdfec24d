// The checked-in tables are exactly what the MPFR generator prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the table generator once per mode and compares its standard output byte for byte with the
// checked-in file, so a change to either one alone fails. An unreadable file and a failed
// generator both turn into an empty string, so the file must be non-empty before the two are
// compared.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string generator_output(const std::string &mode) {
    const std::string command = std::string(ALG_GEN_MATH_TABLES) + " " + mode;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    // A non-zero exit status discards what was read, so partial output cannot pass as a table.
    return pclose(pipe) == 0 ? text : "";
}

TEST(MathTables, EqualTheGeneratorsOutput) {
    const struct {
        const char *mode, *file;
    } tables[] = {
        {"log10", "src/main/cpp/math/log10_tables.inc"},
        {"kfft-angle", "src/main/cpp/math/kfft_angle_table.inc"},
        {"hard-cases", "src/test/cpp/math/log10_hard_cases.inc"},
    };
    for (const auto &t : tables) {
        const std::string checked_in = file_text(std::string(ALG_SOURCE_DIR) + "/" + t.file);
        ASSERT_FALSE(checked_in.empty()) << t.file;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole tables.
        EXPECT_TRUE(generator_output(t.mode) == checked_in)
            << t.file << " differs from `gen-math-tables " << t.mode << "`";
    }
}

}  // namespace
