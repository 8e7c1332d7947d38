// Writes seed inputs for fuzz_db into the directory given (run by run.sh in
// that directory, which is drive C:): databases made by the engine itself, a
// catalogue of a few disks and files with deletes and updates, and a small
// two-field database, each as fuzz_db's input (16-bit length of the .DB
// bytes, the .DB bytes, the .IDX bytes).
#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"

#include <cstdio>
#include <string>
#include <vector>

static std::vector<uint8_t> read_all(const char* path) {
    std::vector<uint8_t> out;
    const int fd = dos_open(path, DOS_O_RDONLY);
    if (fd < 0) return out;
    uint8_t buf[4096];
    for (long got; (got = dos_read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + got);
    dos_close(fd);
    return out;
}

static void emit(const char* name, const char* out) {
    const std::vector<uint8_t> db = read_all((std::string(name) + ".DB").c_str());
    const std::vector<uint8_t> idx = read_all((std::string(name) + ".IDX").c_str());
    if (db.size() > 0xFFFF) return;
    std::FILE* f = std::fopen(out, "wb");
    if (!f) return;
    const uint8_t len[2] = {uint8_t(db.size()), uint8_t(db.size() >> 8)};
    std::fwrite(len, 1, 2, f);
    std::fwrite(db.data(), 1, db.size(), f);
    std::fwrite(idx.data(), 1, idx.size(), f);
    std::fclose(f);
}

int main() {
    dos_init_drives();
    db_init(22, 512);
    // The catalogue with a handful of records, some deleted and updated.
    if (cat_schema_create("SEEDCAT", nullptr) == 0) {
        DbHandle* db = db_open("SEEDCAT");
        IndexHandle* ix = db ? idx_get(db, "Idex1") : nullptr;
        for (int i = 0; ix && i < 12; ++i) {
            std::vector<std::string> v(CAT_FIELD_COUNT, "");
            char n[16];
            std::snprintf(n, sizeof n, "%04d", i / 4);
            v[CAT_DISKNO] = n;
            v[CAT_DISKTRAY] = "T1";
            v[CAT_HEADER] = i % 4 == 0 ? "H" : "";
            v[CAT_REC_TYPE] = i % 4 == 0 ? "D" : "R";
            v[CAT_FILENAME] = "FILE" + std::to_string(i) + ".TXT";
            v[CAT_COMMENT1] = std::string(size_t(i * 3), 'c');
            std::vector<const char*> p;
            for (const std::string& s : v) p.push_back(s.c_str());
            db_add(db, ix, p.data());
        }
        if (ix && db_first(db, ix) == 1) db_delete(db, ix);
        if (db) db_close(db);
        emit("SEEDCAT", "catalogue.seed");
    }
    // Two fields, a few records, one freed area.
    const char* names[] = {"a", "bb", nullptr};
    if (DbHandle* db = db_create("SEEDTWO", 0, names)) {
        const char* no_keys[] = {"bb", nullptr};
        idx_create(db, "ByB", no_keys);
        IndexHandle* ix = idx_get(db, "ByB");
        for (int i = 0; i < 5; ++i) {
            const std::string a = std::string(size_t(i + 1), 'x'), b = std::to_string(i * 7);
            const char* v[] = {a.c_str(), b.c_str()};
            db_add(db, ix, v);
        }
        if (db_first(db, ix) == 1) db_delete(db, ix);
        db_close(db);
        emit("SEEDTWO", "two.seed");
    }
    db_shutdown();
    return 0;
}
