// The HTML pages, written as a stream: the page's frame, its data as JSON, the windows in
// base64, the charting library read from its package's file, and the page's script.
#include "writing/html_report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "reading/formats.h"
#include "writing/json_report.h"
#include "writing/number.h"
#include "writing/palette.h"
#include "writing/summary.h"

namespace replay {

// The page's own style and script (built into the tool from html_page.css and html_page.js).
extern const char kHtmlPageStyle[];
extern const char kHtmlPageScript[];

const char kHtmlLibraryPackage[] = "libjs-dygraphs";

namespace {

// The charting library's files, found when the tool was built (empty: not found).
const char kLibraryScript[] = REPLAY_DYGRAPHS_JS;
const char kLibraryStyle[] = REPLAY_DYGRAPHS_CSS;

std::string library_missing() {
    return std::string("--html needs the charting library of the Debian package ") +
           kHtmlLibraryPackage + " (" +
           (*kLibraryScript ? std::string(kLibraryScript) + " cannot be read"
                            : std::string("it was not installed when alg-replay was built")) +
           "; scripts/install-deps.sh demo installs it)";
}

// Whether `text` ends with `tail`, ignoring the case of letters.
bool ends_with_folded(const std::string &text, const char *tail) {
    const std::size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
            return false;
    return true;
}

// Copies a file into a script or style element of the page. A file holding what would end
// the element early ("</script", "</style") or change how it is read ("<!--") is refused.
void copy_file(std::FILE *f, const char *path) {
    std::FILE *in = std::fopen(path, "rb");
    if (!in) throw Error(library_missing());
    char buf[65536];
    std::string last;  // the last bytes read, to find those across reads
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            last.push_back(buf[i]);
            if (last.size() > 16) last.erase(0, 8);
            if (ends_with_folded(last, "</script") || ends_with_folded(last, "</style") ||
                ends_with_folded(last, "<!--")) {
                std::fclose(in);
                throw Error(std::string(path) + ": holds \"" + last.substr(last.rfind('<')) +
                            "\", which a page cannot embed");
            }
        }
        std::fwrite(buf, 1, n, f);
    }
    std::fclose(in);
}

// Text for HTML element content and attribute values.
void html_text(std::FILE *f, const std::string &s) {
    for (char c : s) {
        switch (c) {
            case '&':
                std::fputs("&amp;", f);
                break;
            case '<':
                std::fputs("&lt;", f);
                break;
            case '>':
                std::fputs("&gt;", f);
                break;
            case '"':
                std::fputs("&quot;", f);
                break;
            case '\'':
                std::fputs("&#39;", f);
                break;
            default:
                std::fputc(c, f);
        }
    }
}

// JSON text inside a script element: every '<' (which JSON has only inside strings) as
// \u003c, so that neither "</script" nor "<!--" can occur.
void script_json(std::FILE *f, const std::string &json) {
    for (char c : json) {
        if (c == '<')
            std::fputs("\\u003c", f);
        else
            std::fputc(c, f);
    }
}

// Base64 of the bytes put, written as they come.
class Base64Out {
  public:
    explicit Base64Out(std::FILE *f) : f_(f) {}
    void put(unsigned char b) {
        group_[n_++] = b;
        if (n_ == 3) flush_group();
    }
    void finish() {
        if (n_) flush_group();
        flush();
    }

  private:
    void flush_group() {
        static const char kDigits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const unsigned v = (unsigned{group_[0]} << 16u) | ((n_ > 1 ? group_[1] : 0u) << 8u) |
                           (n_ > 2 ? group_[2] : 0u);
        for (int k = 0; k < 4; ++k)
            out_[used_++] = k <= n_ ? kDigits[(v >> (18 - 6 * k)) & 63u] : '=';
        n_ = 0;
        if (used_ == sizeof out_) flush();
    }
    void flush() {
        std::fwrite(out_, 1, used_, f_);
        used_ = 0;
    }
    std::FILE *f_;
    unsigned char group_[3] = {0, 0, 0};
    int n_ = 0;
    char out_[4096];
    std::size_t used_ = 0;
};

// The curves of the page, each a value of a window.
struct Curve {
    const char *name, *unit;
    double (*value)(const Window &w);
    Rgb colour;
};

template <int K>
double index_of(const Window &w) {
    return w.index[K];
}
template <int K>
double energy_of(const Window &w) {
    return w.energy[K];
}

const Curve kCurves[] = {
    {"mindfulness", "index", index_of<kMindfulness>, kIndexColours[kMindfulness]},
    {"focus", "index", index_of<kFocus>, kIndexColours[kFocus]},
    {"emotion", "index", index_of<kEmotion>, kIndexColours[kEmotion]},
    {"stress", "index", index_of<kStress>, kIndexColours[kStress]},
    {"fatigue", "index", index_of<kFatigue>, kIndexColours[kFatigue]},
    {"relaxation", "index", index_of<kRelax>, kIndexColours[kRelax]},
    {"alpha", "%", energy_of<0>, kBandColours[0]},
    {"beta", "%", energy_of<1>, kBandColours[1]},
    {"theta", "%", energy_of<2>, kBandColours[2]},
    {"delta", "%", energy_of<3>, kBandColours[3]},
    {"gamma", "%", energy_of<4>, kBandColours[4]},
};

struct Range {
    double lo = 0, hi = 0;
    double step() const { return hi > lo ? (hi - lo) / kQuantisedSteps : 1; }
};

Range range_of(const WindowList &ws, const Curve &c) {
    Range r;
    bool any = false;
    ws.for_each([&](const Window &w) {
        const double v = c.value(w);
        if (!std::isfinite(v)) return;
        r.lo = any ? std::min(r.lo, v) : v;
        r.hi = any ? std::max(r.hi, v) : v;
        any = true;
    });
    return r;
}

unsigned quantised(double v, const Range &r) {
    if (!std::isfinite(v)) return kNoValue;
    return static_cast<unsigned>(std::lround((v - r.lo) / r.step()));
}

void put_u16(Base64Out &b, unsigned v) {
    b.put(static_cast<unsigned char>(v & 0xffu));
    b.put(static_cast<unsigned char>(v >> 8u));
}

// The windows' columns, little-endian one after the other: the time in samples at 250 Hz
// (32 bits), each curve quantised (16 bits), both quality codes and isValid (8 bits each).
void write_windows(std::FILE *f, const WindowList &ws, const std::vector<Range> &ranges) {
    Base64Out b(f);
    ws.for_each([&](const Window &w) {
        const auto t = static_cast<std::uint32_t>(std::llround(w.time * kRate));
        for (int k = 0; k < 4; ++k) b.put(static_cast<unsigned char>(t >> (8 * k)));
    });
    for (std::size_t c = 0; c < std::size(kCurves); ++c)
        ws.for_each(
            [&](const Window &w) { put_u16(b, quantised(kCurves[c].value(w), ranges[c])); });
    for (int c = 0; c < 2; ++c)
        ws.for_each([&](const Window &w) { b.put(static_cast<unsigned char>(w.sqd[c] & 0xff)); });
    ws.for_each([&](const Window &w) { b.put(static_cast<unsigned char>(w.is_valid ? 1 : 0)); });
    b.finish();
}

void json_pairs(std::FILE *f, const std::vector<std::pair<std::string, std::string>> &rows) {
    std::fputc('[', f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::fputs(i ? ",[" : "[", f);
        json_string(f, rows[i].first);
        std::fputc(',', f);
        json_string(f, rows[i].second);
        std::fputc(']', f);
    }
    std::fputc(']', f);
}

const char *stage_name(Stage s) {
    static const char *const kNames[] = {"", "W", "N1", "N2", "N3", "REM"};
    return kNames[static_cast<int>(s)];
}

// The expert scoring as the page draws it: the annotated spindles and the hypnogram.
void json_annotations(std::FILE *f, const Annotations *a, const std::string &label) {
    std::fputs("\"annotated_spindles\":[", f);
    bool first = true;
    if (a)
        for (const Annotation &x : a->items)
            if (is_spindle(x.description, label)) {
                std::fputs(first ? "[" : ",[", f);
                json_number(f, x.onset);
                std::fputc(',', f);
                json_number(f, x.onset + x.duration);
                std::fputc(']', f);
                first = false;
            }
    std::fputs("],\"hypnogram\":[", f);
    first = true;
    if (a)
        for (const Annotation &x : a->items) {
            const Stage s = stage_named(x.description);
            if (s == Stage::none) continue;
            std::fputs(first ? "[" : ",[", f);
            json_number(f, x.onset);
            std::fputc(',', f);
            json_number(f, x.onset + x.duration);
            std::fprintf(f, ",\"%s\"]", stage_name(s));
            first = false;
        }
    std::fputc(']', f);
}

// The page's data apart from the windows' values, as JSON text.
std::string page_data(const HtmlRecording &p, const std::vector<Range> &ranges) {
    TextStream t;
    std::fputs("{\"page\":\"recording\",\"title\":", t.f);
    json_string(t.f, p.title);
    std::fputs(",\"version\":", t.f);
    json_string(t.f, REPLAY_VERSION);
    std::fputs(",\"conformance\":", t.f);
    json_string(t.f, REPLAY_CONFORMANCE);
    std::fputs(",\"summary\":", t.f);
    json_pairs(t.f, summary_table(p.summary));
    std::fputs(",\"options\":", t.f);
    json_pairs(t.f, p.options);
    std::fputc(',', t.f);
    json_annotations(t.f, p.annotations, p.spindle_label);
    const std::size_t n = p.windows ? p.windows->size() : 0;
    std::fprintf(t.f, ",\"windows\":{\"count\":%zu,\"rate\":", n);
    json_number(t.f, kRate);
    std::fprintf(t.f, ",\"steps\":%u,\"no_value\":%u,\"curves\":[", kQuantisedSteps, kNoValue);
    for (std::size_t c = 0; c < std::size(kCurves); ++c) {
        std::fprintf(t.f, "%s{\"name\":\"%s\",\"unit\":\"%s\",\"min\":", c ? "," : "",
                     kCurves[c].name, kCurves[c].unit);
        json_number(t.f, ranges[c].lo);
        std::fputs(",\"step\":", t.f);
        json_number(t.f, ranges[c].step());
        const Rgb &rgb = kCurves[c].colour;
        std::fprintf(t.f, ",\"colour\":\"rgb(%d,%d,%d)\"}", static_cast<int>(rgb.r * 255 + 0.5),
                     static_cast<int>(rgb.g * 255 + 0.5), static_cast<int>(rgb.b * 255 + 0.5));
    }
    std::fputs("]},\"document\":", t.f);
    std::fputs(p.document.c_str(), t.f);
    std::fputs("}", t.f);
    return t.str();
}

void page_head(std::FILE *f, const std::string &title) {
    std::fputs(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n<title>",
        f);
    html_text(f, title);
    std::fputs("</title>\n<style>\n", f);
    copy_file(f, kLibraryStyle);
    std::fputs(kHtmlPageStyle, f);
    std::fputs("</style>\n</head>\n<body>\n<main id=\"page\"><h1>", f);
    html_text(f, title);
    std::fputs("</h1><noscript>This page draws its charts with JavaScript.</noscript></main>\n", f);
}

void page_scripts(std::FILE *f) {
    std::fputs("<script>\n", f);
    copy_file(f, kLibraryScript);
    std::fputs("\n</script>\n<script>\n", f);
    std::fputs(kHtmlPageScript, f);
    std::fputs("</script>\n</body>\n</html>\n", f);
}

void data_element(std::FILE *f, const char *id, const std::string &json) {
    std::fprintf(f, "<script type=\"application/json\" id=\"%s\">", id);
    script_json(f, json);
    std::fputs("</script>\n", f);
}

}  // namespace

void check_html_library() {
    for (const char *path : {kLibraryScript, kLibraryStyle}) {
        std::FILE *in = *path ? std::fopen(path, "rb") : nullptr;
        if (!in) throw Error(library_missing());
        std::fclose(in);
    }
}

HtmlRecording html_recording(const Replayed &r, const std::string &title,
                             const ReplayOptions &options, const Annotations *annotations) {
    return html_recording(title, json_document({&r}, options.device, "", false),
                          summary_text(options.device, {summary_rows(r, false)}),
                          r.analysis.windows, options, annotations);
}

HtmlRecording html_recording(const std::string &title, std::string document, std::string summary,
                             const WindowList &windows, const ReplayOptions &options,
                             const Annotations *annotations) {
    HtmlRecording p;
    p.title = title;
    p.document = std::move(document);
    p.summary = std::move(summary);
    p.windows = &windows;
    p.annotations = annotations;
    p.spindle_label = options.agreement.spindle_label;
    p.options = option_rows(options);
    return p;
}

std::string page_title(const std::string &study_name, const std::string &path) {
    return study_name.empty() ? file_name(path) : study_name + ": " + file_name(path);
}

std::vector<std::pair<std::string, std::string>> option_rows(const ReplayOptions &o) {
    const InputOptions &in = o.input;
    const bool given = !in.channels[0].empty();
    std::vector<std::pair<std::string, std::string>> rows = {
        {"channels asked",
         given ? in.channels[0] + ", " + in.channels[1] : "the first frontal pair"},
        {"CSV rate (Hz)", in.rate > 0 ? rate_text(in.rate) : "from the time column, else 250"},
        {"frame layout", in.layout ? layout_name(*in.layout) : "from the log's header, else main"},
        {"format", in.format.empty() ? "recognised" : in.format},
        {"gaps filled up to (samples)", std::to_string(in.fill_gaps)}};
    if (!in.stream.empty()) rows.push_back({"XDF stream", in.stream});
    for (const Scorer &a : o.agreement.scorers)
        if (!a.path.empty()) rows.push_back({"annotations (" + a.name + ")", a.path});
    if (!o.agreement.scorers.empty()) {
        rows.push_back({"spindle label", o.agreement.spindle_label});
        rows.push_back({"match overlap (IoU)", number_as_given(o.agreement.match_iou, 2)});
    }
    return rows;
}

void write_html_page(std::FILE *f, const HtmlRecording &p) {
    static const WindowList kNone;
    const WindowList &ws = p.windows ? *p.windows : kNone;
    std::vector<Range> ranges;
    for (const Curve &c : kCurves) ranges.push_back(range_of(ws, c));
    page_head(f, p.title);
    data_element(f, "alg-data", page_data(p, ranges));
    std::fputs("<script type=\"application/octet-stream\" id=\"alg-windows\">", f);
    write_windows(f, ws, ranges);
    std::fputs("</script>\n", f);
    page_scripts(f);
}

void write_study_page(std::FILE *f, const std::string &title, const std::string &table) {
    TextStream t;
    std::fputs("{\"page\":\"study\",\"title\":", t.f);
    json_string(t.f, title);
    std::fputs(",\"version\":", t.f);
    json_string(t.f, REPLAY_VERSION);
    std::fputs(",\"conformance\":", t.f);
    json_string(t.f, REPLAY_CONFORMANCE);
    std::fputs(",\"table\":", t.f);
    json_string(t.f, table);
    std::fputc('}', t.f);
    page_head(f, title);
    data_element(f, "alg-data", t.str());
    page_scripts(f);
}

std::vector<std::pair<std::string, std::string>> summary_table(const std::string &text) {
    std::vector<std::string> lines;
    for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
        const std::size_t end = text.find('\n', at + 1);
        lines.push_back(text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
        at = end;
    }
    // The values start two spaces after the longest label, the first run of two spaces.
    std::size_t column = 0;
    for (const std::string &l : lines)
        if (l.find("  ") != std::string::npos) column = std::max(column, l.find("  ") + 2);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string &l : lines) {
        std::string label = l.substr(0, std::min(l.size(), column));
        label.erase(label.find_last_not_of(' ') + 1);
        rows.emplace_back(label, l.size() > column ? l.substr(column) : "");
    }
    return rows;
}

}  // namespace replay
