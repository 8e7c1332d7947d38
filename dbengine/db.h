// The database engine: indexed databases of named text fields.
//
// A database is two files built from one name: the data file NAME.DB (the
// records, one after another, with free areas between them) and the index
// file NAME.IDX (one B+ tree holding every index, the index directory and the
// data file's free-space entries). A DbHandle is one open database; an
// IndexHandle is one of its named indexes with its own position and mark.
// Every database has the built-in index "Physical Index" (data-file order,
// no key). Texts the engine compares (field names, index names, keys) ignore
// the case of the letters A to Z only.
//
// Conventions for every function below:
// - db_error is set to 0 on entry and to one of the codes 1..24 on failure
//   (texts in db_error_text). Results: 1 success, -1 failure (or a null
//   handle); positioning results are 1 on a record, -2 before the first
//   record, -3 past the last record, -1 failure.
// - Every function taking a DbHandle first checks that it is open (db_error 1)
//   and that an IndexHandle belongs to it (db_error 2). A handle stays valid
//   from db_open/db_create to db_close; its IndexHandles until db_close or
//   db_new_index_file.
// - Caller buffers are only read or filled during the call. Nothing throws;
//   running out of memory is db_error 5.
// - Names of databases are DOS paths or names ("catalog", "C:\DATA\ZELNOR",
//   "a:sub/x"); "/" counts as "\". The engine builds "D:\DIR\NAME.DB" and
//   ".IDX" from it (8.3 names in capitals, at most 78 characters; db_error 16).
// - Lists of names (fields of a database, key fields of an index) are arrays
//   of C strings ended by a null pointer. Lists of values (a record's F field
//   values, an index's K key values) have exactly F or K entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DbHandle;
struct IndexHandle;

// The engine's error code of the last call (0 = none). Codes:
//  1 not an open database handle     12 index file missing or damaged
//  2 not an index of that database    13 no index number left
//  3 database is open (create, open,  14 no marked record (set by callers)
//    destroy, rename refuse it)       15 rename failed
//  4 no current record                16 name cannot be made a file name
//  5 out of memory                    17 index name exists already
//  6 not allowed for Physical Index   18 not a field of the database
//  7 data file read/write failed      19 copy onto itself
//  8 unknown index name               20 block size larger than the pool's
//  9 index file failure (tree/pool)   21 index file exists already
// 10 file not found / cannot open     22 already initialised
// 11 key too long for the key buffer  23 a file is held by another program
//                                     24 read-only (file, media or handle)
// Codes 23 and 24 never come from the designed calls' own rules; they name
// a cause the designed codes would have called "not found" or "I/O error".
extern int db_error;

// The codes beyond the designed ones, by name.
enum : int {
    DB_ERR_IN_USE = 23,     // a file is held by another program
    DB_ERR_READ_ONLY = 24,  // read-only file, media or handle
};

// The message for each code, in code order (shown by the error box).
extern const std::array<std::string_view, 25> db_error_text;

// The text of a code; "" for a code outside 0..24.
std::string_view db_error_message(int code);

// Name of the built-in index that walks the data file in physical order.
inline constexpr const char* db_physical_index = "Physical Index";

// ---- Engine ---------------------------------------------------------------

// Makes the buffer pool of the index files (buffer count, block size; 0 and
// 0 mean 5 x 512) and registers db_shutdown as an exit hook. 1, or -1 with
// db_error 22 when already initialised (nothing changes) or 9 when the pool
// cannot be made. db_create and db_open call db_init(5, 512) themselves when
// needed; the program calls db_init(22, 512) at start.
int db_init(int buffer_count, int block_size);

// Closes every open database and frees the pool. 1, or -1 with db_error = the
// first close failure's code, or 9 when the pool could not be freed (every
// step is still done). db_init may run again afterwards.
int db_shutdown();

// Called with the running record number (from 1) after each record while an
// index is built (idx_create) or a database copied (db_copy).
using DbProgress = void (*)(int32_t record_number);

// Sets the progress callback (null = none); returns the previous one.
DbProgress db_set_progress(DbProgress callback);

// ---- Databases ----------------------------------------------------------------

// Creates (or truncates) both files of a database with the given field names,
// then opens it. block_size is the index file's block size (0 = 512). Returns
// the open handle, or null with db_error 3 (open already), 16 (name), 23
// (another program holds a file: nothing is truncated), 24 (read-only), 7
// (data file), 20 (block size above the pool's), 9 (index file), or those of
// db_open. A failed create leaves neither file behind.
DbHandle* db_create(const char* name, int block_size, const char* const* field_names);

// Opens a database. Null with db_error 3 (open already; the first handle
// stays valid), 16, 10 (data file cannot be opened), 23 (another program
// holds a file for writing, or reads it with deny-write), 24 (a file is
// read-only or on write-protected media), 7 (data file header short or
// damaged), 5. When the index file is missing or damaged the handle IS
// returned with db_error left at 12: the database then has the "Physical
// Index" alone, and idx_get of any other name fails with 12. Both files stay
// locked for writing until db_close.
DbHandle* db_open(const char* name);

// Opens a database for reading only, as db_open otherwise: both files are
// opened read-only with deny-write (other readers are let in; a writer, or a
// delete or rename of either file, gets the sharing error until db_close),
// read-only files and media are fine, and nothing is ever written to either
// file. db_add, db_update, db_delete, idx_create and db_new_index_file on
// the handle fail with db_error 24. Null with db_error 3, 16, 10, 23 (another
// program holds a file for writing), 7, 5; a missing or damaged index file
// as db_open.
DbHandle* db_open_read(const char* name);

// 1 when the handle is one of db_open_read, 0 when not, -1 (db_error 1).
int db_read_only(DbHandle* db);

// Writes every changed block back, closes both files and frees the handle and
// its index handles (even when a step fails). 1, or -1 with db_error 1, 9
// (index file) or 7 (data file).
int db_close(DbHandle* db);

// Deletes both files of a database that is not open. 1, or -1 with db_error
// 3, 16, 23 (another program holds a file: nothing is deleted), or 10 (a
// file could not be deleted; both deletions are tried).
int db_destroy(const char* name);

// Renames both files. 1, or -1 with db_error 3 (either name open), 16, 23
// (another program holds a file), 15 (nothing renamed: a failed second
// rename puts the first back).
int db_rename(const char* old_name, const char* new_name);

// Copies every record of source into a new database dest with the same fields
// and indexes and no free areas. Records are taken in the order of the source
// index index_name (null = "Physical Index"). block_size 0 = the source index
// file's block size (512 when unreadable). Both databases end closed. 1, or -1
// with db_error 16, 19 (same file), or the code of the failing step. 1 with
// db_error 12: the source's index file could not be used, every record is
// copied but the copy has the "Physical Index" only (its indexes are to be
// made again).
int db_copy(const char* source, const char* dest, const char* index_name, int block_size);

// Replaces the index file by an empty one holding only the "Physical Index";
// the caller then defines its indexes again with idx_create. replace = 0
// refuses an existing index file. The old IndexHandles become invalid. 1, or
// -1 with db_error 16, 21 (exists, replace 0), 20, 9, 12.
int db_new_index_file(DbHandle* db, int block_size, int replace);

// Number of fields F of the database, or -1 (db_error 1).
int db_field_count(DbHandle* db);

// Name of field i (0 = first), or null (db_error 1, or 18 for a bad i).
const char* db_field_name(DbHandle* db, int i);

// ---- Indexes --------------------------------------------------------------------

// Defines an index over the given key fields (in key order) and enters every
// record into it; the progress callback gets the running record number. The
// new index stands on its first record. 1, or -1 with db_error 1, 17 (name
// exists, any case), 18 (not a field), 11 (directory entry too long), 13 (no
// index number left), 9, 5; -1 too when a record's key could not be entered
// (the others still are).
int idx_create(DbHandle* db, const char* index_name, const char* const* field_names);

// The index of that name (any case), standing where it was left (-2, before
// the first record, when new). Null with db_error 1, or 8 (no such index; 12
// when the database has no index file).
IndexHandle* idx_get(DbHandle* db, const char* index_name);

// Number of key fields K of an index (F for the "Physical Index"), or -1.
int idx_key_count(DbHandle* db, IndexHandle* ix);

// ---- Positioning -------------------------------------------------------------
// "tree only" functions refuse the "Physical Index" with db_error 6.

// Tree only. Goes to the first record whose key is >= the key built from the
// K values (a null value ends the key early: a prefix search). 2 exact match
// (case ignored; the lowest-addressed of equal keys), 3 next greater key (or
// nothing left: then the index is past its last record), -1 (db_error 9, 11).
int db_find(DbHandle* db, IndexHandle* ix, const char* const* key_values);

// First record of the index: 1 / -3 (none) / -1.
int db_first(DbHandle* db, IndexHandle* ix);

// Tree only. Last record: 1 / -2 (none) / -1.
int db_last(DbHandle* db, IndexHandle* ix);

// Next record: 1 / -3 / -1. Before the first record it goes to the first.
int db_next(DbHandle* db, IndexHandle* ix);

// Tree only. Previous record: 1 / -2 / -1. Past the last it goes to the last.
int db_prev(DbHandle* db, IndexHandle* ix);

// Tree only. Remembers the index's position (its tree cursor). 1 / -1.
int db_mark(DbHandle* db, IndexHandle* ix);

// Tree only. Goes back to the marked position: 1 / -2 / -3, or -1 with
// db_error 9 (nothing marked, or a failure). The mark follows its entry when
// other entries are added or deleted.
int db_goto_mark(DbHandle* db, IndexHandle* ix);

// Compares the key at the index's position with the K values (case ignored;
// a null value ends the comparison, as it ends db_find's key): 1 all equal,
// 0 different (also when the position is on another index's entry), -1 with
// db_error 4 (not on an entry) or 9 (the "Physical Index", or a failure). The
// status is not consulted.
int db_key_equals(DbHandle* db, IndexHandle* ix, const char* const* key_values);

// ---- Records ---------------------------------------------------------------------

// Stored length of the current record (field bytes with their NULs, plus up
// to 2 slack bytes) into *length. 1, or the status -2 / -3 (length 0), or -1
// (db_error 7, 9).
int db_record_size(DbHandle* db, IndexHandle* ix, int* length);

// Reads the current record into buffer (at most buffer_size - 1 bytes, then a
// NUL) and points fields[0..F] at its fields, entries after the last field
// read being null (a buffer of at least db_record_size bytes gets every
// field). 1, -2 / -3 (no current record; nothing read), -1 (db_error 4, 7, 9).
int db_read(DbHandle* db, IndexHandle* ix, char** fields, char* buffer, int buffer_size);

// Changes (db_add, db_update, db_delete, idx_create, db_new_index_file) are
// whole or not made at all. One that returns 1 is on the disk (both files
// committed) unless a db_begin group is open, whose changes are kept together
// at its db_commit. One that fails after it had written anything is undone
// (both files as before it; inside a group the whole group is undone), and
// so is one cut off by a crash, at the next db_open. After an undo every
// index of the database stands before its first record.

// Stores a new record of F values (null counts as "") and enters it into every
// index. With ix given, that index then stands on the new record. 1, or -1
// with db_error 7 (data file), 9 (index), 11 (key too long); nothing of a
// failed add is kept.
int db_add(DbHandle* db, IndexHandle* ix, const char* const* values);

// Replaces the current record by F new values (it may move) and every index's
// entry for it. 1, -2 / -3 (no current record, db_error 0), -1 (7, 9, 11).
int db_update(DbHandle* db, IndexHandle* ix, const char* const* values);

// Deletes the current record and its entries; every index that stood on it
// then stands on the record that followed it (or past its last). 1, or -1
// with db_error 4 (no current record), 7, 9.
int db_delete(DbHandle* db, IndexHandle* ix);

// Opens a group of changes kept together: nothing of them is committed until
// db_commit, and a failed change, db_rollback or a crash undoes all of them.
// Groups do not nest (a second db_begin joins the open group). 1 / -1 (1).
int db_begin(DbHandle* db);
// Ends the group: its changes reach the disk. 1, or -1 when they could not
// (db_error 7 or 9; everything of the group undone), or when a change of the
// group had failed and undone it (db_error and db_disk_full of that failure).
int db_commit(DbHandle* db);
// Undoes every change of the open group and ends it. 1, or -1 (db_error 1;
// 7 when the files could not be put back: the next db_open does it).
int db_rollback(DbHandle* db);

// True when the last failed change failed because the disk was full (a write
// came back short); db_error then holds 7 or 9 as usual, and the change was
// undone. Cleared by the start of every change.
extern bool db_disk_full;

// The data-file offset where the last walk or record read of db met damage
// (an area the walk cannot pass before the end of the file, or an address an
// index names that holds no record); -1 when none, or db is not open. A walk
// that meets damage fails with db_error 7; it never ends there as if at the
// last record.
int64_t db_damage_offset(DbHandle* db);

// ---- Salvage (repairs) -----------------------------------------------------------

// What a salvage walk found in a data file.
struct DbSalvageReport {
    int64_t records = 0;         // whole records found (and copied by db_salvage)
    int64_t damaged_areas = 0;   // runs of bytes passed over: no whole record in them
    int64_t damaged_bytes = 0;   // bytes of those runs
    int64_t first_damage = -1;   // offset of the first run, -1 when none
    int64_t first_record = 0;    // where the areas begin (4 + N)
    bool header_remade = false;  // the header did not hold the field names given
    bool damaged() const { return damaged_areas > 0 || header_remade; }
};

// Walks the data file of database name (which must not be open) from its
// first area to its end, going on past damage: where the areas stop making
// sense it looks for the next whole record (a length word and F fields each
// ending in a NUL), helped by the record addresses and free areas of the old
// index file when it can be read. field_names is the schema the data file
// must have (its header is then not needed, and a header that differs is
// reported as remade); null takes the file's own header (db_error 7 when it
// cannot be read). Nothing is written but the undoing of a change a kill cut
// off (as at every open). 1, or -1 with db_error 3 (open), 16, 10 (no data
// file), 7 (read failure), 5, or those of that undoing.
int db_salvage_scan(const char* name, const char* const* field_names, DbSalvageReport& report);

// The same walk, copying every whole record in data-file order into a new
// database dest made with those field names (the "Physical Index" alone: the
// caller defines its indexes) and block size (0 = the old index file's, else
// 512); the progress callback gets the running record number. dest ends
// closed. 1, or -1 with db_error 19 (dest is name) or as db_salvage_scan and
// db_create / db_add; a failed salvage leaves no dest behind.
int db_salvage(const char* name, const char* dest, const char* const* field_names,
               int block_size, DbSalvageReport& report);

// ---- Checking and statistics (tools and tests) --------------------------------

// Walks the index file and the data file and describes every broken invariant
// in faults (one line each): the tree's own order, fill, links and block
// accounting (every block in the tree or on the free list exactly once); every
// record entered once in every index with its current key; no index entry
// without its record; the free-space entries naming exactly the data file's
// free areas. 1 when nothing is wrong, 0 with faults, -1 when the check could
// not run (db_error 1, 5, 7, 9).
int db_check(DbHandle* db, std::vector<std::string>& faults);

struct DbIndexStats {
    std::string name;
    int number = 0;       // index number (0 = "Physical Index")
    int key_fields = 0;   // K
    int64_t keys = 0;     // entries in the tree (records for the Physical Index)
};

struct DbStats {
    int block_size = 0;
    int64_t index_blocks = 0;     // blocks of the index file, block 0 included
    int64_t free_blocks = 0;      // on the free-block list
    int tree_height = 0;
    int64_t index_file_bytes = 0;
    int64_t data_file_bytes = 0;
    int64_t records = 0;
    int64_t record_bytes = 0;     // data-file bytes of records, length words included
    int64_t free_areas = 0;
    int64_t free_bytes = 0;       // data-file bytes of free areas, length words included
    std::vector<DbIndexStats> indexes;  // in index-number order
};

// Fills out from a walk of both files. 1, or -1 (db_error 1, 5, 7, 9).
int db_stats(DbHandle* db, DbStats& out);
