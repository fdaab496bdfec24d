// The HTML pages: one self-contained page per recording and a study's index page. Each page
// carries its data (JSON in a script element that does not run, the windows quantised in
// base64), the charting library's file and the page's own script and style, so that it opens
// from disk with no network.
#ifndef REPLAY_WRITING_HTML_REPORT_H
#define REPLAY_WRITING_HTML_REPORT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scoring/annotations.h"
#include "scoring/replay_options.h"
#include "scoring/replayed.h"
#include "streaming/window_list.h"

namespace replay {

// The Debian package whose file the pages embed, for messages.
extern const char kHtmlLibraryPackage[];

// Throws Error naming the package when the charting library cannot be read (it was not found
// when the tool was built, or has gone since): checked before a replay that writes pages.
void check_html_library();

// Window values are stored as 16-bit steps between each curve's smallest and largest value:
// a value read back is within half a step, (max - min) / 65534 / 2, of the value.
constexpr unsigned kQuantisedSteps = 65534;
constexpr unsigned kNoValue = 65535;  // a window without the value (not finite)

// What a recording's page shows.
struct HtmlRecording {
    std::string title;     // the recording's name (in a study: NAME: file name)
    std::string document;  // its JSON document (--json) for this recording, without windows
    std::string summary;   // its summary as printed: a title line, then label and value
    const WindowList *windows = nullptr;
    const Annotations *annotations = nullptr;                  // the expert scoring, where given
    std::string spindle_label;                                 // which annotations are spindles
    std::vector<std::pair<std::string, std::string>> options;  // as given, shown with the input
};

// The page of a replay: its JSON and summary made here, its windows and the annotations
// given (those must outlive the page). `title`: the name the page goes by.
HtmlRecording html_recording(const Replayed &r, const std::string &title,
                             const ReplayOptions &options, const Annotations *annotations);
// The same from a replay's parts: `document` its JSON without windows and score curves,
// `summary` its summary as printed.
HtmlRecording html_recording(const std::string &title, std::string document, std::string summary,
                             const WindowList &windows, const ReplayOptions &options,
                             const Annotations *annotations);

// The title of a recording's page: its file name, after its output name in a study.
std::string page_title(const std::string &study_name, const std::string &path);

// The options of a replay as the page lists them.
std::vector<std::pair<std::string, std::string>> option_rows(const ReplayOptions &o);

// Writes the recording's page to `f` as it goes: memory beyond the windows kept is the
// page's small parts.
void write_html_page(std::FILE *f, const HtmlRecording &page);

// A study's index page: the study table's text (study.csv: a header line, one row per
// recording), whose rows link to NAME.html where `pages` is set.
void write_study_page(std::FILE *f, const std::string &title, const std::string &table);

// The label and value rows of a summary as printed for one recording (its first line is the
// title): each label is padded to the longest one and two spaces.
std::vector<std::pair<std::string, std::string>> summary_table(const std::string &text);

}  // namespace replay

#endif
