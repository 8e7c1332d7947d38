// The screen-free cataloguing pieces: file-record texts, the file record of
// one entry, the disk information of a filter, the next-disk proposal, and a
// whole reading stored through the engine (the batch tool's path).
#include "cataloguing/catalogue.h"

#include "fat_image.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// Builds a directory entry by hand, so the record texts can be tested without a disk. The name is
// copied with its length bounded by the field, and dir_split_name comes last because the entry it
// is given must already hold the name.
DirEntry entry(const char* name, uint8_t attr, uint32_t size, uint16_t date, uint16_t time) {
    DirEntry e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.attribute = attr;
    e.size = size;
    e.date = date;
    e.time = time;
    dir_split_name(e);
    return e;
}

}  // namespace

TEST(CatRecord, DateTimeAndSizeTexts) {
    // Each date is packed by dos_date and must come back as month/day/year with leading zeros; the
    // century is lost, so 1980 and 2026 differ only in their last two digits.
    struct DateCase { uint16_t date; const char* text; };
    const DateCase dates[] = {
        {dos_date(1990, 3, 15), "03/15/90"},
        {dos_date(1980, 1, 1), "01/01/80"},
        {dos_date(1999, 12, 31), "12/31/99"},
        {dos_date(2000, 2, 29), "02/29/00"},   // two digits: the field holds 8 characters
        {dos_date(2026, 12, 22), "12/22/26"},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(cat_date_text(c.date), c.text) << "date " << c.date;
        // The text must also fit the catalogue's own limit for the field, so a change to either
        // the format or the schema shows up here.
        EXPECT_LE(cat_date_text(c.date).size(), size_t(cat_fields[CAT_DATE].max_chars));
    }
    struct TimeCase { uint16_t time; const char* text; };
    // The hour is taken modulo 12 and never shown as 12: 13:05 gives "01:05 pm", but half past
    // noon gives "00:30 pm" and midnight "00:00 am". Seconds are dropped, not rounded, so 11:59:58
    // stays "11:59 am".
    const TimeCase times[] = {
        {dos_time(13, 5), "01:05 pm"}, {dos_time(12, 30), "00:30 pm"},
        {dos_time(0, 0), "00:00 am"},  {dos_time(11, 59, 58), "11:59 am"},
        {dos_time(23, 1), "11:01 pm"},
    };
    for (const auto& c : times) EXPECT_EQ(cat_time_text(c.time), c.text) << "time " << c.time;
    struct SizeCase { uint8_t attr; uint32_t size; const char* size_text; const char* type; };
    // The attribute bits choose the text before the size does: 0x10 makes a directory and 0x08 a
    // volume label, whatever other bits are set, as in 0x12 and 0x28. Only the remaining entries
    // show their size, padded with zeros to eight digits.
    const SizeCase sizes[] = {
        {0x20, 1234, "00001234", "File"},
        {0x00, 0, "00000000", "File"},
        {0x20, 99999999, "99999999", "File"},
        {0x20, 123456789, "99999999", "File"},  // clamped: eight digits at most
        {0x10, 0, "<DIR>", "Directory"},
        {0x12, 0, "<DIR>", "Directory"},        // the directory bit decides
        {0x08, 0, "<VOLID>", "Volume ID"},
        {0x28, 0, "<VOLID>", "Volume ID"},
    };
    for (const auto& c : sizes) {
        const DirEntry e = entry("X", c.attr, c.size, 0, 0);
        EXPECT_EQ(cat_size_text(e), c.size_text) << "attr " << int(c.attr) << " size " << c.size;
        EXPECT_EQ(cat_type_text(e), c.type) << "attr " << int(c.attr);
    }
}

TEST(CatRecord, FileRecordOfOneEntry) {
    CatValues disk;
    // Every disk field gets a distinct text, so a field wrongly carried over into the file record
    // would show up under its own number. Only the disk number and the tray may pass.
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) disk[i] = "disk" + std::to_string(i);
    disk[CAT_DISKNO] = "12";
    disk[CAT_DISKTRAY] = "3";
    // 0x27 is 0x20 + 0x04 + 0x02 + 0x01, that is archive, system, hidden and read-only together,
    // so all four flag fields must hold a star.
    const DirEntry e = entry("README.TXT", 0x27, 1234, dos_date(1990, 3, 15), dos_time(13, 5));
    const CatValues r = cat_file_record(disk, e, std::string(70, 'c'));
    CatValues want;
    want[CAT_DISKNO] = "12";
    want[CAT_DISKTRAY] = "3";
    want[CAT_FILENAME] = "README.TXT";
    want[CAT_TYPE] = "File";
    want[CAT_DATE] = "03/15/90";
    want[CAT_TIME] = "01:05 pm";
    want[CAT_SIZE] = "00001234";
    want[CAT_READ] = "*";
    want[CAT_HIDDEN] = "*";
    want[CAT_SYSTEM] = "*";
    want[CAT_ARCHIVE] = "*";
    // The comment passed in has 70 characters and is cut to 55 rather than refused.
    want[CAT_COMMENT2] = std::string(55, 'c');
    want[CAT_REC_TYPE] = "R";
    // Fields not set in want stay empty, so this loop also proves that the title, the volume data
    // and the other disk fields are left blank.
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        EXPECT_EQ(r[i], want[i]) << "field " << cat_fields[i].name;
    // With no attribute bits and no comment argument, the four flags joined together are empty
    // only if each of them is.
    const CatValues plain = cat_file_record(disk, entry("A", 0x00, 1, 0, 0));
    EXPECT_EQ(plain[CAT_READ] + plain[CAT_HIDDEN] + plain[CAT_SYSTEM] + plain[CAT_ARCHIVE], "");
}

TEST(CatRecord, NextDiskNumberAndValidity) {
    struct Case { const char* typed; const char* next; };
    // Counting starts from the number at the front of the text: "1-2" is read as 1 and gives "2",
    // while "" and "abc" count as 0 and give "1". An empty result means that there is no next
    // number to propose.
    const Case cases[] = {
        {"12", "13"}, {"-2", "-1"}, {"1-2", "2"}, {"", "1"},   {"abc", "1"},
        {"998", "999"}, {"999", ""},  // 1000 would be cut to "100", a disk that may exist
        {"-1", "0"},  {"0", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(next_disk_number(c.typed), c.next) << c.typed;
    struct Valid { const char* typed; bool ok; };
    // Here the whole text must be a number of at most three characters, with one optional minus in
    // front. Leading zeros are accepted, but "1-2" is not, although next_disk_number can count
    // from it.
    const Valid valid[] = {
        {"1", true},  {"999", true}, {"-12", true}, {"007", true}, {"", false},
        {"-", false}, {"1-2", false}, {"--1", false}, {"1000", false}, {" 1", false},
    };
    for (const auto& c : valid) EXPECT_EQ(disk_number_valid(c.typed), c.ok) << "[" << c.typed << "]";
}

// What the label form stores: anything that starts with a number, the rest
// as typed; never a number it cannot count from or more than the field holds.
TEST(CatRecord, DiskNumbersTheFormTakes) {
    struct Case { const char* typed; bool ok; };
    // Looser than disk_number_valid: after the leading number further minus signs and digits may
    // follow, so "1-2" and "1--" pass, but letters and blanks do not. The three-character limit
    // still holds: "-1-" passes and "-1-2", with four, fails.
    const Case cases[] = {
        {"1", true},    {"999", true},  {"-12", true}, {"007", true}, {"1-2", true},
        {"12-", true},  {"-1-", true},  {"1--", true}, {"0", true},   {"", false},
        {"-", false},   {"--1", false}, {"--", false}, {"-1-2", false}, {"1000", false},
        {" 1", false},  {"1 ", false},  {"a1", false}, {"1a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(disk_number_usable(c.typed), c.ok) << "[" << c.typed << "]";
}

TEST(CatRecord, FilterDrive) {
    test_screen_start();
    // dos_setdrive counts from 0, so 2 selects C:, while filter_drive counts from 1 and reports
    // the same drive as 3. Filters without a drive depend on this call; a colon after something
    // other than a letter gives 0.
    ASSERT_EQ(dos_setdrive(2), dos_lastdrive());  // C: current
    struct Case { const char* filter; int drive; };
    const Case cases[] = {
        {"A:\\*.*", 1}, {"a:\\*.*", 1}, {"C:\\DOS\\*.EXE", 3}, {"e:", 5},
        {"F???.*", 3},  // no drive: the current one
        {"\\*.*", 3},   {"*.*", 3},  {"1:\\X", 0}, {"", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(filter_drive(c.filter), c.drive) << c.filter;
}

TEST(CatRecord, DiskInfoOfAnImageAndOfHostDirectories) {
    test_screen_start();
    // The sizes are chosen so that the totals tell what was counted: 1000 + 24 = 1024 for the root
    // alone, and 600 + 10 = 610 for SUB.
    const std::vector<FatNode> root = {
        fat_label("BACKUP01", dos_date(1992, 7, 4)),
        fat_file("A.TXT", 1000),
        fat_file("B.SYS", 24, 0x27),
        fat_dir("SUB", {fat_file("IN.C", 600), fat_file("IN.H", 10)}),
    };
    FatImage img;
    ASSERT_TRUE(img.build(root));
    ASSERT_TRUE(img.save(scratch_path("info.img")));
    map_drive_a(scratch_path("info.img"));
    DiskInfo info;
    ASSERT_EQ(disk_info_scan("A:\\*.*", info), ScanResult::ok);
    EXPECT_EQ(info.volumeid, "BACKUP01");
    EXPECT_EQ(info.datemo + "/" + info.dateda + "/" + info.dateyr, "07/04/92");
    // The label is an entry but not a file, and B.SYS counts although it is hidden and a system
    // file. The files inside SUB are left out, both here and in the used bytes.
    EXPECT_EQ(info.no_files, "2");
    EXPECT_EQ(info.no_dir, "1");
    EXPECT_EQ(info.used, "1024");
    EXPECT_EQ(info.avail, std::to_string(img.free_bytes()));
    EXPECT_EQ(info.entries, 4);

    // The same info is used again on purpose: the label and date found in the root must be
    // replaced, not left over, when the filter's directory has no label.
    ASSERT_EQ(disk_info_scan("A:\\SUB\\*.*", info), ScanResult::ok);
    EXPECT_EQ(info.volumeid, "NO LABEL");
    EXPECT_EQ(info.datemo + info.dateda + info.dateyr, "");
    EXPECT_EQ(info.no_files, "2");
    EXPECT_EQ(info.no_dir, "2");  // "." and ".."
    EXPECT_EQ(info.used, "610");

    ASSERT_EQ(disk_info_scan("A:\\SUB\\*.H", info), ScanResult::ok);
    EXPECT_EQ(info.no_files, "1");
    // A directory that exists but holds no match is told apart from a missing one, and its file
    // count is set to "0" instead of keeping the "1" of the scan before.
    EXPECT_EQ(disk_info_scan("A:\\*.XYZ", info), ScanResult::no_match);
    EXPECT_EQ(info.no_files, "0");
    EXPECT_EQ(disk_info_scan("A:\\NOSUCH\\*.*", info), ScanResult::no_directory);

    // The relative path and C:\HOSTINFO name the same directory, so this scan goes through the
    // host's files instead of a disk image.
    fs::create_directories("HOSTINFO");
    std::ofstream("HOSTINFO/X.DAT") << std::string(300, 'x');
    ASSERT_EQ(disk_info_scan("C:\\HOSTINFO\\*.*", info), ScanResult::ok);
    EXPECT_EQ(info.no_files, "1");
    EXPECT_EQ(info.used, "300");
    EXPECT_EQ(info.volumeid, "NO LABEL");
    EXPECT_EQ(disk_info_scan("Q:\\*.*", info), ScanResult::invalid_drive);

    unmap_drive_a();  // no diskette: not ready (no handler: Ignore)
    EXPECT_EQ(disk_info_scan("A:\\*.*", info), ScanResult::not_readable);
}

TEST(CatRecord, StoreReadingWithoutScreen) {
    test_screen_start();
    const std::vector<FatNode> root = {
        fat_file("ONE.TXT", 1234, 0x21, dos_date(1990, 3, 15), dos_time(13, 5)),
        fat_label("VOL1"),
        fat_dir("DOCS"),
    };
    ASSERT_TRUE(map_drive_a_image("store.img", root));
    // Files left by an earlier run are removed first, so that the records and counts below come
    // from this reading alone.
    fs::remove("BATCH.DB");
    fs::remove("BATCH.IDX");
    ASSERT_EQ(cat_schema_create("C:\\BATCH", nullptr), 0) << db_error;
    DbHandle* db = db_open("C:\\BATCH");
    ASSERT_NE(db, nullptr);
    CatValues disk;
    disk[CAT_DISKNO] = "7";
    disk[CAT_DISKTRAY] = "2";
    disk[CAT_DISKTITLE] = "Batch";
    DiskInfo info;
    ASSERT_EQ(disk_info_scan("A:\\*.*", info), ScanResult::ok);
    // The scan's results must be put into the disk values before they are stored; the volume name
    // and the counts checked at the end reach the disk record this way.
    cat_apply_disk_info(info, disk);
    int32_t stored = 0;
    ASSERT_EQ(cat_store_reading(db, disk, "A:\\*.*", true, stored), 1) << "db_error " << db_error;
    // One disk record plus one record for each of the three root entries.
    EXPECT_EQ(stored, 4);
    IndexHandle* idx = idx_get(db, "Idex1a");
    ASSERT_NE(idx, nullptr);
    // The key is disk number, tray and record type, so the search lands on the first file record
    // of this disk; db_find answers 2 when the key is found.
    const char* key[] = {"7", "2", "R"};
    ASSERT_EQ(db_find(db, idx, key), 2);
    std::vector<std::vector<std::string>> files;
    do {
        char* f[CAT_FIELD_COUNT + 1];
        char buf[700];
        ASSERT_EQ(db_read(db, idx, f, buf, sizeof buf), 1);
        // db_next walks on through the index without regard to the key, so the loop itself has to
        // stop at the first record of another type. The texts are copied into strings because f
        // and buf last for one pass only.
        if (std::string(f[CAT_REC_TYPE]) != "R") break;
        files.push_back({f[CAT_FILENAME], f[CAT_TYPE], f[CAT_SIZE], f[CAT_DATE], f[CAT_TIME],
                         f[CAT_READ], f[CAT_ARCHIVE], f[CAT_HEADER], f[CAT_DISKTITLE]});
    } while (db_next(db, idx) == 1);
    ASSERT_EQ(files.size(), 3u);
    // Equal keys come in the order they were added, which is DOS order.
    EXPECT_EQ(files[0], (std::vector<std::string>{"ONE.TXT", "File", "00001234", "03/15/90",
                                                  "01:05 pm", "*", "*", "", ""}));
    EXPECT_EQ(files[1][0], "VOL1");
    EXPECT_EQ(files[1][1], "Volume ID");
    EXPECT_EQ(files[2][0], "DOCS");
    EXPECT_EQ(files[2][2], "<DIR>");
    // File records have an empty header field, as checked above, so "H" leads to the disk record
    // instead.
    const char* dkey[] = {"7", "2", "H"};
    IndexHandle* idx1 = idx_get(db, "Idex1");
    ASSERT_EQ(db_find(db, idx1, dkey), 2);
    char* f[CAT_FIELD_COUNT + 1];
    char buf[700];
    ASSERT_EQ(db_read(db, idx1, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[CAT_REC_TYPE], "D");
    EXPECT_STREQ(f[CAT_VOLUMEID], "VOL1");
    // Three file records were stored, yet the disk counts one file: the label is not counted, and
    // the directory goes into its own field.
    EXPECT_STREQ(f[CAT_NO_FILES], "1");
    EXPECT_STREQ(f[CAT_NO_DIR], "1");
    EXPECT_STREQ(f[CAT_DISKTITLE], "Batch");
    std::vector<std::string> faults;
    EXPECT_EQ(db_check(db, faults), 1) << (faults.empty() ? "" : faults[0]);
    EXPECT_EQ(db_close(db), 1);
}
