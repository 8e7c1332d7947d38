// "Thumb thru Zelnor": the record browser. The user picks a disk by number
// and tray, a category, a subject or a file name; the browser finds that
// record (or the closest one) in the matching index, shows it, and steps
// through the catalogue in index order with single keys: next, previous,
// match, first, last, edit, delete and print.
//
// The browser works on the current record of catalog/catalog.h: every record
// it shows has been loaded into those buffers, and edits are stored from them.
#pragma once

struct DbHandle;
struct IndexHandle;

// Browse modes, as the "Item Selection Criteria" menu offers them.
enum : int {
    BROWSE_DISK = 1,      // Idex1: diskno, disktray, header
    BROWSE_CATEGORY = 2,  // Idex6: disk_cat, header
    BROWSE_SUBJECT = 3,   // Idex7: disk_sub, header
    BROWSE_FILENAME = 4,  // Idex4: filename, rec_type
};

// The whole browsing task for one menu choice (mode 1-4): opens the
// catalogue, runs searches until the user leaves, closes it. 0, or -1 when
// the catalogue could not be checked or opened.
int browse_start(int mode);

// One search and its command loop over ix with the key list keys (field
// buffers in key order). ix2 / keys2 find a detail disk's file records when
// it is deleted. A record is of the browsed kind when the first letter of the
// key field number kind_position (1-based) equals kind (case ignored); other
// records are passed over. 0: search again; -1: leave the task.
int browse_records(DbHandle* db, IndexHandle* ix, char* const* keys, IndexHandle* ix2,
                   char* const* keys2, const char* kind, int kind_position);

// Writes the current record into the active display (disk or file).
void show_record();

// The print choice of the command loop: 1 "Entire Record", 2 "Cancel", -1
// otherwise (a label was printed, or nothing could be done).
int browse_print_menu(DbHandle* db, IndexHandle* ix, char* const* keys);

// Writes the column heading of detail_box (rows 1 and 2).
void file_list_header();
