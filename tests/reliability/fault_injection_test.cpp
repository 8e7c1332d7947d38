// Injected faults of writes over the whole engine workload: the workload
// runs once for every N on a fixed stride (ZELNOR_REL_FULL=1: every N) with
// the N-th write failing: a full disk (nothing written, or part of the
// bytes), or a write fault. The call that met the fault must report failure
// (the pool's write-back of an evicted block may absorb it, as designed),
// nothing may crash, and after reopening (rebuilding the index file from the
// data file when it was left damaged) every operation that reported success
// must be there (workload.h has the exact promise). Each run is a forked
// child, as a program that ends after the error would be.
#include "fault_case.h"

namespace {

const FaultCase cases[] = {
    {"write: disk full once", DOS_FAULT_WRITE, 0, false, 0, 30},
    {"write: disk full from then on", DOS_FAULT_WRITE, 0, true, 0, 30},
    {"write: disk fills part-way", DOS_FAULT_WRITE, 0, true, 3, 30},
    {"write: write fault", DOS_FAULT_WRITE, DOSERR_WRITE_FAULT, false, 0, 30},
};

TEST_P(FaultInjection, EveryReportedSuccessSurvives) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Writes, FaultInjection, ::testing::ValuesIn(cases), fault_case_name);

// The clean workload itself: every record where the ledger says, no fault.
TEST(FaultInjectionWorkload, CleanRunKeepsEverything) {
    dos_init_drives();
    ASSERT_EQ(db_init(22, 512), 1);
    rel_remove(kRelName);
    const RelProgress p = rel_run(kRelName);
    ASSERT_TRUE(p.closed) << p.failure;
    EXPECT_EQ(p.done, int(rel_ops().size()));
    const RelExpect e = rel_expect(p);
    EXPECT_GT(e.kept.size(), 150u);
    const RelVerdict v = rel_verify(kRelName, e);
    EXPECT_TRUE(v.ok) << v.why;
    EXPECT_FALSE(v.rebuilt);
    db_shutdown();
}

}  // namespace
