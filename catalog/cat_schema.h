// The catalogue's record layout and indexes, and making the catalogue's
// database through the engine. Shared by the program and the zelnor-db tool,
// so that both build byte-identical files.
#pragma once

#include "dbengine/db.h"

// Field numbers of the catalogue record (0-based; record_fields order).
enum CatField : int {
    CAT_DISKNO, CAT_DISKTRAY, CAT_DISKTITLE, CAT_DISK_CAT, CAT_DISK_SUB,
    CAT_DATEMO, CAT_DATEDA, CAT_DATEYR, CAT_VOLUMEID, CAT_NO_FILES,
    CAT_NO_DIR, CAT_USED, CAT_AVAIL, CAT_FILENAME, CAT_TYPE,
    CAT_DATE, CAT_TIME, CAT_SIZE, CAT_READ, CAT_HIDDEN,
    CAT_SYSTEM, CAT_ARCHIVE, CAT_LABELDATE, CAT_COMMENT1, CAT_COMMENT2,
    CAT_HEADER, CAT_REC_TYPE,
    CAT_FIELD_COUNT  // 27
};

struct CatFieldDef {
    const char* name;  // the field's name in the data file
    int max_chars;     // longest value the screens store (buffer = max + 1)
};

// The 27 fields in record order.
extern const CatFieldDef cat_fields[CAT_FIELD_COUNT];

// The field names in record order, ended by a null (for db_create).
extern const char* const cat_field_names[CAT_FIELD_COUNT + 1];

// Record kinds: `header` and `rec_type` values.
inline constexpr const char* cat_header_disk = "H";     // disk record
inline constexpr const char* cat_header_file = "";      // file record
inline constexpr const char* cat_type_summary = "S";    // disk, summary reading
inline constexpr const char* cat_type_detail = "D";     // disk, detail reading
inline constexpr const char* cat_type_file = "R";       // file record

inline constexpr int cat_index_count = 11;
inline constexpr int cat_max_keys = 3;

struct CatIndexDef {
    const char* name;                         // "Idex1", ...
    int key_count;                            // 1..3
    CatField keys[cat_max_keys];              // key fields in key order
    const char* key_names[cat_max_keys + 1];  // their names, ended by a null
};

// The eleven indexes in creation order (index numbers 1..11 in a new file).
extern const CatIndexDef cat_indexes[cat_index_count];

// The definition of an index by name (case ignored), or null.
const CatIndexDef* cat_index_def(const char* name);

// Called with the index's number (1..11) before each index is made.
using CatIndexHook = void (*)(int number);

// Defines the eleven indexes in table order with idx_create, calling hook
// (if any) first for each; stops at the first failure. 0, or -1 with db_error.
int cat_schema_make_indexes(DbHandle* db, CatIndexHook hook);

// Creates the catalogue database `name` (db_create with block size 0 and the
// 27 fields), makes its indexes and closes it. 0, or -1 with db_error set to
// the first failure (the database is closed; files of a failed create stay
// as the engine left them).
int cat_schema_create(const char* name, CatIndexHook hook);
