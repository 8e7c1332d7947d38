/* Stand-in program for the file manager's run and shell tests: appends one
   record for this run to the file named by ZELNOR_FM_ARGV_LOG -- the word
   "run", the working directory, then every argument, each ended by a NUL
   byte, then "end" and a NUL -- and exits with 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void put(FILE* f, const char* s) { fwrite(s, 1, strlen(s) + 1, f); }

int main(int argc, char** argv) {
    const char* log = getenv("ZELNOR_FM_ARGV_LOG");
    char cwd[4096];
    FILE* f = log ? fopen(log, "ab") : NULL;
    if (!f) return 120;
    if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "?");
    put(f, "run");
    put(f, cwd);
    for (int i = 0; i < argc; ++i) put(f, argv[i]);
    put(f, "end");
    fclose(f);
    return 0;
}
