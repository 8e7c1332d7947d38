// The catalogue's fields and indexes as tables, and its creation.
#include "catalog/cat_schema.h"

// ---- Tables ---------------------------------------------------------------------

const CatFieldDef cat_fields[CAT_FIELD_COUNT] = {
    {"diskno", 3},     {"disktray", 3},   {"disktitle", 30}, {"disk_cat", 15},
    {"disk_sub", 15},  {"datemo", 2},     {"dateda", 2},     {"dateyr", 2},
    {"volumeid", 12},  {"no_files", 5},   {"no_dir", 5},     {"used", 10},
    {"avail", 10},     {"filename", 12},  {"type", 9},       {"date", 8},
    {"time", 8},       {"size", 8},       {"read", 1},       {"hidden", 1},
    {"system", 1},     {"archive", 1},    {"labeldate", 8},  {"comment1", 55},
    {"comment2", 55},  {"header", 1},     {"rec_type", 1},
};

// db_create receives only this list, so its order fixes the field numbers in the file and must
// match cat_fields and CatField.
const char* const cat_field_names[CAT_FIELD_COUNT + 1] = {
    "diskno",   "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",
    "dateda",   "dateyr",   "volumeid",  "no_files", "no_dir",   "used",
    "avail",    "filename", "type",      "date",     "time",     "size",
    "read",     "hidden",   "system",    "archive",  "labeldate", "comment1",
    "comment2", "header",   "rec_type",  nullptr,
};

// Position decides the index number: Idex2 is the ninth entry, so the hook gets 9 for it. Each
// entry names its keys twice, as field numbers and as names, and both must agree; idx_create is
// given the names.
const CatIndexDef cat_indexes[cat_index_count] = {
    {"Idex1", 3, {CAT_DISKNO, CAT_DISKTRAY, CAT_HEADER}, {"diskno", "disktray", "header", nullptr}},
    {"Idex1a", 3, {CAT_DISKNO, CAT_DISKTRAY, CAT_REC_TYPE}, {"diskno", "disktray", "rec_type", nullptr}},
    {"Idex6", 2, {CAT_DISK_CAT, CAT_HEADER}, {"disk_cat", "header", nullptr}},
    {"Idex6a", 2, {CAT_DISK_CAT, CAT_REC_TYPE}, {"disk_cat", "rec_type", nullptr}},
    {"Idex7", 2, {CAT_DISK_SUB, CAT_HEADER}, {"disk_sub", "header", nullptr}},
    {"Idex7a", 2, {CAT_DISK_SUB, CAT_REC_TYPE}, {"disk_sub", "rec_type", nullptr}},
    {"Idex4", 2, {CAT_FILENAME, CAT_REC_TYPE}, {"filename", "rec_type", nullptr}},
    {"Idex8", 1, {CAT_HEADER}, {"header", nullptr}},
    {"Idex2", 2, {CAT_DISKTRAY, CAT_HEADER}, {"disktray", "header", nullptr}},
    {"Idex3", 2, {CAT_DISKTITLE, CAT_HEADER}, {"disktitle", "header", nullptr}},
    {"Idex5", 2, {CAT_LABELDATE, CAT_HEADER}, {"labeldate", "header", nullptr}},
};

// ---- Local functions ------------------------------------------------------------------

// Equal ignoring the case of A to Z only, as the engine compares names.
static bool same_name(const char* a, const char* b) {
    // Taking unsigned char keeps bytes above 127 from turning negative. 'I' is 73 and folds to
    // 105, 'i'.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b))
            return false;
    // At least one string has ended here, so they are equal only if both have: "Idex1" against
    // "Idex1a" compares zero with 'a' and fails.
    return *a == *b;
}

// ---- Public functions -----------------------------------------------------------------

const CatIndexDef* cat_index_def(const char* name) {
    if (!name)
        return nullptr;
    // The result points into the constant table, so the caller must not free it.
    for (const CatIndexDef& d : cat_indexes)
        if (same_name(d.name, name))
            return &d;
    return nullptr;
}

// On failure the indexes already made stay, and db stays open for the caller to close.
int cat_schema_make_indexes(DbHandle* db, CatIndexHook hook) {
    for (int i = 0; i < cat_index_count; ++i) {
        if (hook)
            hook(i + 1);
        // The engine reports success as 1, while this function returns 0 for it.
        if (idx_create(db, cat_indexes[i].name, cat_indexes[i].key_names) != 1)
            return -1;
    }
    return 0;
}

int cat_schema_create(const char* name, CatIndexHook hook) {
    DbHandle* db = db_create(name, 0, cat_field_names);
    if (!db)
        return -1;
    int result = cat_schema_make_indexes(db, hook);
    // db_error is saved because db_close may overwrite it. After a failed index the first error is
    // put back; if only the close fails, the early return leaves the error of the close.
    const int error = db_error;
    if (db_close(db) != 1 && result == 0)
        return -1;
    db_error = error;
    return result;
}
