// A database another program holds, read-only databases, and reading that
// writes nothing: the sharing error names its cause (23), a read-only file
// its own (24), nothing is truncated, deleted or renamed under another
// program, and a database opened for reading is read without a byte or a
// time stamp of either file changing.
#include "tests/dbengine/db_support.h"
#include "tests/support/held_open.h"

#include "platform/dos.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Both files' bytes and modification times.
struct FilesNow {
    std::vector<uint8_t> data, index;
    struct timespec data_time {}, index_time {};
    bool operator==(const FilesNow& o) const {
        auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return data == o.data && index == o.index && same(data_time, o.data_time) &&
               same(index_time, o.index_time);
    }
};

FilesNow files_now(const std::string& base) {
    FilesNow f;
    f.data = db_test_read(base + ".DB");
    f.index = db_test_read(base + ".IDX");
    struct stat st {};
    if (::stat((base + ".DB").c_str(), &st) == 0) f.data_time = st.st_mtim;
    if (::stat((base + ".IDX").c_str(), &st) == 0) f.index_time = st.st_mtim;
    return f;
}

class DbShare : public DbTest {
protected:
    // SHARE with an index by name and three records.
    void make_share() {
        DbHandle* db = make("SHARE", {"name", "size"});
        ASSERT_NE(db, nullptr);
        const char* fields[] = {"name", nullptr};
        ASSERT_EQ(idx_create(db, "byname", fields), 1);
        for (const char* n : {"carol", "alice", "bob"}) {
            const char* values[] = {n, "1", nullptr};
            ASSERT_EQ(db_add(db, nullptr, values), 1);
        }
        ASSERT_EQ(db_close(db), 1);
    }
    void TearDown() override {
        ::chmod("SHARE.DB", 0644);
        ::chmod("SHARE.IDX", 0644);
        DbTest::TearDown();
    }
};

// The names in index byname.
std::vector<std::string> names(DbHandle* db) {
    std::vector<std::string> out;
    IndexHandle* ix = idx_get(db, "byname");
    if (!ix) return out;
    char buffer[64];
    char* fields[3];
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix))
        if (db_read(db, ix, fields, buffer, sizeof buffer) == 1) out.emplace_back(fields[0]);
    return out;
}

TEST_F(DbShare, NothingChangesUnderAnotherProgramsWriter) {
    make_share();
    const FilesNow before = files_now("SHARE");
    HeldOpen other([] {
        dos_init_drives();
        return db_open("SHARE") != nullptr;
    });
    ASSERT_TRUE(other.held());
    EXPECT_EQ(db_open("SHARE"), nullptr);
    EXPECT_EQ(db_error, 23);
    EXPECT_EQ(db_open_read("SHARE"), nullptr);
    EXPECT_EQ(db_error, 23);
    const char* fields[] = {"name", "size", nullptr};
    EXPECT_EQ(db_create("SHARE", 0, fields), nullptr);
    EXPECT_EQ(db_error, 23);
    EXPECT_EQ(db_destroy("SHARE"), -1);
    EXPECT_EQ(db_error, 23);
    EXPECT_EQ(db_rename("SHARE", "MOVED"), -1);
    EXPECT_EQ(db_error, 23);
    EXPECT_EQ(db_copy("SHARE", "COPY", nullptr, 0), -1);
    EXPECT_EQ(db_error, 23);
    EXPECT_TRUE(files_now("SHARE") == before);
    EXPECT_TRUE(db_test_read("MOVED.DB").empty());

    // Once it has let go, the same database opens and keeps its records.
    other.release();
    DbHandle* db = db_open("SHARE");
    ASSERT_NE(db, nullptr) << db_error;
    EXPECT_EQ(names(db), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(db_close(db), 1);
}

TEST_F(DbShare, ReadersShareAndKeepWritersOut) {
    make_share();
    const FilesNow before = files_now("SHARE");
    HeldOpen other([] {
        dos_init_drives();
        return db_open_read("SHARE") != nullptr;
    });
    ASSERT_TRUE(other.held());
    DbHandle* db = db_open_read("SHARE");
    ASSERT_NE(db, nullptr) << db_error;
    EXPECT_EQ(names(db), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(db_close(db), 1);
    EXPECT_EQ(db_open("SHARE"), nullptr);
    EXPECT_EQ(db_error, 23);
    EXPECT_EQ(db_destroy("SHARE"), -1);
    EXPECT_EQ(db_error, 23);
    const char* fields[] = {"name", "size", nullptr};
    EXPECT_EQ(db_create("SHARE", 0, fields), nullptr);
    EXPECT_EQ(db_error, 23);
    EXPECT_TRUE(files_now("SHARE") == before);
}

// Files without a write bit (root included): the designed open names the
// cause, the read-only open reads everything, refuses every change with 24,
// and neither file changes.
TEST_F(DbShare, ReadOnlyFilesAreReadAndNeverWritten) {
    make_share();
    for (const char* f : {"SHARE.DB", "SHARE.IDX"}) ASSERT_EQ(::chmod(f, 0444), 0);
    const FilesNow before = files_now("SHARE");
    EXPECT_EQ(db_open("SHARE"), nullptr);
    EXPECT_EQ(db_error, 24);
    DbHandle* db = db_open_read("SHARE");
    ASSERT_NE(db, nullptr) << db_error;
    EXPECT_EQ(db_error, 0);
    EXPECT_EQ(db_read_only(db), 1);
    EXPECT_EQ(names(db), (std::vector<std::string>{"alice", "bob", "carol"}));
    std::vector<std::string> faults;
    EXPECT_EQ(db_check(db, faults), 1) << db_test_faults(db);
    IndexHandle* ix = idx_get(db, "byname");
    ASSERT_NE(ix, nullptr);
    ASSERT_EQ(db_first(db, ix), 1);
    const char* values[] = {"dave", "2", nullptr};
    const char* key[] = {"size", nullptr};
    struct Change {
        const char* what;
        std::function<int()> run;
    };
    const Change changes[] = {
        {"add", [&] { return db_add(db, ix, values); }},
        {"update", [&] { return db_update(db, ix, values); }},
        {"delete", [&] { return db_delete(db, ix); }},
        {"new index", [&] { return idx_create(db, "bysize", key); }},
        {"new index file", [&] { return db_new_index_file(db, 512, 1); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), -1);
        EXPECT_EQ(db_error, 24);
    }
    EXPECT_EQ(names(db), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(db_close(db), 1);
    EXPECT_TRUE(files_now("SHARE") == before);
}

// Read-only media: a file system mounted read-only in a mount namespace of
// its own (a child; exit 77 where namespaces are not allowed). The designed
// open says "read-only", the read-only open reads every record.
TEST_F(DbShare, ReadOnlyMediaAreRead) {
    ASSERT_EQ(::mkdir("MEDIA", 0755) == 0 || errno == EEXIST, true);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("none", "MEDIA", "tmpfs", 0, "size=256k") != 0) ::_exit(77);
        dos_init_drives();
        const char* fields[] = {"name", nullptr};
        DbHandle* db = db_create("C:\\MEDIA\\RO", 0, fields);
        const char* values[] = {"kept", nullptr};
        if (!db || db_add(db, nullptr, values) != 1 || db_close(db) != 1) ::_exit(10);
        if (::mount(nullptr, "MEDIA", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(77);
        if (db_open("C:\\MEDIA\\RO") != nullptr || db_error != DB_ERR_READ_ONLY) ::_exit(11);
        db = db_open_read("C:\\MEDIA\\RO");
        if (!db) ::_exit(12);
        IndexHandle* phys = idx_get(db, db_physical_index);
        char buffer[16];
        char* got[2] = {};
        if (!phys || db_first(db, phys) != 1 || db_read(db, phys, got, buffer, sizeof buffer) != 1 ||
            std::string(got[0]) != "kept")
            ::_exit(13);
        if (db_add(db, nullptr, values) != -1 || db_error != DB_ERR_READ_ONLY) ::_exit(14);
        ::_exit(db_close(db) == 1 ? 0 : 15);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::rmdir("MEDIA");
    if (code == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

// A walk through a database, opened either way, writes nothing: not the
// index file's header either.
TEST_F(DbShare, ReadingWritesNothing) {
    make_share();
    const FilesNow before = files_now("SHARE");
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only);
        DbHandle* db = read_only ? db_open_read("SHARE") : db_open("SHARE");
        ASSERT_NE(db, nullptr) << db_error;
        EXPECT_EQ(db_read_only(db), int(read_only));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(names(db), (std::vector<std::string>{"alice", "bob", "carol"}));
        EXPECT_EQ(db_close(db), 1);
        EXPECT_TRUE(files_now("SHARE") == before);
    }
}

}  // namespace
