// Delete, copy and move: file_copy's checks in a table (existing target
// answered Y and N, no room, exactly the room, a write-protected image, the
// same file through another drive letter, a full disk and a read failure in
// the middle), the stamp and attribute of the copy, and the file manager's
// dialogs for F1, F2 and F3 (texts, destination completion, refusals).
#include "filemgr/filemgr.h"

#include "cataloguing/dir_reader.h"
#include "errors/errors.h"
#include "fm_support.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

// BIOS key words with the scan code in the high byte and zero in the low byte, because a function
// key yields no character.
constexpr uint16_t KW_F2 = 0x3C00;
constexpr uint16_t KW_F3 = 0x3D00;
// The seconds are even on purpose: a DOS time counts in steps of two seconds, so 42 survives the
// round trip and the stamps can be compared exactly.
constexpr uint16_t kDate = dos_date(1990, 3, 15);
constexpr uint16_t kTime = dos_time(13, 5, 42);

// Makes n bytes that depend only on n and the seed, so a test can call it again for the expected
// contents instead of keeping a copy. A length of 0 gives an empty string.
std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    // The cast comes before the multiplication so that it wraps as unsigned arithmetic; a signed
    // overflow would be undefined.
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of this generator have short periods. The
        // lowest byte would repeat every 256 steps, and a copy with chunks swapped or written
        // twice could then still compare equal.
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// Gives a file of an image a known stamp and attribute. The default 0x20 is archive alone; the
// tests also pass 0x21 for read-only and 0x22 for hidden, both with archive.
FatNode data_file(const std::string& name, const std::string& data, uint8_t attr = 0x20)
{
    FatNode n = fat_data(name, data);
    n.attr = attr;
    n.date = kDate;
    n.time = kTime;
    return n;
}

// Reads a whole file through DOS ("" when it cannot be opened).
std::string dos_read_all(const std::string& path)
{
    // A failed open gives the text "<missing>", which keeps an absent file apart from an empty
    // one. The want_dest columns of the tables depend on this difference.
    const int h = dos_open(path.c_str(), DOS_O_RDONLY);
    if (h < 0)
        return "<missing>";
    std::string out;
    char buf[4096];
    long n = 0;
    // A negative count from a read error ends the loop just as the end of the file does, so the
    // caller then gets the bytes read up to that point.
    while ((n = dos_read(h, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    dos_close(h);
    return out;
}

// A 1.44 MB image whose FILL.BIN leaves `left` bytes free.
std::vector<FatNode> nearly_full(uint32_t left)
{
    // FILL.BIN occupies whole clusters of 512 bytes, so exactly `left` bytes stay free only when
    // it is a multiple of 512: 1024 leaves two clusters.
    return {fat_file("FILL.BIN", kClusters * 512u - left)};
}

// Gives every test a fresh start and checks at its end that the program read all the keys queued
// for it. Tests that run a table call fm_start again for each row, because a row changes the
// drives.
class FileOps : public ::testing::Test {
protected:
    void SetUp() override { fm_start(); }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave a fault armed, so it is switched off
        // here, before anything else can run into it.
        dos_fault_inject(0, 0, 0);
        // A key left in the queue means that a question or a "Press any key" the test counted on
        // never came up.
        EXPECT_EQ(headless_keys_left(), 0u) << "keys left over\n" << transcript();
        video_set_tick_hook(nullptr);
    }
};

}  // namespace

// Each row builds A: as a host directory and B: as an image, queues the answers, makes one call of
// file_copy and then compares result, both files, screen text, stamp and attribute. C: shows the
// directory above A:'s, so C:\SRC\SMALL.TXT and A:\SMALL.TXT are one file under two names.
TEST_F(FileOps, CopyChecksTable)
{
    const std::string small = pattern(700, 1);
    const std::string big = pattern(150000, 2);  // more than one 64 KB chunk
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        int mode;
        std::string keys;       // answers to the program's questions
        int result;
        std::string message;    // seen on the screen ("" none)
        std::string want_dest;  // destination contents afterwards ("<missing>": none)
        bool source_kept;
    };
    // In "xY" the x is no valid answer and must be swallowed while the question stays open.
    // Answering N gives result 0 like a success, so only the contents tell the two apart. A single
    // blank answers a "Press any key". Where a file is copied onto itself, want_dest is the
    // source's own text, which shows that it was not truncated.
    const Case cases[] = {
        {"plain copy", "A:\\SMALL.TXT", "B:\\SMALL.TXT", 1, "", 0, "", small, true},
        {"copy under a new name", "A:\\BIG.DAT", "B:\\SUB\\NEW.DAT", 1, "", 0, "", big, true},
        {"target exists, Y", "A:\\SMALL.TXT", "B:\\OLD.TXT", 1, "xY", 0,
         "B:\\OLD.TXT exists .. OVERWRITE? <Y/N> ..", small, true},
        {"target exists, N", "A:\\SMALL.TXT", "B:\\OLD.TXT", 1, "n", 0,
         "B:\\OLD.TXT exists .. OVERWRITE? <Y/N> ..", "old contents", true},
        {"move", "A:\\SMALL.TXT", "B:\\SMALL.TXT", 2, "", 0, "", small, false},
        {"move within a drive", "A:\\SMALL.TXT", "A:\\SUB\\SMALL.TXT", 2, "", 0, "", small, false},
        {"move, target exists, N", "A:\\SMALL.TXT", "B:\\OLD.TXT", 2, "N", 0, "", "old contents",
         true},
        {"read-only source", "A:\\RO.TXT", "B:\\RO.TXT", 1, "", 0, "", "read only", true},
        {"move of a read-only source", "A:\\RO.TXT", "B:\\RO.TXT", 2, " ", DOSERR_ACCESS_DENIED,
         "Cannot MOVE a READ-ONLY file ... Press any key", "<missing>", true},
        {"empty source", "A:\\EMPTY.TXT", "B:\\EMPTY.TXT", 1, "", 0, "", "", true},
        {"no such source", "A:\\NONE.TXT", "B:\\NONE.TXT", 1, "", DOSERR_FILE_NOT_FOUND, "",
         "<missing>", false},
        {"no such directory", "A:\\SMALL.TXT", "B:\\NODIR\\X.TXT", 1, "", DOSERR_PATH_NOT_FOUND,
         "", "<missing>", true},
        {"same file through another letter", "A:\\SMALL.TXT", "C:\\SRC\\small.txt", 1, " ", -1,
         "Cannot COPY FILE onto itself ... Press any key", small, true},
        {"same file moved through another letter", "A:\\SMALL.TXT", "C:\\SRC\\SMALL.TXT", 2, " ",
         -1, "Cannot COPY FILE onto itself ... Press any key", small, true},
    };
    for (const Case& c : cases) {
        // A move deletes its source and a copy changes B:, so no row may build on the drives of
        // the row before.
        fm_start();
        const std::string src = fm_map_dir('A', "SRC");
        ASSERT_TRUE(write_file(src + "/SMALL.TXT", small));
        ASSERT_TRUE(write_file(src + "/BIG.DAT", big));
        ASSERT_TRUE(write_file(src + "/RO.TXT", "read only"));
        ASSERT_TRUE(write_file(src + "/EMPTY.TXT", ""));
        fs::create_directory(src + "/SUB");
        ::chmod((src + "/RO.TXT").c_str(), 0444);
        // Files just written carry the present time, so they get the fixed stamp that the copies
        // are checked for. A handle opened for reading is used because RO.TXT has already lost its
        // write permission.
        for (const char* f : {"SMALL.TXT", "BIG.DAT", "RO.TXT", "EMPTY.TXT"}) {
            const int h = dos_open((std::string("A:\\") + f).c_str(), DOS_O_RDONLY);
            ASSERT_GE(h, 0) << f;
            ASSERT_EQ(dos_setftime(h, kDate, kTime), 0);
            dos_close(h);
        }
        // OLD.TXT is hidden as well as archive, so overwriting it shows whether the old attribute
        // leaks into the copy.
        ASSERT_TRUE(fm_map_image('B', "b.img", {data_file("OLD.TXT", "old contents", 0x22),
                                                fat_dir("SUB")}));
        headless_push_text(c.keys);
        // For the row without a source this is "<missing>"; its source_kept is false, so the check
        // below only asks that the file still does not exist.
        const std::string source_before = dos_read_all(c.source);
        EXPECT_EQ(file_copy(c.source, c.destination, c.mode), c.result) << c.name << transcript();
        EXPECT_EQ(dos_read_all(c.destination), c.want_dest) << c.name;
        if (c.source_kept)
            EXPECT_EQ(dos_read_all(c.source), source_before) << c.name;
        else
            EXPECT_FALSE(dos_exists(c.source)) << c.name;
        if (!c.message.empty())
            EXPECT_TRUE(seen(c.message)) << c.name << "\n" << transcript();
        // After an N the target is still the old file with its hidden attribute, so stamp and
        // attribute are checked only where a copy was really made.
        if (c.result == 0 && c.want_dest != "old contents") {
            // The starting values differ from the expected ones, so a field that dos_entry left
            // unset would fail the checks.
            uint8_t attr = 0xFF;
            uint16_t date = 0, time = 0;
            uint32_t size = 0;
            ASSERT_TRUE(dos_entry(c.destination, attr, date, time, size)) << c.name;
            EXPECT_EQ(date, kDate) << c.name;
            EXPECT_EQ(time, kTime) << c.name;
            // The copy has the normal attribute: neither read-only (from a
            // read-only source) nor hidden (over a hidden target); DOS sets
            // only the archive bit of a file just written.
            EXPECT_EQ(attr, DOSATTR_ARCHIVE) << c.name;
        }
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
    }
}

// The Y settles only the program's own question; the read-only target still refuses the write. The
// old text must survive, so the target may not be emptied before the refusal is known.
TEST_F(FileOps, ReadOnlyTargetAnsweredYIsNotReplaced)
{
    const std::string src = fm_map_dir('A', "SRC");
    ASSERT_TRUE(write_file(src + "/X.TXT", "new"));
    const std::string dst = fm_map_dir('B', "DST");
    ASSERT_TRUE(write_file(dst + "/X.TXT", "old"));
    ::chmod((dst + "/X.TXT").c_str(), 0444);
    headless_push_text("Y");
    EXPECT_EQ(file_copy("A:\\X.TXT", "B:\\X.TXT", 1), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(read_file(dst + "/X.TXT"), "old");
}

// Tries the limit of the room check from both sides, and an empty file. With two clusters free,
// 1024 bytes just fit, while 1025 would need a third cluster.
TEST_F(FileOps, RoomCheckAndHostCopyStamp)
{
    struct Case {
        uint32_t size;
        int result;
    };
    // The destination has 1024 bytes free: exactly that much is copied, one
    // byte more is refused before anything is created.
    for (const Case c : {Case{1024, 0}, Case{1025, -1}, Case{0, 0}}) {
        fm_start();
        const std::string src = fm_map_dir('A', "SRC");
        ASSERT_TRUE(write_file(src + "/X.BIN", pattern(c.size, 3)));
        ASSERT_TRUE(fm_map_image('B', "b.img", nearly_full(1024)));
        DosDiskFree f;
        // Drive numbers start at 1 for A:, so 2 is B:. The product below proves that the image
        // really has 1024 bytes free before the limit is tested.
        ASSERT_EQ(dos_getdiskfree(2, f), 0);
        ASSERT_EQ(f.avail_clusters * f.sectors_per_cluster * f.bytes_per_sector, 1024u);
        // Clears what the setup may have logged, so that the first event seen below comes from
        // file_copy itself.
        headless_events_clear();
        if (c.result == -1)
            headless_push_text(" ");
        const int r = file_copy("A:\\X.BIN", "B:\\X.BIN", 1);
        EXPECT_EQ(r, c.result) << c.size;
        if (c.result == -1) {
            EXPECT_TRUE(seen("Not enough disk space available .. Press any key")) << transcript();
            ASSERT_FALSE(headless_events().empty());
            // The bell has to be the very first event of the refusal, not merely one among them.
            EXPECT_EQ(headless_events().front(), "bell");
            EXPECT_FALSE(dos_exists("B:\\X.BIN"));
        } else {
            // For size 0 both sides are empty strings; a file that was never created would read as
            // "<missing>" and fail.
            EXPECT_EQ(dos_read_all("B:\\X.BIN"), pattern(c.size, 3)) << c.size;
        }
    }
}

// Looks at the copy through the host's stat instead of DOS, because the time and the write
// permission have to be right for other programs on the host too.
TEST_F(FileOps, HostCopyKeepsTheStampAndIsWritable)
{
    const std::string src = fm_map_dir('A', "SRC");
    ASSERT_TRUE(write_file(src + "/RO.TXT", "data"));
    ::chmod((src + "/RO.TXT").c_str(), 0444);
    const int h = dos_open("A:\\RO.TXT", DOS_O_RDONLY);
    ASSERT_EQ(dos_setftime(h, kDate, kTime), 0);
    dos_close(h);
    const std::string dst = fm_map_dir('B', "DST");
    ASSERT_EQ(file_copy("A:\\RO.TXT", "B:\\RO.TXT", 1), 0);
    struct stat a {}, b {};
    ASSERT_EQ(::stat((src + "/RO.TXT").c_str(), &a), 0);
    ASSERT_EQ(::stat((dst + "/RO.TXT").c_str(), &b), 0);
    // The source's time is rounded down to an even second, the finest step a DOS stamp can carry:
    // 43 seconds would be expected as 42.
    EXPECT_EQ(a.st_mtime - a.st_mtime % 2, b.st_mtime) << "the host time of the copy";
    EXPECT_NE(b.st_mode & S_IWUSR, 0u) << "the copy is not read-only";
    EXPECT_EQ(read_file(dst + "/RO.TXT"), "data");
}

// A copy is never open to more users than its source, whether new or
// written over an existing file; the owner can still write it.
TEST_F(FileOps, CopyNeverWidensThePermissions)
{
    struct Case {
        unsigned source;
        int existing;  // the destination's mode before, -1 when it is new
        int mode;      // 1 copy, 2 move
        unsigned copy;
    };
    // Execute bits are not carried over, so 0700 becomes 0600. The owner's write bit is added, so
    // 0444 becomes 0644. An existing target can only lose bits: 0644 over 0600 stays 0600, and
    // 0604 over 0666 becomes 0604.
    const Case cases[] = {
        {0600, -1, 1, 0600},   {0600, 0666, 1, 0600}, {0600, -1, 2, 0600},
        {0640, -1, 1, 0640},   {0444, -1, 1, 0644},   {0700, -1, 1, 0600},
        {0644, 0600, 1, 0600}, {0604, 0666, 1, 0604},
    };
    // The mask belongs to the whole process. It is fixed here so that the expected modes do not
    // depend on the user's setting, and put back at the end of the test.
    const mode_t old_mask = ::umask(022);
    for (const Case& c : cases) {
        fm_start();
        const std::string src = fm_map_dir('A', "SRC");
        const std::string dst = fm_map_dir('B', "DST");
        ASSERT_TRUE(write_file(src + "/KEY.TXT", "secret"));
        ::chmod((src + "/KEY.TXT").c_str(), c.source);
        if (c.existing >= 0) {
            ASSERT_TRUE(write_file(dst + "/KEY.TXT", "old"));
            ::chmod((dst + "/KEY.TXT").c_str(), mode_t(c.existing));
            // The overwrite question comes up only when the destination exists, so only then is an
            // answer queued.
            headless_push_text("y");
        }
        ASSERT_EQ(file_copy("A:\\KEY.TXT", "B:\\KEY.TXT", c.mode), 0) << std::oct << c.source;
        struct stat b {};
        ASSERT_EQ(::stat((dst + "/KEY.TXT").c_str(), &b), 0);
        // The mask 07777 drops the file type bits that stat returns in the same field.
        EXPECT_EQ(b.st_mode & 07777, c.copy) << std::oct << c.source << " over " << c.existing;
        EXPECT_EQ(read_file(dst + "/KEY.TXT"), "secret");
    }
    // A FAT image has no permission bits: its copy gets the host's default.
    fm_start();
    ASSERT_TRUE(fm_map_image('A', "a.img", {data_file("KEY.TXT", "fat")}));
    const std::string dst = fm_map_dir('B', "DST");
    ASSERT_EQ(file_copy("A:\\KEY.TXT", "B:\\KEY.TXT", 1), 0);
    struct stat b {};
    ASSERT_EQ(::stat((dst + "/KEY.TXT").c_str(), &b), 0);
    // 0644 is 0666 with the bits of the mask 022 taken away.
    EXPECT_EQ(b.st_mode & 07777, 0644u);
    ::umask(old_mask);
}

// Breaks off a copy and a move at a chosen read or write and checks that B: is as empty as before
// and the source is whole. In a move this means that the source may be deleted only after the copy
// is complete.
TEST_F(FileOps, FailuresInTheMiddleRemoveThePartialCopyAndKeepTheSource)
{
    struct Case {
        const char* name;
        int kind;
        long nth;
        int error;
        const char* text;
    };
    // DOS reports a full disk as a write that stored fewer bytes than asked, not as an error code,
    // so the disk-full rows carry error 0. The other rows give the code that the faulty call
    // returns.
    const Case cases[] = {
        {"disk full on the second write", DOS_FAULT_WRITE, 2, 0, "Error: No space left on device"},
        {"disk full on the first write", DOS_FAULT_WRITE, 1, 0, "Error: No space left on device"},
        {"write fault", DOS_FAULT_WRITE, 2, DOSERR_WRITE_FAULT, "Error: Write fault"},
        {"read fault", DOS_FAULT_READ, 2, DOSERR_READ_FAULT, "Error: Read fault"},
    };
    // Long enough for at least two reads and two writes, so a fault on the second one strikes when
    // part of the file is already on B:.
    const std::string big = pattern(150000, 4);
    for (const Case& c : cases) {
        for (int mode : {1, 2}) {
            fm_start();
            const std::string src = fm_map_dir('A', "SRC");
            ASSERT_TRUE(write_file(src + "/BIG.DAT", big));
            ASSERT_TRUE(fm_map_image('B', "b.img", {}));
            headless_push_text(" ");
            // Armed after the setup, so that the nth call is counted from the start of the copy
            // and not among the calls that build the drives.
            dos_fault_inject(c.kind, c.nth, c.error);
            // All these failures return -1; which error it was appears only in the text on the
            // screen, checked below.
            EXPECT_EQ(file_copy("A:\\BIG.DAT", "B:\\BIG.DAT", mode), -1) << c.name;
            dos_fault_inject(0, 0, 0);
            EXPECT_FALSE(dos_exists("B:\\BIG.DAT")) << c.name << " mode " << mode;
            EXPECT_EQ(read_file(src + "/BIG.DAT"), big) << c.name << " mode " << mode;
            EXPECT_TRUE(seen(c.text)) << c.name << "\n" << transcript();
            DosDiskFree f;
            ASSERT_EQ(dos_getdiskfree(2, f), 0);
            // The image started empty, so every cluster must be free again. Removing only the
            // directory entry and leaving its chain allocated would fail here.
            EXPECT_EQ(f.avail_clusters, static_cast<uint32_t>(kClusters)) << "space given back";
        }
    }
}

// Uses a move, so that it also shows that the source is not deleted when the destination cannot be
// written.
TEST_F(FileOps, WriteProtectedImage)
{
    const std::string src = fm_map_dir('A', "SRC");
    ASSERT_TRUE(write_file(src + "/X.TXT", "x"));
    ASSERT_TRUE(fm_map_image('B', "b.img", {data_file("KEEP.TXT", "keep")}));
    ::chmod(scratch("b.img").c_str(), 0444);
    // The image was mapped while it could still be written; mapping it again after the chmod lets
    // the drive take up the read-only state.
    fm_map('B', scratch("b.img"));
    const std::string before = read_file(scratch("b.img"));
    // The critical-error prompt comes first; Ignore makes the copy fail.
    crit_install();
    // The x is not one of the prompt's answers and must be passed over; the i chooses Ignore.
    headless_push_text("xi");
    const int r = file_copy("A:\\X.TXT", "B:\\X.TXT", 2);
    EXPECT_EQ(r, DOSERR_WRITE_PROTECT);
    EXPECT_TRUE(seen("Write protect error... Please correct, ")) << transcript();
    // Comparing the whole image shows that neither the directory nor the allocation table was
    // touched, which a look at the files alone could miss.
    EXPECT_EQ(read_file(scratch("b.img")), before);
    EXPECT_TRUE(dos_exists("A:\\X.TXT")) << "a move that failed keeps its source";
    // The handler is shared by the whole program; if it stayed installed, later tests would meet
    // its prompt on their own disk errors.
    dos_set_crit_handler(nullptr);
    ::chmod(scratch("b.img").c_str(), 0644);
}

// ---- The dialogs of the file manager --------------------------------------------------

namespace {

// Root of A: for the dialogs: sorted by name ALPHA.TXT, DIR, RO.TXT, then the
// volume label X.TXT (first in the directory) and the file X.TXT.
std::vector<FatNode> dialog_disk()
{
    // The label and a file share the name X.TXT, and the label stands first. A search by name that
    // took the first match without looking at the attribute would find the label instead of the
    // file.
    return {
        fat_label("X.TXT"),
        data_file("X.TXT", "x data"),
        data_file("ALPHA.TXT", "alpha"),
        data_file("RO.TXT", "ro", 0x21),
        fat_dir("DIR", {data_file("IN.TXT", "in")}),
    };
}

// Runs the file manager on A:\*.* in name order with the keys queued.
void run_on_a()
{
    // The keys must all be queued before this call, including the Esc that leaves the list,
    // because file_manager returns only when it has been left.
    std::snprintf(dir_path, sizeof dir_path, "A:\\*.*");
    EXPECT_EQ(file_manager(), 0) << transcript();
}

}  // namespace

// Each row queues a whole session, runs it once and then looks back at the screens it marked. It
// covers both answers and the three entries that cannot be deleted: a read-only file, the label
// and a directory.
TEST_F(FileOps, DeleteDialog)
{
    struct Case {
        const char* name;
        int downs;            // the entry: 0 ALPHA.TXT, 1 DIR, 2 RO.TXT, 3 X.TXT (label), 4 X.TXT
        std::string answer;   // keys after F1
        const char* message;  // on the screen afterwards ("" none)
        std::vector<const char*> gone, kept;
    };
    // The q in "qY" is no answer and must not close the box. In "y " the blank dismisses the error
    // message. The label row expects A:\X.TXT to exist afterwards, which shows that the file of
    // the same name was not deleted in the label's place.
    const Case cases[] = {
        {"Y deletes", 0, "qY", "", {"A:\\ALPHA.TXT"}, {"A:\\X.TXT", "A:\\RO.TXT"}},
        {"N keeps", 0, "n", "", {}, {"A:\\ALPHA.TXT"}},
        {"read-only file", 2, "y ", "Error in deleting file ... Press any key", {}, {"A:\\RO.TXT"}},
        {"the volume label is no file", 3, "y ", "Error in deleting file ... Press any key", {},
         {"A:\\X.TXT"}},
        {"a directory", 1, " ", "Cannot perform this operation on ITEM selected ... Press any key",
         {}, {"A:\\DIR\\IN.TXT"}},
    };
    for (const Case& c : cases) {
        fm_start();
        ASSERT_TRUE(fm_map_image('A', "a.img", dialog_disk()));
        keys({KW_ENTER});
        for (int i = 0; i < c.downs; ++i)
            keys({KW_DOWN});
        keys({KW_F1});
        // Nothing has run yet: mark only notes this place in the queue, and after the run page_at
        // gives the screen as it stood there.
        const size_t box = mark();
        text(c.answer);
        const size_t after = mark();
        keys({KW_ESC});
        run_on_a();
        // A directory is refused at once without the box, so there is no frame or question to
        // examine.
        if (c.downs != 1) {
            const Page p = page_at(box);
            // 34 x 7 centred: left 23, top 9; shadow column 23, frame from 24.
            EXPECT_NE(p.rows[9].find("\xB4 DELETE FILE \xC3"), std::string::npos) << p.dump();
            EXPECT_EQ(p.attr(24, 9), 0xC0) << "frame black on light red";
            const std::string want = c.downs == 0 ? "DELETE    ALPHA.TXT" : "";
            if (!want.empty()) {
                const size_t at = p.rows[11].find(want);
                EXPECT_NE(at, std::string::npos) << p.dump();
                // The position of the text serves as its screen column because a row holds one
                // byte per column. 0x3F is white on cyan, and the question below is yellow on
                // cyan, 0x3E.
                EXPECT_EQ(p.attr(static_cast<int>(at), 11), 0x3F);
            }
            EXPECT_NE(p.rows[12].find("ARE YOU SURE? <Y/N>"), std::string::npos) << p.dump();
            EXPECT_EQ(p.attr(static_cast<int>(p.rows[12].find("ARE")), 12), 0x3E);
        }
        if (*c.message)
            EXPECT_TRUE(seen(c.message)) << c.name << "\n" << transcript();
        for (const char* g : c.gone)
            EXPECT_FALSE(dos_exists(g)) << c.name << " " << g;
        for (const char* k : c.kept)
            EXPECT_TRUE(dos_exists(k)) << c.name << " " << k;
        // After the box has been used the bar is back on the first row, whether or not anything
        // was deleted; after the refused directory it stays on row 1.
        EXPECT_EQ(bar_row(page_at(after)), c.downs == 1 ? 1 : 0) << c.name;
    }
}

// Whatever the user leaves out is taken from the source: drive, directory and name are filled in
// separately. "B:" for A:\DIR\IN.TXT therefore gives B:\DIR\IN.TXT, while "\" names the root and
// keeps only the file name.
TEST_F(FileOps, DestinationPathTable)
{
    ASSERT_TRUE(fm_map_image('A', "a.img", dialog_disk()));
    fm_map_dir('B', "BDIR");
    // Makes B:\TMP an existing directory, so the source's name is appended to it. B:\NEW does not
    // exist and is therefore taken as the name of the new file.
    fs::create_directory(scratch("BDIR/TMP"));
    struct Case {
        const char* typed;
        const char* source;
        const char* want;
    };
    const Case cases[] = {
        {"B:", "A:\\X.TXT", "B:\\X.TXT"},
        {"C:\\TMP\\Y", "A:\\X.TXT", "C:\\TMP\\Y"},
        {"A:\\", "A:\\X.TXT", "A:\\X.TXT"},
        {"", "A:\\DIR\\IN.TXT", "A:\\DIR\\IN.TXT"},
        {"Y.TXT", "A:\\DIR\\IN.TXT", "A:\\DIR\\Y.TXT"},
        {"\\", "A:\\DIR\\IN.TXT", "A:\\IN.TXT"},
        {"B:", "A:\\DIR\\IN.TXT", "B:\\DIR\\IN.TXT"},
        {"B:\\TMP", "A:\\X.TXT", "B:\\TMP\\X.TXT"},  // an existing directory
        {"B:\\TMP\\", "A:\\X.TXT", "B:\\TMP\\X.TXT"},
        {"B:\\NEW", "A:\\X.TXT", "B:\\NEW"},
        {".BAK", "A:\\X.TXT", "A:\\.BAK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fm_destination_path(c.typed, c.source), c.want) << c.typed << " for " << c.source;
}

// Follows the destination field and the question after it. The first mark shows the empty field,
// the second what Enter led to: the completed path with its question, or the refusal.
TEST_F(FileOps, CopyAndMoveDialogs)
{
    struct Case {
        const char* name;
        uint16_t key;           // F2 copy, F3 move
        int downs;              // 4 X.TXT, 1 DIR
        std::string typed;      // the destination typed (then Enter)
        std::string then;       // keys after the TO> question appeared
        const char* shown;      // the full destination on the TO> row ("" none)
        const char* made;       // file that exists afterwards ("" none)
        const char* removed;    // file that is gone afterwards ("" none)
    };
    // After an n the field starts empty again, so the next path is typed in full and the first
    // one, B:\X.TXT, must never be made. "A:\" completes to the source itself; the blank dismisses
    // the refusal and a new destination can be typed. The last column also serves for files that
    // must not have been created.
    const Case cases[] = {
        {"copy to B:", KW_F2, 4, "B:", "y", "B:\\X.TXT", "B:\\X.TXT", ""},
        {"move to B:", KW_F3, 4, "B:", "Y", "B:\\X.TXT", "B:\\X.TXT", "A:\\X.TXT"},
        {"copy, Esc at the question", KW_F2, 4, "B:", "\x1b", "B:\\X.TXT", "", "B:\\X.TXT"},
        {"copy, N asks again", KW_F2, 4, "B:", std::string("n") + "B:\\Z.TXT\r" + "y", "B:\\X.TXT",
         "B:\\Z.TXT", "B:\\X.TXT"},
        {"onto itself is refused, then B:", KW_F2, 4, "A:\\", std::string(" ") + "B:\r" + "y",
         "B:\\X.TXT", "B:\\X.TXT", ""},
        {"copy into a directory of A:", KW_F2, 0, "\\DIR", "y", "A:\\DIR\\ALPHA.TXT",
         "A:\\DIR\\ALPHA.TXT", ""},
    };
    for (const Case& c : cases) {
        fm_start();
        ASSERT_TRUE(fm_map_image('A', "a.img", dialog_disk()));
        fm_map_dir('B', "BDIR");
        keys({KW_ENTER});
        for (int i = 0; i < c.downs; ++i)
            keys({KW_DOWN});
        keys({c.key});
        const size_t box = mark();
        text(c.typed + "\r");
        const size_t question = mark();
        text(c.then);
        keys({KW_ESC});
        run_on_a();
        const Page p = page_at(box);
        const char* verb = c.key == KW_F2 ? "COPY" : "MOVE";
        // 65 x 7 centred: left 7, top 9; shadow column 7, frame from 8.
        EXPECT_NE(p.rows[9].find(std::string("\xB4 ") + verb + " FILE \xC3"), std::string::npos)
            << c.name << "\n" << p.dump();
        EXPECT_EQ(p.attr(8, 9), 0xB0) << "frame black on light cyan";
        // The name is set flush right in 12 columns, the longest 8.3 name: seven blanks before
        // X.TXT, three before ALPHA.TXT.
        const std::string what = std::string(verb) + (c.downs == 4 ? " <       X.TXT>" : " <   ALPHA.TXT>");
        EXPECT_NE(p.rows[11].find(what), std::string::npos) << c.name << "\n" << p.dump();
        // The label takes 19 columns, the empty field 40 and the closing bracket one, which makes
        // the 60 compared here.
        EXPECT_EQ(p.rows[12].substr(10, 60), "DESTINATION path> [" + std::string(40, '_') + "]")
            << c.name << "\n" << p.dump();
        EXPECT_EQ(p.rows[23].substr(1, 54), "Enter 'DESTINATION PATH & Filename to copy file TO ...");
        const Page q = page_at(question);
        if (c.typed != "A:\\") {
            // "TO> [" is padded to the same 19 columns, so the completed path appears exactly
            // where the user typed.
            EXPECT_EQ(q.rows[12].substr(10, 19 + std::strlen(c.shown)),
                      std::string("              TO> [") + c.shown)
                << c.name << "\n" << q.dump();
            EXPECT_NE(q.rows[23].find("Is TO correct? <Y/N> ... <ESC> cancels"), std::string::npos);
        } else {
            EXPECT_TRUE(q.has("Cannot COPY FILE onto itself ... Press any key")) << q.dump();
        }
        if (*c.made)
            EXPECT_TRUE(dos_exists(c.made)) << c.name << " " << c.made;
        if (*c.removed)
            EXPECT_FALSE(dos_exists(c.removed)) << c.name << " " << c.removed;
        // A copy must leave A:\X.TXT in place. After a move that file is rightly gone, so another
        // file of the disk is checked instead.
        EXPECT_TRUE(dos_exists(c.key == KW_F3 ? "A:\\ALPHA.TXT" : "A:\\X.TXT"));
    }
}

TEST_F(FileOps, CopyOrMoveOfADirectoryIsRefused)
{
    for (uint16_t k : {KW_F2, KW_F3}) {
        fm_start();
        ASSERT_TRUE(fm_map_image('A', "a.img", dialog_disk()));
        keys({KW_ENTER, KW_DOWN, k});
        const size_t told = mark();
        keys({' ', KW_ESC});
        run_on_a();
        EXPECT_TRUE(page_at(told).has(
            "Cannot perform this operation on ITEM selected ... Press any key"))
            << page_at(told).dump();
        // The title of the copy or move box ends in these characters, so their absence shows that
        // the refusal came before any box was opened.
        EXPECT_FALSE(page_at(told).has("FILE \xC3"));
    }
}

// A move whose source cannot be deleted leaves both drives as they were and
// says why: a read-only source is refused before anything is written; a
// delete refused after the copy (the file is in use) takes the new copy back.
TEST_F(FileOps, MoveThatCannotDeleteItsSourceChangesNothing)
{
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        std::string keys;
        int fault;  // DOS error of the first delete, rename or replace (0: none)
        int result;
        const char* message;
        std::string want_dest;
    };
    // A new copy can be taken back when the source cannot be deleted. In the last row the old
    // contents of OLD.TXT are already lost, so removing the copy would help nobody and both files
    // stay.
    const Case cases[] = {
        {"read-only file of an image", "A:\\RO.TXT", "B:\\RO.TXT", " ", 0, DOSERR_ACCESS_DENIED,
         "Cannot MOVE a READ-ONLY file ... Press any key", "<missing>"},
        {"source in use", "A:\\X.TXT", "B:\\X.TXT", " ", DOSERR_SHARING_VIOLATION,
         DOSERR_SHARING_VIOLATION,
         "Source not deleted (in use by another program): NOT moved .. Press any key",
         "<missing>"},
        {"source in use, destination replaced", "A:\\X.TXT", "B:\\OLD.TXT", "y ",
         DOSERR_SHARING_VIOLATION, DOSERR_SHARING_VIOLATION,
         "Source not deleted (in use by another program): both kept .. Press any key",
         "x data"},
    };
    for (const Case& c : cases) {
        fm_start();
        ASSERT_TRUE(fm_map_image('A', "a.img", dialog_disk()));
        ASSERT_TRUE(fm_map_image('B', "b.img", {data_file("OLD.TXT", "old contents")}));
        const std::string source_before = dos_read_all(c.source);
        headless_push_text(c.keys);
        // Armed only after the drives are built and the source is read, so that the first name
        // operation counted belongs to the move.
        if (c.fault)
            dos_fault_inject(DOS_FAULT_NAME, 1, c.fault);
        EXPECT_EQ(file_copy(c.source, c.destination, 2), c.result) << c.name;
        dos_fault_inject(0, 0, 0);
        EXPECT_TRUE(seen(c.message)) << c.name << "\n" << transcript();
        EXPECT_EQ(dos_read_all(c.source), source_before) << c.name;
        EXPECT_EQ(dos_read_all(c.destination), c.want_dest) << c.name;
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
        // The user copies it instead: that works.
        if (c.want_dest == "<missing>") {
            // No keys are queued for this second call: the failed move left no destination behind,
            // so no overwrite question may come up.
            EXPECT_EQ(file_copy(c.source, c.destination, 1), 0) << c.name;
            EXPECT_EQ(dos_read_all(c.destination), source_before) << c.name;
        }
    }
}

// Esc in the destination field leaves the copy or move, with or without a
// typed destination: nothing is copied and the list comes back.
TEST_F(FileOps, EscAtTheDestinationCancels)
{
    // An empty field completes to the source itself and "B:" to a valid target. If Esc were
    // handled like Enter, the first would show the refusal and the second the question, which is
    // why both texts are looked for below.
    for (const std::string typed : {"", "B:"}) {
        for (uint16_t k : {KW_F2, KW_F3}) {
            fm_start();
            ASSERT_TRUE(fm_map_image('A', "a.img", dialog_disk()));
            fm_map_dir('B', "BDIR");
            keys({KW_ENTER, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, k});
            text(typed);
            keys({KW_ESC});
            // Marked between the two Escs: the first must only close the box and return to the
            // list, and the second leaves the file manager.
            const size_t back = mark();
            keys({KW_ESC});
            run_on_a();
            const Page p = page_at(back);
            EXPECT_FALSE(p.has("FILE \xC3")) << "the box is gone\n" << p.dump();
            EXPECT_TRUE(p.has("Sorted by Filename")) << p.dump();
            EXPECT_FALSE(seen("Cannot COPY FILE onto itself")) << transcript();
            EXPECT_FALSE(seen("Is TO correct?")) << transcript();
            EXPECT_FALSE(dos_exists("B:\\X.TXT")) << "typed '" << typed << "'";
            EXPECT_TRUE(dos_exists("A:\\X.TXT"));
        }
    }
}
