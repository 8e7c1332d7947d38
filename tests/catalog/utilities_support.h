// Shared by the database utilities' tests: a catalogue with deleted records
// (free areas in its data file), its records read back in data-file order,
// and a check that every index reaches every record. Header only, so that the
// other test programs of this folder do not link it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "shell/shell_globals.h"

using UtilRecord = std::vector<std::string>;  // the 27 fields in order

// Record i of the fixture: every fourth one a disk record with all its fields
// set (some at full length), the others file records of that disk.
inline UtilRecord util_record(int i)
{
    UtilRecord r(CAT_FIELD_COUNT);
    const int disk = i / 4 + 1;
    r[CAT_DISKNO] = std::to_string(disk % 1000);
    r[CAT_DISKTRAY] = std::to_string(disk % 7 + 1);
    if (i % 4 == 0) {
        r[CAT_DISKTITLE] = std::string(static_cast<size_t>(5 + i % 26), char('A' + i % 26));
        r[CAT_DISK_CAT] = i % 8 ? "GAMES" : "UTILITIES";
        r[CAT_DISK_SUB] = "Sub " + std::to_string(i % 5);
        r[CAT_DATEMO] = "07";
        r[CAT_DATEDA] = "14";
        r[CAT_DATEYR] = "91";
        r[CAT_VOLUMEID] = i % 3 ? "VOL" + std::to_string(i) : "NO LABEL";
        r[CAT_NO_FILES] = "3";
        r[CAT_NO_DIR] = "0";
        r[CAT_USED] = std::to_string(1000 + i * 17);
        r[CAT_AVAIL] = "362496";
        r[CAT_LABELDATE] = "12/22/26";
        r[CAT_COMMENT1] = std::string(55, char('a' + i % 26));
        r[CAT_HEADER] = "H";
        r[CAT_REC_TYPE] = i % 8 ? "D" : "S";
    } else {
        r[CAT_FILENAME] = "F" + std::to_string(i) + ".TXT";
        r[CAT_TYPE] = "File";
        r[CAT_DATE] = "01/02/90";
        r[CAT_TIME] = "10:15 am";
        r[CAT_SIZE] = "00001234";
        r[CAT_ARCHIVE] = "*";
        r[CAT_COMMENT2] = i % 2 ? "comment of " + std::to_string(i) : "";
        r[CAT_REC_TYPE] = "R";
    }
    return r;
}

// Adds record values to db (no index).
inline bool util_add(DbHandle* db, const UtilRecord& r)
{
    std::vector<const char*> values;
    for (const std::string& f : r)
        values.push_back(f.c_str());
    values.push_back(nullptr);
    return db_add(db, nullptr, values.data()) == 1;
}

// Makes the catalogue with n records, deletes every third one in data-file
// order (leaving free areas) and adds n / 4 more, some of which reuse them.
inline void util_make_catalogue(int n)
{
    ASSERT_EQ(cat_create(), 0);
    DbHandle* db = db_open(catalogue_name);
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(util_add(db, util_record(i))) << "record " << i;
    IndexHandle* phys = idx_get(db, "Physical Index");
    ASSERT_NE(phys, nullptr);
    int length = 0;
    int r = db_first(db, phys);
    for (int i = 0; r == 1; ++i) {
        if (i % 3 == 1) {
            ASSERT_EQ(db_delete(db, phys), 1) << "record " << i;
            r = db_record_size(db, phys, &length);
        } else {
            r = db_next(db, phys);
        }
    }
    ASSERT_EQ(r, -3);
    for (int i = n; i < n + n / 4; ++i)
        ASSERT_TRUE(util_add(db, util_record(i))) << "record " << i;
    ASSERT_EQ(db_close(db), 1);
}

// The records of the catalogue in data-file order, read through the
// "Physical Index" (which works without an index file). ok is false when the
// catalogue cannot be opened or a read fails.
inline std::vector<UtilRecord> util_records(bool& ok)
{
    std::vector<UtilRecord> out;
    ok = false;
    DbHandle* db = db_open(catalogue_name);
    if (!db)
        return out;
    IndexHandle* phys = idx_get(db, "Physical Index");
    int r = phys ? db_first(db, phys) : -1;
    while (r == 1) {
        int length = 0;
        if (db_record_size(db, phys, &length) != 1)
            break;
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        char* fields[CAT_FIELD_COUNT + 1] = {};
        if (db_read(db, phys, fields, buffer.data(), length + 1) != 1)
            break;
        UtilRecord rec(CAT_FIELD_COUNT);
        for (int f = 0; f < CAT_FIELD_COUNT; ++f)
            rec[static_cast<size_t>(f)] = fields[f] ? fields[f] : "";
        out.push_back(rec);
        r = db_next(db, phys);
    }
    ok = r == -3 && db_close(db) == 1;
    if (r != -3)
        db_close(db);
    return out;
}

// Whether the catalogue opens with its eleven indexes and the engine's checker
// finds nothing wrong (faults, when given, receives what it found).
inline bool util_catalogue_sound(std::vector<std::string>* faults = nullptr)
{
    std::vector<std::string> found;
    DbHandle* db = db_open(catalogue_name);
    if (!db)
        return false;
    bool sound = db_error == 0;
    for (const CatIndexDef& def : cat_indexes)
        sound = sound && idx_get(db, def.name) != nullptr;
    sound = sound && db_check(db, found) == 1;
    db_close(db);
    if (faults)
        *faults = found;
    return sound;
}

// Checks that a search through index ix (of definition def) finds each record.
inline void util_expect_found_by(DbHandle* db, const CatIndexDef& def, IndexHandle* ix,
                                 const std::vector<UtilRecord>& records)
{
    for (const UtilRecord& rec : records) {
        const char* key[cat_max_keys + 1] = {};
        for (int k = 0; k < def.key_count; ++k)
            key[k] = rec[static_cast<size_t>(def.keys[k])].c_str();
        EXPECT_EQ(db_find(db, ix, key), 2)
            << def.name << " does not find disk " << rec[CAT_DISKNO] << " file "
            << rec[CAT_FILENAME];
    }
}

// Checks that every index of the catalogue holds exactly the records given
// (in its own order) and finds each of them by its key.
inline void util_expect_indexes_reach(const std::vector<UtilRecord>& records)
{
    DbHandle* db = db_open(catalogue_name);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_error, 0) << db_error_message(db_error);
    std::vector<UtilRecord> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    for (const CatIndexDef& def : cat_indexes) {
        IndexHandle* ix = idx_get(db, def.name);
        ASSERT_NE(ix, nullptr) << def.name;
        std::vector<UtilRecord> seen;
        for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
            int length = 0;
            ASSERT_EQ(db_record_size(db, ix, &length), 1) << def.name;
            std::vector<char> buffer(static_cast<size_t>(length) + 1);
            char* fields[CAT_FIELD_COUNT + 1] = {};
            ASSERT_EQ(db_read(db, ix, fields, buffer.data(), length + 1), 1) << def.name;
            UtilRecord rec(CAT_FIELD_COUNT);
            for (int f = 0; f < CAT_FIELD_COUNT; ++f)
                rec[static_cast<size_t>(f)] = fields[f] ? fields[f] : "";
            seen.push_back(rec);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, sorted) << def.name << " walks other records";
        util_expect_found_by(db, def, ix, records);
    }
    db_close(db);
}

// Size in bytes of a file of the data directory (DOS name), -1 when absent.
inline long util_file_size(const std::string& dos_name)
{
    const int h = dos_open(dos_name.c_str(), 0);
    if (h < 0)
        return -1;
    const long n = dos_filelength(h);
    dos_close(h);
    return n;
}
