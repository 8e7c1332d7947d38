// The catalogue at collector scale: 100,000 records (disk records, each
// followed by its file records) in the program's own schema and buffer pool
// (22 blocks of 512 bytes), with every ninth record deleted so that the data
// file has holes, as a catalogue that has been pruned for years has.
//
// Measured on it:
//   - a closest match by file name, as "Thumb thru Zelnor" -> "Filename"
//     does it (the search on the file name index, then the record loaded into
//     the current record's buffers), and an exact match beside it;
//   - "Create New Index file" (the index file made again from the data file);
//   - "Rebuild Data file" (every live record copied to a fresh data file, the
//     copy switched in, then the index file made again).
// The repairs run once each (a single iteration is the figure). The files go
// to catalogue_bench.work in the directory the program is started from, which
// is drive C:. The record count can be changed with ZELNOR_BENCH_RECORDS.
#include "catalog/cat_utilities.h"
#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

#include "bench/bench_screen.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerDisk = 20;

int record_target()
{
    const char* v = std::getenv("ZELNOR_BENCH_RECORDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 100000;
}

// A small deterministic generator, so that every run builds the same file.
struct Lcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    char letter() { return char('A' + next() % 26); }
};

// An 8.3 name: 4 to 8 letters and digits, and one of a few extensions.
std::string file_name(Lcg& g)
{
    static constexpr std::array<const char*, 8> ext{"EXE", "COM", "TXT", "DOC",
                                                    "BAT", "DAT", "ZIP", "BAS"};
    std::string n;
    const int len = 4 + int(g.next() % 5);
    for (int i = 0; i < len; ++i)
        n += g.next() % 5 ? g.letter() : char('0' + g.next() % 10);
    return n + "." + ext[g.next() % ext.size()];
}

using Values = std::array<std::string, CAT_FIELD_COUNT>;

Values disk_record(int disk)
{
    Values r{};
    r[CAT_DISKNO] = std::to_string(disk % 1000);
    r[CAT_DISKTRAY] = std::to_string(disk / 1000 + 1);
    r[CAT_DISKTITLE] = "Collection disk " + std::to_string(disk);
    r[CAT_DISK_CAT] = disk % 3 ? "GAMES" : "UTILITIES";
    r[CAT_DISK_SUB] = "Shelf " + std::to_string(disk % 17);
    r[CAT_DATEMO] = "07";
    r[CAT_DATEDA] = "14";
    r[CAT_DATEYR] = "91";
    r[CAT_VOLUMEID] = "VOL" + std::to_string(disk);
    r[CAT_NO_FILES] = std::to_string(kFilesPerDisk);
    r[CAT_NO_DIR] = "0";
    r[CAT_USED] = "1213952";
    r[CAT_AVAIL] = "243712";
    r[CAT_LABELDATE] = "12/22/26";
    r[CAT_COMMENT1] = "Bought at the fair";
    r[CAT_HEADER] = "H";
    r[CAT_REC_TYPE] = "D";
    return r;
}

Values file_record(int disk, Lcg& g)
{
    Values r{};
    r[CAT_DISKNO] = std::to_string(disk % 1000);
    r[CAT_DISKTRAY] = std::to_string(disk / 1000 + 1);
    r[CAT_FILENAME] = file_name(g);
    r[CAT_TYPE] = "File";
    r[CAT_DATE] = "01/02/90";
    r[CAT_TIME] = "10:15 am";
    r[CAT_SIZE] = std::to_string(10000000 + g.next() % 90000000).substr(0, 8);
    r[CAT_ARCHIVE] = "*";
    r[CAT_REC_TYPE] = "R";
    return r;
}

bool add(DbHandle* db, const Values& v)
{
    std::array<const char*, CAT_FIELD_COUNT + 1> p{};
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        p[size_t(i)] = v[size_t(i)].c_str();
    return db_add(db, nullptr, p.data()) == 1;
}

// The file names added, in order (one record in nine is deleted afterwards).
std::vector<std::string> names_on_file;

// Builds the catalogue once per run; false (and a message) on failure.
bool make_catalogue()
{
    const int target = record_target();
    fs::remove("ZELNOR.DB");
    fs::remove("ZELNOR.IDX");
    if (cat_schema_create(catalogue_name, nullptr) != 0)
        return false;
    DbHandle* db = db_open(catalogue_name);
    if (!db)
        return false;
    Lcg g{12345};
    int n = 0;
    for (int disk = 1; n < target; ++disk) {
        if (!add(db, disk_record(disk)))
            return false;
        for (int f = 0; f < kFilesPerDisk && ++n < target; ++f) {
            const Values v = file_record(disk, g);
            if (!add(db, v))
                return false;
            names_on_file.push_back(v[CAT_FILENAME]);
        }
        ++n;
    }
    // Every ninth record in data-file order goes, leaving holes.
    IndexHandle* phys = idx_get(db, "Physical Index");
    int r = phys ? db_first(db, phys) : -1;
    for (int i = 0; r == 1; ++i) {
        if (i % 9 == 4) {
            if (db_delete(db, phys) != 1)
                return false;
            int length = 0;
            r = db_record_size(db, phys, &length);
        } else {
            r = db_next(db, phys);
        }
    }
    return r == -3 && db_close(db) == 1;
}

void start_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    bench_screen_start("catalogue_bench.work");
    std::snprintf(data_dir, sizeof data_dir, "C:");
    std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\zelnor");
    logical_drives = dos_lastdrive();
    db_init(22, 512);  // the program's buffer pool
}

bool catalogue_ready()
{
    start_once();
    static const bool ready = make_catalogue();
    return ready;
}

long file_size(const char* name)
{
    std::error_code ec;
    const auto n = fs::file_size(name, ec);
    return ec ? -1 : long(n);
}

// Searches the file name index for names drawn from another generator (so
// nearly every one falls between two names on file) and loads the record
// found, as the browser shows it.
void search_by_name(benchmark::State& state, bool exact)
{
    if (!catalogue_ready()) {
        state.SkipWithError("catalogue not made");
        return;
    }
    DbHandle* db = db_open(catalogue_name);
    IndexHandle* ix = db ? idx_get(db, "Idex4") : nullptr;
    if (!ix) {
        state.SkipWithError("catalogue not opened");
        return;
    }
    // Exact searches ask for the names added, in turn.
    Lcg g{777u};
    size_t turn = 0;
    std::string name;
    char rec_type[2] = "R";
    long closest = 0, found = 0;
    for (auto _ : state) {
        name = exact ? names_on_file[turn++ % names_on_file.size()] : file_name(g);
        char* keys[3] = {name.data(), rec_type, nullptr};
        const int r = db_find(db, ix, keys);
        if (r == 3)
            ++closest;
        if ((r == 2 || r == 3) && cat_load(db, ix) == 1)
            ++found;
        benchmark::DoNotOptimize(cat_rec.filename);
    }
    state.counters["closest"] = double(closest);
    state.counters["loaded"] = double(found);
    db_close(db);
}

void BM_ClosestMatchByFileName(benchmark::State& state) { search_by_name(state, false); }
void BM_ExactMatchByFileName(benchmark::State& state) { search_by_name(state, true); }

void BM_CreateNewIndexFile(benchmark::State& state)
{
    if (!catalogue_ready()) {
        state.SkipWithError("catalogue not made");
        return;
    }
    for (auto _ : state)
        if (cat_remake_indexes() != 0)
            state.SkipWithError("new index file failed");
    state.counters["idx_bytes"] = double(file_size("ZELNOR.IDX"));
}

void BM_RebuildDataFile(benchmark::State& state)
{
    if (!catalogue_ready()) {
        state.SkipWithError("catalogue not made");
        return;
    }
    const long before = file_size("ZELNOR.DB");
    for (auto _ : state)
        if (cat_rebuild_file() != 1 || cat_remake_indexes() != 0)
            state.SkipWithError("rebuild failed");
    state.counters["db_bytes_before"] = double(before);
    state.counters["db_bytes_after"] = double(file_size("ZELNOR.DB"));
}

}  // namespace

BENCHMARK(BM_ClosestMatchByFileName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactMatchByFileName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateNewIndexFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RebuildDataFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
