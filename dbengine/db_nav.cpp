// Positioning an index (find, first, last, next, previous, mark), reading the
// current record, and adding, updating and deleting records in step with
// every index.
//
// An index's status is the engine's view of its position: it may say -3 (or
// -2) while the tree cursor stands on an entry of another index, after a
// search or step left this index's key range. Operations consult it first.
#include "dbengine/db_int.h"

#include <cstring>
#include <new>

// ---- Local functions -------------------------------------------------------------

// Guards of every operation: an open database and one of its indexes.
static bool check(DbHandle* db, IndexHandle* ix) { return db_valid_index(db, ix); }

static bool tree_only(DbHandle* db, IndexHandle* ix) {
    if (!check(db, ix))
        return false;
    if (!ix->tree) {
        db_error = 6;
        return false;
    }
    return true;
}

static int tree_fail() {
    db_error = 9;
    return -1;
}

// First key byte at the tree cursor: 1 with *byte, the cursor's -2 / -3 when
// not on an entry, -1 (db_error 9).
static int cursor_byte(IndexHandle* ix, int* byte) {
    int len = 0;
    const int r = bt_key_length(ix->tree, len);
    if (r != 1)
        return r == -2 || r == -3 ? r : tree_fail();
    uint8_t first = 0;
    if (len < 1 || bt_read_key(ix->tree, &first, 1) != 1)
        return tree_fail();
    *byte = first;
    return 1;
}

// Status after the cursor moved: 1 on an entry of this index; otherwise
// `outside` when on another index's entry, or the cursor's -2 / -3.
static int settle(IndexHandle* ix, int outside) {
    int byte = 0;
    const int r = cursor_byte(ix, &byte);
    if (r == -1)
        return -1;
    ix->status = r != 1 ? r : byte == ix->number ? 1 : outside;
    return ix->status;
}

// The current record's address: 1, or the status -2 / -3, or -1.
static int current_address(IndexHandle* ix, uint32_t* address) {
    if (!ix->tree) {
        *address = ix->position;
        return 1;
    }
    int32_t value = 0;
    const int r = bt_value(ix->tree, value);
    if (r == -2 || r == -3) {
        ix->status = r;
        return r;
    }
    if (r != 1)
        return tree_fail();
    *address = uint32_t(value);
    return 1;
}

static int tree_first(DbHandle*, IndexHandle* ix) {
    const uint8_t key = uint8_t(ix->number);
    int32_t value = 0;
    const int r = bt_find(ix->tree, &key, 1, value);
    if (r == -3) {
        ix->status = -3;
        return -3;
    }
    if (r != 2 && r != 3)
        return tree_fail();
    return settle(ix, -3);
}

// Puts the cursor past this index's last entry (on the next index's first
// entry, or past the end of the tree). 1 or -1.
static int past_index(IndexHandle* ix) {
    const uint8_t key = uint8_t(ix->number + 1);
    int32_t value = 0;
    const int r = bt_find(ix->tree, &key, 1, value);
    return r == 2 || r == 3 || r == -3 ? 1 : tree_fail();
}

static int step_back(IndexHandle* ix) {
    int32_t value = 0;
    const int r = bt_prev(ix->tree, value);
    if (r == -2) {
        ix->status = -2;
        return -2;
    }
    if (r != 1)
        return tree_fail();
    return settle(ix, -2);
}

// Enters (or with `remove`, takes out) a record's keys in every defined index.
static int all_indexes_insert(DbHandle* db, char* const* fields, uint32_t address) {
    int result = 1;
    for (const auto& ix : db->indexes) {
        if (!ix->tree)
            continue;
        if (!db_key_from_fields(ix.get(), fields)) {
            result = -1;
            continue;
        }
        if (bt_insert(ix->tree, db_key.data(), db_key_length, int32_t(address), 1) != 1) {
            db_error = 9;
            result = -1;
        }
    }
    return result;
}

// A value list as a field array (the key builders read field arrays).
static std::vector<char*> as_fields(DbHandle* db, const char* const* values) {
    std::vector<char*> f(size_t(db->field_count) + 1, nullptr);
    static char empty[1] = {0};
    for (int i = 0; i < db->field_count; ++i)
        f[size_t(i)] = values[i] ? const_cast<char*>(values[i]) : empty;
    return f;
}

static int add_record(DbHandle* db, IndexHandle* ix, const char* const* values) {
    const uint32_t address = rec_write_new(db, values);
    if (address == 0)
        return -1;
    const std::vector<char*> fields = as_fields(db, values);
    int result = all_indexes_insert(db, fields.data(), address);
    if (!ix || result != 1)
        return result;
    ix->status = 1;
    if (!ix->tree) {
        ix->position = address;
        return 1;
    }
    if (!db_key_from_fields(ix, fields.data()))
        return -1;
    int32_t value = int32_t(address);
    if (bt_find_entry(ix->tree, db_key.data(), db_key_length, value) != 2)
        return tree_fail();
    return 1;
}

// Whether the record read at an index entry's address is the one the entry
// was made for: its key in that index must equal the entry's key. An index file
// older than the data file (a crash) can name addresses that now hold other
// records or none; they are neither rewritten nor freed. 1, or -1 (db_error
// 9, or 11 when the key cannot be built).
static int entry_is_record(IndexHandle* ix, char* const* fields) {
    if (!ix->tree)
        return 1;  // the walk's own position
    int len = 0;
    if (bt_key_length(ix->tree, len) != 1 || len < 1)
        return tree_fail();
    std::vector<uint8_t> key(static_cast<size_t>(len));
    if (bt_read_key(ix->tree, key.data(), len) != 1)
        return tree_fail();
    if (!db_key_from_fields(ix, fields))
        return -1;
    // As the tree compares: an entry keeps its letters' case when a record's
    // key changes only in case.
    if (bt_compare_default(key.data(), len, db_key.data(), db_key_length) != 0)
        return tree_fail();
    return 1;
}

static int update_record(DbHandle* db, IndexHandle* ix, const char* const* values) {
    if (ix->status != 1)
        return ix->status;
    uint32_t address = 0;
    const int c = current_address(ix, &address);
    if (c != 1)
        return c;
    RecordImage old;
    if (rec_read(db, address, old) != 1 || entry_is_record(ix, old.fields.data()) != 1)
        return -1;
    uint32_t moved = address;
    if (rec_rewrite(db, old.length, address, values, &moved) != 1)
        return -1;
    const std::vector<char*> fields = as_fields(db, values);
    int result = 1;
    std::vector<uint8_t> old_key;
    for (const auto& i : db->indexes) {
        if (!i->tree) {
            // The walk follows the record only when it stood on it.
            if (i->status == 1 && i->position == address)
                i->position = moved;
            continue;
        }
        if (!db_key_from_fields(i.get(), old.fields.data())) {
            result = -1;
            continue;
        }
        old_key.assign(db_key.begin(), db_key.begin() + db_key_length);
        if (!db_key_from_fields(i.get(), fields.data())) {
            result = -1;
            continue;
        }
        if (moved == address && old_key.size() == size_t(db_key_length) &&
            std::memcmp(old_key.data(), db_key.data(), old_key.size()) == 0)
            continue;  // the same entry: nothing to replace
        if (bt_replace(i->tree, old_key.data(), int(old_key.size()), int32_t(address),
                       db_key.data(), db_key_length, int32_t(moved), 1) != 1) {
            db_error = 9;
            result = -1;
        }
    }
    // A cursor on the replaced entry moved to the entry after it, which may
    // belong to the next index: the status must say so.
    for (const auto& i : db->indexes)
        if (i->tree && i->status == 1 && settle(i.get(), -3) == -1)
            result = -1;
    return result;
}

static int delete_record(DbHandle* db, IndexHandle* ix) {
    if (ix->status != 1) {
        db_error = 4;
        return -1;
    }
    uint32_t address = 0;
    const int c = current_address(ix, &address);
    if (c != 1) {
        if (c != -1)
            db_error = 4;
        return -1;
    }
    RecordImage old;
    if (rec_read(db, address, old) != 1 || entry_is_record(ix, old.fields.data()) != 1 ||
        rec_free(db, address, old.length) != 1)
        return -1;
    int result = 1;
    for (const auto& i : db->indexes) {
        if (!i->tree) {
            // Only a walk standing on the record moves on to the next one.
            if (i->status == 1 && i->position == address && phys_next(db, i.get()) == -1)
                result = -1;
            continue;
        }
        if (!db_key_from_fields(i.get(), old.fields.data())) {
            result = -1;
            continue;
        }
        if (bt_delete(i->tree, db_key.data(), db_key_length, int32_t(address)) != 1) {
            db_error = 9;
            result = -1;
            continue;
        }
        if (i->status == 1 && settle(i.get(), -3) == -1)
            result = -1;
    }
    return result;
}

// Compares the key fields at the cursor with the values: 1 equal, 0 not.
static int key_matches(DbHandle* db, IndexHandle* ix, const char* const* values) {
    int len = 0;
    const int r = bt_key_length(ix->tree, len);
    if (r == -2 || r == -3) {
        db_error = 4;
        return -1;
    }
    std::vector<char> key(size_t(len) + 1, '\0');
    if (r != 1 || len < 1 || bt_read_key(ix->tree, reinterpret_cast<uint8_t*>(key.data()),
                                         len) != 1)
        return tree_fail();
    if (uint8_t(key[0]) != ix->number)
        return 0;  // another index's entry
    size_t at = 1;
    for (size_t k = 0; k < ix->keys.size(); ++k) {
        if (at > size_t(len))
            return 0;
        if (!values || !values[k])
            return 1;  // a null value ends the comparison, as it ends a key
        const char* field = key.data() + at;
        if (!db_same_text(field, values[k]))
            return 0;
        at += std::strlen(field) + 1;
    }
    (void)db;
    return 1;
}

// ---- Public functions ---------------------------------------------------------------

int db_find(DbHandle* db, IndexHandle* ix, const char* const* key_values) {
    db_error = 0;
    if (!tree_only(db, ix) || !db_key_from_values(ix, key_values))
        return -1;
    int32_t value = 0;
    const int r = bt_find(ix->tree, db_key.data(), db_key_length, value);
    if (r == -3) {
        ix->status = -3;
        return 3;
    }
    if (r == 2) {
        ix->status = 1;
        return 2;
    }
    if (r != 3)
        return tree_fail();
    return settle(ix, -3) == -1 ? -1 : 3;
}

int db_first(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!check(db, ix))
        return -1;
    return ix->tree ? tree_first(db, ix) : phys_first(db, ix);
}

int db_last(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!tree_only(db, ix) || past_index(ix) != 1)
        return -1;
    return step_back(ix);
}

int db_next(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!check(db, ix))
        return -1;
    if (ix->status == -2)
        return db_first(db, ix);
    if (ix->status == -3)
        return -3;
    if (!ix->tree)
        return phys_next(db, ix);
    int32_t value = 0;
    const int r = bt_next(ix->tree, value);
    if (r == -3 || r == -2) {
        ix->status = r;
        return r;
    }
    if (r != 1)
        return tree_fail();
    return settle(ix, -3);
}

int db_prev(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!tree_only(db, ix))
        return -1;
    if (ix->status == -2)
        return -2;
    if (ix->status == -3 && past_index(ix) != 1)
        return -1;
    return step_back(ix);
}

int db_mark(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!tree_only(db, ix))
        return -1;
    return bt_mark(ix->tree) == 1 ? 1 : tree_fail();
}

int db_goto_mark(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!tree_only(db, ix))
        return -1;
    int32_t value = 0;
    const int r = bt_goto_mark(ix->tree, value);
    if (r == -2 || r == -3) {
        ix->status = r;
        return r;
    }
    if (r != 1)
        return tree_fail();
    // A mark set while the cursor stood beyond this index's range stays there.
    int byte = 0;
    if (cursor_byte(ix, &byte) != 1)
        return -1;
    ix->status = byte == ix->number ? 1 : byte > ix->number ? -3 : -2;
    return ix->status;
}

int db_key_equals(DbHandle* db, IndexHandle* ix, const char* const* key_values) {
    db_error = 0;
    if (!check(db, ix))
        return -1;
    if (!ix->tree)
        return tree_fail();
    try {
        return key_matches(db, ix, key_values);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}

int db_record_size(DbHandle* db, IndexHandle* ix, int* length) {
    db_error = 0;
    if (length)
        *length = 0;
    if (!check(db, ix))
        return -1;
    if (ix->status != 1)
        return ix->status;
    uint32_t address = 0;
    const int c = current_address(ix, &address);
    if (c != 1)
        return c;
    ix->status = 1;
    int L = 0;
    if (rec_length(db, address, &L) != 1)
        return -1;
    if (length)
        *length = L;
    return 1;
}

int db_read(DbHandle* db, IndexHandle* ix, char** fields, char* buffer, int buffer_size) {
    db_error = 0;
    if (!check(db, ix))
        return -1;
    if (ix->status != 1)
        return ix->status;
    if (!fields || !buffer || buffer_size < 1) {
        db_error = 4;
        return -1;
    }
    uint32_t address = 0;
    const int c = current_address(ix, &address);
    if (c != 1)
        return c;
    if (!ix->tree && address == 0) {
        db_error = 4;
        return -1;
    }
    ix->status = 1;
    int L = 0;
    if (rec_length(db, address, &L) != 1)
        return -1;
    const int n = std::min(L, buffer_size - 1);
    if (rec_read_bytes(db, address, n, buffer) != n)
        return -1;
    buffer[n] = '\0';
    rec_split_fields(buffer, n, fields, db->field_count);
    return 1;
}

int db_add(DbHandle* db, IndexHandle* ix, const char* const* values) {
    db_error = 0;
    if ((ix ? !check(db, ix) : !db_valid(db)) || !db_writable(db))
        return -1;
    if (!values) {
        db_error = 4;
        return -1;
    }
    return jn_change(db, [&] { return add_record(db, ix, values); });
}

int db_update(DbHandle* db, IndexHandle* ix, const char* const* values) {
    db_error = 0;
    if (!check(db, ix) || !db_writable(db))
        return -1;
    if (!values) {
        db_error = 4;
        return -1;
    }
    return jn_change(db, [&] { return update_record(db, ix, values); });
}

int db_delete(DbHandle* db, IndexHandle* ix) {
    db_error = 0;
    if (!check(db, ix) || !db_writable(db))
        return -1;
    return jn_change(db, [&] { return delete_record(db, ix); });
}

int db_begin(DbHandle* db) {
    db_error = 0;
    if (!db_valid(db))
        return -1;
    DbJournal& j = db->journal;
    if (j.depth == 0) {
        // Whatever came before the group is kept by itself.
        if (jn_commit_or_undo(db) != 1)
            return -1;
        j.undone = false;
    }
    j.depth = 1;
    return 1;
}

int db_commit(DbHandle* db) {
    db_error = 0;
    if (!db_valid(db))
        return -1;
    DbJournal& j = db->journal;
    const bool undone = j.undone;
    j.depth = 0;
    j.undone = false;
    if (undone) {
        db_error = j.undone_error ? j.undone_error : 9;
        db_disk_full = j.undone_full;
        return -1;
    }
    db_disk_full = false;
    return jn_commit_or_undo(db);
}

int db_rollback(DbHandle* db) {
    db_error = 0;
    if (!db_valid(db))
        return -1;
    DbJournal& j = db->journal;
    j.depth = 0;
    j.undone = false;
    return jn_undo(db);
}
