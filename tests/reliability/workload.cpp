// The reliability workload and its check (see workload.h).
#include "workload.h"

#include "platform/dos.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

constexpr int kDisks = 20;          // first part: 20 disks of 9 files = 200 adds
constexpr int kFilesPerDisk = 9;
constexpr int kMixed = 120;         // second part: deletes, updates and adds

// A text of n characters from a fixed pattern (varied lengths, no NULs).
std::string filler(int n, int salt) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('A' + (i * 7 + salt) % 26);
    return s;
}

std::string num(const char* fmt, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

RelValues disk_record(int id, int disk) {
    RelValues v;
    v[CAT_DISKNO] = num("%04d", disk);
    v[CAT_DISKTRAY] = num("T%02d", disk % 7);
    v[CAT_DISKTITLE] = "Disk " + filler(5 + disk % 20, disk);
    v[CAT_DISK_CAT] = num("CAT%d", disk % 4);
    v[CAT_DISK_SUB] = num("SUB%d", disk % 3);
    v[CAT_DATEMO] = "12";
    v[CAT_DATEDA] = num("%02d", 1 + disk % 28);
    v[CAT_DATEYR] = "26";
    v[CAT_VOLUMEID] = num("VOL%04d", disk);
    v[CAT_NO_FILES] = num("%d", kFilesPerDisk);
    v[CAT_NO_DIR] = "0";
    v[CAT_USED] = num("%d", 1000 * disk);
    v[CAT_AVAIL] = num("%d", 360000 - 1000 * disk);
    v[CAT_LABELDATE] = "12/22/26";
    v[CAT_COMMENT1] = filler(disk % 30, disk + 1);
    v[CAT_COMMENT2] = num("#%d", id);
    v[CAT_HEADER] = cat_header_disk;
    v[CAT_REC_TYPE] = cat_type_detail;
    return v;
}

RelValues file_record(int id, int disk, int file) {
    RelValues v;
    v[CAT_DISKNO] = num("%04d", disk);
    v[CAT_DISKTRAY] = num("T%02d", disk % 7);
    v[CAT_FILENAME] = num("F%05d", id) + ".DAT";
    v[CAT_TYPE] = "DAT";
    v[CAT_DATE] = "12-22-26";
    v[CAT_TIME] = num("%d:00p", 1 + file % 12);
    v[CAT_SIZE] = num("%d", 100 * id);
    v[CAT_READ] = file % 2 ? "R" : "";
    v[CAT_ARCHIVE] = "A";
    v[CAT_COMMENT1] = filler((id * 13) % 40, id);
    v[CAT_COMMENT2] = num("#%d", id);
    v[CAT_HEADER] = cat_header_file;
    v[CAT_REC_TYPE] = cat_type_file;
    return v;
}

std::vector<RelOp> make_ops() {
    std::vector<RelOp> ops;
    std::map<int, RelValues> live;
    std::vector<int> files;  // ids of live file records, in order of adding
    int next_id = 1;
    auto add = [&](RelValues v, int id) {
        ops.push_back({RelOpKind::add, id, v});
        live[id] = v;
    };
    for (int d = 1; d <= kDisks; ++d) {
        const int disk_id = next_id++;
        add(disk_record(disk_id, d), disk_id);
        for (int f = 0; f < kFilesPerDisk - 1; ++f) {
            const int id = next_id++;
            add(file_record(id, d, f), id);
            files.push_back(id);
        }
    }
    ops.push_back({RelOpKind::checkpoint, 0, {}});
    // Fixed stride through the file records so that deletes and updates are
    // spread over the file (free areas between live records).
    size_t pick = 0;
    auto next_file = [&]() {
        pick = (pick + 37) % files.size();
        return files[pick];
    };
    for (int i = 0; i < kMixed; ++i) {
        switch (i % 4) {
        case 0: {  // delete a file record (every eighth time a disk record)
            int id = next_file();
            if (i % 32 == 0) {
                for (const auto& [lid, v] : live)
                    if (v[CAT_HEADER] == cat_header_disk) { id = lid; break; }
            } else {
                files.erase(files.begin() + long(pick));
            }
            ops.push_back({RelOpKind::remove, id, {}});
            live.erase(id);
            break;
        }
        case 1: {  // grow: the record moves (to a free area or the end)
            const int id = next_file();
            RelValues v = live[id];
            v[CAT_COMMENT1] += filler(30 + i % 20, i);
            ops.push_back({RelOpKind::update, id, v});
            live[id] = v;
            break;
        }
        case 2: {  // shrink: the record stays and frees its tail
            const int id = next_file();
            RelValues v = live[id];
            v[CAT_COMMENT1] = v[CAT_COMMENT1].substr(0, v[CAT_COMMENT1].size() / 3);
            v[CAT_SIZE] = "0";
            ops.push_back({RelOpKind::update, id, v});
            live[id] = v;
            break;
        }
        default: {  // a new file record, into freed space when it fits
            const int id = next_id++;
            add(file_record(id, 1 + i % kDisks, i), id);
            files.push_back(id);
            break;
        }
        }
        // The rebuild leaves a compact file; the later checkpoint closes a file
        // with free areas, which the adds after it reuse.
        if (i == kMixed / 4) ops.push_back({RelOpKind::rebuild, 0, {}});
        if (i == 2 * kMixed / 3) ops.push_back({RelOpKind::checkpoint, 0, {}});
    }
    return ops;
}

// The key of a record in the index the workload finds it through.
bool is_disk(const RelValues& v) { return v[CAT_HEADER] == cat_header_disk; }

struct Runner {
    RelProgress p;
    DbHandle* db = nullptr;
    IndexHandle* by_disk = nullptr;  // Idex1
    IndexHandle* by_file = nullptr;  // Idex4
    std::map<int, RelValues> live;
    const char* name = "";

    // Checks that an engine call during which an injected fault hit failed.
    template <class F>
    bool call(const char* what, F f) {
        const long before = dos_fault_hits();
        const bool ok = f();
        if (ok && dos_fault_hits() != before && !p.unreported) {
            p.unreported = true;
            p.unreported_what = what;
        }
        if (!ok && p.failure.empty())
            p.failure = std::string(what) + ": db_error " + std::to_string(db_error) +
                        ", dos_error " + std::to_string(dos_error);
        return ok;
    }

    bool open() {
        return call("db_open", [&] {
                   db = db_open(name);
                   if (db && db_error != 0) {  // opened without its index file
                       db_close(db);
                       db = nullptr;
                   }
                   return db != nullptr;
               }) &&
               call("idx_get", [&] {
                   by_disk = idx_get(db, "Idex1");
                   by_file = idx_get(db, "Idex4");
                   return by_disk && by_file;
               });
    }

    // Stands the right index on the record (through its key) and checks its id.
    bool find(const RelValues& v, IndexHandle*& ix) {
        ix = is_disk(v) ? by_disk : by_file;
        const char* disk_key[] = {v[CAT_DISKNO].c_str(), v[CAT_DISKTRAY].c_str(),
                                  v[CAT_HEADER].c_str()};
        const char* file_key[] = {v[CAT_FILENAME].c_str(), v[CAT_REC_TYPE].c_str()};
        if (db_find(db, ix, is_disk(v) ? disk_key : file_key) != 2) return false;
        std::vector<char> buf(4096);
        std::vector<char*> fields(CAT_FIELD_COUNT + 1);
        return db_read(db, ix, fields.data(), buf.data(), int(buf.size())) == 1 &&
               fields[CAT_COMMENT2] && v[CAT_COMMENT2] == fields[CAT_COMMENT2];
    }

    // The copy is made beside the database, the old files are renamed aside,
    // the copy renamed in, the old files deleted; a failed step puts back
    // what it can, as the program's "Rebuild Data file" does.
    bool rebuild() {
        // A copy made without the source's index file (db_error 12) is
        // reported as such: the workload counts it as a failed step.
        if (!call("db_copy",
                  [&] { return db_copy(name, "RELNEW", nullptr, 0) == 1 && db_error == 0; })) {
            db_destroy("RELNEW");
            return false;
        }
        if (!call("db_rename aside", [&] { return db_rename(name, "RELOLD") == 1; })) {
            db_destroy("RELNEW");
            return false;
        }
        if (!call("db_rename in", [&] { return db_rename("RELNEW", name) == 1; })) {
            db_rename("RELOLD", name);
            return false;
        }
        if (!call("db_destroy", [&] { return db_destroy("RELOLD") == 1; })) return false;
        // The copy's indexes are made afresh, as the program's rebuild does.
        DbHandle* fresh = nullptr;
        // The index file about to be replaced is opened too: a fault met
        // there shows as db_error 12, and counts as a failed step.
        bool made = call("db_open before a new index file", [&] {
            fresh = db_open(name);
            return fresh && db_error == 0;
        });
        made = made && call("new index file", [&] {
            return db_new_index_file(fresh, 512, 1) == 1 &&
                   cat_schema_make_indexes(fresh, nullptr) == 0;
        });
        const bool closed = fresh && call("db_close", [&] { return db_close(fresh) == 1; });
        return made && closed;
    }

    bool step(const RelOp& op) {
        std::array<const char*, CAT_FIELD_COUNT> vals{};
        for (int i = 0; i < CAT_FIELD_COUNT; ++i) vals[size_t(i)] = op.values[size_t(i)].c_str();
        IndexHandle* ix = nullptr;
        switch (op.kind) {
        case RelOpKind::add:
            return call("db_add", [&] { return db_add(db, by_disk, vals.data()) == 1; });
        case RelOpKind::update:
            return call("db_find", [&] { return find(live[op.id], ix); }) &&
                   call("db_update", [&] { return db_update(db, ix, vals.data()) == 1; });
        case RelOpKind::remove:
            return call("db_find", [&] { return find(live[op.id], ix); }) &&
                   call("db_delete", [&] { return db_delete(db, ix) == 1; });
        case RelOpKind::checkpoint: {
            const bool closed = call("db_close", [&] { return db_close(db) == 1; });
            db = nullptr;
            return closed && open();
        }
        case RelOpKind::rebuild: {
            const bool closed = call("db_close", [&] { return db_close(db) == 1; });
            db = nullptr;
            return closed && rebuild() && open();
        }
        }
        return false;
    }
};

}  // namespace

void rel_remove(const char* name) {
    dos_fault_inject(0, 0, 0);
    for (const std::string base : {std::string(name), std::string("RELNEW"), std::string("RELOLD")}) {
        dos_unlink((base + ".DB").c_str());
        dos_unlink((base + ".IDX").c_str());
    }
}

const std::vector<RelOp>& rel_ops() {
    static const std::vector<RelOp> ops = make_ops();
    return ops;
}

RelProgress rel_run(const char* name, RelStepHook hook) {
    Runner r;
    r.name = name;
    if (!r.call("cat_schema_create", [&] { return cat_schema_create(name, nullptr) == 0; }))
        return r.p;
    r.p.created = 1;
    if (hook) hook(0);  // the catalogue is whole: a kill from here on finds it
    if (!r.open()) return r.p;
    const std::vector<RelOp>& ops = rel_ops();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (!r.step(ops[i])) {
            r.p.in_flight = int(i);
            if (r.db) r.call("db_close", [&] { return db_close(r.db) == 1; });
            return r.p;
        }
        if (ops[i].kind == RelOpKind::add || ops[i].kind == RelOpKind::update)
            r.live[ops[i].id] = ops[i].values;
        else if (ops[i].kind == RelOpKind::remove)
            r.live.erase(ops[i].id);
        r.p.done = int(i) + 1;
        if (hook) hook(r.p.done);
    }
    r.p.closed = r.call("db_close", [&] { return db_close(r.db) == 1; });
    if (!r.p.closed) r.p.in_flight = int(ops.size());  // the close itself
    return r.p;
}

bool rel_repair_allowed(const RelProgress& p) {
    const std::vector<RelOp>& ops = rel_ops();
    return p.in_flight >= 0 && p.in_flight < int(ops.size()) &&
           ops[size_t(p.in_flight)].kind == RelOpKind::rebuild;
}

RelExpect rel_expect(const RelProgress& p) {
    RelExpect e;
    e.created = p.created != 0;
    const std::vector<RelOp>& ops = rel_ops();
    for (int i = 0; i < p.done; ++i) {
        const RelOp& op = ops[size_t(i)];
        if (op.kind == RelOpKind::add || op.kind == RelOpKind::update)
            e.kept[op.id] = op.values;
        else if (op.kind == RelOpKind::remove)
            e.kept.erase(op.id);
    }
    if (p.in_flight >= 0 && p.in_flight < int(ops.size())) {
        const RelOp& op = ops[size_t(p.in_flight)];
        if (op.kind == RelOpKind::checkpoint || op.kind == RelOpKind::rebuild) return e;
        e.flight_id = op.id;
        const auto old = e.kept.find(op.id);
        if (old != e.kept.end()) e.flight_ok.push_back(old->second);
        if (op.kind != RelOpKind::remove) e.flight_ok.push_back(op.values);
        e.flight_may_vanish = op.kind != RelOpKind::update;
        e.flight_may_double = op.kind == RelOpKind::update;
        e.kept.erase(op.id);
    }
    return e;
}

std::string rel_text(const RelValues& v) {
    std::string s;
    for (const std::string& f : v) s += "[" + f + "]";
    return s;
}

namespace {

// Faults db_check may report after the index file was rebuilt: the free
// areas of the data file are no longer listed (they stay unused until the
// data file is rebuilt, as designed).
bool lost_free_area(const std::string& fault) {
    return fault.rfind("free space: area ", 0) == 0 &&
           (fault.find("has no offset entry") != std::string::npos ||
            fault.find("has 0 size entries") != std::string::npos);
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 5; ++i) s += "\n  " + v[i];
    return s;
}

}  // namespace

RelVerdict rel_verify(const char* name, const RelExpect& expect) {
    dos_fault_inject(0, 0, 0);
    RelVerdict v;
    auto fail = [&](const std::string& why) {
        v.ok = false;
        v.why = why;
        return v;
    };
    DbHandle* db = db_open(name);
    if (!expect.created) {
        // A failed create promises no catalogue; what it left must still
        // open without harm (or not at all) and hold no record.
        if (!db) return v;
        IndexHandle* phys = idx_get(db, db_physical_index);
        const int r = db_first(db, phys);
        db_close(db);
        if (r == 1) return fail("a record in a catalogue whose create failed");
        return v;
    }
    if (!db) {
        return fail("db_open: db_error " + std::to_string(db_error) + " with " +
                    std::to_string(expect.kept.size()) + " records promised");
    }
    std::vector<std::string> faults;
    if (std::getenv("ZELNOR_REL_TRUST") && db_error == 0) {
        // As the program does: the index file is trusted and used at once.
        // New records go in before anything is checked.
        IndexHandle* ix = idx_get(db, "Idex4");
        for (int k = 0; ix && k < 30; ++k) {
            RelValues extra = file_record(90000 + k, 1, k);
            extra[CAT_COMMENT1] = filler(k * 3, k);
            std::array<const char*, CAT_FIELD_COUNT> vals{};
            for (int i = 0; i < CAT_FIELD_COUNT; ++i) vals[size_t(i)] = extra[size_t(i)].c_str();
            db_add(db, ix, vals.data());
        }
    }
    // The catalogue needs its eleven indexes; an index file without them is
    // as damaged as a broken one ("Create New Index file" mends both).
    bool indexes_whole = db_error == 0;
    for (int i = 0; indexes_whole && i < cat_index_count; ++i)
        indexes_whole = idx_get(db, cat_indexes[i].name) != nullptr;
    if (!indexes_whole || db_check(db, faults) != 1) {
        v.rebuilt = true;
        if (db_new_index_file(db, 512, 1) != 1 || cat_schema_make_indexes(db, nullptr) != 0) {
            const int e = db_error;
            db_close(db);
            return fail("index rebuild: db_error " + std::to_string(e) + join(faults));
        }
        faults.clear();
        if (db_check(db, faults) < 0) {
            db_close(db);
            return fail("db_check after rebuild could not run");
        }
        std::vector<std::string> real;
        for (const std::string& f : faults)
            if (!lost_free_area(f)) real.push_back(f);
        if (!real.empty()) {
            db_close(db);
            return fail("db_check after rebuild:" + join(real));
        }
    }
    // Every record through the physical walk, by id.
    std::multimap<int, RelValues> found;
    IndexHandle* phys = idx_get(db, db_physical_index);
    std::vector<char> buf(8192);
    std::vector<char*> fields(CAT_FIELD_COUNT + 1);
    int r = db_first(db, phys);
    while (r == 1) {
        if (db_read(db, phys, fields.data(), buf.data(), int(buf.size())) != 1) break;
        RelValues rec;
        for (int i = 0; i < CAT_FIELD_COUNT; ++i) rec[size_t(i)] = fields[size_t(i)] ? fields[size_t(i)] : "";
        int id = 0;
        if (std::sscanf(rec[CAT_COMMENT2].c_str(), "#%d", &id) != 1) {
            db_close(db);
            return fail("record without an id: " + rel_text(rec));
        }
        found.emplace(id, rec);
        r = db_next(db, phys);
    }
    if (r != -3) {
        const int e = db_error;
        db_close(db);
        return fail("physical walk stopped: result " + std::to_string(r) + " db_error " +
                    std::to_string(e));
    }
    std::string why;
    for (const auto& [id, want] : expect.kept) {
        const auto range = found.equal_range(id);
        const long n = std::distance(range.first, range.second);
        if (n != 1)
            why += "\n  record #" + std::to_string(id) + " found " + std::to_string(n) + " times";
        else if (range.first->second != want)
            why += "\n  record #" + std::to_string(id) + " is " + rel_text(range.first->second) +
                   "\n    wanted " + rel_text(want);
    }
    for (const auto& [id, rec] : found) {
        if (expect.kept.count(id)) continue;
        if (id >= 90000 && std::getenv("ZELNOR_REL_TRUST")) continue;
        if (id != expect.flight_id) {
            why += "\n  record #" + std::to_string(id) + " should not be there";
            continue;
        }
        bool allowed = false;
        for (const RelValues& ok : expect.flight_ok) allowed = allowed || ok == rec;
        if (!allowed) why += "\n  in-flight record #" + std::to_string(id) + " is " + rel_text(rec);
    }
    if (expect.flight_id) {
        const long n = long(found.count(expect.flight_id));
        if (n == 0 && !expect.flight_may_vanish)
            why += "\n  in-flight update lost record #" + std::to_string(expect.flight_id);
        if (n > (expect.flight_may_double ? 2 : 1))
            why += "\n  in-flight record #" + std::to_string(expect.flight_id) + " found " +
                   std::to_string(n) + " times";
    }
    if (!why.empty()) {
        db_close(db);
        return fail("records:" + why);
    }
    // Still usable: a new record goes in and is found through its index.
    RelValues extra = file_record(99999, 1, 0);
    std::array<const char*, CAT_FIELD_COUNT> vals{};
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) vals[size_t(i)] = extra[size_t(i)].c_str();
    IndexHandle* by_file = idx_get(db, "Idex4");
    const char* key[] = {extra[CAT_FILENAME].c_str(), extra[CAT_REC_TYPE].c_str()};
    if (!by_file || db_add(db, by_file, vals.data()) != 1 || db_find(db, by_file, key) != 2) {
        const int e = db_error;
        db_close(db);
        return fail("adding after recovery: db_error " + std::to_string(e));
    }
    faults.clear();
    if (db_check(db, faults) < 0) {
        db_close(db);
        return fail("db_check after the new record could not run");
    }
    std::vector<std::string> real;
    for (const std::string& f : faults)
        if (!(v.rebuilt && lost_free_area(f))) real.push_back(f);
    if (db_close(db) != 1) return fail("db_close after recovery: db_error " + std::to_string(db_error));
    if (!real.empty()) return fail("db_check after the new record:" + join(real));
    // The new record must still be there after the close.
    db = db_open(name);
    int count = 0;
    if (db) {
        phys = idx_get(db, db_physical_index);
        for (r = db_first(db, phys); r == 1; r = db_next(db, phys)) ++count;
        db_close(db);
    }
    if (count != int(found.size()) + 1)
        return fail("after the new record: " + std::to_string(count) + " records, wanted " +
                    std::to_string(found.size() + 1));
    return v;
}
