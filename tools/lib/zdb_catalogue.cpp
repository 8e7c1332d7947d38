// zelnor-db catalogue: many diskette images catalogued in one command, each
// stored through the cataloguing task's own record building (disk record and
// file records as a summary or detail reading of its root directory).
//
// Each image is read on a free drive letter: ZELNOR_DRIVE_x is set to it and
// the platform's drive table read again, so its FAT back end reads it exactly
// as it reads a diskette for the program. Re-reading the drive table closes
// every DOS handle, so the catalogue is closed around it; images are mapped a
// group at a time (one per free letter) to keep that rare.
#include "tools/lib/zdb_verbs.h"

#include "cataloguing/catalogue.h"
#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "tools/lib/zdb_path.h"
#include "tools/lib/zdb_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zelnor-db catalogue BASE IMAGE... [--disk N] [--tray T] [--title TEXT]\n"
    "         [--category TEXT] [--subject TEXT] [--comment TEXT] [--summary] [--replace]\n"
    "         [--buffers N]\n";

struct Options {
    std::string base;
    std::string dos_base;  // base as a DOS path (messages name base)
    std::vector<std::string> images;
    std::string disk;  // "" = one past the highest disk number of the tray
    std::string tray, title, category, subject, comment;
    bool title_given = false;
    bool summary = false;
    bool replace = false;
    int buffers = 22;
};

// One image's outcome.
enum class Outcome { stored, failed, engine_failure };

// The last critical error of the image being read (-1: none). The handler
// answers Ignore, so the operation fails with its DOS error and the image is
// reported; nobody is asked.
int last_critical = -1;

int ignore_critical(int, int error_code, const char*) {
    last_critical = error_code;
    return CRIT_IGNORE;
}

// ---- Options --------------------------------------------------------------------------

// The form's text fields capitalise a first small letter as it is typed;
// the same text given here is stored the same way.
std::string form_text(const std::string& utf8) {
    std::string s = zdb_utf8_to_cp437(utf8);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// A tray as the form's number field takes it: digits and "-" only.
bool tray_valid(const std::string& tray) {
    if (tray.size() > size_t(cat_fields[CAT_DISKTRAY].max_chars)) return false;
    for (char c : tray)
        if ((c < '0' || c > '9') && c != '-') return false;
    return true;
}

bool text_option(const std::string& name, const std::string& value, CatField field,
                 std::string& out) {
    out = form_text(value);
    if (out.size() <= size_t(cat_fields[field].max_chars)) return true;
    zdb_fail(name + " holds at most " + std::to_string(cat_fields[field].max_chars) +
             " characters");
    return false;
}

// Parses the words after the verb; false after a message (exit code 2).
// Options may come anywhere; "--" ends them (an image named "--x" follows it).
bool parse_options(int argc, char** argv, Options& o) {
    std::vector<std::string> words;
    bool options = true;
    for (int i = 0; i < argc; ++i) {
        const std::string w = argv[i];
        if (!options || w.rfind("--", 0) != 0) {
            words.push_back(w);
            continue;
        }
        if (w == "--") {
            options = false;
            continue;
        }
        if (w == "--summary" || w == "--replace") {
            (w == "--summary" ? o.summary : o.replace) = true;
            continue;
        }
        if (i + 1 >= argc) return zdb_fail(w + " wants a value (or is unknown)"), false;
        const std::string v = argv[++i];
        bool ok = true;
        if (w == "--disk") o.disk = v;
        else if (w == "--tray") o.tray = v;
        else if (w == "--title") ok = text_option(w, v, CAT_DISKTITLE, o.title), o.title_given = true;
        else if (w == "--category") ok = text_option(w, v, CAT_DISK_CAT, o.category);
        else if (w == "--subject") ok = text_option(w, v, CAT_DISK_SUB, o.subject);
        else if (w == "--comment") ok = text_option(w, v, CAT_COMMENT1, o.comment);
        else if (w == "--buffers") o.buffers = std::atoi(v.c_str());
        else return zdb_fail("unknown option " + w), false;
        if (!ok) return false;
    }
    if (words.size() < 2) return zdb_fail("catalogue wants BASE and at least one IMAGE"), false;
    o.base = words[0];
    o.images.assign(words.begin() + 1, words.end());
    if (!o.disk.empty() && !disk_number_valid(o.disk))
        return zdb_fail("--disk wants a disk number: digits, a - in front at most, 3 characters"),
               false;
    if (!tray_valid(o.tray))
        return zdb_fail("--tray wants digits and - only, at most 3 characters"), false;
    if (o.buffers < 4 || o.buffers > 1000000)
        return zdb_fail("--buffers wants a count of at least 4"), false;
    return true;
}

// ---- The catalogue ----------------------------------------------------------------------

struct Catalogue {
    DbHandle* db = nullptr;
    IndexHandle* idex1 = nullptr;
    IndexHandle* idex1a = nullptr;
    IndexHandle* idex8 = nullptr;
};

// Opens BASE as a catalogue with its indexes; false after a message.
bool open_catalogue(const std::string& base, const std::string& dos_base, Catalogue& c) {
    c = Catalogue{};
    c.db = db_open(dos_base.c_str());
    if (!c.db) {
        if (db_error == 10)
            zdb_fail(base + ": no catalogue there (make one with: zelnor-db create " + base + ")");
        else
            zdb_engine_fail(base);
        return false;
    }
    const bool index_file_ok = db_error == 0;
    const bool fields_ok = db_field_count(c.db) == CAT_FIELD_COUNT;
    if (index_file_ok && fields_ok) {
        c.idex1 = idx_get(c.db, "Idex1");
        c.idex1a = idx_get(c.db, "Idex1a");
        c.idex8 = idx_get(c.db, "Idex8");
        if (c.idex1 && c.idex1a && c.idex8) return true;
    }
    const int error = index_file_ok ? db_error : 12;
    db_close(c.db);
    c.db = nullptr;
    if (!fields_ok || error == 8) {
        zdb_fail(base + ": not a catalogue (it needs the 27 fields and indexes Idex1, Idex1a, Idex8)");
    } else {
        db_error = error;
        zdb_engine_fail(base + ": index file");
    }
    return false;
}

bool close_catalogue(Catalogue& c, const std::string& base) {
    const int r = c.db ? db_close(c.db) : 1;
    c = Catalogue{};
    if (r != 1) zdb_engine_fail(base + ": close");
    return r == 1;
}

// Reads the current record of ix into values. 1, or the engine's result.
int read_record(DbHandle* db, IndexHandle* ix, CatValues& values) {
    int size = 0;
    const int r = db_record_size(db, ix, &size);
    if (r != 1) return r;
    std::vector<char> buf(size_t(size) + 1);
    char* fields[CAT_FIELD_COUNT + 1] = {};
    const int got = db_read(db, ix, fields, buf.data(), int(buf.size()));
    if (got != 1) return got;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) values[i] = fields[i] ? fields[i] : "";
    return 1;
}

// The disk number after the highest one on file in tray (its leading number,
// as the form counts); "1" for a tray with no disk, "" for a full one. Only
// the tray's own disks count: after a run went on into the next tray, the
// 999 of the full one must not stop the numbering of the next. false on an
// engine failure.
bool first_free_disk(const Catalogue& c, const std::string& tray, std::string& out) {
    const char* key[] = {cat_header_disk, nullptr};
    long highest = 0;
    bool any = false;
    int r = db_find(c.db, c.idex8, key);
    while ((r == 2 || r == 1) && db_key_equals(c.db, c.idex8, key) == 1) {
        CatValues v;
        if (read_record(c.db, c.idex8, v) != 1) return false;
        if (v[CAT_DISKTRAY] == tray) {
            const long n = std::strtol(v[CAT_DISKNO].c_str(), nullptr, 10);
            if (!any || n > highest) highest = n;
            any = true;
        }
        r = db_next(c.db, c.idex8);
    }
    if (r == -1) return false;
    out = any ? next_disk_number(std::to_string(highest)) : "1";
    return true;
}

// Removes a catalogued diskette as the task's replacement does: its disk
// record through Idex1 and, for a detail disk, every file record through
// Idex1a. removed counts the records deleted. false on an engine failure.
bool remove_disk(const Catalogue& c, const CatValues& disk, int& removed) {
    removed = 0;
    const char* key[] = {disk[CAT_DISKNO].c_str(), disk[CAT_DISKTRAY].c_str(), cat_header_disk};
    if (db_find(c.db, c.idex1, key) != 2) return db_error == 0;
    CatValues old;
    if (read_record(c.db, c.idex1, old) != 1 || db_delete(c.db, c.idex1) != 1) return false;
    ++removed;
    if (old[CAT_REC_TYPE] != cat_type_detail) return true;
    const char* files[] = {disk[CAT_DISKNO].c_str(), disk[CAT_DISKTRAY].c_str(), cat_type_file};
    int r = 0;
    while ((r = db_find(c.db, c.idex1a, files)) == 2) {
        if (db_delete(c.db, c.idex1a) != 1) return false;
        ++removed;
    }
    return r != -1;
}

// ---- Reading one image ------------------------------------------------------------------

// The last component of a host path, without a trailing "/" and extension.
std::string image_title(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.find_last_of('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    const size_t dot = p.find_last_of('.');
    if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
    return p;
}

// The default title: the volume label (the 11 characters as written, without
// the dot DOS puts after the eighth), else the image's file name.
std::string default_title(const DiskInfo& info, const std::string& image) {
    std::string t;
    if (info.volumeid != "NO LABEL") {
        t = info.volumeid;
        if (t.size() > 8 && t[8] == '.') t.erase(8, 1);
    } else {
        t = image_title(image);
    }
    t = form_text(t);
    const size_t max = size_t(cat_fields[CAT_DISKTITLE].max_chars);
    return t.size() > max ? t.substr(0, max) : t;
}

std::string scan_problem(ScanResult r) {
    std::string why;
    switch (r) {
        case ScanResult::no_directory: why = "no root directory"; break;
        case ScanResult::invalid_drive: why = "not a drive"; break;
        default: why = "cannot be read"; break;
    }
    switch (last_critical) {
        case -1: break;
        case CRIT_NOT_READY: why += ": not ready (no such file, or not an image)"; break;
        case CRIT_READ_FAULT: why += ": read fault"; break;
        case CRIT_CRC: why += ": data error"; break;
        case CRIT_SECTOR_NOT_FOUND: why += ": sector not found"; break;
        case CRIT_UNKNOWN_MEDIA: why += ": unknown medium"; break;
        case CRIT_GENERAL_FAILURE: why += ": general failure (not a FAT file system?)"; break;
        default: why += ": critical error " + std::to_string(last_critical); break;
    }
    return why;
}

struct Run {
    const Options& o;
    std::string tray;  // o.tray, raised when the disk numbers pass 999
    Catalogue cat;
    std::string today;
    int failed = 0;
    int records = 0;
};

void report(const std::string& image, const std::string& what) {
    std::fprintf(stderr, "\r%79s\r", "");  // over the progress bar
    std::fprintf(stderr, "zelnor-db: %s: %s\n", image.c_str(), what.c_str());
}

// The disk record of a reading: the options' texts (the title defaulting to
// the label or file name), the reading's fields, today as labeldate.
CatValues disk_record(const Run& run, const DiskInfo& info, const std::string& image,
                      const std::string& diskno) {
    const Options& o = run.o;
    CatValues disk;
    disk[CAT_DISKNO] = diskno;
    disk[CAT_DISKTRAY] = run.tray;
    disk[CAT_DISKTITLE] = o.title_given ? o.title : default_title(info, image);
    disk[CAT_DISK_CAT] = o.category;
    disk[CAT_DISK_SUB] = o.subject;
    disk[CAT_COMMENT1] = o.comment;
    cat_apply_disk_info(info, disk);
    disk[CAT_LABELDATE] = run.today;
    return disk;
}

// A diskette on file with the same disk and tray: replaced with --replace,
// else the image is refused.
Outcome clear_place(Run& run, const CatValues& disk, const std::string& image, int& removed) {
    const char* key[] = {disk[CAT_DISKNO].c_str(), disk[CAT_DISKTRAY].c_str(), cat_header_disk};
    const int found = db_find(run.cat.db, run.cat.idex1, key);
    if (found == -1) return Outcome::engine_failure;
    if (found != 2) return Outcome::stored;
    if (!run.o.replace) {
        report(image, "disk " + disk[CAT_DISKNO] + " tray \"" + disk[CAT_DISKTRAY] +
                          "\" is on file (--replace replaces it)");
        return Outcome::failed;
    }
    return remove_disk(run.cat, disk, removed) ? Outcome::stored : Outcome::engine_failure;
}

// Ends an image's group of changes that did not succeed: nothing of it stays
// (the diskette it replaced is back), and the failure's code is kept.
Outcome undo_image(Run& run, Outcome out) {
    const int error = db_error;
    const bool full = db_disk_full;
    if (db_rollback(run.cat.db) != 1) out = Outcome::engine_failure;
    else db_error = error, db_disk_full = full;
    return out;
}

// Catalogues the image mapped to letter as disk number diskno. The image is
// read before anything on file is replaced, so that a bad image never costs
// the old catalogue of its diskette.
Outcome catalogue_image(Run& run, const std::string& image, char letter, const std::string& diskno) {
    const std::string filter = std::string(1, letter) + ":\\*.*";
    if (diskno.empty()) {
        report(image, "no disk number left (numbers stop at 999; with a numbered --tray they go on in the next tray)");
        return Outcome::failed;
    }
    last_critical = -1;
    DiskInfo info;
    const ScanResult r = disk_info_scan(filter.c_str(), info);
    if (r != ScanResult::ok && r != ScanResult::no_match) {
        report(image, scan_problem(r));
        return Outcome::failed;
    }
    CatValues disk = disk_record(run, info, image, diskno);
    // The image is catalogued whole or not at all: its records (and the
    // removal of the diskette it replaces) are one group of changes.
    if (db_begin(run.cat.db) != 1) return Outcome::engine_failure;
    int removed = 0;
    const Outcome place = clear_place(run, disk, image, removed);
    if (place != Outcome::stored) return undo_image(run, place);
    int32_t stored = 0;
    const bool detail = !run.o.summary;
    const int s = cat_store_reading(run.cat.db, disk, filter.c_str(), detail, stored);
    if (s != 1) return undo_image(run, Outcome::engine_failure);
    if (detail && stored != info.entries + 1) {
        report(image, "directory read " + std::to_string(info.entries) + " entries, then " +
                          std::to_string(stored - 1) + " (none of its records kept)");
        return undo_image(run, Outcome::failed);
    }
    if (db_commit(run.cat.db) != 1) return Outcome::engine_failure;
    run.records += stored - removed;
    return Outcome::stored;
}

// ---- Drive letters and progress -----------------------------------------------------------

// Letters the environment leaves unmapped (C: is the start directory).
std::vector<char> free_letters() {
    std::vector<char> out;
    for (char l = 'A'; l <= 'Z'; ++l) {
        if (l == 'C') continue;
        const std::string var = std::string("ZELNOR_DRIVE_") + l;
        const char* v = std::getenv(var.c_str());
        if (!v || !*v) out.push_back(l);
    }
    return out;
}

void map_letter(char letter, const std::string* image) {
    const std::string var = std::string("ZELNOR_DRIVE_") + letter;
    if (image) setenv(var.c_str(), image->c_str(), 1);
    else unsetenv(var.c_str());
}

void progress(size_t done, size_t total, const std::string& image) {
    constexpr int kWidth = 30;
    const int filled = int(done * kWidth / total);
    std::string name = image.size() > 30 ? "..." + image.substr(image.size() - 27) : image;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu %-30s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), '.').c_str(), done, total, name.c_str());
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string today_text() {
    DosDate d;
    dos_getdate(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%02u", unsigned(d.month) % 100u,
                  unsigned(d.day) % 100u, unsigned(d.year) % 100u);
    return buf;
}

// After disk 999 the numbers go on from 1 in the next tray, as a collector
// starts a new box: true when diskno is "1" of tray + 1, false when the tray
// is not a number below 999 (the numbering then stops).
bool next_tray(Run& run, std::string& diskno) {
    const std::string& t = run.tray;
    if (t.empty() || t.size() > 3 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::atoi(t.c_str());
    if (n >= 999) return false;
    run.tray = std::to_string(n + 1);
    diskno = "1";
    std::fprintf(stderr, "\r%79s\rzelnor-db: disk numbers go on from 1 in tray %s\n", "",
                 run.tray.c_str());
    return true;
}

// Every image, a group of free letters at a time. 0, 1, 2 or zdb_in_use_exit.
int catalogue_groups(Run& run, const std::vector<char>& letters) {
    const Options& o = run.o;
    std::string diskno = o.disk;
    size_t next = 0;
    int code = 0;
    while (next < o.images.size() && code < 2) {
        const size_t group = std::min(letters.size(), o.images.size() - next);
        for (size_t k = 0; k < letters.size(); ++k)
            map_letter(letters[k], k < group ? &o.images[next + k] : nullptr);
        dos_init_drives();
        if (!open_catalogue(o.base, o.dos_base, run.cat)) return zdb_engine_code();
        // No --disk: one past the tray's highest, in the next tray while
        // the tray is full (and the trays are numbered).
        for (bool first = diskno.empty() && next == 0; first;) {
            if (!first_free_disk(run.cat, run.tray, diskno)) {
                zdb_engine_fail(o.base + ": disk numbers");
                close_catalogue(run.cat, o.base);
                return 2;
            }
            first = diskno.empty() && next_tray(run, diskno);
        }
        for (size_t k = 0; k < group && code < 2; ++k, ++next) {
            const std::string& image = o.images[next];
            if (diskno.empty()) next_tray(run, diskno);
            const Outcome out = catalogue_image(run, image, letters[k], diskno);
            if (out == Outcome::failed) ++run.failed, code = 1;
            if (out == Outcome::engine_failure) code = zdb_engine_fail(o.base + ": " + image);
            if (!diskno.empty()) diskno = next_disk_number(diskno);
            if (o.images.size() > 1 && code < 2) progress(next + 1, o.images.size(), image);
        }
        if (!close_catalogue(run.cat, o.base)) code = 2;
    }
    return code;
}

// Maps the images, catalogues them, and gives the drive table back as the
// environment had it.
int catalogue_all(Run& run) {
    const std::vector<char> letters = free_letters();
    if (letters.empty()) return zdb_fail("no free drive letter (every ZELNOR_DRIVE_x is set)");
    const int code = catalogue_groups(run, letters);
    for (char l : letters) map_letter(l, nullptr);
    dos_init_drives();
    return code;
}

}  // namespace

int zdb_catalogue(int argc, char** argv) {
    if (zdb_wants_help(argc, argv)) return std::fputs(kUsage, stdout), 0;
    Options o;
    if (!parse_options(argc, argv, o)) return std::fputs(kUsage, stderr), 2;
    bool own_engine = false;
    if (!zdb_engine_start(o.buffers, own_engine)) return 2;
    if (!zdb_dos_path(o.base, ZdbPathKind::old_base, o.dos_base)) return zdb_engine_stop(own_engine, 2);
    dos_set_crit_handler(ignore_critical);
    Run run{o, o.tray, Catalogue{}, today_text(), 0, 0};
    int code = catalogue_all(run);
    dos_set_crit_handler(nullptr);
    code = zdb_engine_stop(own_engine, code);
    if (code < 2)
        std::fprintf(stderr, "zelnor-db: %zu image(s): %zu catalogued, %d failed; %+d records\n",
                     o.images.size(), o.images.size() - size_t(run.failed), run.failed, run.records);
    return code;
}
