/* A C caller of the replay interface: the header compiles as C, the library links from C. */
#include "algreplay.h"

int c_caller_status(const char *path, char *first_json_byte) {
    algreplay_result result;
    int status = algreplay_analyse_file(path, NULL, &result);
    *first_json_byte = result.json ? result.json[0] : '\0';
    algreplay_free(&result);
    return status;
}
