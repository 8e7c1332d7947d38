// The fault-injection runner shared by the fault test programs: one case
// (a kind of DOS call and an error) over every N of the workload's calls.
#pragma once

#include "workload.h"

#include "dbengine/db.h"
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

struct FaultCase {
    const char* what;
    int kind;
    int error;
    bool persist;
    long short_bytes;  // an injected full-disk write writes this much first
    long points;       // faults tried: the first 8 N, then a fixed stride
};

inline const FaultCase*& fault_armed() {
    static const FaultCase* armed = nullptr;
    return armed;
}

inline void fault_arm(long n) {
    const FaultCase* c = fault_armed();
    dos_fault_inject(c->kind, n, c->error, c->persist);
    dos_fault_short_bytes(c->short_bytes);
}

inline bool fault_full_run() {
    const char* v = std::getenv("ZELNOR_REL_FULL");
    return v && *v && *v != '0';
}

// Calls that may meet an injected fault and still succeed, as designed: the
// pool writes an evicted dirty block back, and when that write (or its seek,
// or the journal's read of the block's old bytes before it) fails it keeps
// the block dirty and takes another victim; db_copy's source
// is only read, so a failed close of it or of the look at its block size
// loses nothing; an index file that is being replaced may fail to open. The runs are still checked to keep every record.
inline bool fault_may_absorb(const FaultCase& c, const RelProgress& p) {
    if (c.kind == DOS_FAULT_WRITE || c.kind == DOS_FAULT_SEEK || c.kind == DOS_FAULT_READ)
        return true;
    if (p.unreported_what == "db_copy")
        return c.kind == DOS_FAULT_CLOSE || c.kind == DOS_FAULT_OPEN;
    // An index file about to be replaced may fail to open.
    return p.unreported_what == "new index file" && c.kind == DOS_FAULT_OPEN;
}

inline std::string fault_case_name(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string s;
    for (const char* p = info.param.what; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

constexpr const char* kRelName = "REL";

class FaultInjection : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        dos_init_drives();
        ASSERT_EQ(db_init(22, 512), 1);
    }
    void TearDown() override {
        dos_fault_inject(0, 0, 0);
        db_shutdown();
    }

    void run_case(const FaultCase& c) {
        // A clean run first: it must succeed, and it tells how many calls of
        // the kind the workload makes.
        rel_remove(kRelName);
        dos_fault_inject(0, 0, 0);  // counts from here
        const RelProgress clean = rel_run(kRelName);
        const long calls = dos_fault_calls(c.kind);
        ASSERT_TRUE(clean.closed) << clean.failure;
        ASSERT_GT(calls, 0);
        const long head = 8;
        const long stride = fault_full_run() ? 1 : std::max(1L, (calls - head) / std::max(1L, c.points - head));
        // ZELNOR_REL_ONLY=N tries that N alone (to reproduce a report);
        // ZELNOR_REL_FROM=N starts there.
        const char* only = std::getenv("ZELNOR_REL_ONLY");
        const char* from = std::getenv("ZELNOR_REL_FROM");
        const long first = only ? std::atol(only) : from ? std::atol(from) : 1;
        const long last = only ? first : calls;
        long tried = 0, rebuilt = 0, failed_calls = 0, absorbed = 0;
        for (long n = first; n <= last; n += (n < head ? 1 : stride)) {
            rel_remove(kRelName);
            fault_armed() = &c;
            const RelChild child = rel_run_in_child(kRelName, fault_arm, n);
            const RelProgress& p = child.progress;
            ++tried;
            SCOPED_TRACE(std::string(c.what) + ", fault at call " + std::to_string(n) + " of " +
                         std::to_string(calls));
            ASSERT_EQ(child.status, 0) << "the run crashed";
            EXPECT_GE(child.hits, 1) << "the fault never hit (the run went another way): "
                                     << p.failure;
            if (p.unreported && fault_may_absorb(c, p))
                ++absorbed;
            else
                EXPECT_FALSE(p.unreported) << p.unreported_what << " met the fault and reported success";
            if (!p.failure.empty()) ++failed_calls;
            const RelVerdict v = rel_verify(kRelName, rel_expect(p));
            EXPECT_TRUE(v.ok) << "stopped at op " << p.in_flight << " (" << p.failure << "): " << v.why;
            if (v.rebuilt) ++rebuilt;
            EXPECT_TRUE(!v.rebuilt || rel_repair_allowed(p))
                << "needed a new index file (stopped at op " << p.in_flight << ")";
            if (HasFailure()) break;  // one clear report per case
        }
        std::printf("[ points ] %s: %ld calls, %ld faults tried (stride %ld), %ld failed a call, "
                    "%ld needed a new index file, %ld absorbed\n",
                    c.what, calls, tried, stride, failed_calls, rebuilt, absorbed);
    }
};
