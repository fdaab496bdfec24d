/* replay_file PATH: the replay library's summary of PATH on standard output, or its error
 * message on standard error; exits with the library's status. Run by the tests under a
 * preloaded allocation refuser. */
#include <stdio.h>

#include "algreplay.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    algreplay_result result;
    const int status = algreplay_analyse_file(argv[1], NULL, &result);
    if (status == 0)
        fputs(result.summary, stdout);
    else
        fprintf(stderr, "%s\n", result.error ? result.error : "(no message)");
    algreplay_free(&result);
    return status;
}
