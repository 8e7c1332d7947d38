// Tree micro-benchmarks: insert, find, step and delete on one index file in
// the application's pool (22 buffers of 512 bytes), with the pool's block
// reads and writes per operation as counters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dbengine/bt.h"
#include "dbengine/pool.h"
#include "platform/dos.h"

namespace {

const char* path = "C:\\BTBENCH.IDX";

// The fixed seed gives the same keys in the same order on each run. Nothing removes repeats, so
// two entries can share a key and differ only in their value i.
std::vector<std::string> make_keys(int n) {
    std::mt19937 rng(42);
    std::vector<std::string> keys;
    keys.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        char buf[40];
        // The literal is split after \x01 because a hex escape takes in following hex digits:
        // joined up, the F of FILE would become part of it. Number 42 gives the byte 1 and then
        // FILE000042.TXT, 15 bytes in all.
        std::snprintf(buf, sizeof buf, "\x01" "FILE%06u.TXT", unsigned(rng() % 1000000));
        keys.emplace_back(buf);
    }
    return keys;
}

// The old pool is shut down before bt_init sets up one of the requested size, so handles from an
// earlier call must be closed by then.
TreeHandle* fresh(int buffers) {
    bt_shutdown();
    bt_init(buffers, 512);
    return bt_create(path, nullptr, 512);
}

// The caller sets ops to the operations done since before was taken: 500 reads over 10000
// operations show as 0.05.
void counters(benchmark::State& state, const PoolStats& before, long ops) {
    const PoolStats after = pool_stats(bt_pool());
    state.counters["reads/op"] = double(after.reads - before.reads) / double(ops);
    state.counters["writes/op"] = double(after.writes - before.writes) / double(ops);
}

// Arguments: entries, pool buffers (22 as the application, or enough to hold
// the whole tree, which shows the tree's own cost without file reads).
void BM_Insert(benchmark::State& state) {
    const int n = int(state.range(0));
    const int buffers = int(state.range(1));
    const std::vector<std::string> keys = make_keys(n);
    long ops = 0;
    PoolStats before;
    for (auto _ : state) {
        state.PauseTiming();
        TreeHandle* h = fresh(buffers);
        before = pool_stats(bt_pool());
        state.ResumeTiming();
        for (int i = 0; i < n; ++i)
            bt_insert(h, keys[size_t(i)].data(), int(keys[size_t(i)].size()), i, 1);
        ops += n;
        state.PauseTiming();
        // The close is left out of the time, but it comes before the final pool_stats, so block
        // writes it causes count in writes/op.
        bt_close(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(ops);
    // Each iteration takes before anew, so the difference covers the last iteration alone and is
    // divided by n, not by ops.
    counters(state, before, n);
}

void BM_FindStepDelete(benchmark::State& state) {
    const int n = int(state.range(0));
    const int what = int(state.range(1));  // 0 find, 1 next, 2 delete
    const std::vector<std::string> keys = make_keys(n);
    long ops = 0;
    PoolStats before;
    for (auto _ : state) {
        state.PauseTiming();
        TreeHandle* h = fresh(22);
        for (int i = 0; i < n; ++i)
            bt_insert(h, keys[size_t(i)].data(), int(keys[size_t(i)].size()), i, 1);
        // Taken after the filling inserts, so that their block traffic stays out of the counters.
        before = pool_stats(bt_pool());
        state.ResumeTiming();
        int32_t v = 0;
        if (what == 0) {
            for (int i = 0; i < n; ++i)
                bt_find(h, keys[size_t(i)].data(), int(keys[size_t(i)].size()), v);
        } else if (what == 1) {
            while (bt_next(h, v) == 1) {
            }
        } else {
            // The value i goes with the key, as it did at the insert.
            for (int i = 0; i < n; ++i)
                bt_delete(h, keys[size_t(i)].data(), int(keys[size_t(i)].size()), i);
        }
        ops += n;
        state.PauseTiming();
        bt_close(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(ops);
    counters(state, before, n);
}

}  // namespace

BENCHMARK(BM_Insert)->Args({10000, 22})->Args({10000, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindStepDelete)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    dos_init_drives();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bt_shutdown();
    // The file is removed only after bt_shutdown has ended the pool's use of it.
    dos_unlink(path);
    return 0;
}
