// The current record and the catalogue operations: buffers and key lists,
// checking (with the offer to create), creating, opening, counting, loading,
// adding and the title bar.
#include "shell_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// Adds a record whose fields are given by number; every other field is "".
void add_record(DbHandle* db, std::initializer_list<std::pair<int, const char*>> fields)
{
    // cat_rec is shared by the whole program and cat_set changes just the field it is given, so
    // without this clear the previous record's fields would go into the new one.
    cat_clear();
    for (const auto& [f, text] : fields)
        cat_set(f, text);
    // A fatal assertion in a helper returns from the helper only; the calling test goes on to its
    // next line.
    ASSERT_TRUE(cat_add(db, record_fields));
}

// The handle returned is the global cat_db, so it is given back with cat_close. A failed open
// gives nullptr, which callers must assert on before using it.
DbHandle* open_catalogue()
{
    if (cat_open() != 0)
        return nullptr;
    return cat_db;
}

}  // namespace

TEST(CatalogRecord, BuffersFollowTheSchema)
{
    for (int f = 0; f < CAT_FIELD_COUNT; ++f) {
        // The extra byte is for the terminating NUL.
        EXPECT_EQ(cat_buffer_size(f), cat_fields[f].max_chars + 1) << cat_fields[f].name;
        EXPECT_EQ(cat_buffer(f), record_fields[f]) << cat_fields[f].name;
    }
    // One entry past the last field is a null pointer, which ends the list.
    EXPECT_EQ(record_fields[CAT_FIELD_COUNT], nullptr);
    EXPECT_EQ(record_fields[CAT_TIME], cat_rec.time);
    EXPECT_EQ(record_fields[CAT_REC_TYPE], cat_rec.rec_type);
    // The span from the start of diskno to the end of rec_type must equal the whole struct, so
    // nothing may lie before the one or after the other.
    EXPECT_EQ(static_cast<size_t>(cat_rec.rec_type + sizeof cat_rec.rec_type - cat_rec.diskno),
              sizeof cat_rec) << "no gaps: every member is a field";
}

TEST(CatalogRecord, KeyListsAreTheIndexesKeyFields)
{
    // The order here must be that of cat_indexes, because the loop uses the same i for both. The
    // comparisons below are of addresses, not text: each key entry must point at the record buffer
    // itself.
    char* const* lists[] = {keys_Idex1, keys_Idex1a, keys_Idex6, keys_Idex6a, keys_Idex7, keys_Idex7a,
                            keys_Idex4, keys_Idex8, keys_Idex2, keys_Idex3, keys_Idex5};
    for (int i = 0; i < cat_index_count; ++i) {
        const CatIndexDef& d = cat_indexes[i];
        for (int k = 0; k < d.key_count; ++k)
            EXPECT_EQ(lists[i][k], record_fields[d.keys[k]]) << d.name << " key " << k;
        EXPECT_EQ(lists[i][d.key_count], nullptr) << d.name;
    }
}

TEST(CatalogRecord, SetCutsToTheBufferAndClearEmptiesAll)
{
    // diskno holds three characters and a NUL, so "12345" is stored as "123" instead of running
    // into the next member.
    cat_set(CAT_DISKNO, "12345");
    EXPECT_STREQ(cat_rec.diskno, "123");
    cat_set(CAT_COMMENT1, std::string(80, 'c').c_str());
    EXPECT_EQ(std::strlen(cat_rec.comment1), 55u);
    // A null text counts as an empty one.
    cat_set(CAT_READ, nullptr);
    EXPECT_STREQ(cat_rec.read, "");
    cat_clear();
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        EXPECT_STREQ(record_fields[f], "") << cat_fields[f].name;
}

TEST_F(ShellTest, CheckOffersToCreateAMissingCatalogueAndNLeavesNothing)
{
    start();
    record_pages();
    // Keys are queued before the call because cat_check reads them while it runs.
    headless_push_text(" n");  // the error box's key, then No
    EXPECT_EQ(cat_check(), -1);
    EXPECT_TRUE(seen("File not found ..", 5));
    EXPECT_TRUE(seen("C:\\zelnor.db does not exist."));
    EXPECT_TRUE(seen("Do you wish to create? <Y/N>"));
    EXPECT_FALSE(exists_host("ZELNOR.DB"));
    EXPECT_FALSE(exists_host("ZELNOR.IDX"));
}

TEST_F(ShellTest, CheckCreatesTheCatalogueOnYes)
{
    start();
    headless_push_text(" ky");  // the box's key, a wrong key (error tone), Yes
    // The queue is empty afterwards only if the wrong key was consumed without ending the
    // question, leaving the y to answer it.
    EXPECT_EQ(cat_check(), 0);
    EXPECT_EQ(headless_keys_left(), 0u);
    ASSERT_TRUE(exists_host("ZELNOR.DB"));
    ASSERT_NE(open_catalogue(), nullptr);
    // The array copies the handles' values, so it has to be built after the open that sets them.
    IndexHandle* const handles[] = {Idex1, Idex1a, Idex6, Idex6a, Idex7, Idex7a,
                                    Idex4, Idex8,  Idex2, Idex3,  Idex5};
    for (IndexHandle* h : handles)
        EXPECT_NE(h, nullptr);
    EXPECT_EQ(cat_close(), 1);
    // Closing also resets the global handles, so that none is left pointing at a closed database.
    EXPECT_EQ(cat_db, nullptr);
    EXPECT_EQ(Idex4, nullptr);
    EXPECT_EQ(cat_check(), 0) << "it exists now: no question";
}

TEST_F(ShellTest, ADamagedCatalogueIsNeverOfferedForCreation)
{
    start();
    // Both files exist here but hold no valid contents, which must be told apart from a missing
    // catalogue: creating one would overwrite the user's data.
    write_host("ZELNOR.DB", "this is not a data file at all");
    write_host("ZELNOR.IDX", "nor an index file");
    record_pages();
    headless_push_text(" ");  // the error box's key only
    EXPECT_EQ(cat_check(), -1);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_FALSE(seen("does not exist."));
    EXPECT_EQ(read_host("ZELNOR.DB"), "this is not a data file at all") << "left as it was";
}

TEST_F(ShellTest, CreateMakesTheSameFilesAsTheSchemaCreation)
{
    start();
    // The reference catalogue gets its own directory so that both can have the same base name
    // without overwriting each other.
    std::filesystem::create_directory(host_path("REF"));
    ASSERT_EQ(cat_schema_create("C:\\REF\\zelnor", nullptr), 0) << db_error;
    ASSERT_EQ(cat_create(), 0);
    for (const char* ext : {".DB", ".IDX"}) {
        const std::string ours = read_host(std::string("ZELNOR") + ext);
        // Two empty strings would compare equal below, so this makes sure there is something to
        // compare.
        EXPECT_FALSE(ours.empty()) << ext;
        EXPECT_EQ(ours, read_host(std::string("REF/ZELNOR") + ext)) << ext << " byte for byte";
    }
}

TEST_F(ShellTest, CreateMakesAMissingDataDirectory)
{
    start();
    // The directory and the catalogue's path are separate globals and must be changed together.
    // The test does not make C:\NEW itself; cat_create has to.
    std::snprintf(data_dir, sizeof data_dir, "C:\\NEW");
    std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\NEW\\zelnor");
    ASSERT_EQ(cat_create(), 0);
    EXPECT_TRUE(exists_host("NEW/ZELNOR.DB"));
    EXPECT_TRUE(exists_host("NEW/ZELNOR.IDX"));
}

TEST_F(ShellTest, CountLoadAndTitleBar)
{
    start();
    ASSERT_EQ(cat_create(), 0);
    DbHandle* db = open_catalogue();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(cat_count(db, Idex1), 0) << "empty";
    add_record(db, {{CAT_DISKNO, "1"}, {CAT_DISKTRAY, "2"}, {CAT_HEADER, "H"}, {CAT_REC_TYPE, "D"},
                    {CAT_DISKTITLE, "Games"}});
    EXPECT_EQ(cat_count(db, Idex1), 1) << "one disk record";
    // The header stays empty, so this record's Idex1 key is 1, 2, "" against 1, 2, "H" for the
    // disk record. It therefore comes first although it was added later.
    add_record(db, {{CAT_DISKNO, "1"}, {CAT_DISKTRAY, "2"}, {CAT_REC_TYPE, "R"},
                    {CAT_FILENAME, "doom.exe"}});
    add_record(db, {{CAT_DISKNO, "7"}, {CAT_DISKTRAY, "2"}, {CAT_HEADER, "H"}, {CAT_REC_TYPE, "S"}});
    EXPECT_EQ(cat_count(db, Idex1), 3);
    EXPECT_EQ(text_at(1, 23, 37), "Checking Database ... Please wait ...");

    // A file record sorts just before its own disk record in Idex1.
    ASSERT_EQ(db_first(db, Idex1), 1);
    EXPECT_EQ(cat_load(db, Idex1), 1);
    EXPECT_STREQ(cat_rec.rec_type, "R");
    EXPECT_STREQ(cat_rec.filename, "doom.exe");
    EXPECT_STREQ(cat_rec.disktitle, "");
    ASSERT_EQ(db_next(db, Idex1), 1);
    EXPECT_EQ(cat_load(db, Idex1), 1);
    EXPECT_STREQ(cat_rec.disktitle, "Games");
    EXPECT_STREQ(cat_rec.filename, "") << "the load replaces every buffer";

    // Keys ignore letter case: a capital search finds the small name.
    cat_clear();
    // keys_Idex4 points into the record buffers, so filling the record is also how the search key
    // is given.
    cat_set(CAT_FILENAME, "DOOM.EXE");
    cat_set(CAT_REC_TYPE, "R");
    EXPECT_EQ(db_find(db, Idex4, keys_Idex4), 2);

    // Past the end: the buffers stay.
    ASSERT_EQ(db_last(db, Idex1), 1);
    ASSERT_EQ(db_next(db, Idex1), -3);
    // A marker value: if the failed load touched the buffers, "99" would be gone.
    cat_set(CAT_DISKNO, "99");
    EXPECT_EQ(cat_load(db, Idex1), -3);
    EXPECT_STREQ(cat_rec.diskno, "99");

    EXPECT_EQ(cat_status(3, "COUNT"), 3);
    // The mode text takes 18 columns and the bar one, so the next part of the title bar starts at
    // column 19.
    EXPECT_EQ(text_at(0, 0, 19), "Current mode=COUNT\xB3");
    // The name is padded to 24 columns: C:\zelnor has 9 characters and gets 15 blanks. The literal
    // is split after \xB3 because a hex escape would otherwise take in the digits that follow.
    const std::string right = std::string(catalogue_name) + std::string(24 - std::strlen(catalogue_name), ' ') +
                              " = OPENED\xB3" "0000003 records in database";
    EXPECT_EQ(text_at(19, 0, right.size()), right) << show(row_text(0));
    EXPECT_EQ(attr_at(19, 0), 0xB0);
    EXPECT_EQ(cat_close(), 1);
}

TEST_F(ShellTest, LoadCutsAFieldLongerThanItsBufferInARecordOver650Bytes)
{
    start();
    ASSERT_EQ(cat_create(), 0);
    DbHandle* db = open_catalogue();
    ASSERT_NE(db, nullptr);
    // Written straight through the engine, as a foreign program could.
    std::string values[CAT_FIELD_COUNT];
    values[CAT_DISKNO] = "5";
    // With 27 terminators and the 6 characters of the other fields, the record comes to 733 bytes.
    values[CAT_VOLUMEID] = std::string(700, 'V');  // no index key: any length is stored
    values[CAT_HEADER] = "H";
    values[CAT_COMMENT2] = "tail";
    const char* ptrs[CAT_FIELD_COUNT];
    // The pointers are taken after the last assignment, since assigning to a string can move its
    // text.
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        ptrs[f] = values[f].c_str();
    // db_add is called directly because cat_set would cut the long value to its buffer first.
    ASSERT_EQ(db_add(db, nullptr, ptrs), 1) << db_error;
    ASSERT_EQ(db_first(db, Idex8), 1);
    EXPECT_EQ(cat_load(db, Idex8), 1);
    EXPECT_STREQ(cat_rec.volumeid, "VVVVVVVVVVVV");
    EXPECT_STREQ(cat_rec.diskno, "5");
    EXPECT_STREQ(cat_rec.header, "H");
    EXPECT_STREQ(cat_rec.comment2, "tail") << "the fields after the long one are read too";
    EXPECT_EQ(cat_close(), 1);
}

TEST_F(ShellTest, AddFailureRingsShowsTheBoxAndReturnsFalse)
{
    start();
    // Earlier bells must not be counted in the total checked at the end.
    headless_events_clear();
    record_pages();
    headless_push_text(" ");
    cat_clear();
    // A non-null address that no open database has, so the add must fail on the handle.
    DbHandle* not_open = reinterpret_cast<DbHandle*>(&cat_rec);  // no open database
    EXPECT_FALSE(cat_add(not_open, record_fields));
    EXPECT_TRUE(seen("Not a valid database handle ..", 5));
    const auto& ev = headless_events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "bell"), 3) << "its own bell and the box's two";
}

TEST_F(ShellTest, OpenFailsWhenAnIndexIsMissing)
{
    start();
    DbHandle* db = db_create(catalogue_name, 0, cat_field_names);  // fields, no indexes
    ASSERT_NE(db, nullptr);
    // Closed first, so that cat_open below does its own opening.
    db_close(db);
    record_pages();
    headless_push_text(" n");  // the error box, then no to the new index file
    EXPECT_EQ(cat_open(), -1);
    EXPECT_TRUE(seen("Use of UNKNOWN index name or File is Empty ..", 5));
    EXPECT_TRUE(seen("Create New Index file now? <Y/N>"));
    EXPECT_EQ(cat_db, nullptr);
    EXPECT_EQ(db_open(catalogue_name) != nullptr, true) << "closed again: it opens";
    // The handle from the line above was not kept, so it cannot be passed to db_close.
    db_shutdown();
}

TEST_F(ShellTest, OpenOffersANewIndexFileAndTheRecordsAreFoundAfterIt)
{
    // A catalogue whose index file lost its indexes (a repair cut off after
    // the new index file was made): the open says so, offers the repair, and
    // with yes the task goes on with every record found through its indexes.
    start();
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    cat_clear();
    cat_set(CAT_DISKNO, "4");
    cat_set(CAT_DISKTRAY, "1");
    cat_set(CAT_HEADER, cat_header_disk);
    cat_set(CAT_REC_TYPE, cat_type_summary);
    ASSERT_TRUE(cat_add(cat_db, record_fields));
    ASSERT_EQ(cat_close(), 1);
    // The engine is used directly here, so the catalogue's global handles stay unset while the
    // index file is replaced. The data file keeps its record.
    DbHandle* db = db_open(catalogue_name);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_new_index_file(db, 512, 1), 1);  // the Physical Index only
    db_close(db);
    record_pages();
    headless_push_text(" y");
    // The failed open, the repair and the second attempt all happen within this one call, which
    // then reports success.
    ASSERT_EQ(cat_open(), 0) << "db_error " << db_error;
    EXPECT_TRUE(seen("Create New Index file now? <Y/N>"));
    EXPECT_EQ(cat_count(cat_db, Idex1), 1);
    // The key parts in Idex1's order, with the same disk number, tray and header as the record
    // added above.
    const char* key[] = {"4", "1", cat_header_disk};
    EXPECT_EQ(db_find(cat_db, Idex1, key), 2);
    std::vector<std::string> faults;
    // The check can fail without listing a fault, and front() must not be called on an empty
    // vector.
    EXPECT_EQ(db_check(cat_db, faults), 1) << (faults.empty() ? "" : faults.front());
    cat_close();
    db_shutdown();
}
