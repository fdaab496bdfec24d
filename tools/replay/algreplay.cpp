// The C interface of the replay driver: one recording per call, its texts in malloc'd
// strings. No exception leaves it: a refused input returns 2 with its message, anything
// else 1.
#include "algreplay.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "alg_algorithm.h"
#include "analysis.h"
#include "input.h"
#include "summary.h"
#include "text.h"

namespace {

using namespace replay;

constexpr const char *kDefaultDevice = "alg-replay";

struct Options {
    InputOptions input;
    std::string device = kDefaultDevice;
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
template <class Read>
void replay_into(const Options &o, algreplay_result *result, Read read) {
    Replayed r;
    reset_library();
    Analyser analyser(o.device, true);
    read(r.rec, analyser);
    r.analysis = analyser.finish();
    delete_device(o.device.c_str());
    std::string json = json_document({&r}, o.device);
    std::string csv = windows_csv(r);
    std::string summary = summary_text(o.device, {summary_rows(r.rec, r.analysis, false)});
    algreplay_result out{nullptr, nullptr, nullptr, nullptr};
    try {
        out.json = copy(json);
        out.csv = copy(csv);
        out.summary = copy(summary);
    } catch (...) {
        algreplay_free(&out);
        throw;
    }
    *result = out;
}

// Runs `body`, turning every exception into a status and a message.
template <class Body>
int guarded(algreplay_result *result, Body body) {
    if (!result) return 1;
    *result = algreplay_result{nullptr, nullptr, nullptr, nullptr};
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
    result->error = static_cast<char *>(std::malloc(message.size() + 1));
    if (result->error) std::memcpy(result->error, message.c_str(), message.size() + 1);
    return status;
}

}  // namespace

extern "C" int algreplay_analyse_file(const char *path, const algreplay_options *opt,
                                      algreplay_result *result) {
    return guarded(result, [&]() {
        if (!path) throw Error("path is NULL");
        Options o = options_of(opt);
        replay_into(o, result, [&](Recording &rec, SampleSink &sink) {
            stream_recording(path, o.input, rec, sink);
        });
    });
}

extern "C" int algreplay_analyse_samples(const double *fp7, const double *fp8, size_t n,
                                         double rate, const algreplay_options *opt,
                                         algreplay_result *result) {
    return guarded(result, [&]() {
        if (n > 0 && (!fp7 || !fp8)) throw Error(fp7 ? "fp8 is NULL" : "fp7 is NULL");
        Options o = options_of(opt);
        const double *channels[2] = {fp7, fp8};
        replay_into(o, result, [&](Recording &rec, SampleSink &sink) {
            stream_samples(channels, n, rate, o.input, rec, sink);
        });
    });
}

extern "C" void algreplay_free(algreplay_result *result) {
    if (!result) return;
    std::free(result->json);
    std::free(result->csv);
    std::free(result->summary);
    std::free(result->error);
    *result = algreplay_result{nullptr, nullptr, nullptr, nullptr};
}

extern "C" const char *algreplay_version(void) { return REPLAY_VERSION; }
