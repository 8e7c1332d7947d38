// Shared set-up of the printing tests.
#include "print_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "platform/dos.h"
#include "print/print.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace fs = std::filesystem;

namespace {

// Gives the printing tests one fixed world: headless screen, set clock, printer output captured in
// a file, and a small known catalogue. The print_env_start function builds that world once per
// program, guarded by this flag, and catalogue_make calls it before replacing the catalogue on
// disk. Tests then print and collect the bytes with lpt_take, which reads lpt_path() whatever
// ZELNOR_LPT1 currently says.
bool started = false;

}  // namespace

std::string lpt_path()
{
    return (fs::current_path() / "printer.out").string();
}

void print_env_start()
{
    if (started)
        return;
    started = true;
    setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
    fs::remove(lpt_path());
    DosDate d;
    d.year = 1990;
    d.month = 3;
    d.day = 15;
    // Must come before cat_today, which would otherwise pick up the real date; 10 * 3600 seconds
    // is 10:00 in the morning.
    dos_fake_clock(true, d, 10 * 3600);
    dos_init_drives();
    video_use_headless();
    vid_init();
    scr_capture();
    build_screens();
    fill_fixed_windows();
    cat_today();
    std::snprintf(data_dir, sizeof data_dir, "C:");
    std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\zelnor");
    std::snprintf(settings_path, sizeof settings_path, "C:\\zelnr.ini");
    prn_install(0, 0);
}

Bytes lpt_take()
{
    // The job is ended first so that its output is in the file before the read. A missing file
    // gives an empty result, and the truncating stream below then creates it.
    prn_end_job();
    Bytes out;
    {
        std::ifstream in(lpt_path(), std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string s = ss.str();
            out.assign(s.begin(), s.end());
        }
    }
    std::ofstream(lpt_path(), std::ios::binary | std::ios::trunc);
    return out;
}

void add_disk(const char* diskno, const char* tray, const char* title, const char* category,
              const char* subject, const char* rec_type, const char* comment)
{
    cat_clear();
    cat_set(CAT_DISKNO, diskno);
    cat_set(CAT_DISKTRAY, tray);
    cat_set(CAT_DISKTITLE, title);
    cat_set(CAT_DISK_CAT, category);
    cat_set(CAT_DISK_SUB, subject);
    cat_set(CAT_DATEMO, "01");
    cat_set(CAT_DATEDA, "02");
    cat_set(CAT_DATEYR, "90");
    cat_set(CAT_VOLUMEID, "GAMES1");
    // These counts are the same for each disk added, whatever file records follow: disk 13 gets
    // one file record but still says 4.
    cat_set(CAT_NO_FILES, "4");
    cat_set(CAT_NO_DIR, "1");
    cat_set(CAT_USED, "123456");
    cat_set(CAT_AVAIL, "239104");
    cat_set(CAT_LABELDATE, "03/15/90");
    cat_set(CAT_COMMENT1, comment);
    cat_set(CAT_HEADER, "H");
    cat_set(CAT_REC_TYPE, rec_type);
    ASSERT_TRUE(cat_add(cat_db, record_fields)) << "disk " << diskno;
}

void add_file(const char* diskno, const char* tray, const char* filename, const char* type,
              const char* size, const char* date, const char* comment)
{
    cat_clear();
    cat_set(CAT_DISKNO, diskno);
    cat_set(CAT_DISKTRAY, tray);
    cat_set(CAT_FILENAME, filename);
    cat_set(CAT_TYPE, type);
    cat_set(CAT_SIZE, size);
    cat_set(CAT_DATE, date);
    cat_set(CAT_TIME, "10:00 am");
    cat_set(CAT_COMMENT2, comment);
    cat_set(CAT_REC_TYPE, "R");
    ASSERT_TRUE(cat_add(cat_db, record_fields)) << "file " << filename;
}

void catalogue_close()
{
    if (cat_db)
        cat_close();
}

void catalogue_make()
{
    print_env_start();
    catalogue_close();
    // The old catalogue has to be closed before its files are destroyed.
    db_destroy(catalogue_name);
    // A failed ASSERT leaves only the function it stands in, so a failure inside add_disk does not
    // stop this one.
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    add_disk("12", "3", "GAMES", "Games", "Arcade", "D", "Backup copy");
    add_file("12", "3", "ZED.TXT", "File", "00000100", "01/02/90", "");
    add_file("12", "3", "ALPHA.EXE", "File", "00012345", "01/02/90", "The main program");
    add_file("12", "3", "DOCS", "Directory", "<DIR>", "01/02/90", "");
    add_file("12", "3", "BETA.DAT", "File", "00000042", "01/02/90", "");
    add_disk("13", "3", "ADVENTURE COLLECTION", "Games", "Quest", "D", "");
    add_file("13", "3", "AAA.COM", "File", "00000007", "02/03/90", "");
    add_disk("14", "5", "TAXES", "Business", "Money", "S", "1989 returns");
}

bool load_disk(const char* diskno, const char* tray)
{
    cat_set(CAT_DISKNO, diskno);
    cat_set(CAT_DISKTRAY, tray);
    cat_set(CAT_HEADER, "H");
    // Only a result of 2 counts as found. Even when false is returned, the current record has been
    // changed by the three cat_set calls.
    if (db_find(cat_db, Idex1, keys_Idex1) != 2)
        return false;
    return cat_load(cat_db, Idex1) == 1;
}
