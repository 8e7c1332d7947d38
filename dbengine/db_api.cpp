// The engine's whole-database operations: initialisation, the open list,
// create, open, close, destroy, rename, copy and a new index file.
#include "dbengine/db_int.h"
#include "platform/dos.h"

#include <algorithm>
#include <new>

// ---- Globals ------------------------------------------------------------------------

int db_error = 0;
bool db_disk_full = false;
std::vector<DbHandle*> db_open_list;
std::vector<uint8_t> db_key;
int db_key_length = 0;
DbProgress db_progress = nullptr;

const std::array<std::string_view, 25> db_error_text = {{
    /*  0 */ "",
    /*  1 */ "Not a valid database handle ..",
    /*  2 */ "Not a valid index handle ..",
    /*  3 */ "Cannot destroy a database in use ..",
    /*  4 */ "No current record to process..",
    /*  5 */ "OUT OF MEMORY..",
    /*  6 */ "Operation not allowed for this index ..",
    /*  7 */ "I/O error ..Possible corrupted Db file",
    /*  8 */ "Use of UNKNOWN index name or File is Empty ..",
    /*  9 */ "Corrupted file.. Internal error",
    /* 10 */ "File not found ..",
    /* 11 */ "Key is too long for buffer size ..",
    /* 12 */ "Corrupted index file ..",
    /* 13 */ "Too many indexes for one database ..",
    /* 14 */ "NO marked record ..",
    /* 15 */ "Cannot rename database ..",
    /* 16 */ "Cannot make filename ..",
    /* 17 */ "New index name duplicates existing ..",
    /* 18 */ "Name is not name of field ..",
    /* 19 */ "Can't copy database to itself ..",
    /* 20 */ "Blocksize too big for buffer pool ..",
    /* 21 */ "Index file already exists ..",
    /* 22 */ "Already initialized ..",
    /* 23 */ "Database in use by another program ..",
    /* 24 */ "Database is read-only ..",
}};

// ---- Local functions ----------------------------------------------------------------

static bool exit_hook_added = false;

static void shutdown_at_exit() {
    if (bt_pool_block_size() != 0)
        db_shutdown();
}

// Initialises with 5 x 512 when nothing did yet.
static bool ensure_init() {
    return bt_pool_block_size() != 0 || db_init(5, 512) == 1;
}

static DbHandle* open_by_path(const std::string& data_path) {
    for (DbHandle* db : db_open_list)
        if (db->data_path == data_path)
            return db;
    return nullptr;
}

static void unlist(DbHandle* db) {
    db_open_list.erase(std::remove(db_open_list.begin(), db_open_list.end(), db),
                       db_open_list.end());
}

// Closes a handle that failed half-way through opening, keeping db_error.
static void discard(DbHandle* db) {
    const int error = db_error;
    db_close_index_part(db);
    dat_close(db);
    unlist(db);
    delete db;
    db_error = error;
}

static DbHandle* open_database(const char* name, bool read_only) {
    std::string data_path, index_path;
    if (!db_make_paths(name, data_path, index_path))
        return nullptr;
    if (open_by_path(data_path)) {
        db_error = 3;
        return nullptr;
    }
    if (!db_key_ready())
        return nullptr;
    DbHandle* db = new DbHandle;
    db_open_list.insert(db_open_list.begin(), db);
    db->data_path = data_path;
    db->index_path = index_path;
    db->read_only = read_only;
    // A change a crash cut off is undone first, for a reader too (it would
    // read half a change). A reader that cannot write (read-only files or
    // media) reads the files as they are.
    bool recovered = jn_recover(data_path, index_path) == 1;
    if (!recovered && read_only && db_error != DB_ERR_IN_USE) {
        db_error = 0;
        recovered = true;
    }
    if (!recovered || dat_open(db) != 1) {
        discard(db);
        return nullptr;
    }
    if (db_open_index_part(db) != 1) {
        const int error = db_error;
        db_close_index_part(db);
        // An index file that is busy or read-only is not damaged: the open
        // fails rather than going on without it.
        if (error == DB_ERR_IN_USE || error == DB_ERR_READ_ONLY) {
            db_error = error;
            discard(db);
            return nullptr;
        }
        if (!db_physical_only(db)) {
            discard(db);
            return nullptr;
        }
        db_error = error;  // normally 12; the handle works in physical order
    }
    return db;
}

static DbHandle* create_database(const char* name, int block_size, const char* const* names) {
    std::string data_path, index_path;
    if (!db_make_paths(name, data_path, index_path))
        return nullptr;
    if (open_by_path(data_path)) {
        db_error = 3;
        return nullptr;
    }
    // A journal left by an earlier database of this name belongs to nothing now.
    const std::string journal = jn_path(data_path);
    if (dos_exists(journal.c_str()) && dos_unlink(journal.c_str()) != 0) {
        db_error = dos_error == DOSERR_SHARING_VIOLATION ? DB_ERR_IN_USE : 7;
        return nullptr;
    }
    // Every opener locks the data file before the index file, so a data file
    // that can be truncated has an index file nobody holds either.
    if (dat_create(data_path, names) != 1)
        return nullptr;
    if (db_create_index_file(index_path, block_size) != 1) {
        dos_unlink(data_path.c_str());
        return nullptr;
    }
    DbHandle* db = open_database(name, false);
    if (db && db_error != 0) {  // opened without its fresh index file
        db_close(db);
        db_error = 9;
        return nullptr;
    }
    return db;
}

// The records of source (through ix) into dest; 1 when the walk reached the end.
static int copy_records(DbHandle* src, IndexHandle* ix, DbHandle* dest) {
    std::vector<char> buffer;
    std::vector<char*> fields(size_t(src->field_count) + 1);
    int32_t count = 0;
    int r = db_first(src, ix);
    while (r == 1) {
        int size = 0;
        if (db_record_size(src, ix, &size) != 1)
            return -1;
        if (buffer.size() < size_t(size) + 1)
            buffer.resize(size_t(size) + 1);
        if (db_read(src, ix, fields.data(), buffer.data(), size + 1) != 1 ||
            db_add(dest, nullptr, fields.data()) != 1)
            return -1;
        if (db_progress)
            db_progress(++count);
        r = db_next(src, ix);
    }
    return r == -3 ? 1 : -1;
}

// Defines in dest every index of src but the "Physical Index", in src's list order.
static int copy_indexes(DbHandle* src, DbHandle* dest) {
    for (const auto& ix : src->indexes) {
        if (ix->name == db_physical_index)
            continue;
        std::vector<const char*> names;
        for (int k : ix->keys)
            names.push_back(src->field_names[size_t(k)].c_str());
        names.push_back(nullptr);
        const DbProgress saved = db_progress;
        db_progress = nullptr;
        const int r = idx_create(dest, ix->name.c_str(), names.data());
        db_progress = saved;
        if (r != 1)
            return -1;
    }
    return 1;
}

static int copy_database(const char* source, const char* dest_name, const char* index_name,
                         int block_size) {
    std::string src_data, src_index, dst_data, dst_index;
    if (!db_make_paths(source, src_data, src_index) ||
        !db_make_paths(dest_name, dst_data, dst_index))
        return -1;
    if (src_data == dst_data ||
        (dos_exists(dst_data.c_str()) && dos_same_file(src_data.c_str(), dst_data.c_str()))) {
        db_error = 19;
        return -1;
    }
    DbHandle* src = db_open(source);
    if (!src)
        return -1;
    // 12: the source's index file could not be used (damaged, or a read of
    // it failed); its records are copied all the same, as a repair needs.
    const int opened = db_error;
    IndexHandle* ix = nullptr;
    if (index_name && db_error == 0 && !(ix = idx_get(src, index_name))) {
        const int error = db_error;
        db_close(src);
        db_error = error;
        return -1;
    }
    if (!ix)
        ix = idx_get(src, db_physical_index);
    if (block_size == 0) {
        block_size = bt_file_block_size(src_index.c_str());
        if (block_size <= 0 && opened == 0) {
            // The index file opened sound a moment ago: its header could not
            // be read again (a read fault), which is no reason for 512.
            db_close(src);
            db_error = 9;
            return -1;
        }
        if (block_size <= 0)
            block_size = 512;
    }
    std::vector<const char*> names;
    for (const std::string& n : src->field_names)
        names.push_back(n.c_str());
    names.push_back(nullptr);
    db_error = 0;
    DbHandle* dest = db_create(dest_name, block_size, names.data());
    // The copy is new: it reaches the disk in one commit at its end.
    int result = dest && ix ? db_begin(dest) : -1;
    if (result == 1)
        result = copy_indexes(src, dest);
    // In data-file order the records come from the salvage walk, which goes
    // on past damage: every whole record is copied, not only those before it.
    const bool physical = ix && ix->number == 0;
    if (result == 1 && !physical)
        result = copy_records(src, ix, dest);
    int error = db_error;
    if (db_close(src) != 1 && result == 1) {
        result = -1;  // a failed step of the source is reported, never passed over
        error = db_error;
    }
    if (result == 1 && physical) {
        DbSalvageReport passed;
        result = db_salvage_into(source, dest, passed);
        error = db_error;
    }
    if (result == 1 && db_commit(dest) != 1) {
        result = -1;
        error = db_error;
    }
    const int closed_dest = dest ? db_close(dest) : 1;
    if (result == 1 && closed_dest != 1)
        return -1;  // the copy did not reach the disk whole
    db_error = result == 1 ? opened : error;
    return result;
}

static int destroy_database(const char* name) {
    std::string data_path, index_path;
    if (!db_make_paths(name, data_path, index_path))
        return -1;
    if (open_by_path(data_path)) {
        db_error = 3;
        return -1;
    }
    // Every opener holds the data file while it holds the index file.
    const bool data_gone = dos_unlink(data_path.c_str()) == 0;
    if (!data_gone && dos_error == DOSERR_SHARING_VIOLATION) {
        db_error = DB_ERR_IN_USE;  // held by a reader: the index file stays too
        return -1;
    }
    const bool index_gone = dos_unlink(index_path.c_str()) == 0;
    const std::string journal = jn_path(data_path);
    if (dos_exists(journal.c_str()))
        dos_unlink(journal.c_str());
    if (data_gone && index_gone)
        return 1;
    db_error = !index_gone && dos_error == DOSERR_SHARING_VIOLATION ? DB_ERR_IN_USE : 10;
    return -1;
}

static int rename_database(const char* old_name, const char* new_name) {
    std::string od, oi, nd, ni;
    if (!db_make_paths(old_name, od, oi) || !db_make_paths(new_name, nd, ni))
        return -1;
    if (open_by_path(od) || open_by_path(nd)) {
        db_error = 3;
        return -1;
    }
    if (dos_rename(od.c_str(), nd.c_str()) != 0) {
        db_error = dos_error == DOSERR_SHARING_VIOLATION ? DB_ERR_IN_USE : 15;
        return -1;
    }
    if (dos_rename(oi.c_str(), ni.c_str()) != 0) {
        const int error = dos_error == DOSERR_SHARING_VIOLATION ? DB_ERR_IN_USE : 15;
        dos_rename(nd.c_str(), od.c_str());
        db_error = error;
        return -1;
    }
    // A change a crash left undone goes with the files it belongs to.
    const std::string oj = jn_path(od), nj = jn_path(nd);
    if (dos_exists(oj.c_str())) {
        if (dos_exists(nj.c_str()))
            dos_unlink(nj.c_str());
        dos_rename(oj.c_str(), nj.c_str());
    }
    return 1;
}

static int new_index_file(DbHandle* db, int block_size, int replace) {
    std::string data_path, index_path;
    if (!db_make_paths(db->data_path.c_str(), data_path, index_path))
        return -1;
    // Refused before anything is closed, so the database keeps its indexes.
    if (replace != 1 && dos_exists(index_path.c_str())) {
        db_error = 21;
        return -1;
    }
    // What came before is kept by itself; the new file is then made as
    // one change (its blocks are new: only the data file's are saved).
    if (jn_commit_or_undo(db) != 1)
        return -1;
    if (db_close_index_part(db) != 1)
        return -1;
    db->index_path = index_path;
    if (db_create_index_file(index_path, block_size) == 1 && db_open_index_part(db) == 1 &&
        df_prepare_index(db) == 1)
        return 1;
    const int error = db_error;
    db_close_index_part(db);
    db_physical_only(db);
    db_error = error;
    return -1;
}

// ---- Internal functions ---------------------------------------------------------------

bool db_writable(DbHandle* db) {
    if (!db->read_only)
        return true;
    db_error = DB_ERR_READ_ONLY;
    return false;
}

int db_open_failure(const std::string& path, int other, bool writing) {
    if (dos_error == DOSERR_SHARING_VIOLATION)
        return DB_ERR_IN_USE;
    if (!writing)
        return other;
    if (dos_error == DOSERR_WRITE_PROTECT)
        return DB_ERR_READ_ONLY;
    uint8_t attrib = 0;
    const int cause = dos_error;
    const bool read_only = cause == DOSERR_ACCESS_DENIED && dos_getattr(path.c_str(), attrib) == 0 &&
                           (attrib & DOSATTR_READONLY);
    dos_error = cause;
    return read_only ? DB_ERR_READ_ONLY : other;
}

bool db_valid(DbHandle* db) {
    if (db && std::find(db_open_list.begin(), db_open_list.end(), db) != db_open_list.end())
        return true;
    db_error = 1;
    return false;
}

bool db_valid_index(DbHandle* db, IndexHandle* ix) {
    if (!db_valid(db))
        return false;
    for (const auto& i : db->indexes)
        if (i.get() == ix)
            return true;
    db_error = 2;
    return false;
}

bool db_key_ready() {
    if (!db_key.empty())
        return true;
    try {
        db_key.assign(size_t(bt_pool_block_size()), 0);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return false;
    }
    return true;
}

// ---- Public functions --------------------------------------------------------------

std::string_view db_error_message(int code) {
    return code >= 0 && code < int(db_error_text.size()) ? db_error_text[size_t(code)] : "";
}

int db_init(int buffer_count, int block_size) {
    db_error = 0;
    if (bt_pool_block_size() != 0) {
        db_error = 22;
        return -1;
    }
    if (!exit_hook_added) {
        dos_add_exit_hook(shutdown_at_exit);
        exit_hook_added = true;
    }
    if (bt_init(buffer_count, block_size) != 1) {
        db_error = 9;
        return -1;
    }
    // The key buffer has the pool's block size; a later pool may differ.
    db_key.clear();
    return 1;
}

int db_shutdown() {
    db_error = 0;
    int first = 0;
    while (!db_open_list.empty())
        if (db_close(db_open_list.front()) != 1 && first == 0)
            first = db_error;
    const int r = bt_shutdown();
    db_error = r != 1 ? 9 : first;
    return db_error == 0 ? 1 : -1;
}

DbProgress db_set_progress(DbProgress callback) {
    const DbProgress old = db_progress;
    db_progress = callback;
    return old;
}

DbHandle* db_create(const char* name, int block_size, const char* const* field_names) {
    db_error = 0;
    if (!ensure_init())
        return nullptr;
    try {
        return create_database(name, block_size, field_names);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return nullptr;
    }
}

static DbHandle* open_entry(const char* name, bool read_only) {
    db_error = 0;
    if (!ensure_init())
        return nullptr;
    try {
        return open_database(name, read_only);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return nullptr;
    }
}

DbHandle* db_open(const char* name) {
    return open_entry(name, false);
}

DbHandle* db_open_read(const char* name) {
    return open_entry(name, true);
}

int db_read_only(DbHandle* db) {
    db_error = 0;
    return db_valid(db) ? int(db->read_only) : -1;
}

int db_close(DbHandle* db) {
    db_error = 0;
    if (!db_valid(db))
        return -1;
    // An open group is kept (its failure, if one undid it, was reported then).
    db_disk_full = false;
    db->journal.depth = 0;
    db->journal.undone = false;
    int error = 0;
    if (jn_commit_or_undo(db) != 1)
        error = db_error;
    if (jn_close(db) != 1 && error == 0)
        error = db_error;
    for (const auto& ix : db->indexes)
        if (ix->tree && bt_flush(ix->tree) != 1 && error == 0)
            error = 9;
    if (db_close_index_part(db) != 1 && error == 0)
        error = db_error;
    if (dat_close(db) != 1 && error == 0)
        error = db_error;
    unlist(db);
    delete db;
    db_error = error;
    return error == 0 ? 1 : -1;
}

int db_destroy(const char* name) {
    db_error = 0;
    try {
        return destroy_database(name);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}

int db_rename(const char* old_name, const char* new_name) {
    db_error = 0;
    try {
        return rename_database(old_name, new_name);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}

int db_copy(const char* source, const char* dest, const char* index_name, int block_size) {
    db_error = 0;
    try {
        return copy_database(source, dest, index_name, block_size);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}

int db_new_index_file(DbHandle* db, int block_size, int replace) {
    db_error = 0;
    if (!db_valid(db) || !db_writable(db))
        return -1;
    return jn_change(db, [&] { return new_index_file(db, block_size, replace); });
}

int db_field_count(DbHandle* db) {
    db_error = 0;
    return db_valid(db) ? db->field_count : -1;
}

const char* db_field_name(DbHandle* db, int i) {
    db_error = 0;
    if (!db_valid(db))
        return nullptr;
    if (i < 0 || i >= db->field_count) {
        db_error = 18;
        return nullptr;
    }
    return db->field_names[size_t(i)].c_str();
}
