// The catalogue workload on the engine and on SQLite, in one run.
//
// A fixed-seed catalogue of disk records (one per ten records) and file
// records (nine per disk) goes through: add all; exact find of every disk
// through Idex1; a walk of every index; closest-match finds by file name;
// update of 10% of the titles; delete of 10% of the disks with their files;
// close and reopen. Each phase is timed per engine and size (10^3, 10^4,
// 10^5 records); the table at the end gives the engine's time over SQLite's
// at the same memory (ratios below 1: the engine is faster).
//
// Engines: the engine with the design pool (22 x 512) and with a pool that
// holds the whole tree; SQLite with one table of 27 TEXT COLLATE NOCASE
// columns and the same 11 indexes, journal_mode=OFF, synchronous=OFF,
// page_size=512, cache of the same bytes as each pool; and SQLite with its
// default settings. Every statement of SQLite commits by itself, as every
// engine operation reaches the file system when it returns.
//
// ZELNOR_BENCH_MAX=n limits the largest size (default 100000).
// ZELNOR_BENCH_BATCH=n commits the adds n at a time.
#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- Workload ------------------------------------------------------------------------

using Record = std::vector<std::string>;  // 27 fields

// Both engines read the same workload and neither changes it. Its strings must outlive the calls
// that are handed pointers into them.
struct Workload {
    std::vector<Record> records;           // disk record, then its files
    // With nine files after each disk, disk d stands at record 10 * d.
    std::vector<size_t> disks;             // indexes of the disk records
    std::vector<std::string> file_probes;  // names for closest-match finds
};

// Takes one draw from rng. The caller must pass the true length of words as n, since nothing here
// checks it.
std::string pick(std::mt19937& rng, const char* const* words, size_t n) {
    return words[rng() % n];
}

// All values come from one seeded generator, so adding, dropping or moving a draw changes
// everything generated after it. The size is rounded down to whole groups of ten: 1000 gives 100
// disks and 900 files, and 1009 gives the same.
Workload make_workload(size_t n) {
    static const char* const cats[] = {"Games", "Tools", "Text", "Basic", "Utils", "Music"};
    static const char* const exts[] = {"EXE", "COM", "TXT", "BAS", "DOC", "DAT", "BAT"};
    std::mt19937 rng(1989);
    Workload w;
    const size_t disk_count = n / 10;
    for (size_t d = 0; d < disk_count; ++d) {
        Record disk(CAT_FIELD_COUNT);
        // Number and tray together identify a disk, which the exact finds, updates and deletes
        // depend on. Disk 1234 becomes number 234 in tray 1, while disk 234 is number 234 in tray
        // 0.
        disk[CAT_DISKNO] = std::to_string(d % 1000);
        disk[CAT_DISKTRAY] = std::to_string(d / 1000);
        disk[CAT_DISKTITLE] = "Disk " + std::to_string(rng() % 100000) + " of the set";
        disk[CAT_DISK_CAT] = pick(rng, cats, 6);
        disk[CAT_DISK_SUB] = pick(rng, cats, 6) + " misc";
        disk[CAT_DATEMO] = "07";
        // Days run from 10 to 27, so they have two digits without padding.
        disk[CAT_DATEDA] = std::to_string(10 + rng() % 18);
        disk[CAT_DATEYR] = "91";
        disk[CAT_VOLUMEID] = "VOL" + std::to_string(rng() % 1000);
        disk[CAT_NO_FILES] = "9";
        disk[CAT_NO_DIR] = "0";
        disk[CAT_USED] = std::to_string(rng() % 360000);
        disk[CAT_AVAIL] = std::to_string(rng() % 360000);
        disk[CAT_LABELDATE] = "12/0" + std::to_string(1 + rng() % 9) + "/91";
        disk[CAT_COMMENT1] = "Label comment " + std::to_string(d);
        disk[CAT_HEADER] = "H";
        disk[CAT_REC_TYPE] = "D";
        w.disks.push_back(w.records.size());
        w.records.push_back(disk);
        for (int f = 0; f < 9; ++f) {
            Record file(CAT_FIELD_COUNT);
            // The files carry their disk's number and tray. The delete phase finds them by these
            // two fields.
            file[CAT_DISKNO] = disk[CAT_DISKNO];
            file[CAT_DISKTRAY] = disk[CAT_DISKTRAY];
            std::string name;
            // The bound is drawn again on each pass. The first letter is certain and an eighth is
            // the last possible, so names have 1 to 8 letters.
            for (int k = 0; k < 1 + int(rng() % 8); ++k)
                name += char('A' + rng() % 26);
            file[CAT_FILENAME] = name + "." + pick(rng, exts, 7);
            file[CAT_TYPE] = "File";
            file[CAT_DATE] = "06/1" + std::to_string(rng() % 10) + "/91";
            file[CAT_TIME] = "10:3" + std::to_string(rng() % 10) + " am";
            char size[16];
            // Zero padding to eight digits makes the text sort in numeric order: 512 is stored as
            // 00000512.
            std::snprintf(size, sizeof size, "%08u", unsigned(rng() % 100000));
            file[CAT_SIZE] = size;
            file[CAT_ARCHIVE] = "*";
            file[CAT_REC_TYPE] = "R";
            w.records.push_back(file);
        }
    }
    // One probe per disk, drawn after all the records, so a change to the probes leaves the
    // records as they are.
    for (size_t i = 0; i < disk_count; ++i) {
        std::string probe;
        for (int k = 0; k < 1 + int(rng() % 4); ++k)
            probe += char('a' + rng() % 26);  // small letters: keys ignore case
        w.file_probes.push_back(probe);
    }
    return w;
}

// ---- Results ---------------------------------------------------------------------------

const char* const phases[] = {"add all",   "find disks",   "walk indexes", "closest file",
                              "update 10%", "delete 10%", "reopen"};
// Must equal the number of entries in phases. Both run functions fill the slots by literal index,
// 0 for the adds to 6 for the reopen, so the order of the names matters too.
constexpr int phase_count = 7;

// Starts at zero because some phases count their items up as they go instead of setting them once.
struct Times {
    double seconds[phase_count] = {};
    long items[phase_count] = {};  // records touched per phase
};
// Filled by bench_workload and read by print_ratios under the same configuration name and size. A
// repeated run replaces the earlier entry.
std::map<std::pair<std::string, size_t>, Times> results;

using Clock = std::chrono::steady_clock;

// Runs f once and returns its wall time in seconds. The steady clock is not moved by changes to
// the system time.
template <class F>
double timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Ends the whole process, so callers need no error path and no ratio table is printed from a
// partial run. The db_error shown belongs to the engine, also when the failure is SQLite's.
void fail(const std::string& what) {
    std::fprintf(stderr, "bench: %s (db_error %d)\n", what.c_str(), db_error);
    std::exit(1);
}

// ---- The engine ------------------------------------------------------------------------

struct Engine {
    DbHandle* db = nullptr;
    // In the order of cat_indexes. The handles belong to the currently open db and are fetched
    // again by open() after a close.
    IndexHandle* ix[cat_index_count] = {};
    IndexHandle* idex1 = nullptr;
    IndexHandle* idex1a = nullptr;
    IndexHandle* idex4 = nullptr;
    void open() {
        db = db_open("BENCH");
        if (!db || db_error)
            fail("db_open");
        for (int i = 0; i < cat_index_count; ++i)
            if (!(ix[i] = idx_get(db, cat_indexes[i].name)))
                fail("idx_get");
        // These positions depend on the order of cat_indexes. Reordering that table would make the
        // finds search another index without any error here.
        idex1 = ix[0];
        idex1a = ix[1];
        idex4 = ix[6];
    }
};

// Reads the current record (as the program's cat_load does).
int engine_read(Engine& e, IndexHandle* ix) {
    // The buffers are shared by all calls, so each read overwrites the record before it. The
    // callers look only at the return code.
    static char buf[700];
    static char* fields[CAT_FIELD_COUNT + 1];
    return db_read(e.db, ix, fields, buf, sizeof buf);
}

// Starts from an empty BENCH catalogue and a new pool, then runs the seven phases in order. Later
// phases need the state left by earlier ones: the finds expect all the disks, and the deletes
// expect the updated disks to be still there. Setting up the pool and the schema is not timed.
void run_engine(const std::string& name, int buffers, const Workload& w, Times& t) {
    db_shutdown();
    if (db_init(buffers, 512) != 1)
        fail("db_init");
    // The result is not checked, as there may be no catalogue to destroy yet.
    db_destroy("BENCH");
    if (cat_schema_create("BENCH", nullptr) != 0)
        fail("create");
    Engine e;
    e.open();
    std::vector<const char*> v(CAT_FIELD_COUNT);
    // Fills the one shared pointer array and returns it. The pointers lead into r, so r must live
    // until the engine call returns, and the next call to values replaces them.
    auto values = [&](const Record& r) {
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            v[size_t(i)] = r[size_t(i)].c_str();
        return v.data();
    };
    t.items[0] = long(w.records.size());
    // ZELNOR_BENCH_BATCH=n: the adds are committed n at a time (a db_begin
    // group), as zelnor-db load does; without it each add commits by itself.
    const char* batch_env = std::getenv("ZELNOR_BENCH_BATCH");
    // Zero, also the result for text that is not a number, turns grouping off.
    const size_t batch = batch_env ? size_t(std::atol(batch_env)) : 0;
    t.seconds[0] = timed([&] {
        // A group opens at each multiple of batch and closes after its last record. The test for
        // the final record closes a short last group: with 1000 records and a batch of 300,
        // commits follow records 300, 600, 900 and 1000.
        for (size_t i = 0; i < w.records.size(); ++i) {
            if (batch && i % batch == 0 && db_begin(e.db) != 1)
                fail("db_begin");
            if (db_add(e.db, nullptr, values(w.records[i])) != 1)
                fail("db_add");
            if (batch && ((i + 1) % batch == 0 || i + 1 == w.records.size()) &&
                db_commit(e.db) != 1)
                fail("db_commit");
        }
    });
    t.items[1] = long(w.disks.size());
    t.seconds[1] = timed([&] {
        for (size_t d : w.disks) {
            const Record& r = w.records[d];
            // The H picks the disk record itself, since the file records leave the header field
            // empty. Only result 2, an exact match, is accepted.
            const char* key[] = {r[CAT_DISKNO].c_str(), r[CAT_DISKTRAY].c_str(), "H"};
            if (db_find(e.db, e.idex1, key) != 2 || engine_read(e, e.idex1) != 1)
                fail("find disk");
        }
    });
    t.seconds[2] = timed([&] {
        // A record counts once for each index it is met in, so 1000 records found through 11
        // indexes make 11000 items.
        for (IndexHandle* ix : e.ix)
            for (int r = db_first(e.db, ix); r == 1; r = db_next(e.db, ix)) {
                if (engine_read(e, ix) != 1)
                    fail("walk read");
                ++t.items[2];
            }
    });
    t.items[3] = long(w.file_probes.size());
    t.seconds[3] = timed([&] {
        for (const std::string& p : w.file_probes) {
            const char* key[] = {p.c_str(), "R"};
            const int r = db_find(e.db, e.idex4, key);
            // A probe may lie beyond the last key, which leaves no record to read. The size check
            // tells that case apart, so only a negative find or a failed read of an existing
            // record stops the run.
            if (r < 0 || (db_record_size(e.db, e.idex4, nullptr) == 1 &&
                          engine_read(e, e.idex4) != 1))
                fail("closest");
        }
    });
    t.seconds[4] = timed([&] {
        // Updates take disks 0, 10, 20 and so on, while the deletes start at 5, so no disk is in
        // both sets.
        for (size_t i = 0; i < w.disks.size(); i += 10) {
            // A copy, so that the new title does not get into the workload the other
            // configurations use.
            Record r = w.records[w.disks[i]];
            const char* key[] = {r[CAT_DISKNO].c_str(), r[CAT_DISKTRAY].c_str(), "H"};
            if (db_find(e.db, e.idex1, key) != 2)
                fail("find for update");
            r[CAT_DISKTITLE] = "Retitled disk number " + std::to_string(i);
            if (db_update(e.db, e.idex1, values(r)) != 1)
                fail("db_update");
            ++t.items[4];
        }
    });
    t.seconds[5] = timed([&] {
        for (size_t i = 5; i < w.disks.size(); i += 10) {
            const Record& r = w.records[w.disks[i]];
            const char* fkey[] = {r[CAT_DISKNO].c_str(), r[CAT_DISKTRAY].c_str(), "R"};
            // Only an exact match starts the loop. A closest match would be a record of some other
            // disk and must not be deleted.
            int got = db_find(e.db, e.idex1a, fkey);
            while (got == 2 || got == 1) {
                if (db_delete(e.db, e.idex1a) != 1)
                    fail("delete file");
                ++t.items[5];
                // After a delete the loop relies on the index standing at the following entry. If
                // that still has this disk's key it is deleted next, without a new search;
                // otherwise got becomes 0 and the loop ends.
                got = db_key_equals(e.db, e.idex1a, fkey) == 1 ? 1 : 0;
            }
            const char* dkey[] = {r[CAT_DISKNO].c_str(), r[CAT_DISKTRAY].c_str(), "H"};
            // The disk record goes last, through its own index. With its nine files that makes ten
            // items per disk, so 100 disks give 10 deletions of a disk and 100 items.
            if (db_find(e.db, e.idex1, dkey) != 2 || db_delete(e.db, e.idex1) != 1)
                fail("delete disk");
            ++t.items[5];
        }
    });
    t.items[6] = 1;
    t.seconds[6] = timed([&] {
        if (db_close(e.db) != 1)
            fail("db_close");
        // Replaces db and all index handles, as the old ones ended with the close. The statistics
        // below use the new handle.
        e.open();
    });
    DbStats s;
    if (db_stats(e.db, s) == 1)
        std::fprintf(stderr, "%s n=%zu: tree height %d, index file %lld bytes, data file %lld bytes\n",
                     name.c_str(), w.records.size(), s.tree_height,
                     (long long)s.index_file_bytes, (long long)s.data_file_bytes);
    db_close(e.db);
}

// ---- SQLite -------------------------------------------------------------------------------

struct Lite {
    sqlite3* db = nullptr;
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            fail("sqlite: " + sql + ": " + (err ? err : ""));
    }
    // The caller must finalize the statement. sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            fail("sqlite prepare: " + sql + ": " + sqlite3_errmsg(db));
        return s;
    }
};

constexpr const char* lite_path = "bench_sqlite.db";

// These three settings belong to the connection and are not kept in the file, so they are made at
// every open, including the one in the reopen phase.
void lite_open(Lite& l, bool tuned, int cache_pages) {
    if (sqlite3_open(lite_path, &l.db) != SQLITE_OK)
        fail("sqlite open");
    if (tuned) {
        l.exec("PRAGMA journal_mode=OFF");
        l.exec("PRAGMA synchronous=OFF");
        l.exec("PRAGMA cache_size=" + std::to_string(cache_pages));
    }
}

// Reads every column of the row (as the engine reads the whole record).
void lite_read(sqlite3_stmt* s) {
    // Asking for the text makes SQLite fetch the column, and DoNotOptimize keeps the compiler from
    // dropping the unused result.
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        benchmark::DoNotOptimize(sqlite3_column_text(s, i));
}

// Gives the key fields in index order, separated by commas. CREATE INDEX and the ORDER BY of the
// walk both use it, so the walk asks for just the order the index already has.
std::string key_columns(const CatIndexDef& d) {
    std::string k;
    for (int i = 0; i < d.key_count; ++i)
        k += std::string(i ? ", " : "") + cat_fields[d.keys[i]].name;
    return k;
}

// Runs the same seven phases as run_engine, with the same choice of disks and the same item slots,
// so that the times can be compared phase by phase. A change to a phase in one function needs its
// match in the other.
void run_sqlite(bool tuned, int cache_pages, const Workload& w, Times& t) {
    std::filesystem::remove(lite_path);
    Lite l;
    if (sqlite3_open(lite_path, &l.db) != SQLITE_OK)
        fail("sqlite open");
    if (tuned)
        l.exec("PRAGMA page_size=512");
    sqlite3_close(l.db);
    lite_open(l, tuned, cache_pages);
    std::string cols, marks;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) {
        // NOCASE on the columns carries over to their indexes and comparisons, which is what lets
        // a probe in small letters match names in capitals.
        cols += std::string(i ? ", " : "") + "\"" + cat_fields[i].name + "\" TEXT COLLATE NOCASE";
        marks += i ? ", ?" : "?";
    }
    l.exec("CREATE TABLE cat (" + cols + ")");
    // The indexes exist before the first insert, so the add phase includes the cost of keeping
    // them up to date.
    for (const CatIndexDef& d : cat_indexes)
        l.exec(std::string("CREATE INDEX ") + d.name + " ON cat (" + key_columns(d) + ")");
    sqlite3_stmt* ins = l.prepare("INSERT INTO cat VALUES (" + marks + ")");
    t.items[0] = long(w.records.size());
    t.seconds[0] = timed([&] {
        for (const Record& r : w.records) {
            // SQLite numbers parameters from 1, hence i + 1. SQLITE_STATIC means it keeps the
            // pointer without copying, which holds because w outlives the statement.
            for (int i = 0; i < CAT_FIELD_COUNT; ++i)
                sqlite3_bind_text(ins, i + 1, r[size_t(i)].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_DONE)
                fail("insert");
            sqlite3_reset(ins);
        }
    });
    sqlite3_finalize(ins);
    // INDEXED BY makes the prepare fail if the index cannot be used, instead of letting SQLite
    // choose another plan.
    sqlite3_stmt* find = l.prepare(
        "SELECT * FROM cat INDEXED BY Idex1 WHERE diskno = ? AND disktray = ? AND header = 'H' "
        "ORDER BY diskno, disktray, header LIMIT 1");
    t.items[1] = long(w.disks.size());
    t.seconds[1] = timed([&] {
        for (size_t d : w.disks) {
            sqlite3_bind_text(find, 1, w.records[d][CAT_DISKNO].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(find, 2, w.records[d][CAT_DISKTRAY].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(find) != SQLITE_ROW)
                fail("sqlite find");
            lite_read(find);
            // With LIMIT 1 the statement is still active after its row. The reset ends the read
            // and makes it ready for the next disk.
            sqlite3_reset(find);
        }
    });
    sqlite3_finalize(find);
    t.seconds[2] = timed([&] {
        for (const CatIndexDef& d : cat_indexes) {
            // Each index needs its own statement, so preparing and finalizing it is part of the
            // walk's time.
            sqlite3_stmt* s = l.prepare(std::string("SELECT * FROM cat INDEXED BY ") + d.name +
                                        " ORDER BY " + key_columns(d));
            while (sqlite3_step(s) == SQLITE_ROW) {
                lite_read(s);
                ++t.items[2];
            }
            sqlite3_finalize(s);
        }
    });
    // The pair is compared as a whole: a later filename qualifies at once, and an equal one needs
    // a rec_type of R or later. Probe ga thus gives the first name at or after GA. Disk records,
    // with an empty filename, sort before every probe.
    sqlite3_stmt* closest = l.prepare(
        "SELECT * FROM cat INDEXED BY Idex4 WHERE (filename, rec_type) >= (?, 'R') "
        "ORDER BY filename, rec_type LIMIT 1");
    t.items[3] = long(w.file_probes.size());
    t.seconds[3] = timed([&] {
        for (const std::string& p : w.file_probes) {
            sqlite3_bind_text(closest, 1, p.c_str(), -1, SQLITE_STATIC);
            // No row means that the probe lies past the last name, which is a valid outcome and
            // still counts as an item.
            if (sqlite3_step(closest) == SQLITE_ROW)
                lite_read(closest);
            sqlite3_reset(closest);
        }
    });
    sqlite3_finalize(closest);
    sqlite3_stmt* upd = l.prepare(
        "UPDATE cat SET disktitle = ? WHERE diskno = ? AND disktray = ? AND header = 'H'");
    t.seconds[4] = timed([&] {
        for (size_t i = 0; i < w.disks.size(); i += 10) {
            const Record& r = w.records[w.disks[i]];
            const std::string title = "Retitled disk number " + std::to_string(i);
            // The title lives for one pass only, while a binding survives the reset, so
            // SQLITE_TRANSIENT has SQLite take its own copy.
            sqlite3_bind_text(upd, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upd, 2, r[CAT_DISKNO].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(upd, 3, r[CAT_DISKTRAY].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(upd) != SQLITE_DONE)
                fail("sqlite update");
            sqlite3_reset(upd);
            ++t.items[4];
        }
    });
    sqlite3_finalize(upd);
    // Without a condition on header, one statement removes the disk record together with its
    // files.
    sqlite3_stmt* del = l.prepare("DELETE FROM cat WHERE diskno = ? AND disktray = ?");
    t.seconds[5] = timed([&] {
        for (size_t i = 5; i < w.disks.size(); i += 10) {
            const Record& r = w.records[w.disks[i]];
            sqlite3_bind_text(del, 1, r[CAT_DISKNO].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(del, 2, r[CAT_DISKTRAY].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(del) != SQLITE_DONE)
                fail("sqlite delete");
            // Counts the rows removed by the last statement, ten for a disk with its nine files.
            t.items[5] += sqlite3_changes(l.db);
            sqlite3_reset(del);
        }
    });
    sqlite3_finalize(del);
    t.items[6] = 1;
    t.seconds[6] = timed([&] {
        sqlite3_close(l.db);
        lite_open(l, tuned, cache_pages);
        // Opening a SQLite file reads little by itself. This query makes it load the schema, so
        // the phase includes that work.
        l.exec("SELECT count(*) FROM sqlite_master");
    });
    sqlite3_close(l.db);
}

// ---- Benchmarks and the ratio table --------------------------------------------------------

struct Config {
    const char* name;
    int kind;      // 0 engine, 1 SQLite tuned, 2 SQLite default
    int buffers;   // pool buffers / cache pages of 512 bytes
};
// The names are also the keys that main passes to print_ratios, so a renamed entry must be renamed
// there. For kind 2 the buffer count goes unused, because lite_open sets no cache size.
const Config configs[] = {
    {"zelnor-22x512", 0, 22},
    {"sqlite-off-22x512", 1, 22},
    {"zelnor-big", 0, 65536},
    {"sqlite-off-big", 1, 65536},
    {"sqlite-default", 2, 0},
};

void bench_workload(benchmark::State& state, Config c, size_t n) {
    // Made before the loop and outside the phase times, the same for every configuration of this
    // size.
    const Workload w = make_workload(n);
    for (auto _ : state) {
        Times t;
        if (c.kind == 0)
            run_engine(c.name, c.buffers, w, t);
        else
            run_sqlite(c.kind == 1, c.buffers, w, t);
        double total = 0;
        for (int p = 0; p < phase_count; ++p) {
            total += t.seconds[p];
            // Half a second for 10000 items gives 50. A phase without items reports 0 instead of
            // dividing by zero.
            state.counters[std::string(phases[p]) + " us/rec"] =
                t.items[p] ? t.seconds[p] * 1e6 / double(t.items[p]) : 0;
        }
        // Registered with manual time, so the reported figure is the sum of the phases, without
        // setup or the statistics.
        state.SetIterationTime(total);
        results[{c.name, n}] = t;
    }
}

void print_ratios(size_t n, const char* ours, const char* theirs) {
    const auto a = results.find({ours, n}), b = results.find({theirs, n});
    // A configuration left out by a benchmark filter has no result, and its table is skipped.
    if (a == results.end() || b == results.end())
        return;
    std::printf("\n%s / %s at %zu records (below 1: the engine is faster)\n", ours, theirs, n);
    for (int p = 0; p < phase_count; ++p)
        std::printf("  %-14s %9.3f ms / %9.3f ms = %6.3f\n", phases[p],
                    a->second.seconds[p] * 1e3, b->second.seconds[p] * 1e3,
                    b->second.seconds[p] > 0 ? a->second.seconds[p] / b->second.seconds[p] : 0);
}

}  // namespace

int main(int argc, char** argv) {
    dos_init_drives();
    const char* env = std::getenv("ZELNOR_BENCH_MAX");
    const size_t max_n = env ? size_t(std::atol(env)) : 100000;
    std::vector<size_t> sizes;
    // A limit between two sizes keeps the smaller ones: 20000 runs 1000 and 10000. Below 1000
    // nothing is registered.
    for (size_t n : {size_t(1000), size_t(10000), size_t(100000)})
        if (n <= max_n)
            sizes.push_back(n);
    // Registration must come before RunSpecifiedBenchmarks. A single iteration is asked for
    // because each one builds a whole catalogue and runs every phase on it.
    for (size_t n : sizes)
        for (const Config& c : configs)
            benchmark::RegisterBenchmark(("catalogue/" + std::string(c.name) + "/" +
                                          std::to_string(n)).c_str(),
                                         bench_workload, c, n)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The tables come after all runs, since each one needs the results of two configurations.
    for (size_t n : sizes) {
        print_ratios(n, "zelnor-22x512", "sqlite-off-22x512");
        print_ratios(n, "zelnor-big", "sqlite-off-big");
        print_ratios(n, "zelnor-22x512", "sqlite-default");
    }
    db_shutdown();
    benchmark::Shutdown();
    return 0;
}
