// The "Catalog a Diskette" task on the headless screen with scripted keys:
// summary and detail readings checked field by field through the engine,
// replacement of a catalogued diskette, the next-disk proposal, comments, the
// abort question, and the bad inputs (disk number, drive, directory, pattern,
// a drive that is not ready, a catalogue disk that fills up).
#include "cataloguing/catalogue.h"

#include "catalog/catalog.h"
#include "errors/errors.h"
#include "fat_image.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// ---- Keys ----------------------------------------------------------------------------

void keys(std::initializer_list<uint16_t> words) { headless_push_keys(words); }
void text(const char* t) { headless_push_text(t); }

// Replaces a form field's text and moves on (Del empties the field first).
void field(const char* value, uint16_t end = KW_ENTER) {
    keys({KW_DEL});
    text(value);
    keys({end});
}

// The whole label form, typed from field 0 on, ended with F1.
void form(const char* disk, const char* tray, const char* title = "Games",
          const char* cat = "Fun", const char* sub = "Arcade", const char* comment = "Old games") {
    field(disk);
    field(tray);
    field(title);
    field(cat);
    field(sub);
    field(comment, KW_F1);
}

// From the filter to the add question: filter accepted as proposed (A:\*.*),
// insert prompt, review accepted, no label.
void read_accept_nolabel() { keys({KW_ENTER, KW_ENTER, 'Y', 'N'}); }

// ---- The message line transcript -------------------------------------------------------

// Row 23 each time the program waits for a key (or looks for one), without
// repeats: what the user was told and asked, in order.
std::vector<std::string> transcript;

// Answers given only when their text is on the screen and no key is queued:
// for prompts that come after a detail reading whose length is not known
// beforehand (queued keys would be taken by its abort check). The first
// answer whose text is shown is given; each is given once.
std::vector<std::pair<std::string, uint16_t>> answers;

bool on_screen(const std::string& text) {
    for (int r = 0; r < VIDEO_ROWS; ++r)
        if (headless_text(r).find(text) != std::string::npos) return true;
    return false;
}

// Texts looked for on the whole screen at every wait, and those seen.
std::vector<std::string> watch, seen;
// The screen (rows as CP437 text) at each wait where the message line shows
// one of snap_texts and the screen differs from the last one kept.
std::vector<std::string> snap_texts;
std::vector<std::vector<std::string>> snaps;

void record_message_line() {
    for (const auto& w : watch)
        if (std::find(seen.begin(), seen.end(), w) == seen.end() && on_screen(w)) seen.push_back(w);
    std::string row = headless_text(23);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row.size() > 1) row = row.substr(1);
    if (transcript.empty() || transcript.back() != row) transcript.push_back(row);
    for (const auto& t : snap_texts) {
        if (row.find(t) == std::string::npos) continue;
        std::vector<std::string> screen;
        for (int r = 0; r < VIDEO_ROWS; ++r) screen.push_back(headless_text(r));
        if (snaps.empty() || snaps.back() != screen) snaps.push_back(screen);
    }
    if (headless_keys_left() != 0) return;
    for (auto a = answers.begin(); a != answers.end(); ++a) {
        if (on_screen(a->first)) {
            headless_push_key(a->second);
            answers.erase(a);
            return;
        }
    }
}
bool told(const std::string& text) {
    for (const auto& line : transcript)
        if (line.find(text) != std::string::npos) return true;
    return false;
}
std::string show_transcript() {
    std::string s;
    for (const auto& line : transcript) s += "  | " + line + "\n";
    return s;
}

// ---- Reading the catalogue back ---------------------------------------------------------

using Record = std::vector<std::string>;

// Every record of the catalogue in Idex1a order (disk, tray, kind; equal keys
// in the order they were added), and the engine's checker finds nothing wrong
// (its findings go to faults when a caller collects them instead).
std::vector<Record> all_records(std::vector<std::string>* faults_out = nullptr) {
    std::vector<Record> out;
    DbHandle* db = db_open(catalogue_name);
    EXPECT_NE(db, nullptr) << "db_error " << db_error;
    if (!db) return out;
    IndexHandle* ix = idx_get(db, "Idex1a");
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
        char* f[CAT_FIELD_COUNT + 1] = {};
        char buf[700];
        EXPECT_EQ(db_read(db, ix, f, buf, sizeof buf), 1);
        Record rec;
        for (int i = 0; i < CAT_FIELD_COUNT; ++i) rec.push_back(f[i] ? f[i] : "");
        out.push_back(rec);
    }
    std::vector<std::string> faults;
    const int checked = db_check(db, faults);
    if (faults_out) {
        *faults_out = faults;
        EXPECT_GE(checked, 0);
    } else {
        EXPECT_EQ(checked, 1) << (faults.empty() ? "" : faults.front());
    }
    db_close(db);
    return out;
}

std::vector<Record> records_of(const std::vector<Record>& all, const char* disk, const char* kind) {
    std::vector<Record> out;
    for (const auto& r : all)
        if (r[CAT_DISKNO] == disk && r[CAT_REC_TYPE] == kind) out.push_back(r);
    return out;
}

std::string show(const Record& r) {
    std::string s;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        if (!r[i].empty()) s += std::string(cat_fields[i].name) + "=" + r[i] + " ";
    return s;
}

// The file record expected for a fixture entry of disk/tray.
Record file_record(const char* disk, const char* tray, const FatNode& n, const char* comment = "") {
    Record r(CAT_FIELD_COUNT);
    const bool dir = n.attr & 0x10, label = !dir && (n.attr & 0x08);
    char size[16];
    std::snprintf(size, sizeof size, "%08u", unsigned(n.size));
    const unsigned hour = n.time >> 11;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02u/%02u/%02u", (n.date >> 5) & 15u, n.date & 31u,
                  ((n.date >> 9) + 80) % 100);
    std::snprintf(time, sizeof time, "%02u:%02u %cm", hour % 12, (n.time >> 5) & 63u,
                  hour > 11 ? 'p' : 'a');
    r[CAT_DISKNO] = disk;
    r[CAT_DISKTRAY] = tray;
    r[CAT_FILENAME] = n.name;
    r[CAT_TYPE] = dir ? "Directory" : label ? "Volume ID" : "File";
    r[CAT_SIZE] = dir ? "<DIR>" : label ? "<VOLID>" : size;
    r[CAT_DATE] = date;
    r[CAT_TIME] = time;
    r[CAT_READ] = n.attr & 0x01 ? "*" : "";
    r[CAT_HIDDEN] = n.attr & 0x02 ? "*" : "";
    r[CAT_SYSTEM] = n.attr & 0x04 ? "*" : "";
    r[CAT_ARCHIVE] = n.attr & 0x20 ? "*" : "";
    r[CAT_COMMENT2] = comment;
    r[CAT_REC_TYPE] = "R";
    return r;
}

// ---- Fixtures ---------------------------------------------------------------------------

const std::vector<FatNode> kDisk = {
    fat_label("GAMES1", dos_date(1991, 11, 9), dos_time(8, 0)),
    fat_file("PACMAN.EXE", 1234, 0x20, dos_date(1990, 3, 15), dos_time(13, 5)),
    fat_file("README.TXT", 77, 0x21, dos_date(1989, 12, 31), dos_time(12, 30)),
    fat_file("IO.SYS", 40000, 0x27, dos_date(1988, 1, 2), dos_time(0, 15)),
    fat_dir("SAVES", {fat_file("SLOT1.SAV", 10)}, dos_date(1992, 2, 29), dos_time(23, 59)),
    fat_file("NOEXT", 0, 0x00, dos_date(2001, 6, 7), dos_time(9, 41)),
};

class CatalogueTask : public ::testing::Test {
protected:
    void SetUp() override {
        test_screen_start();
        static bool built = false;
        if (!built) {
            ASSERT_TRUE(build_screens());
            fill_fixed_windows();
            built = true;
        }
        dos_fake_clock(true, DosDate{1993, 5, 6, 4}, 10 * 3600.0);
        cat_today();
        std::snprintf(data_dir, sizeof data_dir, "C:");
        std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\zelnor");
        logical_drives = dos_lastdrive();
        label_stock = 1;
        fs::remove("ZELNOR.DB");
        fs::remove("ZELNOR.IDX");
        ASSERT_EQ(cat_schema_create(catalogue_name, nullptr), 0) << db_error;
        cat_clear();
        ASSERT_TRUE(map_drive_a_image("disk.img", kDisk));
        transcript.clear();
        answers.clear();
        watch.clear();
        seen.clear();
        snap_texts.clear();
        snaps.clear();
        fs::remove("LPT1.PRN");
        video_set_tick_hook(record_message_line);
    }
    void TearDown() override {
        video_set_tick_hook(nullptr);
        dos_set_crit_handler(nullptr);
        dos_fake_clock(false);
        EXPECT_EQ(pending_keys(), 0u) << "keys left over\n" << show_transcript();
        EXPECT_TRUE(answers.empty()) << "answers not given\n" << show_transcript();
        unsetenv("ZELNOR_DRIVE_E");
        unmap_drive_a();
    }
    // Runs the task with the keys queued so far; it must end with Esc (0).
    void run() {
        ASSERT_EQ(catalogue_diskette(), 0) << show_transcript();
        EXPECT_EQ(cat_db, nullptr);  // the catalogue is closed again
    }
};

}  // namespace

TEST_F(CatalogueTask, SummaryReadingStoresOneDiskRecord) {
    form("12", "3");
    read_accept_nolabel();
    keys({'Y', 'S', ' '});
    keys({KW_ESC});
    run();
    const auto all = all_records();
    ASSERT_EQ(all.size(), 1u) << (all.empty() ? "" : show(all.back()));
    Record want(CAT_FIELD_COUNT);
    want[CAT_DISKNO] = "12";
    want[CAT_DISKTRAY] = "3";
    want[CAT_DISKTITLE] = "Games";
    want[CAT_DISK_CAT] = "Fun";
    want[CAT_DISK_SUB] = "Arcade";
    want[CAT_DATEMO] = "11";
    want[CAT_DATEDA] = "09";
    want[CAT_DATEYR] = "91";
    want[CAT_VOLUMEID] = "GAMES1";
    want[CAT_NO_FILES] = "4";
    want[CAT_NO_DIR] = "1";
    want[CAT_USED] = std::to_string(1234 + 77 + 40000);
    FatImage img;
    img.build(kDisk);
    want[CAT_AVAIL] = std::to_string(img.free_bytes());
    want[CAT_LABELDATE] = "05/06/93";
    want[CAT_COMMENT1] = "Old games";
    want[CAT_HEADER] = "H";
    want[CAT_REC_TYPE] = "S";
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        EXPECT_EQ(all[0][i], want[i]) << "field " << cat_fields[i].name;
    EXPECT_TRUE(told(" Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel"))
        << show_transcript();
    EXPECT_TRUE(told("Cataloging of this Diskete has been COMPLETED ...  Press any key"));
    EXPECT_EQ(label_form->level, 0);  // the form is gone, the bottom bar is back
    EXPECT_GT(bottom_bar->level, 0);
}

TEST_F(CatalogueTask, DetailReadingStoresEveryEntryInDirectoryOrder) {
    form("5", "1");
    read_accept_nolabel();
    keys({'Y', 'D', 'N'});
    for (size_t i = 1; i < kDisk.size(); ++i) keys({'x'});  // looked at (and dropped) by the abort check
    keys({' ', KW_ESC});
    run();
    const auto all = all_records();
    const auto disk = records_of(all, "5", "D");
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0][CAT_HEADER], "H");
    EXPECT_EQ(disk[0][CAT_VOLUMEID], "GAMES1");
    EXPECT_EQ(disk[0][CAT_NO_FILES], "4");
    EXPECT_EQ(disk[0][CAT_DISKTITLE], "Games");
    const auto files = records_of(all, "5", "R");
    ASSERT_EQ(files.size(), kDisk.size());
    for (size_t i = 0; i < kDisk.size(); ++i) {
        const Record want = file_record("5", "1", kDisk[i]);
        for (int f = 0; f < CAT_FIELD_COUNT; ++f)
            EXPECT_EQ(files[i][f], want[f]) << kDisk[i].name << " field " << cat_fields[f].name;
    }
    EXPECT_EQ(all.size(), kDisk.size() + 1);
    EXPECT_TRUE(told("Cataloging of this diskette COMPLETE ... Press any key")) << show_transcript();
}

TEST_F(CatalogueTask, CommentsPerFileAndSkippedEntries) {
    form("7", "2");
    read_accept_nolabel();
    keys({'Y', 'D', 'Y'});
    // Label: a comment; PACMAN: skipped (Space); README: comment; IO.SYS: "c" skips;
    // SAVES: comment; NOEXT: comment typed, Esc in the edit ends the reading unsaved.
    keys({KW_ENTER}); text("the label"); keys({KW_ENTER});
    keys({' '});
    keys({KW_ENTER}); text("read me first"); keys({KW_ENTER});
    keys({'c'});
    keys({KW_ENTER}); keys({KW_TAB}); text("saved games"); keys({KW_ENTER});  // Tab: edit goes on
    keys({KW_ENTER}); text("never stored"); keys({KW_ESC});
    keys({' ', KW_ESC});
    run();
    const auto files = records_of(all_records(), "7", "R");
    ASSERT_EQ(files.size(), 3u);
    const Record want[] = {file_record("7", "2", kDisk[0], "The label"),
                           file_record("7", "2", kDisk[2], "Read me first"),
                           file_record("7", "2", kDisk[4], "Saved games")};
    for (size_t i = 0; i < 3; ++i)
        for (int f = 0; f < CAT_FIELD_COUNT; ++f)
            EXPECT_EQ(files[i][f], want[i][f]) << i << " field " << cat_fields[f].name;
    EXPECT_TRUE(told("<ENTER> saves \xB3 <SPACE> skips \xB3 <ESC> cancel")) << show_transcript();
    EXPECT_TRUE(told("Enter comment for this FILE ..."));
}

TEST_F(CatalogueTask, AbortQuestionDuringAReading) {
    struct Case { std::vector<uint16_t> during; size_t stored; };
    // Keys typed while the reading runs (comments off). Esc, ";" and "[" all
    // ask; "Y" stops after the entries stored so far, "N" goes on.
    const Case cases[] = {
        {{KW_ESC, 'Y'}, 1},
        {{';', 'Y'}, 1},
        {{'x', '[', 'Y'}, 2},
        {{'{', 'N', 'x', 'x', 'x', 'x', 'x'}, kDisk.size()},
    };
    int disk = 20;
    for (const auto& c : cases) {
        const std::string no = std::to_string(disk++);
        form(no.c_str(), "1");
        read_accept_nolabel();
        keys({'Y', 'D', 'N'});
        for (uint16_t k : c.during) keys({k});
        keys({' '});
        keys({KW_ESC});
        run();
        EXPECT_EQ(records_of(all_records(), no.c_str(), "R").size(), c.stored) << "disk " << no;
        EXPECT_TRUE(told("Abort selected ... Are You SURE? <Y/N>")) << show_transcript();
        transcript.clear();
    }
}

// Ctrl-C typed while a reading runs with comments off rings the bell and the
// reading goes on to its end (the abort check does not wait for another key).
TEST_F(CatalogueTask, CtrlCDuringAReadingOnlyRingsTheBell) {
    form("30", "1");
    read_accept_nolabel();
    keys({'Y', 'D', 'N'});
    keys({KW_CTRL_C});
    answers = {{"Cataloging of this diskette COMPLETE", ' '}, {"Enter Diskette Label Info", KW_ESC}};
    headless_events_clear();
    run();
    EXPECT_EQ(records_of(all_records(), "30", "R").size(), kDisk.size()) << show_transcript();
    EXPECT_FALSE(told("Abort selected")) << show_transcript();
    const auto& ev = headless_events();
    EXPECT_NE(std::find(ev.begin(), ev.end(), "bell"), ev.end());
}

TEST_F(CatalogueTask, RecataloguingADetailDiskReplacesAllItsRecords) {
    form("5", "1");
    read_accept_nolabel();
    keys({'Y', 'D', 'N'});
    for (size_t i = 1; i < kDisk.size(); ++i) keys({'x'});
    keys({' '});
    form("6", "1", "Other");  // a neighbour that must survive
    read_accept_nolabel();
    keys({'Y', 'D', 'N'});
    for (size_t i = 1; i < kDisk.size(); ++i) keys({'x'});
    keys({' ', KW_ESC});
    run();
    ASSERT_EQ(all_records().size(), 2 * (kDisk.size() + 1));

    const std::vector<FatNode> second = {fat_file("NEW.DAT", 5), fat_file("NEWER.DAT", 6)};
    ASSERT_TRUE(map_drive_a_image("disk2.img", second));
    form("5", "1", "Replaced");
    keys({'x', 'C'});  // "x" rings the bell; C goes on
    keys({'Y'});
    read_accept_nolabel();
    keys({'Y', 'D', 'N', 'x', ' ', KW_ESC});
    run();
    const auto all = all_records();
    const auto files = records_of(all, "5", "R");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0][CAT_FILENAME], "NEW.DAT");
    EXPECT_EQ(files[1][CAT_FILENAME], "NEWER.DAT");
    const auto disk = records_of(all, "5", "D");
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0][CAT_DISKTITLE], "Replaced");
    EXPECT_EQ(disk[0][CAT_VOLUMEID], "NO LABEL");
    EXPECT_EQ(records_of(all, "6", "R").size(), kDisk.size());
    EXPECT_EQ(all.size(), kDisk.size() + 1 + 3);
    EXPECT_TRUE(told("This entry IS currently on file! .... <C>ontinue  <ESC> cancel"));
    EXPECT_TRUE(told("This will DELETE this Disk catalog ... Confirm <Y/N>"));
}

TEST_F(CatalogueTask, DecliningTheAddStoresNothing) {
    form("5", "1");
    read_accept_nolabel();
    keys({'Y', 'D', 'N'});
    for (size_t i = 1; i < kDisk.size(); ++i) keys({'x'});
    keys({' ', KW_ESC});
    run();
    // Replace it, then answer "N" to the add question: the diskette is uncatalogued.
    form("5", "1");
    keys({'C', 'Y'});
    read_accept_nolabel();
    keys({'q', 'N'});  // a wrong key rings the bell and asks again
    keys({KW_ESC});
    run();
    EXPECT_TRUE(all_records().empty());
    // "N" on a new diskette, and "N" at the review: nothing either.
    form("8", "1");
    read_accept_nolabel();
    keys({'N'});
    form("9", "1");
    keys({KW_ENTER, KW_ENTER, 'N', KW_ESC});
    run();
    EXPECT_TRUE(all_records().empty());
    EXPECT_TRUE(told("ADD this to DATABASE? <Y/N>")) << show_transcript();
    EXPECT_TRUE(told("Is this acceptable? .. <Y/N>"));
}

TEST_F(CatalogueTask, NextDiskIsProposedWithTheSameDescription) {
    form("12", "3");
    read_accept_nolabel();
    keys({'Y', 'S', ' '});
    keys({KW_F1});  // the proposal as it stands: disk 13, tray 3, same texts
    read_accept_nolabel();
    keys({'Y', 'S', ' '});
    form("999", "3");
    read_accept_nolabel();
    keys({'Y', 'S', ' '});
    // After 999 nothing fits the field: the disk number must be typed.
    keys({KW_F1, ' '});
    keys({KW_ESC});
    run();
    const auto all = all_records();
    ASSERT_EQ(all.size(), 3u);
    const auto d13 = records_of(all, "13", "S");
    ASSERT_EQ(d13.size(), 1u);
    EXPECT_EQ(d13[0][CAT_DISKTRAY], "3");
    EXPECT_EQ(d13[0][CAT_DISKTITLE], "Games");
    EXPECT_EQ(d13[0][CAT_DISK_CAT], "Fun");
    EXPECT_EQ(d13[0][CAT_DISK_SUB], "Arcade");
    EXPECT_EQ(d13[0][CAT_COMMENT1], "Old games");
    EXPECT_TRUE(records_of(all, "100", "S").empty());
    EXPECT_STREQ(cat_rec.diskno, "");
    EXPECT_TRUE(told("A Diskette Number is needed")) << show_transcript();
}

TEST_F(CatalogueTask, BadDiskNumbersAreRefused) {
    const char* const bad[] = {"", "-", "--1"};
    for (const char* b : bad) {
        form(b, "1");
        keys({' '});  // the message's key
    }
    keys({KW_ESC});
    run();
    EXPECT_TRUE(all_records().empty());
    const auto refusals = std::count_if(transcript.begin(), transcript.end(), [](const auto& l) {
        return l.find("A Diskette Number is needed") != std::string::npos;
    });
    EXPECT_EQ(refusals, std::size(bad)) << show_transcript();
}

// A disk number that starts with a number is stored as typed, and the form
// then proposes the next one, counted from that number.
TEST_F(CatalogueTask, DiskNumbersAreStoredAsTypedAndCountOnFromTheirNumber) {
    struct Case { const char* typed; const char* next; };
    const Case cases[] = {{"1-2", "2"}, {"12-", "13"}, {"-5", "-4"}, {"7--", "8"}};
    for (const Case& c : cases) {
        form(c.typed, "4");
        read_accept_nolabel();
        keys({'Y', 'S', ' '});
        keys({KW_F1});  // the proposal as it stands
        read_accept_nolabel();
        keys({'Y', 'S', ' '});
    }
    keys({KW_ESC});
    run();
    const auto all = all_records();
    EXPECT_EQ(all.size(), 2 * std::size(cases));
    for (const Case& c : cases) {
        for (const char* disk : {c.typed, c.next}) {
            const auto found = records_of(all, disk, "S");
            ASSERT_EQ(found.size(), 1u) << disk << show_transcript();
            EXPECT_EQ(found[0][CAT_DISKTRAY], "4");
        }
    }
    EXPECT_FALSE(told("A Diskette Number is needed")) << show_transcript();
}

TEST_F(CatalogueTask, FilterErrorsAskForTheFilterAgain) {
    fs::create_directories("HOSTDIR");
    std::ofstream("HOSTDIR/ONE.TXT") << "x";
    form("30", "1");
    // Each bad filter: Del, the text, Enter, then the message's key.
    keys({KW_DEL}); text("Q:\\*.*"); keys({KW_ENTER, ' '});
    keys({KW_DEL}); text("1:"); keys({KW_ENTER, ' '});
    keys({KW_DEL}); text("A:\\NOSUCH\\*.*"); keys({KW_ENTER, KW_ENTER, ' '});  // insert prompt first
    keys({KW_DEL}); text("a:\\*.XYZ"); keys({KW_ENTER, KW_ENTER, ' '});  // matches nothing: told, then review
    keys({'N'});  // not acceptable: back to the form
    keys({KW_F1});
    keys({KW_DEL}); text("C:\\HOSTDIR"); keys({KW_ESC});  // Esc at the filter: back to the form
    keys({KW_F1});
    keys({KW_DEL}); text("c:\\hostdir\\"); keys({KW_ENTER});  // no insert prompt for C:
    keys({'Y', 'N', 'Y', 'S', ' ', KW_ESC});
    run();
    const auto all = all_records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0][CAT_NO_FILES], "1");
    EXPECT_EQ(all[0][CAT_NO_DIR], "2");
    EXPECT_EQ(all[0][CAT_USED], "1");
    EXPECT_STREQ(dir_path, "C:\\hostdir\\*.*");
    EXPECT_TRUE(told("Drive is not available on this system .. Press any key")) << show_transcript();
    EXPECT_TRUE(told("That DIRECTORY does not exist on this disk ... Press any key"));
    EXPECT_TRUE(told("No file matches this FILTER ... Press any key"));
    // The template covers the message's last two characters, as laid out.
    EXPECT_TRUE(told("Enter FILTER ie., C:\\*.EXE, F???.*, etc.[")) << show_transcript();
}

// The critical-error prompt of the program, with the diskette put in while it
// is shown: Retry then reads it.
int insert_then_answer(int device_word, int error_code, const char* device_name) {
    static int calls = 0;
    if (++calls == 1) fixture::write_fat_image(scratch_path("late.img"), kDisk);
    return crit_handler(device_word, error_code, device_name);
}

TEST_F(CatalogueTask, DriveNotReadyThenRetryOnceTheDisketteIsIn) {
    fs::remove("late.img");
    map_drive_a(scratch_path("late.img"));
    dos_set_crit_handler(insert_then_answer);
    form("40", "1");
    keys({KW_ENTER, KW_ENTER});  // filter, insert prompt
    keys({'x', 'R'});            // "x" is ignored by the prompt, R retries
    keys({'Y', 'N', 'Y', 'S', ' ', KW_ESC});
    run();
    const auto all = all_records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0][CAT_VOLUMEID], "GAMES1");
    EXPECT_TRUE(told("Drive not ready... Please correct, ")) << show_transcript();
}

TEST_F(CatalogueTask, DriveNotReadyAndIgnoredIsToldAndNothingStored) {
    unmap_drive_a();
    dos_set_crit_handler(crit_handler);
    form("41", "1");
    keys({KW_ENTER, KW_ENTER, 'I', ' '});  // Ignore: the reading fails, told
    keys({KW_ESC});  // at the filter prompt: back to the form
    keys({KW_ESC});  // leave
    run();
    EXPECT_TRUE(all_records().empty());
    EXPECT_TRUE(told("The disk in this drive cannot be read ... Press any key")) << show_transcript();
}

TEST_F(CatalogueTask, EscAtTheInsertPromptLeaves) {
    form("42", "1");
    keys({KW_ENTER, 'z', KW_ESC});
    run();
    EXPECT_TRUE(all_records().empty());
}

// The catalogue's disk at several sizes (free clusters of 512 bytes).
class CatalogueFullDisk : public CatalogueTask, public ::testing::WithParamInterface<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(Sizes, CatalogueFullDisk, ::testing::Values(24u, 32u, 40u, 48u, 56u, 64u));

TEST_P(CatalogueFullDisk, FullCatalogueDiskStopsTheDetailReadingAndKeepsWhatWasStored) {
    // The catalogue lives on drive E:, an image with only a few free clusters
    // beside the catalogue's own files: room for the journal of one change
    // (the old bytes of the blocks a record's eleven index entries touch) and
    // a few records more.
    const uint32_t kFreeClusters = GetParam();
    fs::create_directories("SEED");
    fs::remove("SEED/ZELNOR.DB");
    fs::remove("SEED/ZELNOR.IDX");
    ASSERT_EQ(cat_schema_create("C:\\SEED\\zelnor", nullptr), 0);
    const auto slurp = [](const char* p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string db = slurp("SEED/ZELNOR.DB"), idx = slurp("SEED/ZELNOR.IDX");
    const auto clusters = [](size_t n) { return uint32_t((n + kSector - 1) / kSector); };
    const uint32_t fill = uint32_t(kClusters) - clusters(db.size()) - clusters(idx.size()) - kFreeClusters;
    ASSERT_TRUE(write_fat_image(scratch_path("cat.img"),
                                {fat_data("ZELNOR.DB", db), fat_data("ZELNOR.IDX", idx),
                                 fat_file("FILL.BIN", fill * kSector)}));
    setenv("ZELNOR_DRIVE_E", scratch_path("cat.img").c_str(), 1);
    std::vector<FatNode> many;
    for (int i = 0; i < 150; ++i) many.push_back(fat_file("F" + std::to_string(1000 + i) + ".DAT", 10));
    ASSERT_TRUE(map_drive_a_image("many.img", many));  // reads the drive table again, E: too
    logical_drives = dos_lastdrive();
    std::snprintf(data_dir, sizeof data_dir, "E:");
    std::snprintf(catalogue_name, sizeof catalogue_name, "E:\\zelnor");

    form("50", "1");
    read_accept_nolabel();
    keys({'Y', 'D', 'N'});
    answers = {{"Detail reading stopped", ' '}, {"ERROR ERROR", ' '},
               {"Enter Diskette Label Info", KW_ESC}, {"ERROR ERROR", ' '}};
    watch = {db_disk_full_text};
    catalogue_diskette();
    answers.clear();
    EXPECT_TRUE(told("Detail reading stopped: ")) << show_transcript();
    // The error box named the full disk.
    EXPECT_NE(std::find(seen.begin(), seen.end(), db_disk_full_text), seen.end());
    // What was stored before the disk filled up is all there and readable
    // through both indexes, and the catalogue is sound: the failed record
    // was undone whole.
    std::vector<std::string> faults;
    const auto all = all_records(&faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_FALSE(all.empty());
    const auto disk = records_of(all, "50", "D");
    ASSERT_EQ(disk.size(), 1u);
    const auto files = records_of(all, "50", "R");
    EXPECT_LT(files.size(), many.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i][CAT_FILENAME], many[i].name) << i;
    std::string stopped;
    for (const auto& line : transcript)
        if (line.find("Detail reading stopped") != std::string::npos) stopped = line;
    EXPECT_NE(stopped.find(std::to_string(files.size()) + " file record(s) stored"), std::string::npos)
        << stopped;
}

std::string printed() {
    std::ifstream in("LPT1.PRN", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CatalogueTask, LabelPrintedRightAfterTheReading) {
    struct Case { int stock; std::vector<const char*> wanted; };
    // The disk labels list the directory just read by name; the mailing label
    // has the description only.
    const Case cases[] = {
        {1, {"Games", "PACMAN.EXE", "README.TXT", "SAVES <DR>", "IO.SYS"}},
        {2, {"Games", "PACMAN.EXE", "SAVES <DR>"}},
        {0, {"Games"}},
    };
    for (const auto& c : cases) {
        label_stock = c.stock;
        fs::remove("LPT1.PRN");
        form("60", "1");
        keys({KW_ENTER, KW_ENTER, 'Y'});  // filter, insert prompt, review
        keys({'P', KW_ENTER});            // print, printer ready
        // The printer layer looks at the keyboard while it prints (its abort
        // key), so the later answers wait for their prompts.
        answers = {{"ADD this to DATABASE?", 'N'}, {"Enter Diskette Label Info", KW_ESC}};
        run();
        const std::string out = printed();
        for (const char* w : c.wanted)
            EXPECT_NE(out.find(w), std::string::npos) << "stock " << c.stock << " lacks " << w;
        EXPECT_TRUE(all_records().empty());
        EXPECT_TRUE(answers.empty()) << "stock " << c.stock << "\n" << show_transcript();
        answers.clear();
    }
}

TEST_F(CatalogueTask, AlignmentTestThenTheLabelChoiceAgain) {
    label_stock = 1;
    form("61", "1");
    keys({KW_ENTER, KW_ENTER, 'Y'});
    keys({'L', KW_ENTER});  // the alignment test, then the choice again
    answers = {{"<N>o Label", 'N'}, {"ADD this to DATABASE?", 'N'},
               {"Enter Diskette Label Info", KW_ESC}};
    run();
    EXPECT_FALSE(printed().empty());
    // Esc at the printer prompt goes straight on to the add question.
    fs::remove("LPT1.PRN");
    form("61", "1");
    keys({KW_ENTER, KW_ENTER, 'Y', 'L', KW_ESC, 'N', KW_ESC});
    run();
    EXPECT_TRUE(printed().empty());
    EXPECT_TRUE(answers.empty()) << show_transcript();
}

TEST_F(CatalogueTask, CtrlPShowsTheFileManagerOnTheFilter) {
    fs::create_directories("HOSTCP");
    std::ofstream("HOSTCP/SHOWN.TXT") << "x";
    watch = {"SHOWN    TXT", "Sorted by"};
    field("62", KW_ENTER);
    keys({0x1910});                                   // Ctrl-P in the tray field
    keys({KW_DEL}); text("C:\\HOSTCP"); keys({KW_ENTER});  // the filter
    keys({KW_ENTER});                                 // the file manager's sort: by name
    keys({KW_ESC});                                   // leaves the file manager
    keys({KW_ESC});                                   // and the task, from field 0
    run();
    EXPECT_EQ(seen.size(), 2u) << show_transcript();
    EXPECT_STREQ(dir_path, "C:\\HOSTCP\\*.*");
    EXPECT_STREQ(cat_rec.diskno, "62");
    EXPECT_TRUE(all_records().empty());
}

TEST_F(CatalogueTask, ReviewBoxAndDetailLineOnTheScreen) {
    snap_texts = {"Is this acceptable?", "<ENTER> saves"};
    form("12", "3");
    keys({KW_ENTER, KW_ENTER, 'Y', 'N', 'Y', 'D', 'Y'});
    keys({' '});  // the label: skipped
    keys({KW_ESC});  // at PACMAN.EXE: the reading ends
    keys({' ', KW_ESC});
    // The review box is shown centred at row 4 (column 7, its shadow on the left).
    run();
    ASSERT_EQ(snaps.size(), 3u) << show_transcript();  // the review, the label, PACMAN.EXE
    const auto& scr = snaps[0];
    struct At { int row, col; std::string text; };
    FatImage img;
    img.build(kDisk);
    char free_text[16];
    std::snprintf(free_text, sizeof free_text, "Free: %8u", img.free_bytes());
    const At review[] = {
        {4, 8 + 21, "\xB5 Disk Information \xC6"},
        {5, 9, "Disk#  12"},
        {5, 7 + 32 - 2, "Games"},
        {5, 7 + 54, "Tray#   3"},
        {6, 9, "Volume Label:GAMES1            Created on 11/09/91"},
        {7, 11, "Bytes used:    41311"},
        {7, 7 + 29, free_text},
        {7, 7 + 49, "Date: 05/06/93"},
        {8, 7 + 9, "Files: 4"},
        {8, 7 + 38, "Sub-directories: 1"},
        {9, 7 + 6, "Category: Fun            "},
        {9, 7 + 39, "Subject: Arcade        "},
        {10, 7 + (65 - 9) / 2, "Old games"},
    };
    for (const auto& a : review)
        EXPECT_EQ(scr[a.row].substr(a.col, a.text.size()), a.text) << "row " << a.row << ": " << scr[a.row];
    // The entry on show when the reading ended: row 3 of detail_box (centred
    // at row 12, so screen row 15), column 4, red on white.
    const std::string line = snaps[2][15];
    const std::string want =
        "PACMAN.EXE    00001234  03/15/90   01:05 pm    NO    NO     NO     YES";
    EXPECT_EQ(line.substr(2 + 4, want.size()), want) << line;
    EXPECT_EQ(snaps[1][15].substr(2 + 4, 12), "GAMES1      ");
}
