// The database utilities: a new index file from the data file, and a rebuilt
// data file taking the catalogue's place.
#include "shell_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/cat_utilities.h"
#include "dbengine/db.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// A catalogue of n disk records and one file record per disk.
void make_catalogue(int n)
{
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    for (int i = 1; i <= n; ++i) {
        const std::string no = std::to_string(i);
        cat_clear();
        cat_set(CAT_DISKNO, no.c_str());
        cat_set(CAT_DISKTRAY, "1");
        cat_set(CAT_HEADER, "H");
        cat_set(CAT_REC_TYPE, "D");
        ASSERT_TRUE(cat_add(cat_db, record_fields));
        cat_set(CAT_HEADER, "");
        cat_set(CAT_REC_TYPE, "R");
        cat_set(CAT_FILENAME, ("F" + no + ".TXT").c_str());
        ASSERT_TRUE(cat_add(cat_db, record_fields));
    }
    ASSERT_EQ(cat_close(), 1);
}

// The records in Idex1 and Idex4 and the checker's verdict.
struct Census {
    int32_t idex1 = -1;
    int idex4 = -1;
    int check = -1;
};

Census census()
{
    Census c;
    if (cat_open() != 0)
        return c;
    c.idex1 = cat_count(cat_db, Idex1);
    c.idex4 = 0;
    for (int r = db_first(cat_db, Idex4); r == 1; r = db_next(cat_db, Idex4))
        ++c.idex4;
    std::vector<std::string> faults;
    c.check = db_check(cat_db, faults);
    cat_close();
    return c;
}

}  // namespace

TEST_F(ShellTest, NewIndexFileRepairsADamagedOrMissingOne)
{
    start();
    for (const bool remove : {false, true}) {
        make_catalogue(3);
        if (remove)
            std::filesystem::remove(host_path("ZELNOR.IDX"));
        else
            write_host("ZELNOR.IDX", std::string(1024, '\x55'));  // trampled
        record_pages();
        headless_push_text(" ");  // "-Press any key-"
        EXPECT_EQ(util_new_indexes(), 0) << (remove ? "missing" : "damaged");
        EXPECT_TRUE(seen("ALL DONE!"));
        EXPECT_TRUE(seen("Do NOT Interrupt!"));
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(progress_box->level, 0);
        EXPECT_EQ(notice_box->level, 0);
        const Census c = census();
        EXPECT_EQ(c.idex1, 6) << (remove ? "missing" : "damaged");
        EXPECT_EQ(c.idex4, 6) << "every record is in every index again";
        EXPECT_EQ(c.check, 1);
    }
}

TEST_F(ShellTest, RebuildWarningNLeavesTheFilesAlone)
{
    start();
    make_catalogue(2);
    const std::string db = read_host("ZELNOR.DB"), idx = read_host("ZELNOR.IDX");
    record_pages();
    headless_push_text("xn");  // other keys are ignored
    EXPECT_EQ(util_rebuild_file(), 0);
    EXPECT_TRUE(seen("Knowing this, do you STILL want to REBUILD?"));
    EXPECT_EQ(read_host("ZELNOR.DB"), db);
    EXPECT_EQ(read_host("ZELNOR.IDX"), idx);
    EXPECT_EQ(progress_box->level, 0);
}

TEST_F(ShellTest, RebuildKeepsEveryRecordAndLeavesNoCopyBehind)
{
    start();
    make_catalogue(4);
    // A deleted record leaves a free area that the rebuilt file no longer has.
    ASSERT_EQ(cat_open(), 0);
    ASSERT_EQ(db_first(cat_db, Idex1), 1);
    ASSERT_EQ(db_delete(cat_db, Idex1), 1);
    ASSERT_EQ(cat_close(), 1);
    const auto before = std::filesystem::file_size(host_path("ZELNOR.DB"));
    record_pages();
    headless_push_text("y ");
    EXPECT_EQ(util_rebuild_file(), 0);
    EXPECT_TRUE(seen("ALL DONE!"));
    const Census c = census();
    EXPECT_EQ(c.idex1, 7);
    EXPECT_EQ(c.idex4, 7);
    EXPECT_EQ(c.check, 1);
    EXPECT_LT(std::filesystem::file_size(host_path("ZELNOR.DB")), before);
    for (const char* f : {"ZELNOR1.DB", "ZELNOR1.IDX", "ZELNOR2.DB", "ZELNOR2.IDX"})
        EXPECT_FALSE(exists_host(f)) << f;
}

TEST_F(ShellTest, UtilitiesDoNotStartWithoutACatalogue)
{
    start();
    headless_push_text(" n");  // the error box, then No to the creation offer
    EXPECT_EQ(util_new_indexes(), -1);
    headless_push_text(" n");
    EXPECT_EQ(util_rebuild_file(), -1);
    EXPECT_FALSE(exists_host("ZELNOR.DB"));
    EXPECT_EQ(headless_keys_left(), 0u);
}
