// Internal to dbengine/: the handles behind db.h, the engine's globals and the
// steps shared by the API files (data file, keys, index directory).
//
// Invariants (checked by db_check):
// - every open DbHandle is in db_open_list exactly once; its data path is
//   unique in the list (a database is open at most once);
// - db->indexes holds the database's IndexHandles newest first; index numbers
//   are unique, 0 is the "Physical Index" (no tree), 1.. have a TreeHandle;
// - status of an index: 1 on a record, -2 before the first, -3 past the last;
//   the "Physical Index" keeps the record address in `position` (0 = none);
// - db->data_end is the data file's length: every area lies below it;
// - with an index file, every free area of the data file has exactly one
//   size entry and one offset entry in the tree (db->space).
#pragma once

#include "dbengine/bt.h"
#include "dbengine/db.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

struct IndexHandle {
    int number = 0;                // 0 = "Physical Index"
    std::string name;
    TreeHandle* tree = nullptr;    // null for the "Physical Index"
    DbHandle* db = nullptr;
    std::vector<int> keys;         // key field numbers in key order
    int status = -2;
    uint32_t position = 0;         // "Physical Index" only
};

// One record as read from the data file.
struct RecordImage {
    int length = 0;                // stored length word L
    std::vector<char> bytes;       // L bytes and a NUL
    std::vector<char*> fields;     // F + 1 entries, null after the last field
};

// The undo journal of one open database (db_journal.cpp has its file).
struct DbJournal {
    int fd = -1;                   // NAME.JNL, made at the first change of a session
    bool active = false;           // its header is written: a change is under way
    int depth = 0;                 // db_begin calls not yet ended
    int in_change = 0;             // changing operations under way
    bool undone = false;           // a failure undid the open db_begin group
    int undone_error = 0;          // the db_error of that failure
    bool undone_full = false;      // ... and whether the disk was full
    bool broken = false;           // an undo failed: nothing more is written
    int64_t data_start = 0;        // file lengths when the change began
    int64_t index_start = 0;
    int64_t size = 0;              // bytes of whole entries in the journal
    long changes_seen = 0;         // change count at the last commit / undo
    std::unordered_set<uint32_t> saved_blocks;  // index blocks saved this change
};

struct DbHandle {
    std::string data_path;
    int data_fd = -1;
    bool read_only = false;        // db_open_read: both files read, never written
    int field_count = 0;
    std::vector<std::string> field_names;
    uint32_t first_record = 0;     // 4 + N
    int64_t data_end = 0;          // length of the data file
    int64_t data_pos = -1;         // file position after the last read/write (-1 unknown)
    // Set once the data file was checked against the free-space entries and
    // its end made whole, before the session's first change (df_file.cpp);
    // cleared by a change that failed part-way.
    bool data_checked = false;
    bool has_index = false;
    std::string index_path;
    TreeHandle* dir = nullptr;     // directory entries, default comparator
    TreeHandle* space = nullptr;   // free-space entries, exact comparator
    int key_max = 0;               // longest key the index file takes
    std::vector<std::unique_ptr<IndexHandle>> indexes;  // newest first
    std::vector<uint8_t> scratch;  // record being written
    // Read window over the data file: one read serves a length word and its
    // record, and a walk reads several small areas at once. Writes go
    // through to the file and patch the window.
    std::vector<uint8_t> window;
    int64_t window_at = 0;
    size_t window_len = 0;
    RecordImage image;             // the one record image in use
    int64_t damage_at = -1;        // where a walk or read last met damage (-1 none)
    long data_writes = 0;          // writes and cuts of the data file so far
    DbJournal journal;
};

// ---- Globals (db_api.cpp) ----------------------------------------------------

extern std::vector<DbHandle*> db_open_list;  // newest first
extern std::vector<uint8_t> db_key;          // key buffer (pool block size)
extern int db_key_length;                    // length of the last key built
extern DbProgress db_progress;

bool db_valid(DbHandle* db);                 // open? else db_error 1
bool db_valid_index(DbHandle* db, IndexHandle* ix);  // also db_error 2
// Makes the key buffer if it does not exist yet; false with db_error 5.
bool db_key_ready();
// false with db_error 24 for a handle of db_open_read.
bool db_writable(DbHandle* db);
// The code for a file of a database that did not open, from dos_error: 23
// when another opener holds it (sharing error), 24 when it was to be written
// and is read-only or on write-protected media, else `other`.
int db_open_failure(const std::string& path, int other, bool writing);

// ---- File names (db_name.cpp) ------------------------------------------------

// Builds the data and index file paths of a database name. false: db_error 16.
bool db_make_paths(const char* name, std::string& data_path, std::string& index_path);

// ---- Data file (df_file.cpp) -------------------------------------------------

inline constexpr int df_max_record = 32767;  // largest length word

int dat_create(const std::string& path, const char* const* names);
int dat_open(DbHandle* db);
int dat_close(DbHandle* db);
uint32_t rec_write_new(DbHandle* db, const char* const* values);
int rec_length(DbHandle* db, uint32_t address, int* length);
int rec_read(DbHandle* db, uint32_t address, RecordImage& image);
int rec_read_bytes(DbHandle* db, uint32_t address, int count, char* buffer);
void rec_split_fields(char* buffer, int count, char** fields, int field_count);
int rec_rewrite(DbHandle* db, int old_length, uint32_t address, const char* const* values,
                uint32_t* new_address);
int rec_free(DbHandle* db, uint32_t address, int length);
int phys_first(DbHandle* db, IndexHandle* ix);
int phys_next(DbHandle* db, IndexHandle* ix);
// Reads the length word at offset (any area). 1, 0 at the end of the file
// (or a zero word), -2 when the area (*length) or its length word runs past
// the end of the file, -1 with db_error 7.
int df_area_length(DbHandle* db, int64_t offset, int* length);
// Whether the bytes from offset to the end of the file are an append that
// did not finish: a record short of its last NUL, a cut length word, or
// zeros. The engine cuts such a tail away before the next change.
bool df_tail_cut(DbHandle* db, int64_t offset);
// After a new index file is opened: one walk of the data file gives every
// free area its two free-space entries (touching areas stay as they are)
// and cuts away an append that did not finish. 1 / -1 (db_error 7 or 9).
int df_prepare_index(DbHandle* db);

// Free-space keys (exact comparator).
void df_size_key(uint8_t* key, int size);          // 3 bytes
void df_offset_key(uint8_t* key, uint32_t offset); // 5 bytes

// ---- Journal (db_journal.cpp) ------------------------------------------------

// Before n bytes are written at offset of the data file: saves the bytes
// the file holds there (below its length when the change began). false:
// the write must not be done (the journal could not take them).
bool jn_data_write(DbHandle* db, int64_t offset, size_t n);
// Before the data file is cut to `end`: the cut bytes are an unfinished
// append and are not kept; a later undo cuts no further back than this.
bool jn_data_cut(DbHandle* db, int64_t end);
// Connects the index file of db (open, through db->dir) to the journal.
void jn_attach_index(DbHandle* db);
// Makes the files of db whole at open: a journal left by a program that
// stopped in the middle of a change is played back. 1 (nothing to do, or
// done), -1 with db_error DB_ERR_IN_USE (the journal is held by another
// program) or 7.
int jn_recover(const std::string& data_path, const std::string& index_path);
// The journal path of a data path (NAME.DB -> NAME.JNL).
std::string jn_path(const std::string& data_path);
// Ends the change under way: every changed block goes to the index file,
// both files are committed to the disk, and the journal is emptied. 1, or
// -1 (db_error 7 or 9; the change is then still undoable).
int jn_commit(DbHandle* db);
// Puts both files back as they were when the change began and forgets
// what the engine held in memory of it. 1, or -1 with db_error 7 (the
// journal stays for the next open, and the handle writes nothing more).
int jn_undo(DbHandle* db);
// jn_commit, and when it fails, jn_undo (keeping the commit's db_error and
// setting db_disk_full).
int jn_commit_or_undo(DbHandle* db);
// Closes and removes the journal of a database being closed (after a
// commit; one that still holds a change is kept for the next open). 1, or
// -1 with db_error 7 when the empty journal could not be closed or removed.
int jn_close(DbHandle* db);
// Count of changes made so far (data-file writes and changed index blocks).
long jn_changes(DbHandle* db);
// Around every changing operation: the marks it starts from, and its end,
// which commits a change that succeeded (outside db_begin) or undoes one
// that failed part-way. Returns the operation's result (or -1 when the
// commit failed).
struct DbChange {
    long changes = 0;
    long short_writes = 0;
};
DbChange jn_change_begin(DbHandle* db);
int jn_change_end(DbHandle* db, const DbChange& at, int result);
// Runs one changing operation f between jn_change_begin and jn_change_end
// (running out of memory in it is db_error 5, and undone like any failure).
template <class F>
int jn_change(DbHandle* db, F f) {
    const DbChange at = jn_change_begin(db);
    int r = -1;
    try {
        r = f();
    } catch (const std::bad_alloc&) {
        db_error = 5;
    }
    return jn_change_end(db, at, r);
}
// Short writes (a full disk) met by the engine so far.
long jn_short_writes();
void jn_note_short_write();

// ---- Salvage (db_salvage.cpp) ------------------------------------------------

// The salvage walk of database name (closed; its own header) adding every
// whole record to the open database dest, with the progress callback. 1 /
// -1 (db_error of the walk or of db_add).
int db_salvage_into(const char* name, DbHandle* dest, DbSalvageReport& report);

// ---- Keys and directory (db_index.cpp) ---------------------------------------

// Builds ix's key from values (K entries; null ends the key) into db_key.
// false: db_error 11.
bool db_key_from_values(IndexHandle* ix, const char* const* values);
// Builds ix's key from a record's field array (F entries).
bool db_key_from_fields(IndexHandle* ix, char* const* fields);
// Loads the index directory into db->indexes. 1, or -1 with db_error.
int db_load_directory(DbHandle* db);
// Gives db the "Physical Index" alone (made in memory). false: db_error 5.
bool db_physical_only(DbHandle* db);
// Opens (create: makes first) the index part. 1 / -1.
int db_open_index_part(DbHandle* db);
int db_close_index_part(DbHandle* db);
// Creates an index file holding only the "Physical Index" entry. 1 / -1.
int db_create_index_file(const std::string& path, int block_size);
// The IndexHandle of number n, or null.
IndexHandle* db_index_by_number(DbHandle* db, int number);

// The comparator of every handle on an index file: the default comparator
// (letters folded) except between two free-space keys (first byte 0xFE or
// 0xFF), which compare exactly. Index keys and free-space keys then keep the
// order each is defined with, and every handle orders the whole tree alike.
int db_tree_compare(const uint8_t* a, int a_len, const uint8_t* b, int b_len);

// Case-insensitive (A-Z only) text equality, as the engine compares names.
bool db_same_text(const char* a, const char* b);
