// Crash points: the workload runs in a forked child that is killed (SIGKILL,
// nothing closed or flushed) just before its N-th write, for N over the whole
// run on a fixed stride (ZELNOR_REL_FULL=1: every N). On restart every
// operation the child saw succeed must be there (workload.h has the exact
// promise) with nothing repaired: the change cut off is undone at open. Only
// a kill inside a data-file rebuild (which makes the index file anew in
// steps) may leave a new index file to make. The database must then take
// new records.
//
// ZELNOR_REL_TORN=B (a test of a harsher model, not run by default): the
// killing write first writes B bytes of its buffer, as a write cut off by a
// power failure would. ZELNOR_REL_ONLY=N tries that N alone.
#include "workload.h"

#include "dbengine/db.h"
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kName = "REL";
long torn_bytes = -1;

void arm_crash(long n) { dos_fault_crash(DOS_FAULT_WRITE, n, torn_bytes); }

bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && *v != '0';
}

class CrashPoints : public ::testing::Test {
protected:
    void SetUp() override {
        dos_init_drives();
        ASSERT_EQ(db_init(22, 512), 1);
    }
    void TearDown() override { db_shutdown(); }
};

TEST_F(CrashPoints, KilledAtEveryWriteKeepsWhatSucceeded) {
    if (const char* t = std::getenv("ZELNOR_REL_TORN")) torn_bytes = std::atol(t);
    rel_remove(kName);
    dos_fault_inject(0, 0, 0);
    const RelProgress clean = rel_run(kName);
    const long writes = dos_fault_calls(DOS_FAULT_WRITE);
    ASSERT_TRUE(clean.closed) << clean.failure;
    ASSERT_GT(writes, 100);
    const long points = 90;
    const bool full = env_on("ZELNOR_REL_FULL");
    const long stride = full ? 1 : std::max(1L, writes / points);
    const char* only = std::getenv("ZELNOR_REL_ONLY");
    const long first = only ? std::atol(only) : 1, last = only ? first : writes + 1;
    long tried = 0, killed = 0, rebuilt = 0;
    // The offset 7 spreads the points over different writes of each op; a
    // full run tries every write.
    for (long n = first; n <= last; n += (only || full || n < 8 ? 1 : stride + (n % 7))) {
        rel_remove(kName);
        const RelChild child = rel_run_in_child(kName, arm_crash, n);
        ++tried;
        SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(writes));
        if (n <= writes) {
            ASSERT_TRUE(child.killed) << "the child was not killed (status " << child.status << ")";
            ++killed;
        } else {
            // Past the last write: the run ends normally.
            ASSERT_FALSE(child.killed);
            EXPECT_TRUE(child.progress.closed) << child.progress.failure;
        }
        const RelProgress& p = child.progress;
        const RelVerdict v = rel_verify(kName, rel_expect(p));
        EXPECT_TRUE(v.ok) << "after " << p.done << " operations (in flight: " << p.in_flight
                          << "): " << v.why;
        if (v.rebuilt) ++rebuilt;
        EXPECT_TRUE(!v.rebuilt || rel_repair_allowed(p))
            << "needed a new index file after " << p.done << " operations (in flight: "
            << p.in_flight << ")";
        if (HasFailure()) break;
    }
    std::printf("[ points ] %ld writes, %ld crash points tried (stride about %ld), %ld killed, "
                "%ld needed a new index file%s\n",
                writes, tried, stride, killed, rebuilt, torn_bytes >= 0 ? " (torn writes)" : "");
}

}  // namespace
