// Crash points of the database utilities: each repair runs in a forked child
// that the platform kills (SIGKILL, nothing closed or flushed) just before its
// N-th write, rename, delete or replace, for N over the whole run, and once
// more with every write torn part-way. After each kill the catalogue must be
// usable: it opens, a damaged or missing index file is made again by "Create
// New Index file", every record is there with its fields, and a copy left by
// an interrupted rebuild is replaced by the next one.
#include "shell_fixture.h"
#include "utilities_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/cat_utilities.h"

namespace {

enum class Util { NewIndexes, RebuildFile };

struct Pass {
    Util util;
    const char* what;
    int kinds;
    long torn_bytes;  // -1: a write is not begun; else its first bytes are written
};

constexpr int kNameAndWrite = DOS_FAULT_WRITE | DOS_FAULT_NAME;

const Pass passes[] = {
    {Util::NewIndexes, "new index file, writes and names", kNameAndWrite, -1},
    {Util::NewIndexes, "new index file, torn writes", DOS_FAULT_WRITE, 100},
    {Util::NewIndexes, "new index file, opens and closes", DOS_FAULT_OPEN | DOS_FAULT_CLOSE, -1},
    {Util::RebuildFile, "rebuild, writes and names", kNameAndWrite, -1},
    {Util::RebuildFile, "rebuild, torn writes", DOS_FAULT_WRITE, 100},
    {Util::RebuildFile, "rebuild, opens and closes", DOS_FAULT_OPEN | DOS_FAULT_CLOSE, -1},
};

// Crash points tried per pass at most; longer runs are sampled evenly, the
// first and last points always included.
constexpr long kMaxPoints = 150;

int run_util(Util u)
{
    if (u == Util::NewIndexes) {
        headless_push_text(" ");
        return util_new_indexes();
    }
    headless_push_text("y ");
    return util_rebuild_file();
}

// Calls of the pass's kinds in one whole run (made here, then undone).
long calls_of(const Pass& p)
{
    dos_fault_inject(0, 0, 0);
    EXPECT_EQ(run_util(p.util), 0) << p.what;
    long n = 0;
    for (int bit = 1; bit <= DOS_FAULT_NAME; bit <<= 1)
        if (p.kinds & bit)
            n += dos_fault_calls(bit);
    return n;
}

enum class End { Killed, Finished, Failed };

// Runs the pass's utility in a child killed at the n-th call of its kinds.
End run_killed_at(const Pass& p, long n)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        dos_fault_crash(p.kinds, n, p.torn_bytes);
        const int result = run_util(p.util);
        ::_exit(result == 0 ? 0 : 3);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return End::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? End::Finished : End::Failed;
}

// Opens with all eleven indexes and the checker finds nothing (a new index
// file enters the data file's free areas again).
bool usable(std::vector<std::string>& faults)
{
    faults.clear();
    DbHandle* db = db_open(catalogue_name);
    if (!db)
        return false;
    bool ok = db_error == 0;
    for (const CatIndexDef& def : cat_indexes)
        ok = ok && idx_get(db, def.name) != nullptr;
    ok = ok && db_check(db, faults) == 1 && faults.empty();
    db_close(db);
    return ok;
}

struct Original {
    std::string db, idx;
    std::vector<UtilRecord> records;
};

void restore(const Original& o)
{
    write_host("ZELNOR.DB", o.db);
    write_host("ZELNOR.IDX", o.idx);
    for (const char* f : {"ZELNOR1.DB", "ZELNOR1.IDX"})
        std::filesystem::remove(host_path(f));
}

// What must hold after a kill at point n; repairs as the user would.
void check_after_kill(const Original& o, const Pass& p, long n, int& repaired, int& leftovers)
{
    SCOPED_TRACE(std::string(p.what) + ", killed at call " + std::to_string(n));
    DbHandle* db = db_open(catalogue_name);
    ASSERT_NE(db, nullptr) << "the data file must open: " << db_error_message(db_error);
    db_close(db);
    std::vector<std::string> faults;
    if (!usable(faults)) {
        ++repaired;
        EXPECT_EQ(cat_remake_indexes(), 0) << "Create New Index file repairs it";
        EXPECT_EQ(headless_keys_left(), 0u);
        ASSERT_TRUE(usable(faults)) << ::testing::PrintToString(faults);
    }
    bool ok = false;
    EXPECT_EQ(util_records(ok), o.records);
    EXPECT_TRUE(ok);
    util_expect_indexes_reach(o.records);
    if (exists_host("ZELNOR1.DB") || exists_host("ZELNOR1.IDX")) {
        ++leftovers;
        headless_push_text("y ");
        EXPECT_EQ(util_rebuild_file(), 0) << "the next rebuild";
        EXPECT_FALSE(exists_host("ZELNOR1.DB"));
        EXPECT_FALSE(exists_host("ZELNOR1.IDX"));
        EXPECT_EQ(util_records(ok), o.records);
        EXPECT_TRUE(usable(faults)) << ::testing::PrintToString(faults);
    }
}

}  // namespace

TEST_F(ShellTest, EveryCrashPointOfTheRepairsLeavesAUsableCatalogue)
{
    start();
    util_make_catalogue(12);
    Original o;
    o.db = read_host("ZELNOR.DB");
    o.idx = read_host("ZELNOR.IDX");
    bool ok = false;
    o.records = util_records(ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(o.records.empty());

    long total_points = 0;
    for (const Pass& p : passes) {
        const long calls = calls_of(p);
        restore(o);
        ASSERT_GT(calls, 0) << p.what;
        const long stride = (calls + kMaxPoints - 1) / kMaxPoints;
        long killed = 0;
        int repaired = 0, leftovers = 0;
        std::vector<long> points;
        for (long n = 1; n < calls; n += stride)
            points.push_back(n);
        points.push_back(calls);
        points.push_back(calls + 1);  // past the last call: the run finishes
        for (const long n : points) {
            const End end = run_killed_at(p, n);
            if (n <= calls)
                EXPECT_EQ(end, End::Killed) << p.what << ": call " << n << " of " << calls;
            else
                EXPECT_EQ(end, End::Finished) << p.what << ": no crash point left";
            if (end == End::Killed)
                ++killed;
            check_after_kill(o, p, n, repaired, leftovers);
            restore(o);
            if (HasFatalFailure())
                return;
        }
        total_points += killed;
        std::printf("[ points ] %s: %ld calls, %ld crash points (stride %ld), %d repaired by a "
                    "new index file, %d leftover copies replaced\n",
                    p.what, calls, killed, stride, repaired, leftovers);
    }
    std::printf("[ points ] %ld crash points in all\n", total_points);
    RecordProperty("crash_points", static_cast<int>(total_points));
}
