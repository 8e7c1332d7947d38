/*
 * Reads, patches and writes test files through the DOS calls, and turns bytes into hex text. Each
 * file helper opens and closes its own descriptor, so none stays open between calls. Tests call
 * bt_test_drives first to have their paths resolved.
 */
#include "bt_support.h"

#include <cstdio>

#include "platform/dos.h"

void bt_test_drives() {
    static bool done = false;
    if (!done) dos_init_drives();
    done = true;
}

std::vector<uint8_t> bt_test_read_file(const char* path) {
    std::vector<uint8_t> out;
    const int fd = dos_open(path, DOS_O_RDONLY);
    if (fd < 0) return out;
    const long n = dos_filelength(fd);
    if (n > 0) {
        out.resize(size_t(n));
        // A short read gives an empty result, the same as a missing or empty file.
        if (dos_read(fd, out.data(), size_t(n)) != n) out.clear();
    }
    dos_close(fd);
    return out;
}

bool bt_test_patch(const char* path, long offset, const std::vector<uint8_t>& bytes) {
    const int fd = dos_open(path, DOS_O_RDWR);
    if (fd < 0) return false;
    const bool ok = dos_lseek(fd, offset, DOS_SEEK_SET) == offset &&
                    dos_write(fd, bytes.data(), bytes.size()) == long(bytes.size());
    // The close comes first in the condition, so it runs even after a failed write.
    return dos_close(fd) == 0 && ok;
}

bool bt_test_write_file(const char* path, const std::vector<uint8_t>& bytes) {
    const int fd = dos_creat(path, 0);
    if (fd < 0) return false;
    const bool ok = bytes.empty() || dos_write(fd, bytes.data(), bytes.size()) == long(bytes.size());
    return dos_close(fd) == 0 && ok;
}

std::string bt_test_hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        if (i) s += (i % 16 == 0) ? '\n' : ' ';
        s += buf;
    }
    return s;
}
