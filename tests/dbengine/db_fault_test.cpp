// Fault injection: the nth read, write or seek of a small workload fails
// (through the platform's test hook), for every n the workload reaches. Each
// failure must come back as -1 with db_error set, never as a crash or hang;
// and a run in which every call reported success must have lost nothing.
#include "tests/dbengine/db_support.h"

#include "platform/dos.h"

#include <string>
#include <vector>

namespace {

constexpr int records = 60;
constexpr int pool_buffers = 4;  // a small pool: blocks come and go

class DbFault : public DbTest {
protected:
    DbFault() { buffers = pool_buffers; }
    // The workload; false as soon as an operation reports a failure (which
    // must carry an error code).
    bool workload() {
        const char* fields[] = {"name", "size", nullptr};
        step = "create";
        DbHandle* db = db_create("F", 0, fields);
        if (!db)
            return reported();
        bool ok = true;
        const char* k1[] = {"name", nullptr};
        const char* k2[] = {"size", "name", nullptr};
        step = "idx_create";
        ok = idx_create(db, "ByName", k1) == 1 && idx_create(db, "BySize", k2) == 1;
        IndexHandle* ix = ok ? idx_get(db, "ByName") : nullptr;
        for (int i = 0; ok && i < records; ++i) {
            const std::string n = "file" + std::to_string(i * 37 % 100), s(size_t(i % 9), 's');
            const char* v[] = {n.c_str(), s.c_str()};
            step = "add";
            ok = db_add(db, nullptr, v) == 1;
        }
        // Update every third record (growing), delete every fifth.
        int r = ok ? db_first(db, ix) : -1;
        for (int i = 0; ok && r == 1; ++i) {
            if (i % 5 == 0) {
                step = "delete";
                ok = db_delete(db, ix) == 1;
                r = ok ? db_record_size(db, ix, nullptr) : -1;
                continue;
            }
            if (i % 3 == 0) {
                const std::string n = "file" + std::to_string(i), s(12, 'u');
                const char* v[] = {n.c_str(), s.c_str()};
                step = "update";
                ok = db_update(db, ix, v) == 1;
            }
            step = "next";
            r = ok ? db_next(db, ix) : -1;
        }
        ok = ok && r == -3;
        if (!ok)
            reported();
        step = "close";
        const bool closed = db_close(db) == 1;
        if (!closed)
            reported();
        return ok && closed;
    }
    // A failure must say what failed.
    bool reported() {
        EXPECT_NE(db_error, 0) << "failure without db_error in " << step << ", fault at call "
                               << nth;
        return false;
    }
    // Dump of F through ByName ("" when it cannot be read).
    std::string dump() {
        DbHandle* db = db_open("F");
        if (!db)
            return "";
        std::string out = db_error ? "" : db_test_faults(db);
        IndexHandle* ix = idx_get(db, "ByName");
        char* f[3];
        char buf[64];
        for (int r = ix ? db_first(db, ix) : -1; r == 1; r = db_next(db, ix))
            if (db_read(db, ix, f, buf, sizeof buf) == 1)
                out += std::string(f[0]) + "/" + (f[1] ? f[1] : "") + "\n";
        db_close(db);
        return out;
    }
    long nth = 0;
    const char* step = "";
};

TEST_F(DbFault, EveryFailingCallIsReported) {
    for (const int kind : {DOS_FAULT_READ, DOS_FAULT_WRITE, DOS_FAULT_SEEK}) {
        dos_fault_inject(0, 0, 0);
        ASSERT_TRUE(workload());
        const std::string good = dump();
        ASSERT_NE(good, "");
        dos_fault_inject(0, 0, 0);
        workload();
        const long calls = dos_fault_calls(kind);
        ASSERT_GT(calls, 20) << "kind " << kind;
        for (nth = 1; nth <= calls; nth += nth < 100 ? 1 : 9) {
            db_destroy("F");
            dos_fault_inject(kind, nth, DOSERR_READ_FAULT);
            const bool ok = workload();
            const long hits = dos_fault_hits();
            dos_fault_inject(0, 0, 0);
            db_shutdown();  // whatever a failed run left open
            db_init(pool_buffers, 512);
            if (ok && hits > 0) {
                // Nothing reported: then nothing may be lost or damaged.
                EXPECT_EQ(dump(), good) << "kind " << kind << ", fault at call " << nth;
            } else {
                dump();  // a damaged database opens and reads without a crash
            }
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
