// The C interface of the replay driver: one recording per call, its texts in malloc'd
// strings. No exception leaves it: a refused input returns 2 with its message, anything
// else 1.
#include "algreplay.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "alg_algorithm.h"
#include "reading/formats.h"
#include "streaming/analysis.h"
#include "streaming/recording_stream.h"
#include "writing/names.h"
#include "writing/report_text.h"
#include "writing/summary.h"

namespace {

using namespace replay;

constexpr const char *kDefaultDevice = "alg-replay";

struct Options {
    InputOptions input;
    std::string device = kDefaultDevice;
    AgreementOptions agreement;
};

Options options_of(const algreplay_options *opt) {
    Options o;
    if (!opt) return o;
    if (opt->device) {
        if (!*opt->device) throw Error("device needs a non-empty name");
        o.device = opt->device;
    }
    if ((opt->channels[0] == nullptr) != (opt->channels[1] == nullptr))
        throw Error("channels needs two labels, or neither for the default pair");
    if (opt->channels[0]) {
        if (!*opt->channels[0] || !*opt->channels[1])
            throw Error("channels needs two non-empty labels");
        o.input.channels[0] = opt->channels[0];
        o.input.channels[1] = opt->channels[1];
    }
    if (opt->rate != 0) check_rate(opt->rate, "rate");
    o.input.rate = opt->rate;
    if (opt->layout) o.input.layout = layout_named(opt->layout, "layout");
    if (opt->format) o.input.format = format_named(opt->format, "format");
    if (opt->fill_gaps < 0 || opt->fill_gaps > kMaxFillGap)
        throw Error("fill_gaps must be from 0 to " + std::to_string(kMaxFillGap) + " samples");
    o.input.fill_gaps = opt->fill_gaps;
    if (opt->stream) {
        if (!*opt->stream) throw Error("stream needs a non-empty name");
        o.input.stream = opt->stream;
    }
    if (opt->annotations) o.agreement.annotations = opt->annotations;
    if (opt->spindle_label) {
        if (!*opt->spindle_label) throw Error("spindle_label needs a non-empty text");
        o.agreement.spindle_label = opt->spindle_label;
    }
    if (opt->match_iou != 0) {
        if (!(opt->match_iou > 0 && opt->match_iou <= 1))
            throw Error("match_iou must be above 0 and at most 1");
        o.agreement.match_iou = opt->match_iou;
    }
    return o;
}

char *copy(const std::string &s) {
    char *c = static_cast<char *>(std::malloc(s.size() + 1));
    if (!c) throw std::bad_alloc();
    std::memcpy(c, s.data(), s.size() + 1);
    return c;
}

// Replays the recording that `read` streams in slot 0 of a library reset to its state in a
// new process, as alg-replay does for one file, and hands out its texts.
// Moves the windows into malloc'd columns.
void fill_table(const std::vector<Window> &ws, algreplay_table *t) {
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
    for (std::size_t i = 0; i < n; ++i) {
        const Window &w = ws[i];
        t->time_s[i] = w.time;
        t->sqd[0][i] = w.sqd[0];
        t->sqd[1][i] = w.sqd[1];
        t->is_valid[i] = w.is_valid;
        for (int k = 0; k < kIndexCount; ++k) t->index[k][i] = w.index[k];
        for (int k = 0; k < kEnergyCount; ++k) t->energy[k][i] = w.energy[k];
    }
}

// Replays the recording that `read` streams in slot 0 of a library reset to its state in a
// new process, as alg-replay does for one file, and hands out its texts (with `table`: the
// windows as columns instead of the CSV text and the JSON's window objects).
template <class Read>
void replay_into(const Options &o, algreplay_result *result, algreplay_table *table, Read read) {
    Replayed r;
    Annotations annotations;
    if (!o.agreement.annotations.empty()) annotations = read_annotations(o.agreement.annotations);
    reset_library();
    Analyser analyser(o.device, true);
    read(r.rec, analyser);
    r.analysis = analyser.finish();
    if (!o.agreement.annotations.empty()) add_agreement(annotations, o.agreement, r);
    delete_device(o.device.c_str());
    algreplay_result out{nullptr, nullptr, nullptr, nullptr};
    try {
        out.summary = copy(summary_text(o.device, {summary_rows(r, false)}));
        if (table) {
            fill_table(r.analysis.windows, table);
            r.analysis.windows.clear();
            out.json = copy(json_document({&r}, o.device));
        } else {
            out.json = copy(json_document({&r}, o.device));
            out.csv = copy(windows_csv(r));
        }
    } catch (...) {
        algreplay_free(&out);
        if (table) algreplay_free_table(table);
        throw;
    }
    *result = out;
}

// Runs `body`, turning every exception into a status and a message.
template <class Body>
int guarded(algreplay_result *result, algreplay_table *table, Body body) {
    if (!result) return 1;
    *result = algreplay_result{nullptr, nullptr, nullptr, nullptr};
    if (table) *table = algreplay_table{};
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
                 algreplay_table *table) {
    return guarded(result, table, [&]() {
        if (!path) throw Error("path is NULL");
        Options o = options_of(opt);
        replay_into(o, result, table, [&](Recording &rec, SampleSink &sink) {
            stream_recording(path, o.input, rec, sink);
        });
    });
}

int analyse_samples(const double *fp7, const double *fp8, size_t n, double rate,
                    const algreplay_options *opt, algreplay_result *result,
                    algreplay_table *table) {
    return guarded(result, table, [&]() {
        if (n > 0 && (!fp7 || !fp8)) throw Error(fp7 ? "fp8 is NULL" : "fp7 is NULL");
        Options o = options_of(opt);
        const double *channels[2] = {fp7, fp8};
        replay_into(o, result, table, [&](Recording &rec, SampleSink &sink) {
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
    if (!table) return guarded(result, nullptr, []() { throw Error("table is NULL"); });
    return analyse_file(path, opt, result, table);
}

extern "C" int algreplay_analyse_samples_table(const double *fp7, const double *fp8, size_t n,
                                               double rate, const algreplay_options *opt,
                                               algreplay_result *result, algreplay_table *table) {
    if (!table) return guarded(result, nullptr, []() { throw Error("table is NULL"); });
    return analyse_samples(fp7, fp8, n, rate, opt, result, table);
}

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

extern "C" void algreplay_free(algreplay_result *result) {
    if (!result) return;
    std::free(result->json);
    std::free(result->csv);
    std::free(result->summary);
    std::free(result->error);
    *result = algreplay_result{nullptr, nullptr, nullptr, nullptr};
}

extern "C" size_t algreplay_output_names(const char *const *paths, size_t n, char *names,
                                         size_t size) {
    try {
        std::vector<std::string> in;
        for (size_t i = 0; i < n; ++i) in.push_back(paths && paths[i] ? paths[i] : "");
        std::string block;
        for (const std::string &name : output_names(in)) block += name + '\0';
        if (names && block.size() <= size) std::memcpy(names, block.data(), block.size());
        return block.size();
    } catch (...) {
        return 0;
    }
}

extern "C" const char *algreplay_version(void) { return REPLAY_VERSION; }
