// Cataloguing a diskette: the "Catalog a Diskette" task of the main menu, and
// the screen-free pieces under it that turn a diskette's directory into
// catalogue records (shared with the batch tool, zelnor-db catalogue).
//
// A diskette is read through its filter (dir_path: drive, directory, pattern,
// one directory level). A summary reading stores one disk record (header "H",
// rec_type "S"); a detail reading stores the disk record with rec_type "D"
// and then one file record (header "", rec_type "R") per directory entry of
// the filter, in DOS order: files, sub-directories, "." and "..", the label.
#pragma once

#include "cataloguing/dir_reader.h"
#include "catalog/cat_schema.h"
#include "dbengine/db.h"

#include <array>
#include <cstdint>
#include <string>

// ---- The task ------------------------------------------------------------------

// "Catalog a Diskette": opens the catalogue, runs the label form and the
// readings one diskette after another, and closes the catalogue again when the
// user leaves with Esc (0). -1 when the catalogue is missing and not created,
// or cannot be opened (the messages have been shown; no form was shown).
// Called by the main menu with main_menu hidden; bottom_bar is shown again on
// the way out.
int catalogue_diskette();

// ---- Steps of the task (public for tests) ---------------------------------------------
// They work on the current record (catalog/catalog.h) and the open catalogue.

// The filter prompt on the message line: dir_path = "A:\*.*" edited in a
// 35-character template; a trailing "\" gets "*.*", a trailing ":" "\*.*",
// an empty text becomes "*.*". Returns the edit's result code (90 for Esc).
int filter_prompt();

// Reads the diskette described by dir_path into volumeid, datemo, dateda,
// dateyr, used, avail, no_files and no_dir (disk_info_scan).
enum class ScanResult : int;
ScanResult disk_info_read();

// Writes the record's disk fields into diskinfo_box (interior cleared first)
// and sets labeldate to today.
void disk_info_show();

// The detail reading of dir_path for the disk record in the buffers (header
// "H", rec_type "D"): stores it, asks whether comments are wanted, then stores
// one file record per entry with progress, the comment prompt or the abort
// check. record_count is kept up to date. Returns record_count, or 0 when a
// record could not be stored (the error box and a message saying how many
// file records were stored have been shown; those records stay).
int32_t catalogue_detail(int32_t count);

// Fills the file fields of the current record from one entry and shows them
// on row 3 of detail_box.
void detail_fill(const DirEntry& entry);

// Stores the current record as a file record with progress on the message
// line, then empties its file fields. false when cat_add failed.
bool detail_save();

// ---- Screen-free record building -----------------------------------------------

// One catalogue record as 27 texts in record order (CatField numbers).
using CatValues = std::array<std::string, CAT_FIELD_COUNT>;

// What a reading of a filter's directory found (the disk record's fields).
struct DiskInfo {
    std::string volumeid;   // the label as DOS returns it, or "NO LABEL"
    std::string datemo, dateda, dateyr;  // the label's date ("" without a label)
    std::string used;       // bytes of all entries, decimal
    std::string avail;      // free bytes of the drive, decimal
    std::string no_files;   // entries that are neither directory nor label
    std::string no_dir;     // directory entries ("." and ".." included)
    int entries = 0;        // entries found in all
};

// Result of disk_info_scan.
enum class ScanResult : int {
    ok,              // entries found (or an empty directory read cleanly)
    no_match,        // the directory exists but nothing matches the pattern
    no_directory,    // the directory of the filter does not exist (DOS error 3)
    invalid_drive,   // the drive does not exist (DOS error 15)
    not_readable,    // the drive could not be read (not ready after Ignore, read fault)
};

// The drive a filter names (1 = A:): its "X:" prefix, else the current drive.
// 0 when the prefix is not a letter.
int filter_drive(const char* filter);

// Reads the disk information of the filter's directory through DOS (free
// space of its drive, then find-first / find-next with all attributes). Disk
// errors go to the critical-error handler first.
ScanResult disk_info_scan(const char* filter, DiskInfo& out);

// Texts of a file record from packed DOS values and an entry:
// date "03/15/90" (two-digit year), time "01:05 pm" (hour modulo 12, so noon
// and midnight give 00), size "00001234", "<DIR>" or "<VOLID>".
std::string cat_date_text(uint16_t date);
std::string cat_time_text(uint16_t time);
std::string cat_size_text(const DirEntry& entry);
// The entry's kind: "File", "Directory" or "Volume ID".
std::string cat_type_text(const DirEntry& entry);

// The file record of one directory entry of disk: diskno and disktray of the
// disk record, header "", rec_type "R", the entry's filename, type, date,
// time, size and the "*" marks of read-only, hidden, system and archive,
// comment2 = comment (cut to its field), every other field "".
CatValues cat_file_record(const CatValues& disk, const DirEntry& entry,
                          const std::string& comment = std::string());

// The disk record's reading fields (volumeid ... avail, no_files, no_dir)
// from a scan; labeldate, header and rec_type are the caller's.
void cat_apply_disk_info(const DiskInfo& info, CatValues& disk);

// The disk number proposed after disk: its leading decimal number (0 when it
// has none) plus one. "" when the proposal would not fit the three-character
// field (after 999): the user must type the next number.
std::string next_disk_number(const std::string& diskno);

// Whether a disk number counts as a plain number: an optional "-" and then
// digits only, at least one (the batch tool numbers images from one).
bool disk_number_valid(const std::string& diskno);

// Whether the label form can store a typed disk number: it starts with a
// number (an optional "-" and at least one digit), which is what the next
// disk's proposal counts from; what follows is kept as typed ("1-2" is disk
// 1-2, followed by the proposal 2). Digits and "-" only, at most three
// characters, as the form's field takes them.
bool disk_number_usable(const std::string& diskno);

// Stores one whole reading without screen or keyboard: the disk record
// (header "H", rec_type "D" when detail, else "S"; the caller has filled its
// other fields) and, for detail, one file record per entry of filter's
// directory. stored counts the records added. 1 when every record was added,
// -1 when db_add failed (db_error set; the records added before stay).
int cat_store_reading(DbHandle* db, CatValues& disk, const char* filter, bool detail,
                      int32_t& stored);

// Values as the engine takes them (pointers into values, valid while it lives).
std::array<const char*, CAT_FIELD_COUNT> cat_value_pointers(const CatValues& values);
