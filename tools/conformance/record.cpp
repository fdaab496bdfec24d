// The generator, the recording of outputs, their digests, the checked-in text
// form and the comparison.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sha256.h"
#include "suite.h"

namespace conformance {

// This is SplitMix64: the state moves by a fixed odd step and the output is a scrambled copy of
// it, modulo 2^64. Changing a constant or shift changes every generated input and with it the
// digests.
uint64_t Gen::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

double Gen::unit() {
    // The top 53 bits give 0 to 2^53 - 1. Subtracting 2^52 centres them, so the result lies in
    // [-1, 1), with -1 possible and 1 not.
    const int64_t k = static_cast<int64_t>(next() >> 11) - (int64_t{1} << 52);
    return static_cast<double>(k) * 0x1p-52;  // both exact
}

// n must be positive, since zero would divide by zero. The result runs from 0 to n - 1.
int Gen::below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

// Copies the bit pattern unchanged, so NaNs, infinities and subnormals can all come out.
double Gen::bits() {
    const uint64_t b = next();
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

double Osc::next() {
    // Integer division truncates toward zero, as in Java.
    x_ -= step_ * y_ / 65536;
    // This uses the x_ just updated. With the old x_ the oscillation would slowly grow instead of
    // keeping its amplitude. The state is fixed point with 16 fractional bits: y_ = 65536 returns
    // 1.0.
    y_ += step_ * x_ / 65536;
    return static_cast<double>(y_) * 0x1p-16;
}

uint64_t canonical(double v) {
    // NaNs can differ in sign and payload between machines, so all are recorded as one pattern.
    // Other values keep their exact bits, and -0.0 stays distinct from 0.0.
    if (v != v) return 0x7ff8000000000000u;
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// ---- recording --------------------------------------------------------------------

void Recorder::family(const std::string &name) { set_.families.push_back({name, {}, {}}); }
// Calls must nest as family, entry, begin, then put: each one appends to the latest item of the
// level above, and back() on an empty list is undefined.
void Recorder::entry(const std::string &name) {
    set_.families.back().entries.push_back({name, {}, {}});
}
void Recorder::begin(const std::string &label) {
    Case c;
    c.label = label;
    set_.families.back().entries.back().cases.push_back(c);
}
Case &Recorder::current() { return set_.families.back().entries.back().cases.back(); }
// Opens a field at the current end of the values with a count of 0, which add() then raises. A
// field is thus a range: after six values, a field of five covers indexes 6 to 10.
void Recorder::group(const std::string &field) {
    Case &c = current();
    c.fields.push_back({field, c.values.size(), 0});
}
void Recorder::add(uint64_t bits) {
    Case &c = current();
    c.values.push_back(bits);
    ++c.fields.back().count;
}
void Recorder::put(const std::string &field, double v) {
    group(field);
    value(v);
}
void Recorder::put(const std::string &field, int64_t v) {
    group(field);
    value(v);
}
void Recorder::put(const std::string &field, uint64_t v) {
    group(field);
    value(v);
}
Set Recorder::finish() {
    // Counts are filled in before complete(), because each case's digest includes its count.
    for (Family &f : set_.families)
        for (Entry &e : f.entries)
            for (Case &c : e.cases) c.count = c.values.size();
    complete(set_);
    return set_;
}

// ---- digests ------------------------------------------------------------------------

namespace {

std::string hex_of(const uint8_t *b, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

std::string hex64(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// Drops the upper eight digits, which are zero for the 32-bit chunk digests it is used on.
std::string hex32(uint64_t v) { return hex64(v).substr(8); }

std::string finish_hex(Sha256 &h) {
    uint8_t d[32];
    h.finish(d);
    return hex_of(d, 32);
}

uint64_t chunk_digest(const uint64_t *v, size_t n) {
    Sha256 h;
    for (size_t i = 0; i < n; ++i) h.update_u64(v[i]);
    uint8_t d[32];
    h.finish(d);
    uint64_t r = 0;
    // Keeps the first four bytes, most significant first: ab cd ef 01 becomes 0xabcdef01.
    for (int i = 0; i < 4; ++i) r = r << 8 | d[i];
    return r;
}

}  // namespace

std::string sha256_hex(const std::string &text) {
    Sha256 h;
    h.update(text.data(), text.size());
    return finish_hex(h);
}

// Builds the digests from the bottom up: values into chunks, chunks with label and count into a
// case, then entry, family and set, each with its name. A change in one value therefore changes
// every digest above it, and equal family digests settle a comparison at once.
void complete(Set &set) {
    Sha256 hs;
    hs.update_text(set.name);
    for (Family &f : set.families) {
        Sha256 hf;
        hf.update_text(f.name);
        for (Entry &e : f.entries) {
            Sha256 he;
            he.update_text(e.name);
            for (Case &c : e.cases) {
                // A case parsed from its short form has chunks but no values, so existing chunks
                // are kept. Values added after this point would not reach the digest.
                if (c.chunks.empty())
                    for (size_t i = 0; i < c.values.size(); i += kChunk)
                        c.chunks.push_back(chunk_digest(&c.values[i], c.values.size() - i < kChunk
                                                                          ? c.values.size() - i
                                                                          : kChunk));
                Sha256 hc;
                hc.update_text(c.label);
                hc.update_u64(c.count);
                for (uint64_t k : c.chunks) hc.update_u64(k);
                c.digest = finish_hex(hc);
                he.update_text(c.digest);
            }
            e.digest = finish_hex(he);
            hf.update_text(e.digest);
        }
        f.digest = finish_hex(hf);
        hs.update_text(f.digest);
    }
    set.digest = finish_hex(hs);
}

std::string promised_set(const std::string &promise, const std::string &set) {
    std::istringstream in(promise);
    std::string name, digest;
    // The text is read in pairs of words. The title line has exactly two, which keeps the name and
    // digest pairs after it aligned.
    while (in >> name >> digest)
        if (name == set) return digest;
    return "";
}

// Rewrites the whole text with one digest replaced and the other carried over. A set with no
// digest yet is written as none.
std::string with_set(const std::string &promise, const std::string &set,
                     const std::string &digest) {
    const std::string native = set == "native" ? digest : promised_set(promise, "native");
    const std::string java = set == "java" ? digest : promised_set(promise, "java");
    return "alglibrary conformance\nnative " + (native.empty() ? "none" : native) + "\njava " +
           (java.empty() ? "none" : java) + "\n";
}

// Hashes the text itself, so even a change of spacing changes the overall digest.
std::string overall(const std::string &promise) { return sha256_hex(promise); }

// ---- the checked-in text ------------------------------------------------------------

std::string write(const Set &set) {
    std::string s = "# Conformance digests of the " + set.name +
                    " runner: regenerate, never edit (see the README, \"Check your build\").\n";
    s += "set " + set.name + " " + set.digest + "\n";
    for (const Family &f : set.families) {
        s += "family " + f.name + " " + f.digest + "\n";
        for (const Entry &e : f.entries) {
            s += "entry " + e.name + " " + e.digest + "\n";
            for (const Case &c : e.cases) {
                s += "case " + c.label + " " + std::to_string(c.count);
                // Small cases keep their full values, so a difference can be pinned to one field.
                // Larger ones keep only 32 bits per chunk. parse() enforces the same limit.
                const bool inline_values = c.count <= kInlineValues;
                s += inline_values ? " =" : " #";
                for (uint64_t v : inline_values ? c.values : c.chunks)
                    s += " " + (inline_values ? hex64(v) : hex32(v));
                s += "\n";
            }
        }
    }
    return s;
}

// Reads the records first, then recomputes all digests and checks them against the recorded ones,
// so a hand-edited value is noticed. Names are read as single words and must not contain spaces.
// The set should arrive empty, as families are appended to it.
bool parse(const std::string &text, Set &set, std::string &error) {
    std::istringstream in(text);
    std::string line, set_digest;
    std::vector<std::string> family_digests, entry_digests;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind, name, digest;
        words >> kind >> name;
        const auto bad = [&](const char *why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (kind == "set") {
            words >> set_digest;
            set.name = name;
        } else if (kind == "family") {
            words >> digest;
            set.families.push_back({name, {}, {}});
            family_digests.push_back(digest);
        } else if (kind == "entry") {
            if (set.families.empty()) return bad("entry outside a family");
            words >> digest;
            set.families.back().entries.push_back({name, {}, {}});
            entry_digests.push_back(digest);
        } else if (kind == "case") {
            if (set.families.empty() || set.families.back().entries.empty())
                return bad("case outside an entry");
            Case c;
            c.label = name;
            std::string form, word;
            words >> c.count >> form;
            if (form != "=" && form != "#") return bad("a case needs = or #");
            std::vector<uint64_t> &list = form == "=" ? c.values : c.chunks;
            while (words >> word) {
                char *end = nullptr;
                list.push_back(std::strtoull(word.c_str(), &end, 16));
                // More than 16 digits would not fit in 64 bits, and a stop before the end of the
                // word means a character that is not hexadecimal.
                if (word.size() > 16 || *end != '\0') return bad("not a hexadecimal value");
            }
            // The division rounds up, so kChunk + 1 values need two chunks. The form must also
            // match the size, which leaves one valid way to write each case.
            const size_t want = form == "=" ? c.count : (c.count + kChunk - 1) / kChunk;
            if (list.size() != want || (form == "=") != (c.count <= kInlineValues))
                return bad("wrong number of values");
            set.families.back().entries.back().cases.push_back(c);
        } else {
            return bad("unknown record");
        }
    }
    // A file with nothing but comments is accepted. It holds no families, so compare() fails each
    // one that was run.
    if (set_digest.empty() && set.families.empty()) {
        set.digest = "none";  // no digests written yet
        return true;
    }
    complete(set);
    // Entry digests form one flat list over all families, so ei runs on and is not reset for each
    // family.
    size_t fi = 0, ei = 0;
    for (const Family &f : set.families) {
        if (f.digest != family_digests[fi++]) {
            error = "family " + f.name + ": recorded digest disagrees with its cases";
            return false;
        }
        for (const Entry &e : f.entries)
            if (e.digest != entry_digests[ei++]) {
                error = "entry " + e.name + ": recorded digest disagrees with its cases";
                return false;
            }
    }
    if (set.digest != set_digest) {
        error = "set " + set.name + ": recorded digest disagrees with its families";
        return false;
    }
    return true;
}

// ---- comparison ---------------------------------------------------------------------

namespace {

std::string field_name(const Case &c, size_t index) {
    // With a field "score" covering values 6 to 10, index 8 becomes score[2], while a field of one
    // value gets its bare name. Parsed cases carry no fields, so callers pass the case that was
    // just run.
    for (const FieldGroup &g : c.fields)
        if (index >= g.first && index < g.first + g.count)
            return g.count == 1 && g.first == index
                       ? g.name
                       : g.name + "[" + std::to_string(index - g.first) + "]";
    return "value " + std::to_string(index);
}

// The first difference within two cases of the same label.
std::string first_difference(const Entry &e, const Case &want, const Case &got) {
    const std::string where = "entry " + e.name + ", case " + got.label + ": ";
    // Lengths are checked first, because the loops below index both cases by the same positions.
    if (want.count != got.count)
        return where + std::to_string(got.count) + " values, expected " +
               std::to_string(want.count);
    if (!want.values.empty() || want.count == 0) {
        for (size_t i = 0; i < got.count; ++i)
            if (want.values[i] != got.values[i])
                return where + "field " + field_name(got, i) + ": expected " +
                       hex64(want.values[i]) + ", actual " + hex64(got.values[i]);
    }
    for (size_t k = 0; k < got.chunks.size(); ++k) {
        if (want.chunks[k] == got.chunks[k]) continue;
        const size_t first = k * kChunk;
        // The last chunk may be short: with kChunk + 3 values, the second one covers kChunk to
        // kChunk + 2. Only its digest is checked in, so the message can name a range but not the
        // exact value.
        const size_t last = (first + kChunk < got.count ? first + kChunk : got.count) - 1;
        return where + "a field among " + field_name(got, first) + " .. " + field_name(got, last) +
               " (values " + std::to_string(first) + ".." + std::to_string(last) +
               "): expected digest " + hex32(want.chunks[k]) + ", actual " + hex32(got.chunks[k]);
    }
    return where + "digest differs";
}

std::string family_difference(const Family &want, const Family &got) {
    // Entries and cases are matched by position and name, and the first mismatch ends the search.
    // Running to the longer list's end reports one that was added or dropped at the tail.
    for (size_t i = 0; i < want.entries.size() || i < got.entries.size(); ++i) {
        if (i >= want.entries.size() || i >= got.entries.size() ||
            want.entries[i].name != got.entries[i].name)
            return "the list of entries differs at entry " + std::to_string(i);
        const Entry &we = want.entries[i], &ge = got.entries[i];
        if (we.digest == ge.digest) continue;
        for (size_t k = 0; k < we.cases.size() || k < ge.cases.size(); ++k) {
            if (k >= we.cases.size() || k >= ge.cases.size() ||
                we.cases[k].label != ge.cases[k].label)
                return "entry " + ge.name + ": the list of cases differs at case " +
                       std::to_string(k);
            if (we.cases[k].digest != ge.cases[k].digest)
                return first_difference(ge, we.cases[k], ge.cases[k]);
        }
    }
    return "digest differs";
}

}  // namespace

int compare(const Set &expected, const Set &actual, std::string &report) {
    int failures = 0;
    for (const Family &got : actual.families) {
        const Family *want = nullptr;
        for (const Family &f : expected.families)
            if (f.name == got.name) want = &f;
        // The full digests decide. The 16 digits in the report are only for reading.
        if (want && want->digest == got.digest) {
            report += "PASS " + got.name + " " + got.digest.substr(0, 16) + "\n";
            continue;
        }
        ++failures;
        report += "FAIL " + got.name + " " + got.digest.substr(0, 16) + ": " +
                  (want ? family_difference(*want, got) : "no checked-in digests") + "\n";
    }
    // Catches a checked-in family that this run didn't produce, which the loop above never visits.
    // A new family counts twice, once there and once here, so the result can exceed the number of
    // failing families.
    if (actual.families.size() != expected.families.size()) {
        ++failures;
        report += "FAIL the set of families differs from the checked-in one\n";
    }
    return failures;
}

}  // namespace conformance
