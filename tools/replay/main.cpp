// alg-replay: replays recordings through the library as the application does
// and reports what it makes of them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "reading/formats.h"
#include "reading/text.h"
#include "scoring/replay_options.h"
#include "streaming/analysis.h"
#include "streaming/recording_stream.h"
#include "study/resume.h"
#include "study/study.h"
#include "writing/chart.h"
#include "writing/encode.h"
#include "writing/events.h"
#include "writing/html_report.h"
#include "writing/json_report.h"
#include "writing/number.h"
#include "writing/output_files.h"
#include "writing/output_paths.h"
#include "writing/summary.h"
#include "writing/windows_csv.h"

// A header constant in the help text, so that the text follows the header.
#define ALG_STR_(x) #x
// The extra level makes the preprocessor expand the argument before # turns it into text. Used
// directly, ALG_STR_(ALG_WINDOW) would give the word ALG_WINDOW instead of its value. The text is
// the constant's definition as written, so one defined by an expression would show the expression.
#define ALG_STR(x) ALG_STR_(x)

namespace {

using namespace replay;

const char kUsage[] =
    "Usage: alg-replay [OPTIONS] [FILE...]\n"
    "       alg-replay --batch OUTDIR [--jobs N] [--force] [OPTIONS] FILE|FOLDER...\n"
    "\n"
    "Replays EEG recordings through the alglibrary the way the application drives it:\n"
    "initAll, add_device, get_algorithm_result for every 29-sample block, reset_sleep and\n"
    "sleep_detect for every 16-sample block, and the recording reports at the end. Prints a\n"
    "summary with one column per file. Without FILE it replays the two bundled S001 runs\n"
    "(eyes open, eyes closed; channels Fp1., Fp2.) and draws a chart of each.\n"
    "\n"
    "Input, recognised by content or extension:\n"
    "  frame log   one frame of hexadecimal text per line, as the headband sends it;\n"
    "              lines starting with '#' are skipped; a header comment written by\n"
    "              --encode names the layout\n"
    "  CSV         samples in microvolts, one row per sample; a header line naming the\n"
    "              columns is optional (without one the first two columns are used);\n"
    "              ',' ';' or tab separated, quoted names, a byte-order mark and CRLF line\n"
    "              ends are read, and with ';' a decimal comma\n"
    "  EDF/EDF+/BDF  read with EDFlib; physical values converted to microvolts\n"
    "  XDF         streamed recordings: one stream (--stream) of float32, double64 or\n"
    "              integer samples, channels by label, units from the channel description;\n"
    "              the rate is the nominal one (irregular streams: over the time stamps'\n"
    "              span). Lost samples are found from the stamps: a sample without a stamp\n"
    "              takes the previous one plus a period (the first stamp places those\n"
    "              before it); stamps are judged 64 different stamps (at most 16384\n"
    "              samples) at a time, by their median against the clock fitted to the\n"
    "              windows before; a window off that clock by half a period or more,\n"
    "              followed by one off it by the same whole number of periods, is a gap,\n"
    "              placed between two stamps; a lone late stamp is none. So jitter (sd of\n"
    "              half a period and more) and up to hundreds of samples per stamp show no\n"
    "              gap; a loss in the first or last 64 stamps is not found. Clock offset\n"
    "              chunks are not applied. A gap is an error, or filled by --fill-gaps\n"
    "Samples not at 250 Hz are resampled to 250 Hz. Source rates from 64 Hz to 100 kHz are\n"
    "accepted (below 64 Hz the recording lacks the bands analysed). At most ten files (one\n"
    "device slot each). The replay streams: memory does not grow with the recording, which\n"
    "may last up to a week at 250 Hz (151200000 samples per channel, any format).\n"
    "\n"
    "A missing (empty) sample, one that is not finite, or one beyond 1 V is an error that\n"
    "names the line (or data record) and column, unless --fill-gaps covers it.\n"
    "\n"
    "Options:\n"
    "  --layout main|rv7345  frame layout of frame logs and of --encode (default: the log's\n"
    "                        header, else main; a layout contradicting the header is refused)\n"
    "  --channels A,B        the two channels by EDF label or CSV column name, first FP7 then\n"
    "                        FP8; case-insensitive, trailing dots of labels optional.\n"
    "                        Default: the first pair present of FP7/FP8, Fp1/Fp2, AF7/AF8, F7/F8\n"
    "  --rate HZ             sample rate of CSV input. Default: from a time column in seconds\n"
    "                        (timestamps, timestamp, time, t, time_s) over its whole span,\n"
    "                        (last - first) / (rows - 1), else 250. A --rate more than 1%\n"
    "                        away from the time column's gives a warning\n"
    "  --fill-gaps N         fill runs of at most N missing or unusable samples per channel\n"
    "                        by linear interpolation between their neighbours (at the start\n"
    "                        or end: the nearest sample); longer runs are an error. The\n"
    "                        summary reports the samples filled\n"
    "  --format frames|csv|edf|xdf  read FILE as this format instead of recognising it\n"
    "  --stream NAME         the XDF stream to replay (default: the first stream of type EEG\n"
    "                        with two channels or more)\n"
    "  --device NAME         device name bound with add_device (default alg-replay); a name\n"
    "                        starting with Tarn-EEGM selects the EEG-M signal-quality rules\n"
    "  --csv FILE            write one row per evaluated window: time (s), both quality\n"
    "                        codes, isValid, the six indices, the ten band energies\n"
    "  --json FILE           write the whole report of every file as JSON\n"
    "                        (--csv - and --json - write to standard output, one of them per\n"
    "                        run, and the summary goes to standard error)\n"
    "  --plot FILE           draw a chart, PNG or SVG by the extension: the indices over time\n"
    "                        with bad-signal windows shaded, the relative alpha, beta and\n"
    "                        theta powers, and the sleep point\n"
    "  --html FILE           write a page that opens in a browser from disk, with no network:\n"
    "                        the summary, the input and options, the indices, quality codes\n"
    "                        and relative band powers over time (zoomable, bad-signal windows\n"
    "                        shaded; values kept to 1/65534 of each curve's range), coherence,\n"
    "                        the theta/beta-ratio analysis, the sleep detector and, with\n"
    "                        --annotations, the annotated spindles, hypnogram and agreement.\n"
    "                        Needs the Debian package libjs-dygraphs; - is not allowed\n"
    "  --events FILE         write the sleep detector's events as CSV (kind,start_s,end_s,\n"
    "                        detail): search_start (the first spectral test; spindles are\n"
    "                        looked for from there), each accepted spindle (detail: its\n"
    "                        duration in s) and the sleep point; - writes to standard\n"
    "                        output as --csv - does\n"
    "  --annotations FILE    expert scoring of the (one) recording: EDF+ annotations (a\n"
    "                        hypnogram file, or the recording's own), or CSV/TSV with onset,\n"
    "                        duration, description columns in seconds, or a spindle list of\n"
    "                        start and duration per line. Reports by-event precision, recall\n"
    "                        and F1 of the accepted spindles against the annotated ones from\n"
    "                        the search start on, and with sleep stages the sleep onset\n"
    "                        (first sleep epoch), persistent sleep (first 10 minutes of sleep\n"
    "                        in a row) and the sleep point minus each. Every accepted spindle\n"
    "                        is measured on the detector's own 11-15 Hz signal: duration,\n"
    "                        peak-to-peak and RMS (uV), frequency (sign changes between\n"
    "                        samples, halved, per second); the summary gives the medians\n"
    "                        Given more than once, each is a scorer, NAME=FILE (NAME of\n"
    "                        letters, digits, _ - .; ./FILE for a name holding '=') or by\n"
    "                        position scorer1, scorer2... (NAME= alone: that scorer did not\n"
    "                        score this recording and keeps its place); the first scorer's\n"
    "                        rows as above,\n"
    "                        the others' prefixed by its name, and each pair of scorers\n"
    "                        against each other on the detector's evaluation span, the\n"
    "                        first-named the reference. Beside TP/FP/FN, precision, recall\n"
    "                        and F1: the same by any overlap (IoU > 0), the mean and sample\n"
    "                        sd of the onset and offset errors (detected minus annotated)\n"
    "                        and the mean IoU of the matched pairs, and the recall over the\n"
    "                        scored span (spindles before the search start missed); the\n"
    "                        JSON adds F1 at IoU 0.1 to 0.9\n"
    "  --score-span START:END  score the detections and annotated spindles that start in\n"
    "                        [START, END) s (either side may be empty); figures from the\n"
    "                        later of START and the search start (the evaluation span row)\n"
    "  --matches FILE        write every matched event as CSV: scorer, source (detected or\n"
    "                        the scorer), index (from 1), start_s, end_s, status (TP, FP, FN,\n"
    "                        or outside the evaluation span), partner (its index), iou,\n"
    "                        onset_error_s, offset_error_s (detected minus annotated),\n"
    "                        stage (W N1 N2 N3 R at the midpoint, from the scorer's file),\n"
    "                        and a detection's duration_s, peak_to_peak_uv, rms_uv,\n"
    "                        frequency_hz; each detection once per scorer; - writes to\n"
    "                        standard output\n"
    "  --spindle-label TEXT  annotations whose description contains TEXT (ignoring case) are\n"
    "                        spindles (default: spindle)\n"
    "  --match-iou X         a detected and an annotated spindle match when their\n"
    "                        intersection over union (in samples) is at least X, 0 < X <= 1;\n"
    "                        pairs are taken from the largest overlap down, each event once\n"
    "                        (default 0.2)\n"
    "  --epoch-s N           a hypnogram's epoch length in seconds, 1 to 3600 (default: the\n"
    "                        largest common divisor of the stage rows' lengths); needed for a\n"
    "                        file of one stage per line. Stage rows must be whole epochs and\n"
    "                        not overlap; time without a stage is unscored. Persistent sleep:\n"
    "                        the first 10 minutes of sleep in a row. With stages the summary\n"
    "                        gives the time, spindles and spindles per minute (from the\n"
    "                        search start) in W/N1/N2/N3/R/N2+N3\n"
    "  --stage-codes LIST    what bare stage numbers stand for, CODE=STAGE,... (W, N1, N2, N3,\n"
    "                        R, or ? for unscored), as in 5=W,4=R,3=N1,2=N2,1=N3,0=N3; bare\n"
    "                        numbers are refused without it\n"
    "  --search-from-baseline  research, not the app's behaviour: look for spindles from the\n"
    "                        first block at which the detector's spindle threshold comes from\n"
    "                        this recording (about 121 s in) instead of from the first\n"
    "                        spectral test; the summary, JSON and study stamp say so\n"
    "  --encode FILE         write the input as a frame log of --layout, samples quantised as\n"
    "                        the headband's converter would (rv7345: centred at mid-scale)\n"
    "  --exact               print every number of the summary as its 64-bit IEEE pattern\n"
    "                        (16 hex digits), to compare runs bit for bit\n"
    "  --help                show this help;  --version  show the version\n"
    "\n"
    "Study mode, --batch OUTDIR: every recording (folders searched recursively for .edf\n"
    ".bdf .rec .csv .tsv .txt .log .xdf; OUTDIR itself never) is replayed in its own\n"
    "process, --jobs N at a time (default: one per core, but no more than the available\n"
    "memory holds at 160 MB a worker, room for a week-long recording; never more than\n"
    "the open-file limit, ulimit -n, less 16), with the options above. Each writes OUTDIR/NAME.json and NAME.csv\n"
    "(with --plot png|svg also the chart, titled NAME; with --html, no value, NAME.html and\n"
    "OUTDIR/index.html: a sortable table of the recordings linking their pages, and the\n"
    "distributions of the main columns), NAME as -NAME for several files\n"
    "below (\"study\" gets a '_': study.csv is the table). OUTDIR/study.csv has one row per\n"
    "recording: path, name, status, error and the summary's numbers. A failed recording is\n"
    "listed and does not stop the others. A recording whose outputs are complete, newer\n"
    "than it (its modification and change times) and made with the same options and\n"
    "version is not replayed again (--force: all are); its row comes from its JSON. Exit\n"
    "status 1 when any recording failed. A progress line on a terminal. A file of the\n"
    "study that would replace an input is refused before anything is written. One study at\n"
    "a time writes to OUTDIR: it holds OUTDIR/study.lock (with its process id; a lock left\n"
    "by a study that crashed is taken over, and the temporary files of runs gone are\n"
    "removed). Workers are killed when the study ends, however it ends.\n"
    "With --batch, --annotations RULE pairs each recording with the file RULE names in the\n"
    "recording's folder, {stem} standing for the recording's file name without its\n"
    "extension (RULE '{stem}.tsv': night.edf with night.tsv); such files are not taken as\n"
    "recordings. A recording without its file is replayed without annotations. The\n"
    "agreement numbers are study.csv's last columns (empty without annotations); a\n"
    "changed annotation file makes its recording replayed again. Several --annotations\n"
    "rules are several scorers (NAME=RULE); study.csv keeps the first scorer's columns and\n"
    "ends with the recall over the scored span, the mean errors and IoU and scorer_pair_f1\n"
    "(the second scorer against the first), each empty where its scorer's file is missing.\n"
    "The study then writes the pooled agreement,\n"
    "OUTDIR/study-agreement.csv (NAME as -NAME for \"study-agreement\" too gets a '_'), and\n"
    "prints it: per comparison (reference, test: detector or a scorer) the recordings, the\n"
    "summed TP/FP/FN with their precision, recall and F1, and the mean and sd of the\n"
    "recordings' F1.\n"
    "\n"
    "With several files, --csv, --events, --plot and --encode insert -NAME before the\n"
    "extension: the input's file name without extension, where another input has the same\n"
    "preceded by as many of its folders as tell them apart (d1-x, d2-x), and where no folder\n"
    "does followed by its extension (x-edf, x-csv) or its position among the files (x-2);\n"
    "--json writes one document for all.\n"
    "\n"
    "Report items whose curve is too short (radar: " ALG_STR(ALG_RADAR_MIN_LEN)
    " windows, ratio analysis: " ALG_STR(ALG_TBR_BASELINE) ",\n"
    "line fit: 2, coherence: " ALG_STR(ALG_WINDOW) " samples) read \"too short\". Means are over finite values.\n"
    "Numbers in --csv and --json are the shortest decimals that read back as the same double.\n"
    "Every output is written all or nothing: on any error no output file is left. An output\n"
    "never replaces an input or another output (the same file by any name or link is\n"
    "refused), and replaces only a regular file: a folder, device, FIFO or symbolic link is\n"
    "refused before anything is read.\n"
    "Exit status: 0 on success, 1 when memory ran out, 2 on any other error (one line on\n"
    "standard error). SIGINT, SIGTERM or SIGHUP, unless ignored at start, removes the\n"
    "temporary files and ends the run by that signal (a shell shows status 130, 143 or 129);\n"
    "a study first ends its workers by it.\n";

// The command line's options: a replay's, and where its outputs go.
struct Options : ReplayOptions {
    std::string csv, json, plot, encode, events, html, matches;
    bool exact = false;
    std::vector<std::string> files;
    StudyOptions study;           // with --batch OUTDIR
    std::string study_stamp;      // in a study's worker: its options stamp,
    std::string study_name;       // the recording's output name, shown in its chart,
    std::string study_temporary;  // and the suffix of its temporary files
};

// The options of a single replay, which a study passes to every worker.
bool replay_option(const std::string &name) {
    for (const char *o : {"--layout", "--channels", "--rate", "--fill-gaps", "--format", "--device",
                          "--stream", "--spindle-label", "--match-iou", "--epoch-s",
                          "--stage-codes", "--search-from-baseline", "--score-span"})
        if (name == o) return true;
    return false;
}

// The replay options that take no value.
bool replay_flag(const std::string &name) { return name == "--search-from-baseline"; }

// The stages' codes as --stage-codes lists them.
std::string codes_text(const StageCodes &codes) {
    std::string text;
    for (const auto &c : codes)
        text += (text.empty() ? "" : ",") + std::to_string(c.first) + "=" + stage_label(c.second);
    return text;
}

// A study's naming rules in its stamp: one rule as it was given, several as NAME=RULE.
std::string annotation_rules(const std::vector<Scorer> &rules) {
    if (rules.size() == 1 && rules[0].name == "scorer1") return rules[0].path;
    std::string out;
    for (const Scorer &s : rules) out += (out.empty() ? "" : "|") + s.name + "=" + s.path;
    return out;
}

std::string score_span_stamp(const AgreementOptions &a) {
    if (!a.span_from && !a.span_to) return "";
    auto edge = [](const std::optional<double> &v) { return v ? number(*v, 0, true) : ""; };
    return ";score_span=" + edge(a.span_from) + ":" + edge(a.span_to);
}

// The options that shape a recording's outputs, in one line for its JSON.
std::string stamp_of(const Options &o) {
    const InputOptions &in = o.input;
    return "device=" + o.device + ";channels=" + in.channels[0] + "," + in.channels[1] +
           ";rate=" + (in.rate > 0 ? number(in.rate, 0, true) : "") +
           ";layout=" + (in.layout ? layout_name(*in.layout) : "") + ";format=" + in.format +
           ";fill_gaps=" + std::to_string(in.fill_gaps) + ";stream=" + in.stream +
           ";plot=" + o.study.plot +
           (o.study.annotations.empty()
                ? ""
                : ";annotations=" + annotation_rules(o.study.annotations) +
                      ";spindle_label=" + o.agreement.spindle_label +
                      ";match_iou=" + number(o.agreement.match_iou, 0, true) +
                      (o.agreement.epoch_s > 0 ? ";epoch_s=" + number(o.agreement.epoch_s, 0, true)
                                               : "") +
                      (o.agreement.stage_codes.empty()
                           ? ""
                           : ";stage_codes=" + codes_text(o.agreement.stage_codes)) +
                      score_span_stamp(o.agreement)) +
           (o.search_from_baseline ? ";search_from_baseline=1 (not the app's behaviour)" : "");
}

// The value of the option at argv[i], written as --rate=250 or as --rate 250. The second form
// advances i onto the value, so a caller must ask just once per option. Only the first '=' splits,
// so a value may contain more of them. The following argument is taken even when it starts with
// '-', which is what lets "--csv -" name standard output.
std::string value_of(int argc, char **argv, int &i, const std::string &name) {
    std::string arg = argv[i];
    std::size_t eq = arg.find('=');
    if (eq != std::string::npos) return arg.substr(eq + 1);
    if (i + 1 >= argc) throw Error(name + " needs a value");
    return argv[++i];
}

// The number a value gives, in all of its text; Error saying what `name` needs otherwise.
double real_of(const std::string &v, const std::string &name, const char *what) {
    char *end = nullptr;
    double x = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0')
        throw Error(name + " needs " + what + ", not \"" + excerpt(v) + "\"");
    return x;
}

// The whole number a value gives, in all of its text and from `low` to `high`; Error saying
// what `name` needs otherwise.
long whole_of(const std::string &v, const std::string &name, const char *what, long low = LONG_MIN,
              long high = LONG_MAX) {
    char *end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || n < low || n > high)
        throw Error(name + " needs " + what + ", not \"" + excerpt(v) + "\"");
    return n;
}

// Whether the command line is a study's (--html then takes no value).
bool study_line(int argc, char **argv) {
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string arg = argv[i];
        if (arg == "--batch" || arg.rfind("--batch=", 0) == 0) return true;
    }
    return false;
}

Options parse(int argc, char **argv) {
    Options o;
    GivenOptions given;
    bool only_files = false;
    const bool study = study_line(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const int from = i;
        std::string arg = argv[i];
        std::string name = arg.substr(0, arg.find('='));
        if (!only_files && replay_option(name))
            o.study.replay_args.insert(
                o.study.replay_args.end(), argv + from,
                argv + std::min(argc, from + (arg == name && !replay_flag(name) ? 2 : 1)));
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            o.files.push_back(arg);
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            // The second line is the one every conformance runner prints.
            std::printf("alg-replay %s\nalglibrary %s conformance %s\n", REPLAY_VERSION,
                        REPLAY_VERSION, REPLAY_CONFORMANCE);
            std::exit(0);
        } else if (arg == "--exact") {
            o.exact = true;
        } else if (name == "--layout") {
            given.layout = value_of(argc, argv, i, name);
        } else if (name == "--channels") {
            std::string v = value_of(argc, argv, i, name);
            std::size_t comma = v.find(',');
            if (comma == std::string::npos || v.find(',', comma + 1) != std::string::npos)
                throw Error("--channels needs two names separated by a comma, as in Fp1,Fp2");
            given.channels[0] = v.substr(0, comma);
            given.channels[1] = v.substr(comma + 1);
        } else if (name == "--rate") {
            given.rate =
                real_of(value_of(argc, argv, i, name), name, "a number of samples per second");
        } else if (name == "--fill-gaps") {
            given.fill_gaps =
                whole_of(value_of(argc, argv, i, name), name, "a whole number of samples");
        } else if (name == "--format") {
            given.format = value_of(argc, argv, i, name);
        } else if (name == "--device") {
            given.device = value_of(argc, argv, i, name);
        } else if (name == "--csv") {
            o.csv = value_of(argc, argv, i, name);
        } else if (name == "--json") {
            o.json = value_of(argc, argv, i, name);
        } else if (name == "--plot") {
            o.plot = value_of(argc, argv, i, name);
        } else if (name == "--html" && study) {
            if (arg != name) throw Error("--html takes no value with --batch: pages go to OUTDIR");
            o.study.html = true;
        } else if (name == "--html") {
            o.html = value_of(argc, argv, i, name);
            if (o.html.empty() || o.html == kStandardOutput)
                throw Error("--html needs a file name (a page is not written to standard output)");
        } else if (name == "--stream") {
            given.stream = value_of(argc, argv, i, name);
        } else if (name == "--events") {
            o.events = value_of(argc, argv, i, name);
        } else if (name == "--annotations") {
            given.annotations.push_back(value_of(argc, argv, i, name));
        } else if (name == "--score-span") {
            given.score_span = value_of(argc, argv, i, name);
        } else if (name == "--matches") {
            o.matches = value_of(argc, argv, i, name);
        } else if (name == "--spindle-label") {
            given.spindle_label = value_of(argc, argv, i, name);
        } else if (name == "--match-iou") {
            given.match_iou = real_of(value_of(argc, argv, i, name), name, "an overlap ratio");
        } else if (name == "--epoch-s") {
            given.epoch_s = real_of(value_of(argc, argv, i, name), name, "a number of seconds");
        } else if (name == "--stage-codes") {
            given.stage_codes = value_of(argc, argv, i, name);
        } else if (arg == "--search-from-baseline") {
            given.search_from_baseline = true;
        } else if (name == "--encode") {
            o.encode = value_of(argc, argv, i, name);
        } else if (name == "--batch") {
            o.study.outdir = value_of(argc, argv, i, name);
            if (o.study.outdir.empty()) throw Error("--batch needs a folder");
        } else if (name == "--jobs") {
            o.study.jobs =
                static_cast<int>(whole_of(value_of(argc, argv, i, name), name,
                                          "a number of processes from 1 to 1024", 1, 1024));
        } else if (arg == "--force") {
            o.study.force = true;
        } else if (name == "--batch-stamp") {
            o.study_stamp = value_of(argc, argv, i, name);
        } else if (name == "--batch-name") {
            o.study_name = value_of(argc, argv, i, name);
        } else if (name == "--batch-temporary") {
            o.study_temporary = value_of(argc, argv, i, name);
        } else {
            throw Error("unknown option " + arg + " (see --help)");
        }
    }
    static_cast<ReplayOptions &>(o) = replay_options(given, OptionNames::command_line);
    if (!o.html.empty() || o.study.html) check_html_library();
    std::string plot = o.plot;
    for (char &c : plot) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string ext = plot.size() >= 4 ? plot.substr(plot.size() - 4) : "";
    if (!o.study.outdir.empty()) {
        if (!o.csv.empty() || !o.json.empty() || !o.encode.empty() || o.exact)
            throw Error(
                "--batch writes each recording's JSON and CSV in its folder: --csv, "
                "--json, --encode and --exact do not apply");
        if (!o.events.empty()) throw Error("--events belongs to one recording: not with --batch");
        if (!o.matches.empty()) throw Error("--matches belongs to one recording: not with --batch");
        for (const Scorer &s : o.agreement.scorers)
            if (s.path.find("{stem}") == std::string::npos)
                throw Error(
                    "--annotations with --batch needs a naming rule with {stem}, as in "
                    "'{stem}.tsv'");
        o.study.annotations = o.agreement.scorers;
        if (o.files.empty()) throw Error("--batch needs the recordings: files or folders");
        if (!plot.empty() && plot != "png" && plot != "svg" && ext != ".png" && ext != ".svg")
            throw Error("--plot with --batch needs png or svg");
        if (!plot.empty()) o.study.plot = plot.size() == 3 ? plot : ext.substr(1);
        o.study.inputs = o.files;
        o.study.stamp = stamp_of(o);
    } else if (!o.plot.empty() && ext != ".png" && ext != ".svg") {
        throw Error("--plot needs a file name ending in .png or .svg");
    } else if (o.study.jobs || o.study.force) {
        throw Error("--jobs and --force apply to --batch");
    }
    return o;
}

// Progress on standard error, only when it is a terminal; the readers call it every so
// many samples, so short recordings never show it.
struct ProgressBar {
    std::string name;
    bool shown;
    // Mutable because drawing happens in a const call operator. It records that something is on
    // the terminal, so that clear() prints nothing after a recording too short to have shown a
    // bar.
    mutable bool drawn = false;
    explicit ProgressBar(const std::string &n) : name(n), shown(isatty(2)) {}
    void operator()(double share) const {
        if (!shown) return;
        // The count becomes the precision of the %s below, which cuts the row of 30 marks, while
        // the field width pads it back to 30. A share of 0.5 prints 15 marks, 15 spaces and "
        // 50%".
        int filled = static_cast<int>(share * 30);
        std::fprintf(stderr, "\r%s [%-30.*s] %3d%%", name.c_str(), filled,
                     "##############################", static_cast<int>(share * 100));
        std::fflush(stderr);
        drawn = true;
    }
    void clear() const {
        // Overwrites the line with blanks. The 38 is what the bar prints beside the name: a space
        // and '[' (2), the marks (30), ']' and a space (2), and the percentage (4). It has to
        // follow any change of the format above.
        if (drawn) std::fprintf(stderr, "\r%*s\r", static_cast<int>(name.size()) + 38, "");
    }
};

// Runs `write`, naming `path` in the message of a write that failed.
template <class Write>
auto writing(const std::string &path, Write write) {
    try {
        return write();
    } catch (const Error &e) {
        throw Error(path + ": cannot write: " + e.what());
    }
}

// Where a replay keeps its windows for the JSON document and the chart (an unnamed file, see
// WindowList): beside the JSON document, else beside the chart, else in TMPDIR or /tmp.
std::string scratch_folder(const Options &o) {
    for (const std::string *beside : {&o.json, &o.plot, &o.html})
        if (!beside->empty() && *beside != kStandardOutput) return folder_of(*beside);
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Replays one file into `r`, writing its --csv and --encode outputs (to those paths, unless
// empty) to temporaries of `out` as the replay goes; a --csv for standard output is kept in
// memory until the end.
void replay_file(const Options &o, const std::string &file, const std::string &device,
                 const std::string &csv_path, const std::string &encode_path, OutputFiles &out,
                 Replayed &r) {
    Recording &rec = r.rec;
    rec.name = file_name(file);
    std::unique_ptr<WindowsCsvWriter> csv;
    if (csv_path == kStandardOutput) {
        csv.reset(new WindowsCsvWriter);
    } else if (!csv_path.empty()) {
        const std::string temporary = out.temporary(csv_path);
        csv = writing(csv_path, [&]() { return std::make_unique<WindowsCsvWriter>(temporary); });
    }
    std::unique_ptr<FrameLogWriter> encoder;
    if (!encode_path.empty())
        encoder.reset(new FrameLogWriter(o.input.layout.value_or(Layout::main)));
    Analyser analyser(device, !o.json.empty() || !o.plot.empty() || !o.html.empty(), csv.get(),
                      scratch_folder(o));
    if (o.search_from_baseline) analyser.search_from_baseline();
    TeeSink sink(analyser, encoder.get());
    ProgressBar bar(rec.name);
    stream_recording(file, o.input, rec, sink, std::ref(bar));
    bar.clear();
    r.analysis = analyser.finish();
    for (const std::string &w : rec.warnings)
        std::fprintf(stderr, "alg-replay: warning: %s\n", w.c_str());
    if (csv) {
        std::string text = writing(csv_path, [&]() { return csv->finish(); });
        if (csv_path == kStandardOutput) out.add(csv_path, text);
    }
    if (encoder) {
        const std::string temporary = out.temporary(encode_path);
        writing(encode_path, [&]() { encoder->finish(rec.name, temporary); });
    }
}

// The tool's own path ("/proc/self/exe" when it cannot be read; under a checker such as
// Valgrind only the resolved path names the tool rather than the checker).
std::string own_path() {
    std::vector<char> exe(4096);
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    // readlink() does not add a terminating zero, so the string is built from the length it
    // returns. A result of 0 or -1 falls back to the link itself, which still opens the running
    // program.
    return n > 0 ? std::string(exe.data(), static_cast<std::size_t>(n)) : "/proc/self/exe";
}

// The folder of the bundled recordings, found from the tool's own location: the install tree's
// share/alglibrary/data (REPLAY_DATA_FROM_BIN, relative to bin/), or data/ beside the tool in
// the build tree.
std::string bundled_data_dir() {
    std::string dir = own_path();
    // Keeps the final slash: "/usr/bin/alg-replay" becomes "/usr/bin/", to which each candidate
    // folder is appended.
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    std::string tried;
    for (const char *sub : {REPLAY_DATA_FROM_BIN, "data"}) {
        std::string candidate = dir + sub;
        // The first recording stands for the folder: where it can be read, the folder is taken and
        // the search ends. The folders that failed are collected for the message.
        if (access((candidate + "/S001R01.edf").c_str(), R_OK) == 0) return candidate;
        tried += (tried.empty() ? "" : ", ") + candidate;
    }
    throw Error("the bundled recordings were not found (looked in " + tried +
                "): give a FILE to replay");
}

int run(int argc, char **argv) {
    Options o = parse(argc, argv);
    if (!o.study.outdir.empty()) return run_study(o.study, own_path());
    bool bundled = o.files.empty();
    if (bundled) {
        std::string data = bundled_data_dir();
        o.files = {data + "/S001R01.edf", data + "/S001R02_repaired.edf"};
        if (o.input.channels[0].empty()) {
            o.input.channels[0] = "Fp1.";
            o.input.channels[1] = "Fp2.";
        }
        if (o.plot.empty()) o.plot = "alg-replay.png";
    }
    if (o.files.size() > ALG_SLOTS)
        throw Error(
            "at most ten files per run (one device slot each): --batch OUTDIR replays any number");
    for (const std::string &file : o.files) {
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw Error(file +
                        ": is a directory: --batch OUTDIR replays every recording in a folder");
    }
    const std::vector<Scorer> &scorers = o.agreement.scorers;
    if (!scorers.empty() && o.files.size() != 1)
        throw Error("--annotations scores one recording: give one file");
    if (!o.matches.empty() && scorers.empty())
        throw Error("--matches lists the events matched to --annotations: give them");
    const std::vector<Annotations> annotations = read_scorers(scorers);
    const std::vector<std::string> names = distinct_names(o.files);
    // The destination of a per-file output of file k, and how messages name it.
    auto path_of = [&](const std::string &base, std::size_t k) {
        return names.size() <= 1 || base == kStandardOutput ? base : path_with_name(base, names[k]);
    };
    auto option_of = [&](const char *option, std::size_t k) {
        return names.size() <= 1 ? std::string(option)
                                 : std::string(option) + " (for " + o.files[k] + ")";
    };
    std::vector<OutputPath> outputs;
    for (std::size_t k = 0; k < o.files.size(); ++k) {
        if (!o.encode.empty()) outputs.push_back({path_of(o.encode, k), option_of("--encode", k)});
        if (!o.csv.empty()) outputs.push_back({path_of(o.csv, k), option_of("--csv", k), true});
        if (!o.plot.empty()) outputs.push_back({path_of(o.plot, k), option_of("--plot", k)});
        if (!o.html.empty()) outputs.push_back({path_of(o.html, k), option_of("--html", k)});
        if (!o.events.empty())
            outputs.push_back({path_of(o.events, k), option_of("--events", k), true});
    }
    if (!o.json.empty()) outputs.push_back({o.json, "--json", true});
    if (!o.matches.empty()) outputs.push_back({o.matches, "--matches", true});
    std::vector<std::string> inputs = o.files;
    for (const Scorer &s : scorers) inputs.push_back(s.path);
    check_outputs(inputs, outputs);
    bool summary_to_stderr = false;  // standard output carries an output
    for (const OutputPath &out : outputs)
        summary_to_stderr = summary_to_stderr || out.path == kStandardOutput;
    remove_temporaries_on_signals();

    initAll();
    OutputFiles out(o.study_temporary);
    std::vector<Replayed> all(o.files.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        std::string device = k == 0 ? o.device : o.device + "#" + std::to_string(k + 1);
        replay_file(o, o.files[k], device, o.csv.empty() ? "" : path_of(o.csv, k),
                    o.encode.empty() ? "" : path_of(o.encode, k), out, all[k]);
        if (!scorers.empty()) add_agreement(annotations, o.agreement, all[k]);
    }

    std::vector<Rows> columns;
    std::vector<const Replayed *> replayed;
    for (const Replayed &r : all) {
        columns.push_back(summary_rows(r, o.exact));
        replayed.push_back(&r);
    }
    struct FontRelease {  // after drawing, whatever happens next
        bool drawn;
        ~FontRelease() {
            if (drawn) release_chart_fonts();
        }
    } fonts{!o.plot.empty()};
    std::string charts;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Replayed &r = all[k];
        if (!o.events.empty())
            out.add(path_of(o.events, k),
                    events_csv(event_list(r.analysis.sleep_events, r.analysis.sleep_point)));
        if (!o.plot.empty()) {
            std::string path = path_of(o.plot, k);
            out.add(path,
                    [&](const std::string &temp) { write_chart(r, path, temp, o.study_name); });
            charts += "chart: " + path + "\n";
        }
        if (!o.html.empty()) {
            const std::string title = page_title(o.study_name, r.rec.path);
            out.add_stream(path_of(o.html, k), [&, title](std::FILE *f) {
                // The first scorer's annotations, onsets from the first sample as agreed.
                Annotations placed;
                for (std::size_t a = 0; a < scorers.size() && placed.path.empty(); ++a)
                    if (!scorers[a].path.empty()) placed = annotations[a];
                resolve_dates(placed, r.rec.start_time);
                write_html_page(f, html_recording(r, title, o, &placed));
            });
            charts += "page: " + path_of(o.html, k) + "\n";
        }
    }
    if (!o.matches.empty()) out.add(o.matches, matches_csv(all[0].matches));
    std::string study = o.study_stamp.empty() ? "" : study_json(o.study_stamp, all[0]);
    if (!o.json.empty())
        out.add_stream(o.json, [&](std::FILE *f) { write_json(f, replayed, o.device, study); });
    out.commit();
    std::FILE *summary = summary_to_stderr ? stderr : stdout;
    std::fputs(summary_text(o.device, columns).c_str(), summary);
    std::fputs(charts.c_str(), summary);
    if (std::fflush(summary) != 0) throw Error("cannot write the summary");
    return 0;
}

}  // namespace

// Turns exceptions into the exit statuses of the help: 1 for exhausted memory, 2 for other errors,
// which fall through to the last return. std::bad_alloc has to be caught before std::exception,
// its base class, or it would end with 2. The status of a study comes straight from run().
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const Error &e) {
        std::fprintf(stderr, "alg-replay: %s\n", e.what());
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "alg-replay: out of memory\n");
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "alg-replay: %s\n", e.what());
    }
    return 2;
}
