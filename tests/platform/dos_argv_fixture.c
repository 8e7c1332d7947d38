/* Test fixture for dos_exec: writes its working directory and then every
   argument, each ended by a NUL byte, to the file named by ZELNOR_ARGV_OUT,
   and exits with the code in ZELNOR_ARGV_EXIT (0 when unset). With
   ZELNOR_ARGV_FDS set, one more record "fd=TARGET" follows for each
   descriptor above 2 that it inherited (TARGET: what /proc shows for it). */
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = getenv("ZELNOR_ARGV_OUT");
    const char* code = getenv("ZELNOR_ARGV_EXIT");
    char cwd[4096];
    char targets[64][512];
    int inherited = 0;
    for (int fd = 3; fd < 1024 && inherited < 64; ++fd) {
        char link[64];
        ssize_t n = 0;
        if (fcntl(fd, F_GETFD) == -1) continue;
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        strcpy(targets[inherited], "fd=");
        n = readlink(link, targets[inherited] + 3, sizeof targets[0] - 4);
        targets[inherited][n > 0 ? 3 + n : 3] = 0;
        ++inherited;
    }
    FILE* f = out ? fopen(out, "wb") : NULL;
    if (!f) return 120;
    if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "?");
    fwrite(cwd, 1, strlen(cwd) + 1, f);
    for (int i = 0; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
    if (getenv("ZELNOR_ARGV_FDS"))
        for (int i = 0; i < inherited; ++i) fwrite(targets[i], 1, strlen(targets[i]) + 1, f);
    fclose(f);
    return code ? atoi(code) : 0;
}
