// Critical errors: the handler's arguments, Retry after the fault is gone,
// Ignore failing with the DOS error (never a failed write reported as done),
// Abort running the exit hooks, and write protection of read-only file
// systems.
#include "dos_fixture.h"

#include "platform/dos.h"
#include "platform/dos_internal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::DosPath;
using platform::DriveBackend;
using platform::DriveFile;
using platform::crit_result;

// One record per call of the handler. In device_word, 0x100 marks a write and the low bits hold
// the drive counted from 0 for A:, so a write on D: is 0x103 and a read on A: is 0. The device
// name is copied, so a record does not depend on the handler's pointer staying valid.
struct Call {
    int device_word;
    int code;
    std::string device;
};

std::vector<Call> calls;
std::vector<int> answers;  // answers in turn; the last one repeats
// Runs after the call is recorded and before its answer goes back, so it can mend the fault in
// time for the retry.
void (*on_call)() = nullptr;

// Records the call first, so calls.size() - 1 is the index of this call's answer. With answers
// {Retry, Ignore} a third call takes min(2, 1) = 1, Ignore again. The list must hold at least one
// answer, since size() - 1 wraps round on an empty one.
int recording_handler(int device_word, int code, const char* device) {
    calls.push_back({device_word, code, device});
    if (on_call) on_call();
    const size_t i = std::min(calls.size() - 1, answers.size() - 1);
    return answers[i];
}

// Starts a fresh recording: earlier calls are dropped, so a test can count from zero. The handler
// stays installed until another one or nullptr replaces it.
void use_handler(std::vector<int> a, void (*hook)() = nullptr) {
    calls.clear();
    answers = std::move(a);
    on_call = hook;
    dos_set_crit_handler(recording_handler);
}

// A host file whose writes fault: each of the first `faults` writes puts
// half of its bytes and then reports a write fault.
class FaultyFile final : public DriveFile {
public:
    // The fault counter belongs to the test and is shared by pointer, so the test can arm faults
    // after the file is already open.
    FaultyFile(std::unique_ptr<DriveFile> inner, int* faults) : inner_(std::move(inner)), faults_(faults) {}
    int read(void* b, uint32_t n, uint32_t& got) override { return inner_->read(b, n, got); }
    int write(const void* b, uint32_t n, uint32_t& put) override {
        if (*faults_ > 0) {
            --*faults_;
            // put is filled in although the call fails: of 12 bytes, 6 are in the file and put
            // says so. The caller needs that count to avoid writing the first half twice on a
            // retry.
            inner_->write(b, n / 2, put);
            return crit_result(CRIT_WRITE_FAULT);
        }
        return inner_->write(b, n, put);
    }
    int seek(int64_t o, int w, uint32_t& p) override { return inner_->seek(o, w, p); }
    int length(uint32_t& s) override { return inner_->length(s); }
    int truncate_here() override { return inner_->truncate_here(); }
    int get_time(uint16_t& d, uint16_t& t) override { return inner_->get_time(d, t); }
    int set_time(uint16_t d, uint16_t t) override { return inner_->set_time(d, t); }
    int close() override { return inner_->close(); }

private:
    std::unique_ptr<DriveFile> inner_;
    int* faults_;
};

// A host directory whose files' writes fault.
class FaultyBackend final : public DriveBackend {
public:
    // Every file opened or created here gets the same counter, so faults are counted per drive and
    // not per file.
    FaultyBackend(const std::string& dir, int* faults) : inner_(platform::make_host_backend(dir, true)), faults_(faults) {}
    int check_ready() override { return inner_->check_ready(); }
    int list(const DosPath& d, std::vector<platform::DirItem>& o) override { return inner_->list(d, o); }
    int open(const DosPath& f, platform::OpenAccess a, std::unique_ptr<DriveFile>& o) override {
        const int r = inner_->open(f, a, o);
        // Wrapped only on success, as a failed open has no file to pass on. The old pointer is
        // moved into the wrapper before o takes the new one.
        if (r == 0) o = std::make_unique<FaultyFile>(std::move(o), faults_);
        return r;
    }
    int create(const DosPath& f, uint8_t a, bool e, std::unique_ptr<DriveFile>& o) override {
        const int r = inner_->create(f, a, e, o);
        if (r == 0) o = std::make_unique<FaultyFile>(std::move(o), faults_);
        return r;
    }
    int remove(const DosPath& f) override { return inner_->remove(f); }
    int rename(const DosPath& a, const DosPath& b) override { return inner_->rename(a, b); }
    int make_dir(const DosPath& d) override { return inner_->make_dir(d); }
    int remove_dir(const DosPath& d) override { return inner_->remove_dir(d); }
    int disk_free(DosDiskFree& o) override { return inner_->disk_free(o); }
    // Answered here and not by inner_, so the drive counts as removable whatever the host
    // directory would say.
    bool removable() const override { return true; }
    bool identity(const DosPath& f, uint64_t& d, uint64_t& i) override { return inner_->identity(f, d, i); }
    std::string host_path(const DosPath& f) override { return inner_->host_path(f); }

private:
    std::unique_ptr<DriveBackend> inner_;
    int* faults_;
};

// Global because the handler's hook is a plain function pointer and cannot capture the test's
// directory.
std::string floppy_dir;
void insert_floppy() { ::mkdir(floppy_dir.c_str(), 0755); }

TEST(DosCrit, RetrySucceedsOnceTheDiskIsThere) {
    DosTempDir dir;
    floppy_dir = dir.host("floppy");
    ::setenv("ZELNOR_DRIVE_B", (floppy_dir + "/").c_str(), 1);  // a directory not yet there
    // The variable has to be set while the drive table is read; it is removed right after, so that
    // a later reading of the table does not map B: to this directory.
    dos_init_drives();
    ::unsetenv("ZELNOR_DRIVE_B");
    // Retry is the only answer and repeats without end, so the hook must make the directory on the
    // first call for dos_creat to return.
    use_handler({CRIT_RETRY}, insert_floppy);
    const int h = dos_creat("B:\\NEW.TXT", 0);
    ASSERT_GE(h, 0) << dos_error;
    EXPECT_EQ(dos_write(h, "x", 1), 1);
    EXPECT_EQ(dos_close(h), 0);
    // Exactly one call: the operations after the successful retry raise no further critical error.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].device_word, 0x100 | 1);  // a write, drive B:
    EXPECT_EQ(calls[0].code, CRIT_NOT_READY);
    EXPECT_EQ(calls[0].device, "B:");
    EXPECT_EQ(dir.read("floppy/NEW.TXT"), "x");
}

// The retried hook runs once an operation answered with Retry has ended
// without another critical error; never after Ignore or without a Retry.
TEST(DosCrit, RetriedHookRunsWhenTheRetriedOperationIsOver) {
    // insert tells whether the disk appears at all, and so also whether the operation is expected
    // to succeed.
    struct Case { const char* what; std::vector<int> answers; bool insert; int hook_runs; };
    const Case cases[] = {
        {"Retry, then the disk is there", {CRIT_RETRY}, true, 1},
        {"Retry twice, then the disk", {CRIT_RETRY, CRIT_RETRY}, true, 1},
        {"Retry, then Ignore", {CRIT_RETRY, CRIT_IGNORE}, false, 0},
        {"Ignore at once", {CRIT_IGNORE}, false, 0},
    };
    // Static, because lambdas passed as plain function pointers cannot capture locals but can use
    // statics.
    static int runs = 0;
    static int retries_before_disk = 0;
    dos_set_crit_retried_hook([] { ++runs; });
    for (const Case& c : cases) {
        DosTempDir dir;
        floppy_dir = dir.host("floppy");
        ::setenv("ZELNOR_DRIVE_B", (floppy_dir + "/").c_str(), 1);
        dos_init_drives();
        ::unsetenv("ZELNOR_DRIVE_B");
        runs = 0;
        // The disk goes in during the call that gets the last Retry. For two Retries, call 1 finds
        // no disk, call 2 makes the directory, the third attempt works and the hook has run once,
        // not twice. -1 means it is never inserted.
        retries_before_disk = c.insert ? int(c.answers.size()) : -1;
        use_handler(c.answers, [] {
            if (retries_before_disk > 0 && int(calls.size()) == retries_before_disk) insert_floppy();
        });
        DosDiskFree f;
        // dos_getdiskfree counts drives from 1, so 2 is B:, while the handler's device word counts
        // from 0.
        EXPECT_EQ(dos_getdiskfree(2, f) == 0, c.insert) << c.what;
        EXPECT_EQ(runs, c.hook_runs) << c.what;
    }
    dos_set_crit_retried_hook(nullptr);
    dos_set_crit_handler(nullptr);
    runs = 0;
    EXPECT_EQ(dos_open("C:\\NONE.TXT", DOS_O_RDONLY), -1);
    EXPECT_EQ(runs, 0);
}

TEST(DosCrit, IgnoreFailsWithTheDosError) {
    DosTempDir dir;
    // Each op is a lambda without captures, so it fits a plain function pointer. The write bit
    // follows the kind of operation: creat and mkdir give 0x101 on B: although the drive fails
    // before anything is written.
    struct Case { const char* what; int (*op)(); int error; int device_word; };
    const Case cases[] = {
        {"open A:", [] { return dos_open("A:\\X.TXT", DOS_O_RDONLY); }, DOSERR_NOT_READY, 0},
        {"creat B:", [] { return dos_creat("B:\\X.TXT", 0); }, DOSERR_NOT_READY, 0x101},
        {"find A:", [] { DosFind f; return dos_findfirst("A:\\*.*", 0x3F, f); }, DOSERR_NOT_READY, 0},
        {"chdir A:", [] { return dos_chdir("A:\\DIR"); }, DOSERR_NOT_READY, 0},
        {"mkdir B:", [] { return dos_mkdir("B:\\DIR"); }, DOSERR_NOT_READY, 0x101},
        {"free A:", [] { DosDiskFree f; return dos_getdiskfree(1, f); }, DOSERR_NOT_READY, 0},
    };
    for (const Case& c : cases) {
        use_handler({CRIT_IGNORE});
        // Cleared so that an error left by the previous row cannot pass for this one's.
        dos_error = 0;
        EXPECT_EQ(c.op(), -1) << c.what;
        EXPECT_EQ(dos_error, c.error) << c.what;
        // One call only: after Ignore the operation gives up and does not ask again.
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].device_word, c.device_word) << c.what;
    }
    dos_set_crit_handler(nullptr);  // no handler: fail at once
    EXPECT_EQ(dos_open("A:\\X.TXT", DOS_O_RDONLY), -1);
    EXPECT_EQ(dos_error, DOSERR_NOT_READY);
}

TEST(DosCrit, WriteFaultIgnoredIsNeverDone) {
    DosTempDir dir;
    // Zero while the file is created, and armed only afterwards, so the fault hits the write under
    // test.
    int faults = 0;
    dir.mkdir("F");
    // Drive 5, counted from 0 for A:, is F:.
    platform::dos_set_backend(5, std::make_unique<FaultyBackend>(dir.host("F"), &faults));
    const int h = dos_creat("F:\\OUT.TXT", 0);
    ASSERT_GE(h, 0) << dos_error;
    faults = 1;
    use_handler({CRIT_IGNORE});
    // The backend has put 6 of the 12 bytes by now, yet the result is -1 and not a short count of
    // 6, which a caller could take for a full disk.
    EXPECT_EQ(dos_write(h, "hello world!", 12), -1);
    EXPECT_EQ(dos_error, DOSERR_WRITE_FAULT);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].device_word, 0x100 | 5);
    EXPECT_EQ(calls[0].code, CRIT_WRITE_FAULT);
    dos_close(h);
}

TEST(DosCrit, WriteFaultRetriedWritesEveryByteOnce) {
    DosTempDir dir;
    int faults = 0;
    dir.mkdir("F");
    platform::dos_set_backend(5, std::make_unique<FaultyBackend>(dir.host("F"), &faults));
    const int h = dos_creat("F:\\OUT.TXT", 0);
    ASSERT_GE(h, 0);
    // Two faults in a single dos_write, each answered by the repeated Retry. The first attempt
    // puts 01234567 and then fails; a retry that simply appended the whole buffer again would
    // leave those bytes in the file twice.
    faults = 2;
    use_handler({CRIT_RETRY});
    EXPECT_EQ(dos_write(h, "0123456789ABCDEF", 16), 16);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dir.read("F/OUT.TXT"), "0123456789ABCDEF");
}

// Global because exit hooks take no arguments. A file is used because the hooks run in the death
// test's child, whose memory the parent cannot see.
std::string hook_log;
// Opened for append and closed on each run, so the digits stand in the order the hooks ran and are
// written out before the process ends.
void hook_one() { std::FILE* f = std::fopen(hook_log.c_str(), "a"); std::fputs("1", f); std::fclose(f); }
void hook_two() { std::FILE* f = std::fopen(hook_log.c_str(), "a"); std::fputs("2", f); std::fclose(f); }

TEST(DosCritDeathTest, AbortRunsTheExitHooksAndEnds) {
    DosTempDir dir;
    hook_log = dir.host("hooks.log");
    // The block runs in a child process that must end with code 1 and an empty stderr; if dos_open
    // came back, the word "returned" would break the empty match.
    EXPECT_EXIT(
        {
            dos_add_exit_hook(hook_one);
            dos_add_exit_hook(hook_two);
            use_handler({CRIT_ABORT});
            dos_open("A:\\X.TXT", DOS_O_RDONLY);
            std::fputs("returned", stderr);  // never reached
        },
        ::testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(dir.read("hooks.log"), "21");  // last registered first, each once
}

// Mounts a read-only file system in a private mount namespace (a child
// process) and tries to create a file there; the child's exit code is the
// critical code the handler saw, or 77 when no namespace can be had.
int write_protect_code(const std::string& mount_point) {
    // The mounts and the changed drive table stay in the child. It leaves through _exit so that
    // the test runner's own exit handlers and buffers are not run a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A mount namespace alone needs privileges; without them a user namespace is asked for
        // along with it, where the system allows that.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        // Makes every mount private first, so the one below does not spread back to the host's
        // namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("none", mount_point.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) ::_exit(77);
        ::setenv("ZELNOR_DRIVE_D", mount_point.c_str(), 1);
        dos_init_drives();
        use_handler({CRIT_IGNORE});
        const int h = dos_creat("D:\\NEW.TXT", 0);
        // Exit codes tell the failed step: 99 for the create, 98 for the mkdir, 97 for a wrong
        // code or device word in the first call, and 0 when all is right.
        if (h >= 0 || dos_error != DOSERR_WRITE_PROTECT || calls.size() != 1) ::_exit(99);
        if (dos_mkdir("D:\\NEWDIR") != -1 || dos_error != DOSERR_WRITE_PROTECT) ::_exit(98);
        ::_exit(calls[0].code == CRIT_WRITE_PROTECT && calls[0].device_word == 0x103 ? 0 : 97);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 when the child was ended by a signal, which is neither a pass nor the skip code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosCrit, ReadOnlyFileSystemIsWriteProtected) {
    DosTempDir dir;
    dir.mkdir("ro");
    const int code = write_protect_code(dir.host("ro"));
    if (code == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

}  // namespace
