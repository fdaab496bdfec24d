/* algreplay.h: one replay of a recording, as alg-replay does it. */
/* The replay runs through the process-wide state of libalglibrary (initAll, add_device, the
   ten device slots, the sleep detector): each call puts that state back as a new process has
   it, binds the device to slot 0 and frees the slots again, so every call gives what
   alg-replay gives for the same input. Calls must not overlap with each other nor with other
   calls into libalglibrary: callers serialise them (one lock around every call). */
#ifndef ALGREPLAY_H
#define ALGREPLAY_H
/* clang-format off */
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef struct algreplay_options {
    const char *device;      /* device name bound for the replay; NULL: "alg-replay" */
    const char *channels[2]; /* channel labels / column names; NULL: the default frontal pair */
    double rate;             /* source rate of CSV samples, Hz; 0: from the file's time column, else 250 */
    const char *layout;      /* frame logs: "main" or "rv7345"; NULL: from the log's header, else "main" */
    const char *format;      /* "frames", "csv", "edf", "xdf"; NULL: detect */
    int fill_gaps;           /* longest run of missing/non-finite samples filled by interpolation; 0: none */
    const char *stream;      /* XDF: the stream's name; NULL: the first EEG stream of two channels or more */
    const char *annotations; /* expert scoring (EDF+ annotations, CSV/TSV, spindle list), FILE or NAME=FILE; NULL: none */
    const char *spindle_label; /* annotations containing it (ignoring case) are spindles; NULL: "spindle" */
    double match_iou;        /* overlap (intersection over union) for a spindle match; 0: 0.2 */
    double epoch_s;          /* hypnogram epoch length, s (1 to 3600); 0: the rows' common length */
    const char *stage_codes; /* what bare stage numbers stand for, "5=W,4=R,3=N1,..."; NULL: none */
    int search_from_baseline;/* non-zero: spindles looked for from the spindle baseline on (research, not the app's behaviour) */
    const char *score_span;  /* "START:END", seconds, [START, END), either side may be empty; NULL: the whole recording */
    const char *const *more_annotations; /* further scorers after `annotations`, each FILE or NAME=FILE */
    size_t more_annotation_count;        /* how many; 0: none */
} algreplay_options;

typedef struct algreplay_result {
    char *json;   /* the --json document for this one recording (malloc'd) */
    char *csv;    /* the --csv text: header line and one row per window (malloc'd) */
    char *summary;/* the printed summary table for this one recording (malloc'd) */
    char *error;  /* the message of a refused input (malloc'd), else NULL */
} algreplay_result;

/* 0: done; 2: the input was refused (result->error says why); 1: internal failure.
   opt may be NULL (all defaults). Every string of result is freed by algreplay_free. */
int algreplay_analyse_file(const char *path, const algreplay_options *opt, algreplay_result *result);
/* Two channels of microvolts, n samples each, at `rate` Hz (resampled to 250 Hz like a file);
   a rate that is not a number from 64 to 100000 is refused (2). */
int algreplay_analyse_samples(const double *fp7, const double *fp8, size_t n, double rate,
                              const algreplay_options *opt, algreplay_result *result);
void algreplay_free(algreplay_result *result);
/* The check of the options alone, the one the calls above make before they read anything
   (the replay tool checks its options the same way): 0 when they are accepted; 2 when they
   are refused, result->error giving the calls' message; 1 when result is NULL. opt may be
   NULL. The `rate` argument of the _samples calls is theirs to check. It touches no state of
   libalglibrary, so it may run beside other calls. */
int algreplay_check_options(const algreplay_options *opt, algreplay_result *result);

/* The per-window table as numeric columns (what --csv writes as text), each of `rows`
   values, malloc'd and freed by algreplay_free_table. */
typedef struct algreplay_table {
    size_t rows;
    double *time_s;      /* seconds from the start to the end of the window's block */
    int *sqd[2];         /* quality codes of FP7, FP8 */
    int *is_valid;
    double *index[6];    /* mindfulness, focus, emotion, stress, fatigue, relaxation */
    double *energy[10];  /* alpha, beta, theta, delta, gamma relative; then the same absolute */
} algreplay_table;

/* As algreplay_analyse_file and _samples, but the windows come as columns in `table`:
   result->json is the --json document without the per-window objects ("windows":[]) and
   result->csv is NULL. On any status but 0 the table is empty. */
int algreplay_analyse_file_table(const char *path, const algreplay_options *opt,
                                 algreplay_result *result, algreplay_table *table);
int algreplay_analyse_samples_table(const double *fp7, const double *fp8, size_t n, double rate,
                                    const algreplay_options *opt, algreplay_result *result,
                                    algreplay_table *table);
void algreplay_free_table(algreplay_table *table);

/* Pages (alg-replay --html), written from a replay's texts and table as the _table calls
   hand them out, by the tool's own writer: `json`, `summary` and `table` those of one call,
   `opt` its options (an annotation file is read again for the page), `recording` the
   recording's path as given (the JSON's "file"), `name` its output name in a study (the
   page is then titled "NAME: file name" as in alg-replay --batch) or NULL. The page goes
   to the file `page` through a temporary beside it, as the tool writes it: the same bytes
   as alg-replay --html for the same recording and options. 0: written; 2: refused
   (result->error says why: the charting library is missing, a file cannot be written or
   read); 1: internal failure, a NULL argument but opt and name. Touches no state of
   libalglibrary. */
int algreplay_write_page(const char *page, const char *recording, const char *name,
                         const char *json, const char *summary, const algreplay_table *table,
                         const algreplay_options *opt, algreplay_result *result);
/* A study's index page, OUTDIR/index.html as alg-replay --batch OUTDIR --html writes it, from
   the rows of its study.csv, `rows` (those of algreplay_study_row, each followed by a
   newline; the header line is added here): rows of recordings replayed link NAME.html.
   Statuses as algreplay_write_page's. */
int algreplay_write_study_index(const char *outdir, const char *rows, algreplay_result *result);

/* The names alg-replay --batch gives these n recordings' outputs (NAME.json ...): distinct,
   from the paths alone. Returns the bytes of the n names, each NUL-terminated, one after the
   other, and writes them to `names` when they fit in `size` bytes (else writes nothing);
   0 when memory ran out. */
size_t algreplay_output_names(const char *const *paths, size_t n, char *names, size_t size);

/* Studies (alg-replay --batch): the columns of study.csv, one recording's row, and the rule
   that pairs a recording with its annotation file. Texts handed out are malloc'd and freed
   by algreplay_free_text. */
/* What the cells of a column of study.csv hold (an empty cell of numbers: no number). */
#define ALGREPLAY_COLUMN_REAL 0    /* numbers */
#define ALGREPLAY_COLUMN_TEXT 1    /* text */
#define ALGREPLAY_COLUMN_INTEGER 2 /* whole numbers (counts) */
/* Column k of study.csv (from 0), or NULL for k past the last one. *kind (unless NULL) is
   what its cells hold, one of the ALGREPLAY_COLUMN_ values. */
const char *algreplay_study_column(size_t k, int *kind);
/* As algreplay_analyse_file_table, and *cells is the recording's cells of study.csv from
   its "format" column on, separated by commas as study.csv has them; NULL on any status but
   0. */
int algreplay_analyse_file_study(const char *path, const algreplay_options *opt,
                                 algreplay_result *result, algreplay_table *table, char **cells);
/* The row of study.csv, without its line end, of the recording `path` whose outputs are
   named `name`: replayed, with the cells of algreplay_analyse_file_study, or failed with the
   message `error` where cells is NULL. NULL when memory ran out (a NULL path, name or error
   counts as empty). */
char *algreplay_study_row(const char *path, const char *name, const char *cells,
                          const char *error);
/* The annotation file the naming rule `rule` pairs with the recording at `path`: `rule`
   with every {stem} replaced by the recording's file name without its extension, in the
   recording's folder. An empty text where that is no regular file (the recording is then
   replayed without annotations); NULL when memory ran out or rule or path is NULL. */
char *algreplay_paired_annotations(const char *rule, const char *path);
void algreplay_free_text(char *text);
/* study-agreement.csv of a study (header line, one row per comparison, each line ended):
   n comparisons, each of one recording, by the name of its reference and of its test
   ("detector" or a scorer) and its counts of true positives, false positives and false
   negatives. NULL when memory ran out or an array is NULL while n > 0. */
char *algreplay_study_agreement(size_t n, const char *const *reference, const char *const *test,
                                const size_t *tp, const size_t *fp, const size_t *fn);
const char *algreplay_version(void);
#ifdef __cplusplus
}
#endif
/* clang-format on */
#endif
