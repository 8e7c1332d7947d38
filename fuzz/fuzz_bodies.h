// The bodies of the fuzz targets, shared with the regression tests
// (tests/reliability/fuzz_regressions_test.cpp runs every input a fuzzer
// found through the very same code). Each takes arbitrary bytes and must end
// without a crash, a sanitizer report, a leak or an endless loop; the few
// promises a reader makes about its result are checked with fuzz_check.
#pragma once

#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "platform/kbd_decode.h"
#include "platform/video.h"
#include "shell/shell_internal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// A broken promise: reported on stderr and ends the run as a crash would.
#define fuzz_check(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "fuzz_check failed: %s (%s:%d)\n", #cond, __FILE__, \
                         __LINE__);                                               \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

// Writes bytes to a file of drive C: (the current directory).
inline void fuzz_write_file(const char* path, const uint8_t* data, size_t size) {
    const int fd = dos_creat(path, 0);
    fuzz_check(fd >= 0);
    if (size) fuzz_check(dos_write(fd, data, size) == long(size));
    fuzz_check(dos_close(fd) == 0);
}

// ---- Database files ------------------------------------------------------------
// Input: a 16-bit little-endian length n, then n bytes of FZ.DB, then the
// bytes of FZ.IDX. The database is opened, checked, measured, walked in
// physical order and through every index in both directions, searched,
// marked, changed (add, update, delete) and closed.

inline void fuzz_db_split(const uint8_t* data, size_t size, std::vector<uint8_t>& db,
                          std::vector<uint8_t>& idx) {
    size_t n = size >= 2 ? size_t(data[0] | data[1] << 8) : 0;
    const uint8_t* rest = data + (size >= 2 ? 2 : size);
    const size_t left = size - size_t(rest - data);
    n = n > left ? left : n;
    db.assign(rest, rest + n);
    idx.assign(rest + n, rest + left);
}

inline void fuzz_db_walk(DbHandle* db, IndexHandle* ix, int fields, long cap, bool tree) {
    std::vector<char> buf(40000);
    std::vector<char*> f(size_t(fields) + 1);
    long steps = 0;
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
        fuzz_check(++steps <= cap);  // more steps than the files can hold: a loop
        int size = 0;
        db_record_size(db, ix, &size);
        db_read(db, ix, f.data(), buf.data(), int(buf.size()));
    }
    if (!tree) return;
    steps = 0;
    for (int r = db_last(db, ix); r == 1; r = db_prev(db, ix)) fuzz_check(++steps <= cap);
    const char* key[4] = {"A", "0001", "", nullptr};
    if (db_find(db, ix, key) > 0) {
        db_mark(db, ix);
        db_next(db, ix);
        db_goto_mark(db, ix);
        db_key_equals(db, ix, key);
    }
}

inline void fuzz_db_run(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        dos_init_drives();
        return db_init(22, 512) == 1;
    }();
    fuzz_check(ready);
    std::vector<uint8_t> dbf, idxf;
    fuzz_db_split(data, size, dbf, idxf);
    fuzz_write_file("FZ.DB", dbf.data(), dbf.size());
    fuzz_write_file("FZ.IDX", idxf.data(), idxf.size());
    DbHandle* db = db_open("FZ");
    if (!db) return;
    const long cap = long(dbf.size() + idxf.size()) + 16;
    std::vector<std::string> faults;
    db_check(db, faults);
    DbStats st;
    const bool have_stats = db_stats(db, st) == 1;
    const int fields = db_field_count(db);
    fuzz_check(fields >= 1);
    for (int i = 0; i < fields; ++i) fuzz_check(db_field_name(db, i) != nullptr);
    fuzz_db_walk(db, idx_get(db, db_physical_index), fields, cap, false);
    std::vector<std::string> names;
    if (have_stats)
        for (const DbIndexStats& s : st.indexes) names.push_back(s.name);
    for (const CatIndexDef& d : cat_indexes) names.push_back(d.name);
    for (const std::string& name : names) {
        IndexHandle* ix = idx_get(db, name.c_str());
        if (ix && name != db_physical_index) fuzz_db_walk(db, ix, fields, cap, true);
    }
    // Changes: a new record, then an update and a delete of whatever the
    // first index stands on.
    std::vector<std::string> values(size_t(fields), "FUZZ");
    std::vector<const char*> v;
    for (const std::string& s : values) v.push_back(s.c_str());
    IndexHandle* ix = names.empty() ? nullptr : idx_get(db, names.back().c_str());
    if (!ix) ix = idx_get(db, db_physical_index);
    db_add(db, ix, v.data());
    if (db_first(db, ix) == 1) {
        values.assign(size_t(fields), std::string(40, 'U'));
        v.clear();
        for (const std::string& s : values) v.push_back(s.c_str());
        db_update(db, ix, v.data());
        if (db_first(db, ix) == 1) db_delete(db, ix);
    }
    faults.clear();
    db_check(db, faults);
    db_close(db);
}

// ---- FAT image -----------------------------------------------------------------
// Input: the bytes of a diskette image, mapped as drive A:. Every directory
// is listed (a few levels down), every file read, the label and free space
// asked for; then a file is written, a directory made and both removed.

inline void fuzz_fat_list(const std::string& dir, int depth, int& budget) {
    DosFind f;
    std::vector<std::pair<std::string, uint8_t>> entries;
    for (int r = dos_findfirst((dir + "\\*.*").c_str(), DOSATTR_HIDDEN | DOSATTR_SYSTEM |
                               DOSATTR_DIRECTORY | DOSATTR_READONLY, f);
         r == 0 && budget > 0; r = dos_findnext(f), --budget) {
        fuzz_check(std::strlen(f.name) <= 12);
        entries.emplace_back(f.name, f.attrib);
    }
    for (const auto& [name, attrib] : entries) {
        if (name == "." || name == "..") continue;
        const std::string path = dir + "\\" + name;
        if (attrib & DOSATTR_DIRECTORY) {
            if (depth > 0) fuzz_fat_list(path, depth - 1, budget);
            continue;
        }
        const int fd = dos_open(path.c_str(), DOS_O_RDONLY);
        if (fd < 0) continue;
        char buf[4096];
        long total = 0;
        for (long got; (got = dos_read(fd, buf, sizeof buf)) > 0 && total < (4L << 20);) total += got;
        dos_filelength(fd);
        dos_close(fd);
    }
}

inline void fuzz_fat_run(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        dos_init_drives();
        ready = true;
    }
    dos_set_crit_handler(nullptr);  // every critical error fails (Ignore)
    dos_setdrive(2);
    fuzz_write_file("C:\\FZ.IMG", data, size);
    static std::string image;
    if (image.empty()) {
        // The image's host path: drive C: is the current directory.
        char cwd[4096];
        image = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/FZ.IMG";
        setenv("ZELNOR_DRIVE_A", image.c_str(), 1);
    }
    dos_init_drives();  // re-reads the mapping: the image is mounted afresh
    dos_set_crit_handler(nullptr);
    DosFind f;
    dos_findfirst("A:\\*.*", DOSATTR_VOLUME, f);
    DosDiskFree free_space;
    dos_getdiskfree(1, free_space);
    int budget = 2000;
    fuzz_fat_list("A:", 4, budget);
    const int fd = dos_creat("A:\\FUZZ.TXT", 0);
    if (fd >= 0) {
        std::vector<uint8_t> bytes(1500, 0x5A);
        dos_write(fd, bytes.data(), bytes.size());
        dos_close(fd);
        dos_unlink("A:\\FUZZ.TXT");
    }
    if (dos_mkdir("A:\\FUZZDIR") == 0) dos_rmdir("A:\\FUZZDIR");
    dos_setdrive(2);
}

// ---- Keyboard decoder ----------------------------------------------------------
// Input: terminal bytes. Decoded to the end twice: with the lone-Esc timeout
// passed (every call must take at least one byte), and as bytes arriving
// one at a time (a call may wait for more), with the timeout passing only
// at the end. Keys split over several reads of the terminal decode as they
// do in one read: the second way gives the same key words as the bytes
// decoded all at once, the timeout passing only when the rest is a part of
// a sequence. Two sequences of the terminal's own (as terminfo adds them)
// take part.

inline void fuzz_kbd_run(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kbd_add_terminal_key("\033[11~", 0x3B00);  // F1 of an rxvt
        kbd_add_terminal_key("\033[1~", 0x4700);   // Home of a VT220
        return true;
    }();
    (void)ready;
    size_t at = 0;
    while (at < size) {
        uint16_t word = 0;
        const size_t used = kbd_decode(data + at, size - at, true, word);
        fuzz_check(used >= 1 && used <= size - at);
        at += used;
    }
    // All at once, as one read holding every byte.
    std::vector<uint16_t> whole;
    for (at = 0; at < size;) {
        uint16_t word = 0;
        size_t used = kbd_decode(data + at, size - at, false, word);
        if (used == 0) used = kbd_decode(data + at, size - at, true, word);
        fuzz_check(used >= 1 && used <= size - at);
        if (word) whole.push_back(word);
        at += used;
    }
    // Growing prefixes, as the terminal back end feeds them.
    std::vector<uint16_t> split;
    size_t start = 0;
    for (size_t end = 1; end <= size; ++end) {
        for (;;) {
            uint16_t word = 0;
            const size_t used = start < end ? kbd_decode(data + start, end - start, false, word) : 0;
            fuzz_check(used <= end - start);
            if (used == 0) break;
            if (word) split.push_back(word);
            start += used;
        }
    }
    while (start < size) {  // the timeout passes
        uint16_t word = 0;
        const size_t used = kbd_decode(data + start, size - start, true, word);
        fuzz_check(used >= 1);
        if (word) split.push_back(word);
        start += used;
    }
    fuzz_check(split == whole);
    kbd_decode_all(std::string_view(reinterpret_cast<const char*>(data), size));
}

// ---- Settings file -----------------------------------------------------------------
// Input: the text of zelnr.ini. A text taken as sound gives a DOS path with
// a drive and no control characters, as the reader promises.

inline void fuzz_settings_run(const uint8_t* data, size_t size) {
    SettingsValues v;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!settings_parse(text, v)) return;
    fuzz_check(v.dir.size() >= 2 && v.dir[1] == ':');
    for (char c : v.dir) fuzz_check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    fuzz_check(v.dir.size() <= text.size());
}
