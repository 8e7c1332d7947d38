// zelnor-db catalogue: a batch of generated images stored exactly as the
// interactive task's readings store them (compared record by record through
// the engine), disk numbering and default titles, a damaged, empty or missing
// image skipped while the others go on, --replace, and bad usage.
#include "collect_support.h"

#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Checks the batch command by storing the same images twice, with run_catalogue into "batch" and
// through the interactive task into "inter", and comparing the records field by field. Other tests
// check numbering, replacing and refusals by counting records of type D (a detail disk), S (a
// summary disk) or R (an entry). The exit codes expected are 0 when all images were stored, 1 when
// at least one was refused or skipped and 2 for bad usage. Each test starts with an empty "batch"
// and without an "inter".
const std::vector<ImageEntry> kGames = {
    {"PACMAN.EXE", 1234, "1990-03-15 13:05", "", false},
    {"README.TXT", 77, "1989-12-31 12:30", "+r", false},
    {"IO.SYS", 400, "1988-01-02 00:15", "+h +s", false},
    {"SAVES", 0, "", "", true},
    {"NOEXT", 0, "2001-06-07 09:41", "", false},
};
// Without a label this gives a detail disk one D and two R records, and the totals in the tests
// below are built on that. A label adds one more R, as in holiday.img.
const std::vector<ImageEntry> kData = {
    {"DATA.DAT", 5000, "2001-06-07 09:41", "", false},
    {"TOOLS", 0, "", "+h", true},
};

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        collect_start();
        // Records left from another test would shift the default disk numbers, which count on from
        // the highest on file, and would add to the totals.
        for (const char* f : {"BATCH.DB", "BATCH.IDX", "INTER.DB", "INTER.IDX"}) fs::remove(f);
        ASSERT_EQ(cat_schema_create("C:\\batch", nullptr), 0) << db_error;
    }
    void TearDown() override { dos_fake_clock(false); }

    std::string image(const std::string& name, const std::string& label,
                      const std::vector<ImageEntry>& entries) {
        const std::string path = scratch(name);
        // EXPECT is used because an ASSERT can stand only in a function that returns nothing; the
        // path is returned even if the image could not be made.
        EXPECT_TRUE(make_image(path, label, entries)) << name;
        return path;
    }
    // Records of a catalogue; the engine's checker must find nothing wrong.
    std::vector<Record> records(const std::string& name) {
        std::vector<std::string> faults;
        auto all = catalogue_records(name, faults);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(faults.empty()) << name << ": " << faults.front();
        return all;
    }
    void expect_same(const std::vector<Record>& batch, const std::vector<Record>& inter) {
        // The sizes must agree before the loop indexes both lists with the same r. On a mismatch
        // ASSERT leaves this helper, not the calling test.
        ASSERT_EQ(batch.size(), inter.size()) << "batch:\n" << show_records(batch)
                                              << "interactive:\n" << show_records(inter);
        for (size_t r = 0; r < batch.size(); ++r)
            for (int f = 0; f < CAT_FIELD_COUNT; ++f)
                EXPECT_EQ(batch[r][size_t(f)], inter[r][size_t(f)])
                    << "record " << r << " field " << cat_fields[f].name << "\n"
                    << show_records({inter[r]});
    }
    static int count_disk(const std::vector<Record>& all, const std::string& disk,
                          const char* kind) {
        int n = 0;
        // Adds each comparison as 0 or 1. The disk number is compared as text and the tray is
        // ignored, so disks with one number in different trays are counted together.
        for (const Record& r : all) n += r[CAT_DISKNO] == disk && r[CAT_REC_TYPE] == kind;
        return n;
    }
};

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST_F(Batch, DetailReadingsEqualTheInteractiveTasksAndBadImagesAreSkipped) {
    const std::string games = image("games.img", "GAMES1", kGames);
    const std::string nolabel = image("no-label.img", "", kData);
    const std::string holiday = image("holiday.img", "HOLIDAY2026", kData);
    const std::string blank = image("blank.img", "", {});
    const std::string zeros = scratch("zeros.img"), text = scratch("text.img");
    // This has the full size of a diskette (2880 sectors of 512 bytes) but no boot sector, so the
    // size alone must not make it pass. The text file below fails by its length too.
    write_bytes(zeros, std::string(1474560, '\0'));
    write_bytes(text, "this is not a diskette image\n");
    const std::string missing = scratch("missing.img");
    // Disk numbers follow the images' places: 5 games, 6 zeros, 7 no-label,
    // 8 text, 9 holiday, 10 blank, 11 missing.
    EXPECT_EQ(run_catalogue({"C:\\batch", games, zeros, nolabel, text, holiday, blank, missing,
                             "--disk", "5", "--tray", "2", "--category", "fun", "--subject",
                             "arcade", "--comment", "from the attic"}),
              1);
    struct Reading { const std::string* img; const char* disk; const char* title; };
    // The title is the label if there is one, otherwise the file name without its extension and
    // with a capital first letter: no-label.img becomes "No-label". The disk numbers leave out 6
    // and 8 because the skipped images used them up.
    const Reading readings[] = {{&games, "5", "GAMES1"}, {&nolabel, "7", "No-label"},
                                {&holiday, "9", "HOLIDAY2026"}, {&blank, "10", "Blank"}};
    for (const Reading& r : readings)
        ASSERT_TRUE(interactive_reading("inter", *r.img,
                                        {r.disk, "2", r.title, "fun", "arcade", "from the attic"},
                                        true))
            << *r.img;
    const auto batch = records("batch");
    expect_same(batch, records("inter"));
    for (const char* skipped : {"6", "8", "11"}) EXPECT_EQ(count_disk(batch, skipped, "D"), 0);
    EXPECT_EQ(count_disk(batch, "5", "R"), 6);  // the label and five entries
    // An image without entries or label has no R records, but its disk record is still stored and
    // was compared above.
    EXPECT_EQ(count_disk(batch, "10", "R"), 0);
    for (const Record& r : batch)
        if (r[CAT_DISKNO] == "9" && r[CAT_REC_TYPE] == "D") {
            EXPECT_EQ(r[CAT_DISKTITLE], "HOLIDAY2026");
            // The words "fun" and "from the attic" were given in lower case; the first letter is
            // made a capital on storing, as the interactive task does.
            EXPECT_EQ(r[CAT_DISK_CAT], "Fun");
            EXPECT_EQ(r[CAT_COMMENT1], "From the attic");
            EXPECT_EQ(r[CAT_LABELDATE], "05/06/93");
        }
}

TEST_F(Batch, SummaryReadingsEqualTheInteractiveTasks) {
    const std::string games = image("games.img", "GAMES1", kGames);
    const std::string data = image("data.img", "", kData);
    // The option stands before the catalogue name here and after the images elsewhere, so both
    // places are covered. The "-1" after --tray must be taken as its value, not as another option.
    EXPECT_EQ(run_catalogue({"--summary", "C:\\batch", games, data, "--title", "my disks",
                             "--tray", "-1"}),
              0);
    ASSERT_TRUE(interactive_reading("inter", games, {"1", "-1", "my disks", "", "", ""}, false));
    ASSERT_TRUE(interactive_reading("inter", data, {"2", "-1", "my disks", "", "", ""}, false));
    const auto batch = records("batch");
    expect_same(batch, records("inter"));
    // A summary reading stores one record for an image and none for its entries. One --title
    // serves both images.
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0][CAT_DISKTITLE], "My disks");
    // Texts come in UTF-8 and are stored in code page 437.
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--summary", "--tray", "-1", "--title",
                             "M\xC3\xBCller", "--comment", "\xE2\x82\xAC 5"}),
              0);
    const auto more = records("batch");
    ASSERT_EQ(more.size(), 3u);
    // The tray is -1 as before, so the number goes on from disks 1 and 2 stored above.
    EXPECT_EQ(more[2][CAT_DISKNO], "3");
    EXPECT_EQ(more[2][CAT_DISKTITLE], "M\x81ller");
    EXPECT_EQ(more[2][CAT_COMMENT1], "? 5");
}

TEST_F(Batch, DiskNumbersCountOnFromTheHighestOnFile) {
    const std::string data = image("data.img", "", kData);
    EXPECT_EQ(run_catalogue({"C:\\batch", data, data}), 0);  // empty catalogue: 1, 2
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--disk", "12", "--tray", "7", "--summary"}), 0);
    // A negative number is accepted when asked for, and it does not disturb the next default
    // number, since the highest without a tray is still 2.
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--disk", "-2", "--summary"}), 0);
    // One past the highest of its own tray: 3 (disk 12 is in tray 7).
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--summary"}), 0);
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--tray", "7", "--summary"}), 0);  // 13
    const auto all = records("batch");
    for (const char* d : {"1", "2"}) EXPECT_EQ(count_disk(all, d, "D"), 1) << d;
    for (const char* d : {"12", "-2", "3", "13"}) EXPECT_EQ(count_disk(all, d, "S"), 1) << d;
    for (const Record& r : all)
        if (r[CAT_DISKNO] == "3" || r[CAT_DISKNO] == "13") {
            // Disk 3 was stored without a tray, which stays an empty field and is not filled with
            // a number.
            EXPECT_EQ(r[CAT_DISKTRAY], r[CAT_DISKNO] == "3" ? "" : "7") << r[CAT_DISKNO];
        }
    // Numbers stop at 999 (the field holds three characters): without a
    // numbered tray the image that would get 1000 is refused, the one before
    // is stored.
    EXPECT_EQ(run_catalogue({"C:\\batch", data, data, "--disk", "999", "--summary"}), 1);
    const auto after = records("batch");
    EXPECT_EQ(count_disk(after, "999", "S"), 1);
    // Exactly one record more: disk 999 was kept although the run as a whole returned 1.
    EXPECT_EQ(after.size(), all.size() + 1);
    // With a numbered tray they go on from 1 in the next tray.
    EXPECT_EQ(run_catalogue({"C:\\batch", data, data, data, "--disk", "998", "--tray", "41",
                             "--summary"}),
              0);
    const auto rolled = records("batch");
    ASSERT_EQ(rolled.size(), after.size() + 3);
    std::vector<std::pair<std::string, std::string>> places;
    for (const Record& r : rolled)
        if (r[CAT_DISKTRAY] == "41" || r[CAT_DISKTRAY] == "42")
            places.emplace_back(r[CAT_DISKNO], r[CAT_DISKTRAY]);
    // The pairs are sorted as text, where "1" comes before "998", so the comparison does not
    // depend on the order of the records in the file.
    std::sort(places.begin(), places.end());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"1", "42"}, {"998", "41"}, {"999", "41"}};
    EXPECT_EQ(places, want);
    // A later run without --disk goes on where the last one stopped: tray 41
    // is full, so the next number is 2 of tray 42; asked for tray 42, 3.
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--tray", "41", "--summary"}), 0);
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--tray", "42", "--summary"}), 0);
    places.clear();
    for (const Record& r : records("batch"))
        if (r[CAT_DISKTRAY] == "42") places.emplace_back(r[CAT_DISKNO], r[CAT_DISKTRAY]);
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::pair<std::string, std::string>>{
                          {"1", "42"}, {"2", "42"}, {"3", "42"}}));
    // A tray of 999 has no next one.
    EXPECT_EQ(run_catalogue({"C:\\batch", data, data, "--disk", "999", "--tray", "999",
                             "--summary"}),
              1);
    // The three are disks 2 and 3 of tray 42 and disk 999 of tray 999; the second image of the
    // last run was refused.
    EXPECT_EQ(records("batch").size(), rolled.size() + 3);
}

TEST_F(Batch, ADiskOnFileIsReplacedOnlyWithReplace) {
    const std::string games = image("games.img", "GAMES1", kGames);
    const std::string data = image("data.img", "", kData);
    ASSERT_EQ(run_catalogue({"C:\\batch", games, data, "--disk", "3", "--tray", "1"}), 0);
    const auto first = records("batch");
    // Disk 3 has its D record, the label and five entries; disk 4 has its D record and two
    // entries.
    ASSERT_EQ(first.size(), 1u + 6u + 1u + 2u);
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--disk", "3", "--tray", "1"}), 1);
    EXPECT_EQ(records("batch"), first);  // refused: nothing changed
    EXPECT_EQ(run_catalogue({"C:\\batch", data, "--disk", "3", "--tray", "1", "--replace"}), 0);
    // The same as cataloguing 4 once and then 3 from the data image.
    ASSERT_TRUE(interactive_reading("inter", data, {"3", "1", "Data", "", "", ""}, true));
    ASSERT_TRUE(interactive_reading("inter", data, {"4", "1", "Data", "", "", ""}, true));
    // Equality with a catalogue that never held the games image shows that none of the old disk's
    // records stay behind, and that disk 4 is unchanged.
    expect_same(records("batch"), records("inter"));
    // A summary disk replaced by a detail reading, and back.
    EXPECT_EQ(run_catalogue({"C:\\batch", games, "--disk", "4", "--tray", "1", "--replace",
                             "--summary"}),
              0);
    // The summary has no entry records, so those of the detail reading it replaces must be gone
    // too.
    EXPECT_EQ(count_disk(records("batch"), "4", "R"), 0);
    EXPECT_EQ(run_catalogue({"C:\\batch", games, "--disk", "4", "--tray", "1", "--replace"}), 0);
    const auto last = records("batch");
    EXPECT_EQ(count_disk(last, "4", "R"), 6);
    EXPECT_EQ(count_disk(last, "3", "R"), 2);
    // Disk 3 contributes 1 + 2 and disk 4 1 + 6. A leftover S record of disk 4 would make the
    // total 11.
    EXPECT_EQ(last.size(), 1u + 2u + 1u + 6u);
}

TEST_F(Batch, BadUsageChangesNothing) {
    const std::string data = image("data.img", "", kData);
    // The long values are one over their limits: four characters for a number of three, 31 for a
    // title of 30 and 56 for a comment of 55. The others are missing words, numbers with no digits
    // or stray letters, an unknown option, an option without its value and a catalogue that does
    // not exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"C:\\batch"},
        {"C:\\batch", data, "--disk", "abc"},
        {"C:\\batch", data, "--disk", "1234"},
        {"C:\\batch", data, "--disk", "-"},
        {"C:\\batch", data, "--tray", "1a"},
        {"C:\\batch", data, "--title", std::string(31, 't')},
        {"C:\\batch", data, "--comment", std::string(56, 'c')},
        {"C:\\batch", data, "--colour", "red"},
        {"C:\\batch", data, "--title"},
        {"C:\\nothere", data},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& w : c) shown += " " + w;
        EXPECT_EQ(run_catalogue(c), 2) << "words:" << shown;
    }
    EXPECT_TRUE(records("batch").empty());
    // A mistyped catalogue name must end in an error and not create a new, empty catalogue.
    EXPECT_FALSE(fs::exists("NOTHERE.DB"));
}

TEST_F(Batch, AHostDirectoryIsCataloguedLikeAnImage) {
    fs::create_directories("disk-dir/SUB");
    write_bytes("disk-dir/A.TXT", "abc");
    // No title is given, so the directory's name supplies it as a file name would: "Disk-dir".
    EXPECT_EQ(run_catalogue({"C:\\batch", scratch("disk-dir"), "--disk", "1"}), 0);
    ASSERT_TRUE(interactive_reading("inter", scratch("disk-dir"),
                                    {"1", "", "Disk-dir", "", "", ""}, true));
    expect_same(records("batch"), records("inter"));
}

TEST_F(Batch, MoreImagesThanFreeDriveLettersAreReadInGroups) {
    const std::string data = image("data.img", "", kData);
    std::vector<std::string> words = {"C:\\batch"};
    // Fifty images make groups of 23, 23 and 4. The numbers must run on from one group to the
    // next, which the loop below checks up to 50.
    for (int i = 0; i < 50; ++i) words.push_back(data);  // 23 free letters a group
    EXPECT_EQ(run_catalogue(words), 0);
    const auto all = records("batch");
    EXPECT_EQ(all.size(), 50u * 3u);
    for (int d = 1; d <= 50; ++d) {
        EXPECT_EQ(count_disk(all, std::to_string(d), "D"), 1) << d;
        EXPECT_EQ(count_disk(all, std::to_string(d), "R"), 2) << d;
    }
    EXPECT_EQ(dos_lastdrive(), 5);  // the drive table is given back
}

TEST_F(Batch, ADamagedImageNeverCostsTheOldCatalogueOfItsDisk) {
    const std::string data = image("data.img", "", kData);
    ASSERT_EQ(run_catalogue({"C:\\batch", data, "--disk", "3"}), 0);
    const auto before = records("batch");
    const std::string broken = scratch("broken.img");
    // The size is right, but each byte is 0xF6, so there is no boot sector to read.
    write_bytes(broken, std::string(1474560, '\xF6'));
    // With --replace the old records may go only once the new image has proved readable; deleting
    // them first would leave disk 3 with nothing.
    EXPECT_EQ(run_catalogue({"C:\\batch", broken, "--disk", "3", "--replace"}), 1);
    EXPECT_EQ(records("batch"), before);
}
