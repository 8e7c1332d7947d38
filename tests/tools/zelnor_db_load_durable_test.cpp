// zelnor-db load against a full disk and a kill: the catalogue is sound
// after either with no repair run (both checkers: the engine's db_check and
// the tool's check verb), holds exactly the batches the load committed (a
// whole number of batches, the first rows of the file, in order), and a full
// disk is named in the message.
#include "tests/dbengine/db_support.h"

#include "catalog/cat_schema.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(ZELNOR_BINARY_DIR) + "/tools/zelnor-db";
constexpr int kRows = 3500;
constexpr int kBatch = 1000;  // the load's batch

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun {
    int code = -1;
    std::string err;
};

ToolRun run(const std::string& args) {
    const int status = std::system((tool + " " + args + " >tool.out 2>tool.err").c_str());
    return {status >= 0 && (status & 0x7f) == 0 ? (status >> 8) & 0xff : -1, slurp("tool.err")};
}

// Row r of the input: a file record whose comment2 holds its row number.
std::string row(int r) {
    std::string f[CAT_FIELD_COUNT];
    f[CAT_DISKNO] = std::to_string(1 + r / 150);
    f[CAT_DISKTRAY] = "1";
    f[CAT_FILENAME] = "F" + std::to_string(r) + ".DAT";
    f[CAT_COMMENT1] = std::string(size_t(r % 40), 'a' + char(r % 26));
    f[CAT_COMMENT2] = "#" + std::to_string(r);
    f[CAT_REC_TYPE] = "R";
    std::string line;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) line += (i ? "\t" : "") + f[i];
    return line + "\n";
}

class LoadDurable : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::ofstream out("ROWS.TSV", std::ios::binary);
        for (int r = 0; r < kRows; ++r) out << row(r);
    }

    // The catalogue at base (a DOS name) after a load that stopped: opens
    // with no journal left unplayed and no repair, is sound, and holds rows
    // 0..n-1 in data-file order, n a whole number of batches. Returns n.
    int committed_rows(const std::string& base, const std::string& tool_base) {
        DbHandle* db = db_open(base.c_str());
        EXPECT_TRUE(db && db_error == 0) << "db_error " << db_error;
        if (!db) return -1;
        IndexHandle* phys = idx_get(db, db_physical_index);
        int n = 0;
        char* f[CAT_FIELD_COUNT + 1] = {};
        char buf[700];
        for (int r = db_first(db, phys); r == 1; r = db_next(db, phys), ++n) {
            EXPECT_EQ(db_read(db, phys, f, buf, sizeof buf), 1);
            if (!f[CAT_COMMENT2] || std::string(f[CAT_COMMENT2]) != "#" + std::to_string(n)) {
                ADD_FAILURE() << "record " << n << " is not row " << n;
                break;
            }
        }
        EXPECT_EQ(db_test_faults(db), "");
        EXPECT_EQ(db_close(db), 1);
        EXPECT_TRUE(n % kBatch == 0 || n == kRows) << n << " records: part of a batch kept";
        const ToolRun c = run("check " + tool_base);
        EXPECT_EQ(c.code, 0) << c.err << slurp("tool.out");
        return n;
    }
};

// A small tmpfs mounted in the scratch directory (root only; skipped where
// mounting is not allowed) holds the catalogue; the rows come from outside.
TEST_F(LoadDurable, FullFileSystemKeepsWholeBatchesAndSaysDiskFull) {
    const char* mnt = "SMALL";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt, "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ::umount(mnt);
    int full = 0;
    for (const int kb : {64, 96, 160, 240, 320, 400, 480, 560, 640, 720, 800, 1024}) {
        SCOPED_TRACE(std::to_string(kb) + " KB");
        ASSERT_EQ(::mount("tmpfs", mnt, "tmpfs", 0, ("size=" + std::to_string(kb) + "k").c_str()), 0);
        ASSERT_EQ(run("create SMALL/zelnor").code, 0);
        const ToolRun r = run("load SMALL/zelnor ROWS.TSV");
        const int n = committed_rows("SMALL\\ZELNOR", "SMALL/zelnor");
        if (n < kRows) {
            ++full;
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.err.find("disk full"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("records 1 to " + std::to_string(n) + " are stored"),
                      std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
        }
        std::printf("[ full ] %d KB: %d of %d rows stored\n", kb, n, kRows);
        ::umount2(mnt, MNT_DETACH);
        if (HasFailure()) break;
    }
    EXPECT_GE(full, 4);  // the table does reach a full disk
}

// Kills (SIGKILL) at points spread over the load: when the data file has
// grown past each of a table of sizes. The catalogue opens sound with the
// committed batches and nothing of the one cut off.
TEST_F(LoadDurable, KilledLoadLeavesWholeBatches) {
    const int64_t full_size = [&] {
        run("create kfull");
        run("load kfull ROWS.TSV");
        return db_test_size("KFULL.DB");
    }();
    ASSERT_GT(full_size, 100000);
    int tried = 0;
    for (const double at : {0.05, 0.2, 0.29, 0.33, 0.5, 0.58, 0.7, 0.86, 0.93, 0.99}) {
        const int64_t size = int64_t(double(full_size) * at);
        SCOPED_TRACE("killed once the data file passed " + std::to_string(size) + " bytes");
        for (const char* f : {"KILL.DB", "KILL.IDX", "KILL.JNL"}) fs::remove(f);
        ASSERT_EQ(run("create kill").code, 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
            ::execl(tool.c_str(), tool.c_str(), "load", "kill", "ROWS.TSV", (char*)nullptr);
            ::_exit(127);
        }
        int status = 0;
        bool killed = false;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            std::error_code ec;
            const auto now = fs::file_size("KILL.DB", ec);
            if (!ec && int64_t(now) >= size) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                killed = true;
                break;
            }
        }
        ++tried;
        const int n = committed_rows("kill", "kill");
        if (!killed) EXPECT_EQ(n, kRows);
        std::printf("[ kill ] at %lld bytes: %s, %d rows stored\n", (long long)size,
                    killed ? "killed" : "ended first", n);
        if (HasFailure()) break;
    }
    EXPECT_EQ(tried, 10);
}

}  // namespace
