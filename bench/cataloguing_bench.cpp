// Detail readings on the headless screen, from the confirmation ("D", comments
// off) to the form coming back: a full 1.44 MB FAT12 diskette with 224 root
// entries, and a host directory of 249 files. Goal: under 20 ms each.
//
// Each iteration starts from a fresh, empty catalogue (set up outside the
// timing), so that the figure does not drift as the catalogue grows. The
// files (image, host directory, catalogue) go to cataloguing_bench.work in the
// directory it is started from, which is drive C:.
#include "cataloguing/catalogue.h"

#include "catalog/catalog.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "tests/cataloguing/fat_image.h"

#include "bench/bench_screen.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace fixture;

namespace {

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    bench_screen_start("cataloguing_bench.work");
}

// A full diskette: a label and 223 files filling every cluster.
bool make_full_image(const std::string& path) {
    std::vector<FatNode> root;
    root.push_back(fat_label("FULLDISK"));
    const int files = kRootEntries - 1;
    const uint32_t clusters = uint32_t(kClusters) / files;
    for (int i = 0; i < files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.DAT", i);
        const uint32_t size = (i < kClusters % files ? clusters + 1 : clusters) * kSector;
        root.push_back(fat_file(name, size, 0x20, dos_date(1994, 1 + i % 12, 1 + i % 28),
                                dos_time(i % 24, i % 60)));
    }
    FatImage img;
    return img.build(root) && img.free_bytes() == 0 && img.save(path);
}

bool make_host_dir(const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 249; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "H%05d.TXT", i);
        std::ofstream(dir + "/" + name) << std::string(size_t(i), 'x');
    }
    return true;
}

// One detail reading of filter into a fresh catalogue; the timed part is
// catalogue_detail with the comments question answered "N".
void detail_reading(benchmark::State& state, const char* filter) {
    for (auto _ : state) {
        state.PauseTiming();
        db_shutdown();
        db_init(22, 512);  // the program's buffer pool
        fs::remove("ZELNOR.DB");
        fs::remove("ZELNOR.IDX");
        if (cat_schema_create(catalogue_name, nullptr) != 0 || cat_open() != 0) {
            state.SkipWithError("catalogue");
            return;
        }
        cat_clear();
        cat_set(CAT_DISKNO, "1");
        cat_set(CAT_DISKTRAY, "1");
        std::snprintf(dir_path, sizeof dir_path, "%s", filter);
        disk_info_read();
        cat_set(CAT_HEADER, "H");
        cat_set(CAT_REC_TYPE, "D");
        record_count = 0;
        headless_push_key('N');
        state.ResumeTiming();
        const int32_t n = catalogue_detail(0);
        state.PauseTiming();
        state.counters["records"] = double(n);
        cat_close();
        if (n <= 1) {
            std::fprintf(stderr, "stored %d, db_error %d, dos_error %d, no_files %s\n", int(n),
                         db_error, dos_error, cat_rec.no_files);
            state.SkipWithError("nothing stored");
            return;
        }
        state.ResumeTiming();
    }
}

void BM_DetailFullImage(benchmark::State& state) {
    start_once();
    static const bool ready = make_full_image((fs::current_path() / "full.img").string());
    if (!ready) {
        state.SkipWithError("image");
        return;
    }
    setenv("ZELNOR_DRIVE_A", (fs::current_path() / "full.img").c_str(), 1);
    dos_init_drives();
    std::snprintf(data_dir, sizeof data_dir, "C:");
    std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\zelnor");
    logical_drives = dos_lastdrive();
    detail_reading(state, "A:\\*.*");
}

void BM_DetailHostDirectory(benchmark::State& state) {
    start_once();
    static const bool ready = make_host_dir("HOST249");
    if (!ready) return;
    dos_init_drives();
    std::snprintf(data_dir, sizeof data_dir, "C:");
    std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\zelnor");
    logical_drives = dos_lastdrive();
    detail_reading(state, "C:\\HOST249\\*.*");
}

}  // namespace

BENCHMARK(BM_DetailFullImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailHostDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
