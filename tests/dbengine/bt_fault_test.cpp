// Fault injection: a tree workload is run with the 1st, 2nd, ... read,
// write or seek of the DOS layer failing, until a run meets no fault. Every
// failure must come back as -1 with an error code (bt_error or pool_error),
// never as a crash, a hang or a pin left behind.
#include <gtest/gtest.h>

#include <string>

#include "bt_support.h"
#include "dbengine/bt.h"
#include "dbengine/pool.h"
#include "platform/dos.h"

namespace {

const char* path = "C:\\FAULT.IDX";

// Counts the calls that failed and checks that each failure set a code.
struct Tally {
    int failures = 0;
    std::string first_silent;
    void note(int r, const char* what) {
        if (r >= 0) return;
        ++failures;
        if (bt_error == 0 && first_silent.empty()) first_silent = what;
    }
};

std::string key(int i) {
    return "\x01" "key " + std::to_string(i * 7919 % 1000);
}

// The workload: build a tree in a four-buffer pool (so blocks are written
// back and read again), delete part of it, close, reopen and walk it.
void workload(Tally& t) {
    bt_error = 0;
    TreeHandle* h = bt_create(path, nullptr, 128);
    t.note(h ? 1 : -1, "bt_create");
    if (!h) return;
    for (int i = 0; i < 150; ++i) {
        const std::string k = key(i);
        bt_error = 0;
        t.note(bt_insert(h, k.data(), int(k.size()), i, 1), "bt_insert");
    }
    for (int i = 0; i < 150; i += 3) {
        const std::string k = key(i);
        bt_error = 0;
        const int r = bt_delete(h, k.data(), int(k.size()), i);
        if (!(r == -1 && bt_error == 21)) t.note(r, "bt_delete");
    }
    bt_error = 0;
    int r = bt_close(h);
    t.note(r, "bt_close");
    if (r < 0) return;  // bt_shutdown frees it
    bt_error = 0;
    h = bt_open(path, nullptr);
    t.note(h ? 1 : -1, "bt_open");
    if (!h) return;
    int32_t v = 0;
    int steps = 0;
    bt_error = 0;
    while ((r = bt_next(h, v)) == 1 && steps < 1000) ++steps;
    EXPECT_LT(steps, 1000) << "the walk does not end";
    t.note(r == -3 ? 1 : r, "bt_next");
    bt_error = 0;
    t.note(bt_close(h), "bt_close");
}

}  // namespace

TEST(BtFault, EveryInjectedFailureIsReported) {
    bt_test_drives();
    const int kinds[] = {DOS_FAULT_READ, DOS_FAULT_WRITE, DOS_FAULT_SEEK};
    for (int kind : kinds) {
        SCOPED_TRACE("fault kind " + std::to_string(kind));
        // A clean run to learn how many calls of this kind it makes.
        ASSERT_EQ(bt_init(4, 512), 1);
        dos_fault_inject(kind, 1000000, DOSERR_READ_FAULT);
        Tally clean;
        workload(clean);
        const long calls = dos_fault_calls(kind);
        ASSERT_EQ(clean.failures, 0);
        ASSERT_EQ(bt_shutdown(), 1);
        ASSERT_GT(calls, 0);
        const long stride = calls / 150 + 1;
        for (long n = 1; n <= calls + 1; n += stride) {
            for (bool persist : {false, true}) {
                ASSERT_EQ(bt_init(4, 512), 1);
                dos_fault_inject(kind, n, kind == DOS_FAULT_WRITE ? 0 : DOSERR_READ_FAULT, persist);
                Tally t;
                workload(t);
                const long hits = dos_fault_hits();
                dos_fault_inject(0, 0, 0);
                EXPECT_TRUE(t.first_silent.empty())
                    << "call " << n << (persist ? " on" : "") << ": " << t.first_silent
                    << " failed without a code";
                if (hits > 0 && kind == DOS_FAULT_READ) {
                    // Every read is needed (a failed write-back of a victim may be
                    // made good later, so writes and seeks can pass unseen).
                    EXPECT_GE(t.failures, 1)
                        << "read " << n << " failed in the platform but nothing was reported";
                }
                EXPECT_EQ(pool_pinned(bt_pool()), 0) << "call " << n;
                bt_shutdown();
                if (HasFatalFailure()) return;
            }
        }
    }
}
