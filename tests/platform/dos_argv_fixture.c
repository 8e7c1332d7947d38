/* Test fixture for dos_exec: writes its working directory and then every
   argument, each ended by a NUL byte, to the file named by ZELNOR_ARGV_OUT,
   and exits with the code in ZELNOR_ARGV_EXIT (0 when unset). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = getenv("ZELNOR_ARGV_OUT");
    const char* code = getenv("ZELNOR_ARGV_EXIT");
    char cwd[4096];
    FILE* f = out ? fopen(out, "wb") : NULL;
    if (!f) return 120;
    if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "?");
    fwrite(cwd, 1, strlen(cwd) + 1, f);
    for (int i = 0; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
    fclose(f);
    return code ? atoi(code) : 0;
}
