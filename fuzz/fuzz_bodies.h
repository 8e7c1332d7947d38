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
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

#include <algorithm>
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
// marked, changed (add, update, delete) and closed. Then the two repairs of
// the Database Utilities run over the same bytes: a copy of every record
// into a new database (which must come out sound), and a new index file with
// its indexes built again from the data file (each must then hold every
// record once).

inline void fuzz_db_split(const uint8_t* data, size_t size, std::vector<uint8_t>& db,
                          std::vector<uint8_t>& idx) {
    size_t n = size >= 2 ? size_t(data[0] | data[1] << 8) : 0;
    const uint8_t* rest = data + (size >= 2 ? 2 : size);
    const size_t left = size - size_t(rest - data);
    n = n > left ? left : n;
    db.assign(rest, rest + n);
    idx.assign(rest + n, rest + left);
}

// Walks ix forwards (reading every record) and, for a tree index, backwards;
// then searches, marks and goes back to the mark. The number of records met
// forwards, or -1 when the walk failed.
inline long fuzz_db_walk(DbHandle* db, IndexHandle* ix, int fields, long cap, bool tree) {
    std::vector<char> buf(40000);
    std::vector<char*> f(size_t(fields) + 1);
    long steps = 0;
    int r = db_first(db, ix);
    for (; r == 1; r = db_next(db, ix)) {
        fuzz_check(++steps <= cap);  // more steps than the files can hold: a loop
        int size = 0;
        db_record_size(db, ix, &size);
        db_read(db, ix, f.data(), buf.data(), int(buf.size()));
    }
    const long forwards = r == -3 ? steps : -1;
    if (!tree) return forwards;
    steps = 0;
    for (r = db_last(db, ix); r == 1; r = db_prev(db, ix)) fuzz_check(++steps <= cap);
    const char* key[4] = {"A", "0001", "", nullptr};
    if (db_find(db, ix, key) > 0) {
        db_mark(db, ix);
        db_next(db, ix);
        db_goto_mark(db, ix);
        db_key_equals(db, ix, key);
    }
    return forwards;
}

// The names of db's indexes as its statistics list them ("Physical Index"
// among them), and those of the catalogue (found by name even when the
// statistics cannot be made), each once.
inline std::vector<std::string> fuzz_db_index_names(DbHandle* db) {
    std::vector<std::string> names;
    DbStats st;
    if (db_stats(db, st) == 1)
        for (const DbIndexStats& s : st.indexes) names.push_back(s.name);
    for (const CatIndexDef& d : cat_indexes)
        if (std::find(names.begin(), names.end(), d.name) == names.end()) names.push_back(d.name);
    return names;
}

// Entries of a tree index counted forwards and backwards (-1: a walk failed).
inline void fuzz_db_count(DbHandle* db, IndexHandle* ix, long cap, long& forwards,
                          long& backwards) {
    long steps = 0;
    int r = db_first(db, ix);
    for (; r == 1; r = db_next(db, ix)) fuzz_check(++steps <= cap);
    forwards = r == -3 ? steps : -1;
    steps = 0;
    for (r = db_last(db, ix); r == 1; r = db_prev(db, ix)) fuzz_check(++steps <= cap);
    backwards = r == -2 ? steps : -1;
}

// A database that came out of a repair: each of the named indexes holds
// every record once, forwards and backwards.
inline void fuzz_db_expect_whole(DbHandle* db, const std::vector<std::string>& names, long cap) {
    const int fields = db_field_count(db);
    fuzz_check(fields >= 1);
    const long records = fuzz_db_walk(db, idx_get(db, db_physical_index), fields, cap, false);
    fuzz_check(records >= 0);
    for (const std::string& name : names) {
        IndexHandle* ix = idx_get(db, name.c_str());
        if (!ix || name == db_physical_index) continue;
        long forwards = -1, backwards = -1;
        fuzz_db_count(db, ix, cap, forwards, backwards);
        fuzz_check(forwards == records && backwards == records);
    }
}

inline void fuzz_db_repairs(const std::vector<uint8_t>& dbf, const std::vector<uint8_t>& idxf,
                            long cap) {
    fuzz_write_file("FZ.DB", dbf.data(), dbf.size());
    fuzz_write_file("FZ.IDX", idxf.data(), idxf.size());
    // "Rebuild Data file": a copy in physical order; it must be sound.
    if (db_copy("FZ", "FZC", nullptr, 0) == 1) {
        DbHandle* copy = db_open("FZC");
        fuzz_check(copy != nullptr && db_error == 0);
        std::vector<std::string> faults;
        fuzz_check(db_check(copy, faults) == 1);
        fuzz_db_expect_whole(copy, fuzz_db_index_names(copy), cap);
        fuzz_check(db_close(copy) == 1);
    }
    db_destroy("FZC");
    // "New Index file": every index built again from the data file.
    DbHandle* db = db_open("FZ");
    if (!db) return;
    if (db_new_index_file(db, 512, 1) == 1) {
        const int fields = db_field_count(db);
        std::vector<std::string> names;
        bool built;
        if (fields == CAT_FIELD_COUNT) {
            built = cat_schema_make_indexes(db, nullptr) == 0;
            for (const CatIndexDef& d : cat_indexes) names.push_back(d.name);
        } else {
            // Any database: an index on the first field, one on the last
            // and the first.
            const char* one[] = {db_field_name(db, 0), nullptr};
            const char* two[] = {db_field_name(db, fields - 1), db_field_name(db, 0), nullptr};
            built = idx_create(db, "FZ1", one) == 1 && idx_create(db, "FZ2", two) == 1;
            names = {"FZ1", "FZ2"};
        }
        if (built) fuzz_db_expect_whole(db, names, cap);
    }
    db_close(db);
}

inline void fuzz_db_run(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        dos_init_drives();
        return db_init(22, 512) == 1;
    }();
    fuzz_check(ready);
    std::vector<uint8_t> dbf, idxf;
    fuzz_db_split(data, size, dbf, idxf);
    const long cap = long(dbf.size() + idxf.size()) + 16;
    fuzz_write_file("FZ.DB", dbf.data(), dbf.size());
    fuzz_write_file("FZ.IDX", idxf.data(), idxf.size());
    if (DbHandle* db = db_open("FZ")) {
        std::vector<std::string> faults;
        db_check(db, faults);
        const int fields = db_field_count(db);
        fuzz_check(fields >= 1);
        for (int i = 0; i < fields; ++i) fuzz_check(db_field_name(db, i) != nullptr);
        fuzz_db_walk(db, idx_get(db, db_physical_index), fields, cap, false);
        const std::vector<std::string> names = fuzz_db_index_names(db);
        for (const std::string& name : names) {
            IndexHandle* ix = idx_get(db, name.c_str());
            if (ix && name != db_physical_index) fuzz_db_walk(db, ix, fields, cap, true);
        }
        // Changes: a new record, then an update and a delete of whatever the
        // last index found stands on.
        std::vector<std::string> values(size_t(fields), "FUZZ");
        std::vector<const char*> v;
        for (const std::string& s : values) v.push_back(s.c_str());
        IndexHandle* ix = nullptr;
        for (auto n = names.rbegin(); n != names.rend() && !ix; ++n) ix = idx_get(db, n->c_str());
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
    fuzz_db_repairs(dbf, idxf, cap + 64);
}

// ---- FAT image -----------------------------------------------------------------
// Input: the bytes of a diskette image, mapped as drive A:. An image without
// a boot-sector jump is padded with zeros to 360 KB, so that the DOS 1.x
// geometries (known by the media byte alone, and only on a medium that is
// big enough) are reached. Every directory is listed (eight levels down, at
// most 2000 entries in all), every file read to its end, then read again
// from its middle after a seek, its time asked for; the label and free space
// are asked for. Then the image is changed: the first file found is renamed
// and back, overwritten and deleted (its chain, however damaged, freed), a
// new file written, a directory made and removed, a directory found
// removed (refused while it has entries).

inline void fuzz_fat_read(const std::string& path) {
    const int fd = dos_open(path.c_str(), DOS_O_RDONLY);
    if (fd < 0) return;
    char buf[4096];
    long total = 0;
    for (long got; (got = dos_read(fd, buf, sizeof buf)) > 0 && total < (4L << 20);) total += got;
    const long length = dos_filelength(fd);
    fuzz_check(total <= length || length < 0);
    if (dos_lseek(fd, length / 2, DOS_SEEK_SET) == length / 2) dos_read(fd, buf, 700);
    dos_lseek(fd, -1, DOS_SEEK_END);
    uint16_t date = 0, time = 0;
    dos_getftime(fd, date, time);
    dos_close(fd);
}

inline void fuzz_fat_list(const std::string& dir, int depth, int& budget,
                          std::vector<std::string>& files, std::vector<std::string>& dirs) {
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
        uint8_t attr = 0;
        dos_getattr(path.c_str(), attr);
        if (attrib & DOSATTR_DIRECTORY) {
            dirs.push_back(path);
            if (depth > 0) fuzz_fat_list(path, depth - 1, budget, files, dirs);
            continue;
        }
        files.push_back(path);
        fuzz_fat_read(path);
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
    constexpr off_t kOldDisketteBytes = 368640;
    if ((size == 0 || (data[0] != 0xEB && data[0] != 0xE9)) && off_t(size) < kOldDisketteBytes)
        fuzz_check(truncate(image.c_str(), kOldDisketteBytes) == 0);
    dos_init_drives();  // re-reads the mapping: the image is mounted afresh
    dos_set_crit_handler(nullptr);
    DosFind f;
    dos_findfirst("A:\\*.*", DOSATTR_VOLUME, f);
    DosDiskFree free_space;
    dos_getdiskfree(1, free_space);
    int budget = 2000;
    std::vector<std::string> files, dirs;
    fuzz_fat_list("A:", 8, budget, files, dirs);
    if (!files.empty()) {
        const std::string& first = files.front();
        if (dos_rename(first.c_str(), "A:\\FUZZREN.X") == 0) dos_rename("A:\\FUZZREN.X", first.c_str());
        const int fd = dos_creat(first.c_str(), 0);  // the old chain is freed
        if (fd >= 0) {
            dos_write(fd, "overwritten", 11);
            dos_close(fd);
        }
        dos_unlink(first.c_str());
    }
    if (!dirs.empty()) dos_rmdir(dirs.back().c_str());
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
// a drive and no control characters that fits the data directory (and the
// catalogue's name made from it), as the reader promises; the text the
// program writes for those settings reads back as the same settings.

inline void fuzz_settings_run(const uint8_t* data, size_t size) {
    SettingsValues v;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!settings_parse(text, v)) return;
    fuzz_check(v.dir.size() >= 2 && v.dir[1] == ':');
    for (char c : v.dir) fuzz_check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
    fuzz_check(v.dir.size() <= text.size());
    fuzz_check(v.dir.size() <= size_t(DATA_DIR_MAX));
    fuzz_check(v.printer >= 0 && v.printer <= 9 && v.stock >= 0 && v.stock <= 9);
    std::snprintf(data_dir, sizeof data_dir, "%s", v.dir.c_str());
    printer_type = v.printer;
    label_stock = v.stock;
    SettingsValues back;
    fuzz_check(settings_parse(settings_text(), back));
    fuzz_check(back.dir == v.dir && back.printer == v.printer && back.stock == v.stock);
}
