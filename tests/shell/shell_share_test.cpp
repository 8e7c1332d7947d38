// The program beside another one holding its catalogue, and over a read-only
// catalogue: every utility that would remove, replace or rebuild the
// catalogue refuses with the in-use box and the hint, every file stays as it
// was, and a read-only catalogue is browsed (E and D refused) unchanged.
#include "shell_fixture.h"
#include "tests/cataloguing/fat_image.h"
#include "tests/support/held_open.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "catalog/cat_schema.h"
#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace {

constexpr uint16_t kCtrlD = 0x2004;

// Both files of a catalogue: bytes and modification times.
std::string files_state(const std::string& base)
{
    std::string out;
    for (const char* ext : {".DB", ".IDX"}) {
        struct stat st {};
        if (::stat((base + ext).c_str(), &st) != 0)
            return "missing " + base + ext;
        out += read_host(base + ext) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "|";
    }
    return out;
}

// A catalogue at `name` with one detail disk 7/2 and its file.
void make_catalogue(const char* name)
{
    ASSERT_EQ(cat_schema_create(name, nullptr), 0) << db_error;
    DbHandle* db = db_open(name);
    ASSERT_NE(db, nullptr) << db_error;
    cat_clear();
    cat_set(CAT_DISKNO, "7");
    cat_set(CAT_DISKTRAY, "2");
    cat_set(CAT_DISKTITLE, "Held Disk");
    cat_set(CAT_HEADER, "H");
    cat_set(CAT_REC_TYPE, "D");
    ASSERT_EQ(db_add(db, nullptr, record_fields), 1);
    cat_set(CAT_DISKTITLE, "");
    cat_set(CAT_HEADER, "");
    cat_set(CAT_REC_TYPE, "R");
    cat_set(CAT_FILENAME, "HELD.TXT");
    ASSERT_EQ(db_add(db, nullptr, record_fields), 1);
    ASSERT_EQ(db_close(db), 1);
}

struct Action {
    const char* what;
    const char* keys;  // from the main menu; '^' is Ctrl-D, ' ' the error box's key
};

void push(const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        if (*k == '^')
            headless_push_keys({kCtrlD});
        else
            headless_push_key(kbd_word_for_char(static_cast<uint8_t>(*k)));
    }
}

}  // namespace

// Another program (a child holding the catalogue open for writing, as a
// running load does): each action says "in use" with what to do, and the
// catalogue keeps every byte; once it lets go, Destroy works again.
TEST_F(ShellTest, EveryUtilityLeavesACatalogueInUseAlone)
{
    start();
    make_catalogue("C:\\zelnor");
    const std::string before = files_state("ZELNOR");
    HeldOpen other([] {
        dos_init_drives();
        return db_open("C:\\zelnor") != nullptr;
    });
    ASSERT_TRUE(other.held());
    const Action actions[] = {
        {"Destroy EXISTING database", "dd^ rq"},
        {"Create NEW database", "dn^ rq"},
        {"Create New Index file", "dc rq"},
        {"Rebuild Data file", "db rq"},
        {"Thumb thru by disk", "td rq"},
        {"Diskette Detail Listing", "id rq"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        record_pages();
        push(a.keys);
        main_loop();
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_TRUE(seen("Database in use by another program ..", 5));
        EXPECT_TRUE(seen(std::string(db_error_in_use_hint), 6));
        EXPECT_FALSE(seen("File not found .."));
        EXPECT_FALSE(seen("does not exist."));
        EXPECT_EQ(files_state("ZELNOR"), before);
        EXPECT_FALSE(exists_host("ZELNOR1.DB"));
    }
    other.release();
    push("dd^rq");
    main_loop();
    EXPECT_FALSE(exists_host("ZELNOR.DB"));
    EXPECT_FALSE(exists_host("ZELNOR.IDX"));
}

// Set new path onto a catalogue that another program holds: the path is set,
// the user is told at once, and that catalogue is not touched.
TEST_F(ShellTest, SetNewPathOntoACatalogueInUseSaysSo)
{
    start();
    ASSERT_EQ(dos_mkdir("C:\\HELD"), 0);
    make_catalogue("C:\\HELD\\zelnor");
    const std::string before = files_state("HELD/ZELNOR");
    HeldOpen other([] {
        dos_init_drives();
        return db_open("C:\\HELD\\zelnor") != nullptr;
    });
    ASSERT_TRUE(other.held());
    record_pages();
    headless_push_text("dsc");
    headless_push_keys({KW_TAB});
    headless_push_text("\\HELD");
    headless_push_keys({KW_ENTER});
    headless_push_text(" rq");
    main_loop();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_STREQ(catalogue_name, "C:\\HELD\\zelnor");
    EXPECT_TRUE(seen("Database in use by another program ..", 5));
    EXPECT_EQ(files_state("HELD/ZELNOR"), before);
}

// A catalogue without write bits (root included) is browsed: the record is
// shown, E and D are refused with a message, and nothing is written.
TEST_F(ShellTest, AReadOnlyCatalogueIsBrowsedAndNeverChanged)
{
    start();
    make_catalogue("C:\\zelnor");
    ASSERT_EQ(::chmod("ZELNOR.DB", 0444), 0);
    ASSERT_EQ(::chmod("ZELNOR.IDX", 0444), 0);
    const std::string before = files_state("ZELNOR");
    record_pages();
    headless_push_text("td7");  // Thumb thru, by disk and tray: 7 / 2
    headless_push_keys({KW_ENTER});
    headless_push_text("2");
    headless_push_keys({KW_ENTER});
    headless_push_text("e d ");  // E and D, each refused until a key
    headless_push_keys({KW_ESC});
    headless_push_text("rq");
    main_loop();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_TRUE(seen("Held Disk"));
    EXPECT_TRUE(seen("Catalogue is READ-ONLY ... no EDIT or DELETE.  Press any key", 23));
    EXPECT_FALSE(seen("Enter NEW field data"));
    EXPECT_FALSE(seen("Confirm DELETE this record"));
    EXPECT_FALSE(seen("File not found .."));
    EXPECT_EQ(files_state("ZELNOR"), before);
    ::chmod("ZELNOR.DB", 0644);
    ::chmod("ZELNOR.IDX", 0644);
}

// Browsing a writable catalogue and stepping through it changes neither file:
// a walk that stores nothing writes nothing, not the index header either.
TEST_F(ShellTest, BrowsingWithoutAChangeWritesNothing)
{
    start();
    make_catalogue("C:\\zelnor");
    const std::string before = files_state("ZELNOR");
    headless_push_text("td7");
    headless_push_keys({KW_ENTER});
    headless_push_text("2");
    headless_push_keys({KW_ENTER});
    headless_push_text("pn");  // Previous and Next: past the only disk
    headless_push_keys({KW_ESC, KW_ESC});
    headless_push_text("rq");
    main_loop();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(files_state("ZELNOR"), before);
}

// A catalogue inside a write-protected diskette image (no write bit on the
// image file): browsed read-only at once, without the write-protect prompt
// that a try at writing would raise, and the image is not changed.
TEST_F(ShellTest, ACatalogueOnAWriteProtectedImageIsBrowsed)
{
    const std::string image = host_path("cat.img");
    ASSERT_TRUE(fixture::write_fat_image(image, {}));
    ::setenv("ZELNOR_DRIVE_A", image.c_str(), 1);
    start();
    dos_init_drives();
    make_catalogue("A:\\zelnor");
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    dos_init_drives();
    const std::string before = read_host("cat.img");
    std::snprintf(data_dir, sizeof data_dir, "A:");
    std::snprintf(catalogue_name, sizeof catalogue_name, "A:\\zelnor");
    record_pages();
    headless_push_text("td7");
    headless_push_keys({KW_ENTER});
    headless_push_text("2");
    headless_push_keys({KW_ENTER});
    headless_push_text("e ");
    headless_push_keys({KW_ESC});
    headless_push_text("rq");
    main_loop();
    ::unsetenv("ZELNOR_DRIVE_A");
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_TRUE(seen("Held Disk"));
    EXPECT_TRUE(seen("Catalogue is READ-ONLY ... no EDIT or DELETE.  Press any key", 23));
    EXPECT_FALSE(seen("Write protect error"));
    EXPECT_TRUE(read_host("cat.img") == before);
    ::chmod(image.c_str(), 0644);
}
