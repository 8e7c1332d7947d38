// The catalogue as the program works with it: the one current record (27
// field buffers handed to the engine as record_fields), the open catalogue
// and its eleven index handles, today's date, and the operations every task
// uses to check, create, open, count, load and add catalogue records.
//
// A task's life: cat_check -> cat_open -> work through the index handles and
// the current record -> cat_close. No database handle lives across two menu
// actions; the handles below are null while the catalogue is closed.
// "Fails" below means: the database error box has been shown for db_error.
#pragma once

#include <cstdint>

#include "catalog/cat_schema.h"
#include "dbengine/db.h"

// ---- The current record ----------------------------------------------------------------

// One buffer per field, each max_chars of cat_fields + 1 bytes (text and its
// terminating zero). Members are named as the fields.
struct CatRecord {
    char diskno[4];      //  1 disk number as typed
    char disktray[4];    //  2 tray (storage box) number
    char disktitle[31];  //  3 disk title
    char disk_cat[16];   //  4 category
    char disk_sub[16];   //  5 subject
    char datemo[3];      //  6 volume label's month ("" without a label)
    char dateda[3];      //  7 day
    char dateyr[3];      //  8 year (two digits)
    char volumeid[13];   //  9 volume label, or "NO LABEL"
    char no_files[6];    // 10 number of files
    char no_dir[6];      // 11 number of sub-directories
    char used[11];       // 12 bytes occupied
    char avail[11];      // 13 bytes free
    char filename[13];   // 14 entry name with extension
    char type[10];       // 15 "File", "Directory" or "Volume ID"
    char date[9];        // 16 entry date MM/DD/YY
    char time[9];        // 17 entry time "HH:MM am"
    char size[9];        // 18 8 digits, "<DIR>" or "<VOLID>"
    char read[2];        // 19 "*" read-only
    char hidden[2];      // 20 "*" hidden
    char system[2];      // 21 "*" system
    char archive[2];     // 22 "*" archive
    char labeldate[9];   // 23 day the diskette was read (today)
    char comment1[56];   // 24 label comment
    char comment2[56];   // 25 comment for a file entry
    char header[2];      // 26 "H" disk record, "" file record
    char rec_type[2];    // 27 "S" summary, "D" detail, "R" file record
};

// The current record. Survives between tasks (cataloguing proposes the next
// disk number from it).
extern CatRecord cat_rec;

// The 27 buffers of cat_rec in field order, then a null: the value list of
// db_add / db_update and the target of cat_load.
extern char* const record_fields[CAT_FIELD_COUNT + 1];

// Buffer of field f (CatField) and its size in bytes (max_chars + 1).
char* cat_buffer(int field);
int cat_buffer_size(int field);

// Copies text into field f's buffer, cut to fit (always terminated).
void cat_set(int field, const char* text);

// Key lists: the field buffers of each index in key order, then a null. The
// key searched for is whatever the buffers hold at the moment of the call.
extern char* const keys_Idex1[4];   // diskno, disktray, header
extern char* const keys_Idex1a[4];  // diskno, disktray, rec_type
extern char* const keys_Idex6[3];   // disk_cat, header
extern char* const keys_Idex6a[3];  // disk_cat, rec_type
extern char* const keys_Idex7[3];   // disk_sub, header
extern char* const keys_Idex7a[3];  // disk_sub, rec_type
extern char* const keys_Idex4[3];   // filename, rec_type
extern char* const keys_Idex8[2];   // header
extern char* const keys_Idex2[3];   // disktray, header
extern char* const keys_Idex3[3];   // disktitle, header
extern char* const keys_Idex5[3];   // labeldate, header

// ---- The open catalogue -------------------------------------------------------------------

// The open catalogue and its index handles (null while closed).
extern DbHandle* cat_db;
extern IndexHandle* Idex1;
extern IndexHandle* Idex1a;
extern IndexHandle* Idex6;
extern IndexHandle* Idex6a;
extern IndexHandle* Idex7;
extern IndexHandle* Idex7a;
extern IndexHandle* Idex4;
extern IndexHandle* Idex8;
extern IndexHandle* Idex2;
extern IndexHandle* Idex3;
extern IndexHandle* Idex5;

// Records of the open catalogue (disk and file records), as counted by
// cat_count and kept up by the tasks that add and delete.
extern int32_t record_count;

// Today as MM/DD/YY, refreshed from the system date by cat_today (which
// show_data_path calls).
extern char today[9];
void cat_today();

// ---- Operations --------------------------------------------------------------------

// 0 when the catalogue exists (or was just created), -1 when it is not
// available. Opens it and closes it again at once. When it is missing, the
// error box ("File not found ..") is followed by the offer to create it. An
// existing catalogue that cannot be opened (damaged, in use by another copy of
// the program, read-only) is never offered for creation: error box, -1.
int cat_check();
// cat_check for a task that only reads: the catalogue is opened read-only, so
// read-only files and media do, and so does a catalogue other readers share.
int cat_check_read();
// True when a file of the catalogue is read-only (no write bit) or its medium
// is write-protected (a read-only image or file system): such a catalogue is
// opened with cat_open_read, without the critical error a write would raise.
bool cat_read_only();

// The "<name>.db does not exist." dialog: "Y" creates the catalogue (0, or -1
// when that fails), "N" gives -1.
int cat_offer_create();

// Makes sure the data directory exists, creates the catalogue's two files
// with the 27 fields and builds the eleven indexes (cat_schema_create, so the
// files equal those of `zelnor-db create`), and closes it. 0, or -1 (fails).
int cat_create();

// Creates the eleven indexes in table order, writing "Making Index %i" on row
// 1 of progress_box before each. 0, or -1 at the first failure (not shown).
int cat_make_indexes(DbHandle* db);

// Opens the catalogue into cat_db and fetches the index handles. 0, or -1
// (fails; nothing stays open).
int cat_open();
// cat_open for a task that only reads (reports, label runs, browsing a
// read-only catalogue): db_open_read, so nothing is written to either file
// and every change fails with db_error 24.
int cat_open_read();

// idx_get of the eleven indexes into Idex5 ... Idex4. 0, or -1 at the first
// missing one (db_error set, not shown).
int cat_get_indexes(DbHandle* db);

// Closes cat_db (when open) and nulls the handles. 1, or -1 (fails; the
// error box is shown unless the engine had closed it already).
int cat_close();

// Sets all 27 buffers to "".
void cat_clear();

// Loads the record on which ix stands into the buffers: 1, or -2 / -3 (no
// current record; buffers unchanged), or -1 (fails). A field longer than its
// buffer is cut to fit.
int cat_load(DbHandle* db, IndexHandle* ix);

// db_add of fields with no index. true on success (the message line is
// cleared); false after the console bell and the error box.
bool cat_add(DbHandle* db, const char* const* fields);

// Counts the records of ix (always Idex1) with a spinner at column 76 of row
// 23 and "Checking Database ... Please wait ..." on the message line. An
// engine failure shows the error box; the count so far is returned.
int32_t cat_count(DbHandle* db, IndexHandle* ix);

// Writes the title bar: "Current mode=%5.5s" + 0xB3 at column 0 and
// "%-24.24s = OPENED" + 0xB3 + "%07.7s records in database" at column 19
// (catalogue_name, count). Returns count.
int32_t cat_status(int32_t count, const char* mode);

// The database utilities (new index file, rebuilt data file) are in
// catalog/cat_utilities.h.
