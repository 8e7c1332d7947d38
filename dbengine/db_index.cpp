// Index keys, the index directory, the index part of a database, and the
// definition and lookup of named indexes.
//
// Entries of the index file's tree made here (default comparator: letters A-Z
// fold to a-z; see the tree layer for the node format):
//
//   first byte  rest of the key                          value
//   0x00        index name, NUL, each key field's name   index number
//               followed by a NUL, in key order           (0 = "Physical
//               ("Physical Index" has no key fields)      Index")
//   n (1..64)   the record's value of each key field      record address
//               followed by a NUL, in key order           in the data file
//
// Directory entries are unique; index keys may repeat (the address tells
// equal keys apart). Index numbers stay in 1..64: one key byte, below the
// letters A-Z (where the two comparators would disagree) and far below the
// free-space tags 0xFE and 0xFF.
#include "dbengine/db_int.h"
#include "dbengine/pool.h"
#include "platform/dos.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- Local constants and functions --------------------------------------------

constexpr int max_index_number = 64;

static char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Longest key of db: what its index file takes and the key buffer holds.
static int max_key_length(const DbHandle* db) {
    return std::min<int>(db->key_max, int(db_key.size()));
}

// Appends text and its NUL to the key buffer; false when it does not fit.
static bool key_append(const char* text, int limit) {
    const size_t n = std::strlen(text) + 1;
    if (size_t(db_key_length) + n > size_t(limit))
        return false;
    std::memcpy(db_key.data() + db_key_length, text, n);
    db_key_length += int(n);
    return true;
}

static int field_number(DbHandle* db, const char* name) {
    for (int i = 0; i < db->field_count; ++i)
        if (db_same_text(db->field_names[size_t(i)].c_str(), name))
            return i;
    return -1;
}

// The IndexHandle of a directory entry (key bytes, value), or null with db_error.
static std::unique_ptr<IndexHandle> index_from_entry(DbHandle* db, const uint8_t* key, int len,
                                                     int32_t number) {
    db_error = 12;
    if (len < 2 || key[0] != 0x00 || key[len - 1] != 0x00 || number < 0 ||
        number > max_index_number || db_index_by_number(db, number))
        return nullptr;
    auto ix = std::make_unique<IndexHandle>();
    const char* text = reinterpret_cast<const char*>(key + 1);
    ix->name = text;
    for (int at = 1 + int(ix->name.size()) + 1; at < len;) {
        const char* field = reinterpret_cast<const char*>(key + at);
        const int f = field_number(db, field);
        if (f < 0)
            return nullptr;
        ix->keys.push_back(f);
        at += int(std::strlen(field)) + 1;
    }
    ix->number = number;
    ix->db = db;
    if (number == 0) {
        if (!ix->keys.empty())
            return nullptr;
        for (int i = 0; i < db->field_count; ++i)
            ix->keys.push_back(i);
    } else {
        if (ix->keys.empty())
            return nullptr;
        ix->tree = bt_open(db->index_path.c_str(), db_tree_compare, db->read_only);
        if (!ix->tree) {
            db_error = 9;
            return nullptr;
        }
    }
    db_error = 0;
    return ix;
}

// Removes entries of index number n left in the tree by an index whose
// directory entry is gone, so that a new index of that number starts empty.
static int purge_number(DbHandle* db, TreeHandle* tree, int number) {
    const uint8_t one = uint8_t(number);
    for (;;) {
        int32_t value = 0;
        const int r = bt_find(tree, &one, 1, value);
        if (r == -3)
            return 1;
        int len = 0;
        if (r < 0 || bt_key_length(tree, len) != 1 || len < 1 || len > int(db_key.size()) ||
            bt_read_key(tree, db_key.data(), int(db_key.size())) != 1)
            return -1;
        if (db_key[0] != one)
            return 1;
        if (bt_delete(tree, db_key.data(), len, value) != 1)
            return -1;
        (void)db;
    }
}

// Enters every record into a new index (physical order). 1, or -1 when a
// record could not be entered (the others still are) or the walk failed.
static int build_index(DbHandle* db, IndexHandle* ix) {
    IndexHandle walk;
    walk.db = db;
    int result = 1;
    int32_t count = 0;
    int r = phys_first(db, &walk);
    while (r == 1) {
        if (rec_read(db, walk.position, db->image) != 1 ||
            !db_key_from_fields(ix, db->image.fields.data()) ||
            bt_insert(ix->tree, db_key.data(), db_key_length, int32_t(walk.position), 1) != 1)
            result = -1;
        if (db_progress)
            db_progress(++count);
        r = phys_next(db, &walk);
    }
    return r == -3 ? result : -1;
}

static int create_index(DbHandle* db, const char* name, const char* const* fields) {
    for (const auto& ix : db->indexes)
        if (db_same_text(ix->name.c_str(), name)) {
            db_error = 17;
            return -1;
        }
    if (!db->has_index) {
        db_error = 12;
        return -1;
    }
    int count = 0;
    for (; fields && fields[count]; ++count)
        if (field_number(db, fields[count]) < 0) {
            db_error = 18;
            return -1;
        }
    if (count == 0) {
        db_error = 18;  // an index needs a key field
        return -1;
    }
    // Directory entry.
    db_key[0] = 0x00;
    db_key_length = 1;
    bool fits = key_append(name, max_key_length(db));
    for (int i = 0; fits && i < count; ++i)
        fits = key_append(fields[i], max_key_length(db));
    if (!fits) {
        db_error = 11;
        return -1;
    }
    int number = 1;
    while (number <= max_index_number && db_index_by_number(db, number))
        ++number;
    if (number > max_index_number) {
        db_error = 13;
        return -1;
    }
    const std::vector<uint8_t> entry(db_key.begin(), db_key.begin() + db_key_length);
    if (bt_insert(db->dir, entry.data(), int(entry.size()), number, 0) != 1) {
        db_error = 9;
        return -1;
    }
    std::unique_ptr<IndexHandle> ix =
        index_from_entry(db, entry.data(), int(entry.size()), number);
    if (!ix || purge_number(db, ix->tree, number) != 1) {
        const int error = ix ? 9 : db_error;
        if (ix)
            bt_close(ix->tree);
        bt_delete(db->dir, entry.data(), int(entry.size()), number);
        db_error = error;
        return -1;
    }
    IndexHandle* made = ix.get();
    db->indexes.insert(db->indexes.begin(), std::move(ix));
    const int built = build_index(db, made);
    const int error = db_error;
    if (db_first(db, made) == -1 || built != 1) {
        if (built != 1)
            db_error = error != 0 ? error : 9;
        return -1;
    }
    return 1;
}

// ---- Internal functions --------------------------------------------------------------

int db_tree_compare(const uint8_t* a, int a_len, const uint8_t* b, int b_len) {
    if (a_len > 0 && b_len > 0 && a[0] >= 0xFE && b[0] >= 0xFE)
        return bt_compare_exact(a, a_len, b, b_len);
    return bt_compare_default(a, a_len, b, b_len);
}

bool db_same_text(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b))
            return false;
    return *a == *b;
}

IndexHandle* db_index_by_number(DbHandle* db, int number) {
    for (const auto& ix : db->indexes)
        if (ix->number == number)
            return ix.get();
    return nullptr;
}

bool db_key_from_values(IndexHandle* ix, const char* const* values) {
    db_key[0] = uint8_t(ix->number);
    db_key_length = 1;
    const int limit = max_key_length(ix->db);
    for (size_t k = 0; values && k < ix->keys.size() && values[k]; ++k)
        if (!key_append(values[k], limit)) {
            db_error = 11;
            return false;
        }
    return true;
}

bool db_key_from_fields(IndexHandle* ix, char* const* fields) {
    db_key[0] = uint8_t(ix->number);
    db_key_length = 1;
    const int limit = max_key_length(ix->db);
    for (int f : ix->keys) {
        if (!fields[f])
            break;
        if (!key_append(fields[f], limit)) {
            db_error = 11;
            return false;
        }
    }
    return true;
}

bool db_physical_only(DbHandle* db) {
    try {
        auto ix = std::make_unique<IndexHandle>();
        ix->name = db_physical_index;
        ix->db = db;
        for (int i = 0; i < db->field_count; ++i)
            ix->keys.push_back(i);
        db->indexes.clear();
        db->indexes.push_back(std::move(ix));
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return false;
    }
    return true;
}

int db_load_directory(DbHandle* db) {
    const uint8_t first = 0x00;
    int32_t value = 0;
    int r = bt_find(db->dir, &first, 1, value);
    bool physical = false;
    while (r == 2 || r == 3 || r == 1) {
        int len = 0;
        if (bt_key_length(db->dir, len) != 1 || len < 1 || len > int(db_key.size()) ||
            bt_read_key(db->dir, db_key.data(), int(db_key.size())) != 1) {
            db_error = 12;
            return -1;
        }
        if (db_key[0] != 0x00)
            break;
        std::unique_ptr<IndexHandle> ix = index_from_entry(db, db_key.data(), len, value);
        if (!ix)
            return -1;
        physical = physical || ix->number == 0;
        db->indexes.insert(db->indexes.begin(), std::move(ix));
        r = bt_next(db->dir, value);
    }
    if (r == -1 || !physical) {
        db_error = 12;  // unreadable, or no "Physical Index" entry
        return -1;
    }
    return 1;
}

int db_open_index_part(DbHandle* db) {
    db->has_index = true;
    dos_error = 0;  // tells a file that would not open from one that is damaged
    db->dir = bt_open(db->index_path.c_str(), db_tree_compare, db->read_only);
    db->space = db->dir ? bt_open(db->index_path.c_str(), db_tree_compare, db->read_only) : nullptr;
    jn_attach_index(db);
    BtHeader head;
    if (!db->space || bt_header(db->dir, head) != 1) {
        db_error = db->dir ? 12 : db_open_failure(db->index_path, 12, !db->read_only);
        return -1;
    }
    db->key_max = std::min(bt_pool_block_size(), head.block_size) - 28;
    return db_load_directory(db);
}

int db_close_index_part(DbHandle* db) {
    // A tree handle that fails to close stays open: it must not call back
    // into this database's journal after the database is gone.
    for (TreeHandle* t : {db->dir, db->space})
        if (BlockFile* f = t ? bt_block_file(t) : nullptr)
            bf_set_before_write(f, nullptr, nullptr);
    int result = 1;
    auto close = [&](TreeHandle*& t) {
        if (t && bt_close(t) != 1) {
            db_error = 9;
            result = -1;
        }
        t = nullptr;
    };
    close(db->dir);
    close(db->space);
    for (auto& ix : db->indexes)
        close(ix->tree);
    db->indexes.clear();
    db->has_index = false;
    return result;
}

int db_create_index_file(const std::string& path, int block_size) {
    TreeHandle* t = bt_create(path.c_str(), db_tree_compare, block_size);
    if (!t) {
        db_error = bt_error == 13 ? 20 : 9;
        return -1;
    }
    static const char entry[] = "\0Physical Index";  // 16 bytes with the final NUL
    const int inserted =
        bt_insert(t, reinterpret_cast<const uint8_t*>(entry), int(sizeof entry), 0, 0);
    const int closed = bt_close(t);
    if (inserted != 1 || closed != 1) {
        db_error = 9;
        dos_unlink(path.c_str());
        return -1;
    }
    return 1;
}

// ---- Public functions ----------------------------------------------------------------

int idx_create(DbHandle* db, const char* index_name, const char* const* field_names) {
    db_error = 0;
    if (!db_valid(db) || !db_writable(db))
        return -1;
    if (!index_name) {
        db_error = 8;
        return -1;
    }
    const size_t before = db->indexes.size();
    const int r = jn_change(db, [&] { return create_index(db, index_name, field_names); });
    if (r != 1 && db->indexes.size() > before) {
        // Undone with its directory entry: the index was never made.
        const int error = db_error;
        bt_close(db->indexes.front()->tree);
        db->indexes.erase(db->indexes.begin());
        db_error = error;
    }
    return r;
}

IndexHandle* idx_get(DbHandle* db, const char* index_name) {
    db_error = 0;
    if (!db_valid(db))
        return nullptr;
    for (const auto& ix : db->indexes)
        if (index_name && db_same_text(ix->name.c_str(), index_name))
            return ix.get();
    db_error = db->has_index ? 8 : 12;
    return nullptr;
}

int idx_key_count(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    return db_valid_index(db, ix) ? int(ix->keys.size()) : -1;
}
