// Screen-free cataloguing: the disk information of a filter's directory, the
// file record of one directory entry, the next-disk proposal, and a whole
// reading stored through the engine (the batch tool's path).
#include "cataloguing/catalogue.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint8_t kAllEntries = 0x3F;
constexpr uint32_t kMaxSize8 = 99999999;  // the largest size eight digits hold

// Keeps the last two digits, so a directory year field of 20 (2000), passed in as 20 + 80 = 100,
// comes out as "00".
std::string two_digits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

std::string decimal(uint64_t v) { return std::to_string(v); }

// Cuts a text to the longest value its field stores.
std::string fit(CatField f, const std::string& s) {
    const size_t max = size_t(cat_fields[f].max_chars);
    return s.size() > max ? s.substr(0, max) : s;
}

// What a failed find-first / find-next means for a scan: the end of the
// directory (ok), or why the directory could not be read.
ScanResult search_failure(int error) {
    // File-not-found counts as ok along with no-more-files: a filter that matches nothing is no
    // failure here, and disk_info_scan tells it apart afterwards by its entry count of 0.
    switch (error) {
        case DOSERR_NO_MORE_FILES:
        case DOSERR_FILE_NOT_FOUND: return ScanResult::ok;
        case DOSERR_PATH_NOT_FOUND: return ScanResult::no_directory;
        case DOSERR_INVALID_DRIVE: return ScanResult::invalid_drive;
        default: return ScanResult::not_readable;
    }
}

// Length of a disk number's leading number (an optional "-" and its digits),
// 0 when it has none.
size_t leading_number(const std::string& diskno) {
    // For "-12A" the scan stops at index 3 and returns 3. A lone "-" leaves i equal to sign and
    // returns 0, since a sign without digits is no number.
    const size_t sign = !diskno.empty() && diskno[0] == '-' ? 1 : 0;
    size_t i = sign;
    while (i < diskno.size() && diskno[i] >= '0' && diskno[i] <= '9') ++i;
    return i > sign ? i : 0;
}

// Whether a disk number holds only what the form's field takes: digits and
// "-", at most its three characters.
bool disk_number_chars(const std::string& diskno) {
    if (diskno.size() > size_t(cat_fields[CAT_DISKNO].max_chars)) return false;
    for (char c : diskno)
        if ((c < '0' || c > '9') && c != '-') return false;
    return true;
}

}  // namespace

// Drives count from 1: "C:\*.EXE" gives 3, and a filter without a colon in second place gives the
// current drive. A non-letter before the colon gives 0, which callers must reject as out of range,
// as disk_info_scan does.
int filter_drive(const char* filter) {
    if (filter[0] != '\0' && filter[1] == ':') {
        // isalpha and toupper are undefined for negative values, which a plain char above 0x7F may
        // have.
        const unsigned char c = static_cast<unsigned char>(filter[0]);
        return std::isalpha(c) ? std::toupper(c) - 'A' + 1 : 0;
    }
    return dos_getdrive() + 1;
}

// The count and byte texts are written only after the directory has been walked to its end, so an
// early return leaves them as the reset made them. no_match comes back with every count filled in.
ScanResult disk_info_scan(const char* filter, DiskInfo& out) {
    out = DiskInfo{};
    const int drive = filter_drive(filter);
    if (drive < 1 || drive > dos_lastdrive()) return ScanResult::invalid_drive;
    DosDiskFree df;
    if (dos_getdiskfree(drive, df) != 0)
        return dos_error == DOSERR_INVALID_DRIVE ? ScanResult::invalid_drive
                                                 : ScanResult::not_readable;
    // The cast makes the whole product 64 bits wide; the cap of 4294967295 then has ten digits,
    // the most the field stores.
    uint64_t avail = uint64_t(df.avail_clusters) * df.sectors_per_cluster * df.bytes_per_sector;
    if (avail > UINT32_MAX) avail = UINT32_MAX;
    unsigned files = 0, dirs = 0;
    uint32_t used = 0;
    DirSearch search;
    DirEntry e;
    for (;;) {
        // The same search object carries the position from call to call. The loop ends only
        // through a failed call, so dos_error must separate the end of the directory from a real
        // error.
        if (dir_find(filter, search, e) != 0) {
            const ScanResult r = search_failure(dos_error);
            if (r != ScanResult::ok) return r;
            break;
        }
        ++out.entries;
        // The directory bit is tested first, so an entry with both bits counts as a directory. A
        // volume label raises entries but neither files nor dirs.
        if (e.attribute & DOSATTR_DIRECTORY) {
            ++dirs;
        } else if (e.attribute & DOSATTR_VOLUME) {
            out.volumeid = fit(CAT_VOLUMEID, e.name);
            out.datemo = two_digits((e.date >> 5) & 0x0F);
            out.dateda = two_digits(e.date & 0x1F);
            out.dateyr = two_digits((e.date >> 9) + 80);
        } else {
            ++files;
        }
        used += e.size;
    }
    if (out.volumeid.empty()) out.volumeid = "NO LABEL";
    out.used = decimal(used);
    out.avail = decimal(avail);
    // The field stores five digits.
    out.no_files = decimal(files > 99999 ? 99999 : files);
    out.no_dir = decimal(dirs > 99999 ? 99999 : dirs);
    return out.entries == 0 ? ScanResult::no_match : ScanResult::ok;
}

// Bits 9-15 are years since 1980, 5-8 the month and 0-4 the day: 0x1C6F holds 14, 3 and 15 and
// gives "03/15/94".
std::string cat_date_text(uint16_t date) {
    return two_digits((date >> 5) & 0x0F) + "/" + two_digits(date & 0x1F) + "/" +
           two_digits((date >> 9) + 80);
}

std::string cat_time_text(uint16_t time) {
    const unsigned hour = time >> 11;
    char buf[16];
    // The hour is in bits 11-15 and the minutes in bits 5-10; the seconds are dropped. 0x6DE0
    // holds 13 and 47 and gives "01:47 pm".
    std::snprintf(buf, sizeof buf, "%02u:%02u %cm", hour % 12, (time >> 5) & 0x3Fu,
                  hour > 11 ? 'p' : 'a');
    return buf;
}

std::string cat_size_text(const DirEntry& e) {
    if (e.attribute & DOSATTR_DIRECTORY) return "<DIR>";
    if (e.attribute & DOSATTR_VOLUME) return "<VOLID>";
    char buf[16];
    // Zero-filled to eight digits (1234 gives "00001234"), so sizes compare as text in numeric
    // order. Larger sizes are capped, as a ninth digit would not fit the field.
    std::snprintf(buf, sizeof buf, "%08lu",
                  static_cast<unsigned long>(e.size > kMaxSize8 ? kMaxSize8 : e.size));
    return buf;
}

std::string cat_type_text(const DirEntry& e) {
    if (e.attribute & DOSATTR_DIRECTORY) return "Directory";
    if (e.attribute & DOSATTR_VOLUME) return "Volume ID";
    return "File";
}

// Only the disk number and tray are taken from disk; they tie the file record to its diskette, and
// replace_disk finds it by them. The other disk fields stay empty.
CatValues cat_file_record(const CatValues& disk, const DirEntry& e, const std::string& comment) {
    CatValues r;
    r[CAT_DISKNO] = disk[CAT_DISKNO];
    r[CAT_DISKTRAY] = disk[CAT_DISKTRAY];
    r[CAT_FILENAME] = fit(CAT_FILENAME, e.name);
    r[CAT_TYPE] = cat_type_text(e);
    r[CAT_DATE] = cat_date_text(e.date);
    r[CAT_TIME] = cat_time_text(e.time);
    r[CAT_SIZE] = cat_size_text(e);
    r[CAT_READ] = e.attribute & DOSATTR_READONLY ? "*" : "";
    r[CAT_HIDDEN] = e.attribute & DOSATTR_HIDDEN ? "*" : "";
    r[CAT_SYSTEM] = e.attribute & DOSATTR_SYSTEM ? "*" : "";
    r[CAT_ARCHIVE] = e.attribute & DOSATTR_ARCHIVE ? "*" : "";
    r[CAT_COMMENT2] = fit(CAT_COMMENT2, comment);
    r[CAT_HEADER] = cat_header_file;
    r[CAT_REC_TYPE] = cat_type_file;
    return r;
}

// Empty values are copied too: without a volume label the date parts go blank, replacing the
// current date that form_prepare put there.
void cat_apply_disk_info(const DiskInfo& info, CatValues& disk) {
    disk[CAT_VOLUMEID] = info.volumeid;
    disk[CAT_DATEMO] = info.datemo;
    disk[CAT_DATEDA] = info.dateda;
    disk[CAT_DATEYR] = info.dateyr;
    disk[CAT_USED] = info.used;
    disk[CAT_AVAIL] = info.avail;
    disk[CAT_NO_FILES] = info.no_files;
    disk[CAT_NO_DIR] = info.no_dir;
}

// "12A" proposes "13" and an empty number "1". After "999" the result has four characters, so
// nothing is proposed.
std::string next_disk_number(const std::string& diskno) {
    const long n = std::strtol(diskno.c_str(), nullptr, 10);  // the leading number, else 0
    const std::string next = std::to_string(n + 1);
    return next.size() > size_t(cat_fields[CAT_DISKNO].max_chars) ? std::string() : next;
}

// The leading number must be the whole text: "12-" is refused here but passes disk_number_usable,
// which the form asks.
bool disk_number_valid(const std::string& diskno) {
    const size_t n = leading_number(diskno);
    return disk_number_chars(diskno) && n > 0 && n == diskno.size();
}

bool disk_number_usable(const std::string& diskno) {
    return disk_number_chars(diskno) && leading_number(diskno) > 0;
}

// The pointers lead into values itself, so they hold only while it lives and its strings are
// unchanged.
std::array<const char*, CAT_FIELD_COUNT> cat_value_pointers(const CatValues& values) {
    std::array<const char*, CAT_FIELD_COUNT> p{};
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) p[i] = values[i].c_str();
    return p;
}

// Changes the header and record type of the caller's disk. stored is kept up as records go in, so
// after -1 it still tells how many were added.
int cat_store_reading(DbHandle* db, CatValues& disk, const char* filter, bool detail,
                      int32_t& stored) {
    stored = 0;
    disk[CAT_HEADER] = cat_header_disk;
    disk[CAT_REC_TYPE] = detail ? cat_type_detail : cat_type_summary;
    // The temporary pointer array lives until the end of this full expression, long enough for the
    // call.
    if (db_add(db, nullptr, cat_value_pointers(disk).data()) != 1) return -1;
    ++stored;
    if (!detail) return 1;
    DirSearch search;
    DirEntry e;
    while (dir_find(filter, search, e) == 0) {
        const CatValues rec = cat_file_record(disk, e);
        if (db_add(db, nullptr, cat_value_pointers(rec).data()) != 1) return -1;
        ++stored;
    }
    return 1;
}
