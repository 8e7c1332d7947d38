// Interrupted writes: the machine stops before the n-th write of an
// operation (n = 1, 2, ... until the operation completes). Whatever n, the
// image may hold lost clusters, differing FAT copies or orphaned long-name
// parts, but never a cross-link, a size beyond its chain or a bad cluster.
#include "fat_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "platform/fat_volume.h"

using namespace fatt;
using platform::DriveBackend;
using platform::DriveFile;
using platform::OpenAccess;

namespace {

// fsck.fat lines an interruption may cause; anything else is damage.
bool harmless(const std::string& line) {
    // The patterns are compiled once. regex_match needs the whole line to fit, so a known phrase
    // inside an unknown message does not count, and a message missing from the list fails the
    // test. A chain longer than the file size is listed; a size beyond the chain is not.
    static const std::regex ok[] = {
        std::regex(R"(^fsck\.fat .*)"),
        std::regex(R"(^FATs differ but appear to be intact\.$)"),
        std::regex(R"(^  Using first FAT\.$)"),
        std::regex(R"(^Reclaimed \d+ unused clusters? \(\d+ bytes\)\.$)"),
        std::regex(R"(^/.*$)"),  // the path a following message is about
        std::regex(R"(^  File size is \d+ bytes, cluster chain length is > \d+ bytes\.$)"),
        std::regex(R"(^  Truncating file to \d+ bytes\.$)"),
        std::regex(R"(^Orphaned long file name part.*)"),
        std::regex(R"(^  (Auto-deleting|Not auto-correcting this)\.$)"),
        std::regex(R"(^Leaving filesystem unchanged\.$)"),
        std::regex(R"(^.*: \d+ files, \d+/\d+ clusters$)"),
        std::regex(R"(^$)"),
    };
    for (const std::regex& r : ok)
        if (std::regex_match(line, r)) return true;
    return false;
}

// run returns 0 when the operation completed and an error code when it was stopped.
struct Op {
    const char* what;
    std::function<int(DriveBackend&)> run;
};

int grow(DriveBackend& b, const std::string& path, size_t n) {
    std::unique_ptr<DriveFile> f;
    if (int rc = b.open(dp(path), OpenAccess::read_write, f)) return rc;
    uint32_t at = 0, put = 0;
    const std::string bytes = pattern(n, 5);
    // Writing starts at the end, so existing data stays and the cluster chain must be extended.
    int rc = f->seek(0, DOS_SEEK_END, at);
    if (rc == 0) rc = f->write(bytes.data(), uint32_t(n), put);
    // The file is closed even after a failed write, and the first error wins: a close that
    // succeeds must not hide it.
    const int rc_close = f->close();
    return rc != 0 ? rc : rc_close;
}

int cut(DriveBackend& b, const std::string& path, uint32_t size) {
    std::unique_ptr<DriveFile> f;
    if (int rc = b.open(dp(path), OpenAccess::read_write, f)) return rc;
    uint32_t at = 0;
    int rc = f->seek(size, DOS_SEEK_SET, at);
    // The size is set by position: the file is cut where the seek left it.
    if (rc == 0) rc = f->truncate_here();
    const int rc_close = f->close();
    return rc != 0 ? rc : rc_close;
}

// The operations count on the volume the test prepares: FILE.BIN with 2000 bytes, a long name with
// the alias LONGNA~1.TXT, the full directory SUB and the empty directory EMPTY.
const Op ops[] = {
    {"create and write", [](DriveBackend& b) { return backend_write(b, "NEW.BIN", pattern(1800, 1)); }},
    {"grow", [](DriveBackend& b) { return grow(b, "FILE.BIN", 3000); }},
    {"truncate", [](DriveBackend& b) { return cut(b, "FILE.BIN", 700); }},
    {"create over", [](DriveBackend& b) { return backend_write(b, "FILE.BIN", "short"); }},
    {"delete", [](DriveBackend& b) { return b.remove(dp("FILE.BIN")); }},
    {"delete a long name", [](DriveBackend& b) { return b.remove(dp("LONGNA~1.TXT")); }},
    {"rename a long name", [](DriveBackend& b) { return b.rename(dp("LONGNA~1.TXT"), dp("SHORT.TXT")); }},
    {"move", [](DriveBackend& b) { return b.rename(dp("FILE.BIN"), dp("SUB/FILE.BIN")); }},
    {"replace", [](DriveBackend& b) { return b.replace(dp("SUB/S0.TXT"), dp("FILE.BIN")); }},
    {"make directory", [](DriveBackend& b) { return b.make_dir(dp("SUB/NEWDIR")); }},
    {"remove directory", [](DriveBackend& b) { return b.remove_dir(dp("EMPTY")); }},
    {"grow a directory", [](DriveBackend& b) { return backend_write(b, "SUB/LAST.TXT", "last"); }},
};

}  // namespace

TEST(FatCrash, InterruptedOperationsLeaveNoDamage) {
    TempDir t;
    const std::string base = make_image(t, kImageKinds[2], "base.img");
    put_file(base, "FILE.BIN", pattern(2000, 2));
    put_file(base, "Long name.txt", "long");
    sh("mmd -i " + q(base) + " ::/SUB ::/EMPTY");
    // With the entries . and .. the fourteen files make 16, so SUB/LAST.TXT forces the directory
    // to take another cluster.
    for (int i = 0; i < 14; ++i) put_file(base, "SUB/S" + std::to_string(i) + ".TXT", "s");  // 16 slots: full
    const std::string pristine = read_host_file(base);
    const std::string img = t.file("run.img");
    for (const Op& op : ops) {
        bool completed = false;
        // An operation of three writes is stopped at n = 1, 2 and 3 and completes at n = 4. The
        // limit of 40 ends the loop if an operation never completes, which the check after it then
        // reports.
        for (int n = 1; n < 40 && !completed; ++n) {
            SCOPED_TRACE(std::string(op.what) + ", stopped before write " + std::to_string(n));
            // Each run starts from the same bytes with a new backend, so neither damage nor cached
            // state carries over from the run before.
            write_host_file(img, pristine);
            auto b = platform::make_image_backend(img);
            // Armed after the backend is made and disarmed right after the operation, so that n
            // counts the writes of the operation itself.
            platform::fat_test_fail_write(n);
            const int rc = op.run(*b);
            platform::fat_test_fail_write(0);
            completed = rc == 0;
            if (!completed) {
                // A stopped operation must report the write fault; another code would mean that it
                // failed for a different reason.
                EXPECT_EQ(rc, platform::crit_result(CRIT_WRITE_FAULT));
            }
            std::string out;
            // The result is ignored here because an interrupted run may leave harmless faults; the
            // lines decide. A completed run has to pass the stricter check below.
            fsck_clean(img, &out);
            std::istringstream in(out);
            std::string line;
            while (std::getline(in, line)) {
                EXPECT_TRUE(harmless(line)) << line << "\n" << out;
            }
            if (completed) {
                EXPECT_TRUE(fsck_clean(img, &out)) << out;
            }
        }
        EXPECT_TRUE(completed) << op.what;
    }
}
