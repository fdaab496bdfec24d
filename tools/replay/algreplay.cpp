// The C interface of the replay driver: one recording per call, its texts in malloc'd
// strings. No exception leaves it: a refused input returns 2 with its message, anything
// else 1.
#include "algreplay.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "alg_algorithm.h"
#include "reading/formats.h"
#include "scoring/replay_options.h"
#include "streaming/analysis.h"
#include "streaming/recording_stream.h"
#include "study/pairing.h"
#include "study/pooled.h"
#include "study/study_index.h"
#include "study/table.h"
#include "writing/html_report.h"
#include "writing/json_report.h"
#include "writing/names.h"
#include "writing/output_files.h"
#include "writing/output_paths.h"
#include "writing/summary.h"
#include "writing/windows_csv.h"

namespace {

using namespace replay;

// The options the C interface was given: NULL strings, and a rate or match_iou of 0, are
// not given.
GivenOptions given_of(const algreplay_options *opt) {
    GivenOptions g;
    if (!opt) return g;
    auto text = [](const char *s) { return s ? std::optional<std::string>(s) : std::nullopt; };
    g.device = text(opt->device);
    g.channels[0] = text(opt->channels[0]);
    g.channels[1] = text(opt->channels[1]);
    if (opt->rate != 0) g.rate = opt->rate;
    g.layout = text(opt->layout);
    g.format = text(opt->format);
    g.fill_gaps = opt->fill_gaps;
    g.stream = text(opt->stream);
    if (opt->annotations) g.annotations.push_back(opt->annotations);
    g.spindle_label = text(opt->spindle_label);
    if (opt->match_iou != 0) g.match_iou = opt->match_iou;
    if (opt->epoch_s != 0) g.epoch_s = opt->epoch_s;
    g.stage_codes = text(opt->stage_codes);
    g.search_from_baseline = opt->search_from_baseline != 0;
    g.score_span = text(opt->score_span);
    if (opt->more_annotation_count > 0 && !opt->annotations)
        throw Error("more_annotations needs annotations, the first scorer");
    if (opt->more_annotation_count > 0 && !opt->more_annotations)
        throw Error("more_annotations is NULL");
    for (size_t k = 0; k < opt->more_annotation_count; ++k) {
        if (!opt->more_annotations[k]) throw Error("more_annotations holds NULL");
        g.annotations.push_back(opt->more_annotations[k]);
    }
    return g;
}

ReplayOptions options_of(const algreplay_options *opt) {
    return replay_options(given_of(opt), OptionNames::fields);
}

// malloc rather than new, because algreplay_free releases the texts with std::free. The extra byte
// takes the terminating NUL that std::string keeps after its last character.
char *copy(const std::string &s) {
    char *c = static_cast<char *>(std::malloc(s.size() + 1));
    if (!c) throw std::bad_alloc();
    std::memcpy(c, s.data(), s.size() + 1);
    return c;
}

// Moves the windows into malloc'd columns.
void fill_table(const WindowList &ws, algreplay_table *t) {
    const std::size_t n = ws.size();
    auto column = [n](auto *&p) {
        p = static_cast<std::remove_reference_t<decltype(*p)> *>(
            std::malloc((n ? n : 1) * sizeof *p));
        if (!p) throw std::bad_alloc();
    };
    t->rows = n;
    column(t->time_s);
    column(t->sqd[0]);
    column(t->sqd[1]);
    column(t->is_valid);
    for (double *&c : t->index) column(c);
    for (double *&c : t->energy) column(c);
    std::size_t i = 0;
    ws.for_each([t, &i](const Window &w) {
        t->time_s[i] = w.time;
        t->sqd[0][i] = w.sqd[0];
        t->sqd[1][i] = w.sqd[1];
        t->is_valid[i] = w.is_valid;
        for (int k = 0; k < kIndexCount; ++k) t->index[k][i] = w.index[k];
        for (int k = 0; k < kEnergyCount; ++k) t->energy[k][i] = w.energy[k];
        ++i;
    });
}

// The windows of a table made by fill_table.
std::vector<Window> windows_of(const algreplay_table &t) {
    std::vector<Window> ws(t.rows);
    for (std::size_t i = 0; i < t.rows; ++i) {
        Window &w = ws[i];
        w.time = t.time_s[i];
        w.sqd[0] = t.sqd[0][i];
        w.sqd[1] = t.sqd[1][i];
        w.is_valid = t.is_valid[i];
        for (int k = 0; k < kIndexCount; ++k) w.index[k] = t.index[k][i];
        for (int k = 0; k < kEnergyCount; ++k) w.energy[k] = t.energy[k][i];
    }
    return ws;
}

// Writes the page `path` with `write`, as the tool writes its outputs (never over one of the
// files read).
void write_page_file(const std::string &path, const std::vector<std::string> &read,
                     const std::function<void(std::FILE *)> &write) {
    check_html_library();
    check_outputs(read, {{path, "the page"}});
    OutputFiles out;
    out.add_stream(path, write);
    out.commit();
}

// Replays the recording that `read` streams in slot 0 of a library reset to its state in a
// new process, as alg-replay does for one file, and hands out its texts (with `table`: the
// windows as columns instead of the CSV text and the JSON's window objects; with `cells`,
// its cells of study.csv).
template <class Read>
void replay_into(const ReplayOptions &o, algreplay_result *result, algreplay_table *table,
                 char **cells, Read read) {
    Replayed r;
    const std::vector<Annotations> annotations = read_scorers(o.agreement.scorers);
    reset_library();
    std::unique_ptr<WindowsCsvWriter> csv;
    if (!table) csv.reset(new WindowsCsvWriter);
    Analyser analyser(o.device, true, csv.get());
    if (o.search_from_baseline) analyser.search_from_baseline();
    read(r.rec, analyser);
    r.analysis = analyser.finish();
    if (!annotations.empty()) add_agreement(annotations, o.agreement, r);
    delete_device(o.device.c_str());
    algreplay_result out{nullptr, nullptr, nullptr, nullptr};
    try {
        if (cells) *cells = copy(replay_cells(r));
        out.summary = copy(summary_text(o.device, {summary_rows(r, false)}));
        if (table) {
            fill_table(r.analysis.windows, table);
            r.analysis.windows.clear();
        }
        out.json = copy(json_document({&r}, o.device));
        if (csv) out.csv = copy(csv->finish());
    } catch (...) {
        algreplay_free(&out);
        if (table) algreplay_free_table(table);
        if (cells) {
            algreplay_free_text(*cells);
            *cells = nullptr;
        }
        throw;
    }
    *result = out;
}

// Runs `body`, turning every exception into a status and a message.
template <class Body>
int guarded(algreplay_result *result, algreplay_table *table, Body body) {
    if (!result) return 1;
    *result = algreplay_result{nullptr, nullptr, nullptr, nullptr};
    // Both outputs are cleared before the body runs, so the frees on failure meet only NULL or
    // malloc'd pointers. A result still holding texts has to be freed before it is passed in
    // again, or they leak.
    if (table) *table = algreplay_table{};
    // The status of every failure but Error, which alone sets 2. bad_alloc is caught ahead of
    // std::exception, its base, to get its own message.
    int status = 1;
    std::string message;
    try {
        body();
        return 0;
    } catch (const Error &e) {
        status = 2;
        message = e.what();
    } catch (const std::bad_alloc &) {
        message = "out of memory";
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
        message = "unknown failure";
    }
    algreplay_free(result);
    if (table) algreplay_free_table(table);
    result->error = static_cast<char *>(std::malloc(message.size() + 1));
    if (result->error) std::memcpy(result->error, message.c_str(), message.size() + 1);
    return status;
}

// The replay of a file or of samples in memory, with or without the table.
int analyse_file(const char *path, const algreplay_options *opt, algreplay_result *result,
                 algreplay_table *table, char **cells = nullptr) {
    if (cells) *cells = nullptr;
    return guarded(result, table, [&]() {
        if (!path) throw Error("path is NULL");
        ReplayOptions o = options_of(opt);
        replay_into(o, result, table, cells, [&](Recording &rec, SampleSink &sink) {
            stream_recording(path, o.input, rec, sink);
        });
    });
}

int analyse_samples(const double *fp7, const double *fp8, size_t n, double rate,
                    const algreplay_options *opt, algreplay_result *result,
                    algreplay_table *table) {
    return guarded(result, table, [&]() {
        if (n > 0 && (!fp7 || !fp8)) throw Error(fp7 ? "fp8 is NULL" : "fp7 is NULL");
        ReplayOptions o = options_of(opt);
        const double *channels[2] = {fp7, fp8};
        replay_into(o, result, table, nullptr, [&](Recording &rec, SampleSink &sink) {
            stream_samples(channels, n, rate, o.input, rec, sink);
        });
    });
}

}  // namespace

extern "C" int algreplay_analyse_file(const char *path, const algreplay_options *opt,
                                      algreplay_result *result) {
    return analyse_file(path, opt, result, nullptr);
}

extern "C" int algreplay_analyse_samples(const double *fp7, const double *fp8, size_t n,
                                         double rate, const algreplay_options *opt,
                                         algreplay_result *result) {
    return analyse_samples(fp7, fp8, n, rate, opt, result, nullptr);
}

extern "C" int algreplay_analyse_file_table(const char *path, const algreplay_options *opt,
                                            algreplay_result *result, algreplay_table *table) {
    // The body only throws: guarded clears result and puts the message in it. Further down, a NULL
    // table would mean the variant without columns.
    if (!table) return guarded(result, nullptr, []() { throw Error("table is NULL"); });
    return analyse_file(path, opt, result, table);
}

extern "C" int algreplay_analyse_samples_table(const double *fp7, const double *fp8, size_t n,
                                               double rate, const algreplay_options *opt,
                                               algreplay_result *result, algreplay_table *table) {
    if (!table) return guarded(result, nullptr, []() { throw Error("table is NULL"); });
    return analyse_samples(fp7, fp8, n, rate, opt, result, table);
}

extern "C" int algreplay_check_options(const algreplay_options *opt, algreplay_result *result) {
    return guarded(result, nullptr, [&]() { options_of(opt); });
}

// free accepts NULL, so an empty or partly filled table can be passed; clearing the struct leaves
// a second call nothing to free.
extern "C" void algreplay_free_table(algreplay_table *table) {
    if (!table) return;
    std::free(table->time_s);
    std::free(table->sqd[0]);
    std::free(table->sqd[1]);
    std::free(table->is_valid);
    for (double *c : table->index) std::free(c);
    for (double *c : table->energy) std::free(c);
    *table = algreplay_table{};
}

// Clearing the pointers lets guarded, and later the caller, free the same result without a double
// free.
extern "C" void algreplay_free(algreplay_result *result) {
    if (!result) return;
    std::free(result->json);
    std::free(result->csv);
    std::free(result->summary);
    std::free(result->error);
    *result = algreplay_result{nullptr, nullptr, nullptr, nullptr};
}

// Callers can ask twice: with names NULL for the size, then with a buffer that large. Output names
// "a" and "bc" make 5 bytes, so size 5 gets them, while size 4 gets nothing written and still the
// return value 5.
extern "C" size_t algreplay_output_names(const char *const *paths, size_t n, char *names,
                                         size_t size) {
    try {
        std::vector<std::string> in;
        for (size_t i = 0; i < n; ++i) in.push_back(paths && paths[i] ? paths[i] : "");
        std::string block;
        // The NUL is added as a character; as a string literal it would count as empty and add
        // nothing.
        for (const std::string &name : output_names(in)) block += name + '\0';
        if (names && block.size() <= size) std::memcpy(names, block.data(), block.size());
        return block.size();
    } catch (...) {
        return 0;
    }
}

static_assert(static_cast<int>(CellKind::real) == ALGREPLAY_COLUMN_REAL &&
                  static_cast<int>(CellKind::text) == ALGREPLAY_COLUMN_TEXT &&
                  static_cast<int>(CellKind::integer) == ALGREPLAY_COLUMN_INTEGER,
              "the cell kinds are the C interface's values");

extern "C" const char *algreplay_study_column(size_t k, int *kind) {
    if (k >= kStudyColumnCount) return nullptr;
    if (kind) *kind = static_cast<int>(kStudyColumns[k].kind);
    return kStudyColumns[k].name;
}

extern "C" int algreplay_analyse_file_study(const char *path, const algreplay_options *opt,
                                            algreplay_result *result, algreplay_table *table,
                                            char **cells) {
    if (!table || !cells)
        return guarded(result, nullptr,
                       [table]() { throw Error(table ? "cells is NULL" : "table is NULL"); });
    return analyse_file(path, opt, result, table, cells);
}

namespace {

// `make` (a text) in malloc'd memory, or NULL on any failure.
template <class Make>
char *text_or_null(Make make) {
    try {
        return copy(make());
    } catch (...) {
        return nullptr;
    }
}

std::string text_of(const char *s) { return s ? s : ""; }

}  // namespace

extern "C" char *algreplay_study_row(const char *path, const char *name, const char *cells,
                                     const char *error) {
    return text_or_null([&]() {
        const std::string replayed = text_of(cells);
        return study_row(text_of(path), text_of(name), cells ? &replayed : nullptr, text_of(error));
    });
}

extern "C" char *algreplay_paired_annotations(const char *rule, const char *path) {
    if (!rule || !path) return nullptr;
    return text_or_null([&]() { return existing_annotations(rule, path); });
}

extern "C" int algreplay_write_page(const char *page, const char *recording, const char *name,
                                    const char *json, const char *summary,
                                    const algreplay_table *table, const algreplay_options *opt,
                                    algreplay_result *result) {
    return guarded(result, nullptr, [&]() {
        if (!page || !recording || !json || !summary || !table)
            throw std::invalid_argument("a NULL argument");
        const ReplayOptions o = options_of(opt);
        // The page draws the first scorer's annotations; none of the files read is replaced.
        Annotations annotations;
        std::vector<std::string> read = {recording};
        for (const Scorer &a : o.agreement.scorers) {
            if (a.path.empty()) continue;
            if (read.size() == 1) annotations = read_annotations(a.path);
            read.push_back(a.path);
        }
        WindowList windows;
        for (const Window &w : windows_of(*table)) windows.push_back(w);
        const HtmlRecording p =
            html_recording(page_title(text_of(name), recording), without_score_curves(json),
                           summary, windows, o, &annotations);
        write_page_file(page, read, [&](std::FILE *f) { write_html_page(f, p); });
    });
}

extern "C" int algreplay_write_study_index(const char *outdir, const char *rows,
                                           algreplay_result *result) {
    return guarded(result, nullptr, [&]() {
        if (!outdir || !rows) throw std::invalid_argument("a NULL argument");
        const std::string table = study_header() + "\n" + rows;
        write_page_file(std::string(outdir) + "/index.html", {},
                        [&](std::FILE *f) { write_study_index(f, outdir, table); });
    });
}

extern "C" void algreplay_free_text(char *text) { std::free(text); }

extern "C" char *algreplay_study_agreement(size_t n, const char *const *reference,
                                           const char *const *test, const size_t *tp,
                                           const size_t *fp, const size_t *fn) {
    if (n > 0 && (!reference || !test || !tp || !fp || !fn)) return nullptr;
    return text_or_null([&]() {
        std::vector<Comparison> all;
        for (size_t k = 0; k < n; ++k)
            all.push_back({text_of(reference[k]), text_of(test[k]), tp[k], fp[k], fn[k]});
        return pooled_csv(all);
    });
}

extern "C" const char *algreplay_version(void) { return REPLAY_VERSION; }
