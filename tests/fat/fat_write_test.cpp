// Writing FAT images: after every operation fsck.fat must find the image
// clean and mtools must see exactly the files a simple model says exist.
#include "fat_fixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>
#include <sys/stat.h>

using namespace fatt;
using platform::DriveBackend;
using platform::DriveFile;
using platform::OpenAccess;

namespace {

// What the image should hold: file contents by path, and directories.
struct Model {
    // Keys are paths from the root with '/' between parts, in the short names DOS sees, such as
    // LONGNA~1.TXT.
    std::map<std::string, std::string> files;
    // The root is not listed here; expect_matches_model adds it as the empty path.
    std::set<std::string> dirs;
};

// "DIR1/F1.TXT" gives "DIR1"; a name without a slash gives "", which stands for the root.
std::string parent_of(const std::string& p) {
    const size_t s = p.rfind('/');
    return s == std::string::npos ? "" : p.substr(0, s);
}
// Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole name comes back.
std::string leaf_of(const std::string& p) { return p.substr(p.rfind('/') + 1); }

// mtools reads the files that changed since `before` (all without it); the
// back end reads every file.
void expect_matches_model(DriveBackend& b, const std::string& img, const Model& m,
                          const Model* before = nullptr) {
    std::string fsck;
    EXPECT_TRUE(fsck_clean(img, &fsck)) << fsck;
    // Works on a copy so that the root can be added without changing the caller's model.
    std::set<std::string> dirs = m.dirs;
    dirs.insert("");
    for (const std::string& d : dirs) {
        // Each directory is compared by its direct children only; deeper paths are covered when
        // the loop reaches their own parent. Comparing whole sets catches leftover names as well
        // as missing ones.
        std::set<std::string> want, seen;
        for (const auto& [path, bytes] : m.files)
            if (parent_of(path) == d) want.insert(leaf_of(path));
        for (const std::string& sub : m.dirs)
            if (parent_of(sub) == d) want.insert(leaf_of(sub));
        const MdirListing l = mdir(img, d);
        for (const MdirEntry& e : l.entries)
            if (e.name != "." && e.name != "..") seen.insert(e.name);
        EXPECT_EQ(seen, want) << "directory ::/" << d << "\n" << l.raw;
    }
    for (const auto& [path, bytes] : m.files) {
        // The order matters: at() throws for a missing key, so count() has to rule out new files
        // first.
        const bool changed = !before || !before->files.count(path) || before->files.at(path) != bytes;
        if (changed) {
            EXPECT_TRUE(mtype(img, path) == bytes) << "mtools reads " << path;
        }
        // Starts at a value that is not success, so the check below fails if backend_read leaves
        // it alone.
        int rc = -1;
        EXPECT_TRUE(backend_read(b, path, rc) == bytes) << "back end reads " << path;
        EXPECT_EQ(rc, 0) << path;
    }
}

// Opens path and runs fn on the file, then closes it; 0 or the first error.
int with_file(DriveBackend& b, const std::string& path, OpenAccess a,
              const std::function<int(DriveFile&)>& fn) {
    std::unique_ptr<DriveFile> f;
    if (int rc = b.open(dp(path), a, f)) return rc;
    const int rc = fn(*f);
    // Closes even when fn failed, so no handle stays open to disturb later steps. The error from
    // fn comes first; a close error shows only if fn succeeded.
    const int rc_close = f->close();
    return rc != 0 ? rc : rc_close;
}

// A full disk is no error to write itself: it returns 0 with a short count. That count is turned
// into DOSERR_DISK_FULL here so that a step cannot pass with half its data. A position past the
// end of the file is allowed.
int write_at(DriveFile& f, uint32_t pos, const std::string& bytes) {
    uint32_t at = 0, put = 0;
    if (int rc = f.seek(pos, DOS_SEEK_SET, at)) return rc;
    if (int rc = f.write(bytes.data(), uint32_t(bytes.size()), put)) return rc;
    return put == bytes.size() ? 0 : DOSERR_DISK_FULL;
}

// Writes in chunks of 700 bytes so that writes straddle cluster ends.
int write_chunked(DriveBackend& b, const std::string& path, const std::string& bytes) {
    std::unique_ptr<DriveFile> f;
    if (int rc = b.create(dp(path), 0, false, f)) return rc;
    // With 512-byte clusters, 1541 bytes go out as 700, 700 and 141, and the first write already
    // crosses a cluster end. Empty input creates the file and writes nothing.
    for (size_t at = 0; at < bytes.size(); at += 700) {
        const std::string part = bytes.substr(at, 700);
        uint32_t put = 0;
        if (int rc = f->write(part.data(), uint32_t(part.size()), put)) return rc;
        if (put != part.size()) return DOSERR_DISK_FULL;
    }
    return f->close();
}

// One operation with the result it must give. For a step that must fail, apply does nothing, so
// the comparison afterwards also proves that the refusal left the image's contents alone.
struct Step {
    std::string what;
    std::function<int(DriveBackend&)> act;
    int rc;
    std::function<void(Model&)> apply;  // the change the step makes to the model
};

// The steps form one chain: each starts from the files the earlier ones left, so they cannot be
// reordered or dropped on their own. c is the cluster size in bytes; sizes are built from it so
// that the same edges are hit on every image kind.
std::vector<Step> steps_for(uint32_t c) {
    // Three full clusters and 5 bytes of a fourth: 1541 bytes when c is 512.
    const std::string span = pattern(3 * c + 5, 7);
    std::vector<Step> s;
    s.push_back({"create a small file", [](DriveBackend& b) { return backend_write(b, "NEW.TXT", "hello, world"); }, 0,
                 [](Model& m) { m.files["NEW.TXT"] = "hello, world"; }});
    s.push_back({"write across cluster ends", [=](DriveBackend& b) { return write_chunked(b, "SPAN.BIN", span); }, 0,
                 [=](Model& m) { m.files["SPAN.BIN"] = span; }});
    // 3 * c + 5 is exactly the current size, so the write first fills the rest of the last cluster
    // and then extends the chain. The file ends up 5 * c + 5 bytes long.
    s.push_back({"grow at the end",
                 [=](DriveBackend& b) {
                     return with_file(b, "SPAN.BIN", OpenAccess::read_write,
                                      [=](DriveFile& f) { return write_at(f, 3 * c + 5, pattern(2 * c, 8)); });
                 }, 0, [=](Model& m) { m.files["SPAN.BIN"] += pattern(2 * c, 8); }});
    // Starting 3 bytes before the boundary puts "012" in the first cluster and the other seven
    // digits in the second. The size must not change.
    s.push_back({"overwrite across a cluster end",
                 [=](DriveBackend& b) {
                     return with_file(b, "SPAN.BIN", OpenAccess::write,
                                      [=](DriveFile& f) { return write_at(f, c - 3, "0123456789"); });
                 }, 0, [=](Model& m) { m.files["SPAN.BIN"].replace(c - 3, 10, "0123456789"); }});
    // The file holds the 12 bytes of "hello, world". With c at 512 the write starts at 1025,
    // leaving 1013 bytes that must read as zeros and not as old disk contents; the new size is
    // 1029.
    s.push_back({"write past the end leaves zeros between",
                 [=](DriveBackend& b) {
                     return with_file(b, "NEW.TXT", OpenAccess::read_write,
                                      [=](DriveFile& f) { return write_at(f, 2 * c + 1, "tail"); });
                 }, 0, [=](Model& m) { m.files["NEW.TXT"] += std::string(2 * c + 1 - 12, '\0') + "tail"; }});
    // truncate_here cuts at the current position, so the seek decides the new size. With c at 512,
    // 2565 bytes in six clusters shrink to 513 bytes in two, and the other four must be freed or
    // fsck reports them.
    s.push_back({"truncate inside the second cluster",
                 [=](DriveBackend& b) {
                     return with_file(b, "SPAN.BIN", OpenAccess::read_write, [=](DriveFile& f) {
                         uint32_t at = 0;
                         if (int rc = f.seek(c + 1, DOS_SEEK_SET, at)) return rc;
                         return f.truncate_here();
                     });
                 }, 0, [=](Model& m) { m.files["SPAN.BIN"].resize(c + 1); }});
    // The model keeps the name: the data goes, but the directory entry has to stay.
    s.push_back({"create over an existing file empties it", [](DriveBackend& b) { return backend_write(b, "NEW.TXT", ""); }, 0,
                 [](Model& m) { m.files["NEW.TXT"] = ""; }});
    // The third argument of create asks for a new file only. The step before passed over the same
    // name and succeeded; here the name alone makes the call fail.
    s.push_back({"create-new of an existing name",
                 [](DriveBackend& b) { std::unique_ptr<DriveFile> f; return b.create(dp("NEW.TXT"), 0, true, f); },
                 DOSERR_FILE_EXISTS, [](Model&) {}});
    s.push_back({"make a directory", [](DriveBackend& b) { return b.make_dir(dp("DIR1")); }, 0,
                 [](Model& m) { m.dirs.insert("DIR1"); }});
    s.push_back({"make a directory that exists", [](DriveBackend& b) { return b.make_dir(dp("DIR1")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    s.push_back({"make a directory under a missing one", [](DriveBackend& b) { return b.make_dir(dp("NONE/X")); },
                 DOSERR_PATH_NOT_FOUND, [](Model&) {}});
    // A directory entry takes 32 bytes, so c / 32 of them fill a cluster, and "." and ".." use two
    // of those. With c at 512 there are 19 files and 21 entries against 16 slots, which forces the
    // directory to grow. Later steps rely on F0 to F3 from this loop.
    s.push_back({"fill a directory past its first cluster",
                 [=](DriveBackend& b) {
                     for (uint32_t i = 0; i < c / 32 + 3; ++i)
                         if (int rc = backend_write(b, "DIR1/F" + std::to_string(i) + ".TXT", std::to_string(i))) return rc;
                     return 0;
                 }, 0,
                 [=](Model& m) {
                     for (uint32_t i = 0; i < c / 32 + 3; ++i) m.files["DIR1/F" + std::to_string(i) + ".TXT"] = std::to_string(i);
                 }});
    s.push_back({"rename within a directory", [](DriveBackend& b) { return b.rename(dp("SPAN.BIN"), dp("SPAN2.DAT")); }, 0,
                 [](Model& m) { m.files["SPAN2.DAT"] = m.files["SPAN.BIN"]; m.files.erase("SPAN.BIN"); }});
    // Only the entry moves to another directory; the contents check shows that the cluster chain
    // went with it.
    s.push_back({"move into a directory", [](DriveBackend& b) { return b.rename(dp("SPAN2.DAT"), dp("DIR1/SPAN.DAT")); }, 0,
                 [](Model& m) { m.files["DIR1/SPAN.DAT"] = m.files["SPAN2.DAT"]; m.files.erase("SPAN2.DAT"); }});
    // rename never overwrites, unlike replace further down. Both files must still hold their own
    // contents.
    s.push_back({"rename onto an existing name", [](DriveBackend& b) { return b.rename(dp("DIR1/F1.TXT"), dp("DIR1/F2.TXT")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    // Long-name slots carry a checksum of the short name they belong to. Left in place after the
    // rename they would belong to no entry, which is for fsck to find.
    s.push_back({"rename a long-named file drops its long name",
                 [](DriveBackend& b) { return b.rename(dp("LONGNA~1.TXT"), dp("SHORT.TXT")); }, 0,
                 [](Model& m) { m.files["SHORT.TXT"] = m.files["LONGNA~1.TXT"]; m.files.erase("LONGNA~1.TXT"); }});
    // The model stores full paths, so the file inside has to be moved along with its directory. On
    // the disk only the directory's own name changes.
    s.push_back({"rename a directory in place", [](DriveBackend& b) { return b.rename(dp("OLD"), dp("NEWER")); }, 0,
                 [](Model& m) {
                     m.dirs.erase("OLD"); m.dirs.insert("NEWER");
                     m.files["NEWER/IN.TXT"] = m.files["OLD/IN.TXT"]; m.files.erase("OLD/IN.TXT");
                 }});
    // Refused even though the target name is free: files can change directory, directories cannot.
    s.push_back({"move a directory elsewhere", [](DriveBackend& b) { return b.rename(dp("NEWER"), dp("DIR1/NEWER")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    // NEW.TMP never enters the model, so the check also fails if the temporary name survives the
    // replace. The old clusters of the target have to be freed too.
    s.push_back({"replace a file by one written beside it",
                 [=](DriveBackend& b) {
                     if (int rc = write_chunked(b, "NEW.TMP", pattern(2 * c + 3, 11))) return rc;
                     return b.replace(dp("NEW.TMP"), dp("NEW.TXT"));
                 }, 0, [=](Model& m) { m.files["NEW.TXT"] = pattern(2 * c + 3, 11); }});
    // The target keeps its place and takes over the source's contents, while the source's name
    // disappears from the other directory.
    s.push_back({"replace across directories",
                 [](DriveBackend& b) { return b.replace(dp("DIR1/F1.TXT"), dp("NEWER/IN.TXT")); }, 0,
                 [](Model& m) { m.files["NEWER/IN.TXT"] = m.files["DIR1/F1.TXT"]; m.files.erase("DIR1/F1.TXT"); }});
    s.push_back({"replace onto an absent name renames",
                 [](DriveBackend& b) { return b.replace(dp("DIR1/F2.TXT"), dp("DIR1/TWO.TXT")); }, 0,
                 [](Model& m) { m.files["DIR1/TWO.TXT"] = m.files["DIR1/F2.TXT"]; m.files.erase("DIR1/F2.TXT"); }});
    // The target's read-only attribute protects it from replace as well as from delete. The
    // source, F3, must survive the refusal, and the next step uses it again.
    s.push_back({"replace onto a read-only file", [](DriveBackend& b) { return b.replace(dp("DIR1/F3.TXT"), dp("RO.TXT")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    s.push_back({"replace onto a directory", [](DriveBackend& b) { return b.replace(dp("DIR1/F3.TXT"), dp("NEWER")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    s.push_back({"delete a file", [](DriveBackend& b) { return b.remove(dp("DIR1/F0.TXT")); }, 0,
                 [](Model& m) { m.files.erase("DIR1/F0.TXT"); }});
    // Repeats the delete just made: the directory exists but the name is gone, so the error is
    // about the file and not the path.
    s.push_back({"delete a missing file", [](DriveBackend& b) { return b.remove(dp("DIR1/F0.TXT")); },
                 DOSERR_FILE_NOT_FOUND, [](Model&) {}});
    s.push_back({"delete a read-only file", [](DriveBackend& b) { return b.remove(dp("RO.TXT")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    // The refusal comes from open itself and does not wait for the first write.
    s.push_back({"open a read-only file for writing",
                 [](DriveBackend& b) { std::unique_ptr<DriveFile> f; return b.open(dp("RO.TXT"), OpenAccess::write, f); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    // Its long-name slots must be deleted together with the short entry, or fsck finds them
    // orphaned.
    s.push_back({"delete a long-named file", [](DriveBackend& b) { return b.remove(dp("ANOTHE~1.TXT")); }, 0,
                 [](Model& m) { m.files.erase("ANOTHE~1.TXT"); }});
    s.push_back({"remove a directory that is not empty", [](DriveBackend& b) { return b.remove_dir(dp("DIR1")); },
                 DOSERR_ACCESS_DENIED, [](Model&) {}});
    // Creates and removes in one step, so the model does not change; a cluster that stayed
    // allocated would be reported by fsck.
    s.push_back({"make and remove an empty directory",
                 [](DriveBackend& b) {
                     if (int rc = b.make_dir(dp("DIR1/TMP"))) return rc;
                     return b.remove_dir(dp("DIR1/TMP"));
                 }, 0, [](Model&) {}});
    // A file's name does not count as a directory path, so the error differs from the one for a
    // directory with contents.
    s.push_back({"remove a file as a directory", [](DriveBackend& b) { return b.remove_dir(dp("NEW.TXT")); },
                 DOSERR_PATH_NOT_FOUND, [](Model&) {}});
    return s;
}

// An image with a read-only file, a directory and two long-named files.
std::string seeded(const TempDir& t, const ImageKind& k) {
    // Contents and names here must stay in step with seeded_model. The label "WRITES" is also used
    // by the find test.
    const std::string img = make_image(t, k, "w.img", "WRITES");
    put_file(img, "RO.TXT", "read only");
    sh("mattrib -i " + q(img) + " +r ::/RO.TXT");
    put_file(img, "Long name.txt", "long one");
    put_file(img, "Another long.txt", "long two");
    sh("mmd -i " + q(img) + " ::/OLD");
    put_file(img, "OLD/IN.TXT", "inside");
    return img;
}

Model seeded_model() {
    Model m;
    // The long names appear under the short aliases generated for them: "Long name.txt" becomes
    // LONGNA~1.TXT.
    m.files = {{"RO.TXT", "read only"}, {"LONGNA~1.TXT", "long one"}, {"ANOTHE~1.TXT", "long two"},
               {"OLD/IN.TXT", "inside"}};
    m.dirs = {"OLD"};
    return m;
}

}  // namespace

TEST(FatWrite, EveryOperationLeavesACleanImage) {
    setenv("TZ", "UTC", 1);
    for (const ImageKind& k : kImageKinds) {
        SCOPED_TRACE(k.name);
        TempDir t;
        const std::string img = seeded(t, k);
        Model m = seeded_model();
        auto b = platform::make_image_backend(img);
        // Checks the starting image before any write, and without a previous model, so mtools
        // reads every file once.
        expect_matches_model(*b, img, m);
        for (const Step& s : steps_for(k.cluster_bytes)) {
            SCOPED_TRACE(s.what);
            ASSERT_EQ(s.act(*b), s.rc);
            // Copied before apply runs; comparing the two models tells the check which files
            // mtools has to read again.
            const Model before = m;
            s.apply(m);
            expect_matches_model(*b, img, m, &before);
            // Later steps build on this state, so going on would only add follow-up failures.
            // HasFailure also sees the EXPECT failures raised inside the helper.
            if (::testing::Test::HasFailure()) return;
        }
        // Everything written is gone again once deleted: the free space is back.
        const uint64_t free_now = mdir(img, "").free_bytes;
        DosDiskFree df;
        ASSERT_EQ(b->disk_free(df), 0);
        // Two independent counts must agree: the back end's free clusters turned into bytes, and
        // the free space mtools reports. The cast makes the product 64 bits wide from the first
        // factor.
        EXPECT_EQ(uint64_t(df.avail_clusters) * df.sectors_per_cluster * df.bytes_per_sector, free_now);
    }
}

TEST(FatWrite, DatesAndTimes) {
    // The expected date below comes from gmtime_r, so local time has to be UTC for the two to
    // match.
    setenv("TZ", "UTC", 1);
    TempDir t;
    const std::string img = seeded(t, kImageKinds[2]);
    auto b = platform::make_image_backend(img);
    // A date set through the handle stays, even though the file was written.
    const uint16_t date = uint16_t((1991 - 1980) << 9 | 2 << 5 | 3), time = uint16_t(4 << 11 | 5 << 5 | 3);
    // A date packs years since 1980, month and day; a time packs hours, minutes and seconds
    // halved. 1991-02-03 is 11 << 9 | 2 << 5 | 3 = 5699, and 04:05:06 is 4 << 11 | 5 << 5 | 3 =
    // 8355. A handle opened for reading is enough, even on a read-only file.
    ASSERT_EQ(with_file(*b, "RO.TXT", OpenAccess::read, [&](DriveFile& f) { return f.set_time(date, time); }), 0);
    std::unique_ptr<DriveFile> f;
    ASSERT_EQ(b->create(dp("STAMP.TXT"), 0, false, f), 0);
    uint32_t put = 0;
    ASSERT_EQ(f->write("x", 1, put), 0);
    // Set after the write and before close, so closing must not put the current time over it.
    ASSERT_EQ(f->set_time(date, time), 0);
    ASSERT_EQ(f->close(), 0);
    // A file written and closed gets the current date.
    ASSERT_EQ(backend_write(*b, "NOW.TXT", "now"), 0);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::string fsck;
    EXPECT_TRUE(fsck_clean(img, &fsck)) << fsck;
    const MdirListing l = mdir(img, "");
    // Counts the entries looked at; without it the loop would pass if a file were missing from the
    // listing.
    int checked = 0;
    for (const MdirEntry& e : l.entries) {
        if (e.name == "RO.TXT" || e.name == "STAMP.TXT") {
            EXPECT_EQ(e.year, 1991) << e.name;
            EXPECT_EQ(e.month, 2);
            EXPECT_EQ(e.day, 3);
            EXPECT_EQ(e.hour, 4);
            EXPECT_EQ(e.minute, 5);
            ++checked;
        }
        if (e.name == "NOW.TXT") {
            // Day and time are left out, so a run around midnight does not normally fail. tm_year
            // counts from 1900 and tm_mon from 0.
            EXPECT_EQ(e.year, tm.tm_year + 1900);
            EXPECT_EQ(e.month, tm.tm_mon + 1);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3) << l.raw;
    uint16_t d2 = 0, t2 = 0;
    // Reads the stamp through a new handle, so it comes from what was stored and not from the
    // state of the handle that set it.
    ASSERT_EQ(with_file(*b, "STAMP.TXT", OpenAccess::read, [&](DriveFile& g) { return g.get_time(d2, t2); }), 0);
    EXPECT_EQ(d2, date);
    EXPECT_EQ(t2, time);
}

TEST(FatWrite, FullDiskGivesShortWriteAndKeepsOtherFiles) {
    for (const ImageKind& k : {kImageKinds[0], kImageKinds[2]}) {
        SCOPED_TRACE(k.name);
        TempDir t;
        const std::string img = seeded(t, k);
        auto b = platform::make_image_backend(img);
        DosDiskFree df;
        ASSERT_EQ(b->disk_free(df), 0);
        // Free space in bytes. The file starts empty and so at a cluster boundary, which means it
        // can use every one of these bytes.
        const uint32_t room = df.avail_clusters * df.sectors_per_cluster * df.bytes_per_sector;
        const std::string big = pattern(room + 5000, 3);
        std::unique_ptr<DriveFile> f;
        ASSERT_EQ(b->create(dp("BIG.BIN"), 0, false, f), 0);
        uint32_t put = 0;
        ASSERT_EQ(f->write(big.data(), 3000, put), 0);
        ASSERT_EQ(put, 3000u);
        // The data is 5000 bytes longer than the room, yet the call succeeds: running out of space
        // shows only in put. The first 3000 bytes are already on the disk, so room - 3000 remain.
        ASSERT_EQ(f->write(big.data() + 3000, uint32_t(big.size() - 3000), put), 0);
        EXPECT_EQ(put, room - 3000) << "short write up to the last free byte";
        ASSERT_EQ(f->write("x", 1, put), 0);
        EXPECT_EQ(put, 0u);
        ASSERT_EQ(f->close(), 0);
        ASSERT_EQ(b->disk_free(df), 0);
        EXPECT_EQ(df.avail_clusters, 0u);
        // A new directory needs a cluster of its own, and none is left.
        EXPECT_EQ(b->make_dir(dp("NOROOM")), DOSERR_ACCESS_DENIED);
        Model m = seeded_model();
        // The model expects exactly the part that fitted; the seeded files must have kept their
        // clusters and contents.
        m.files["BIG.BIN"] = big.substr(0, room);
        expect_matches_model(*b, img, m);
    }
}

TEST(FatWrite, ReadOnlyImageIsWriteProtected) {
    TempDir t;
    const std::string img = seeded(t, kImageKinds[2]);
    ASSERT_EQ(chmod(img.c_str(), 0444), 0);
    const std::string before = read_host_file(img);
    // Made after the chmod, so the back end meets an image that is already read-only.
    auto b = platform::make_image_backend(img);
    const int wp = platform::crit_result(CRIT_WRITE_PROTECT);
    std::unique_ptr<DriveFile> f;
    struct Case { const char* what; std::function<int()> act; };
    // Every way of changing the image is tried once. Setting a date goes through a handle opened
    // for reading, so opening needs no write access and the refusal has to come later.
    const Case cases[] = {
        {"create", [&] { return b->create(dp("X.TXT"), 0, false, f); }},
        {"create over", [&] { return b->create(dp("OLD/IN.TXT"), 0, false, f); }},
        {"create new", [&] { return b->create(dp("X.TXT"), 0, true, f); }},
        {"open for writing", [&] { return b->open(dp("OLD/IN.TXT"), OpenAccess::read_write, f); }},
        {"delete", [&] { return b->remove(dp("OLD/IN.TXT")); }},
        {"rename", [&] { return b->rename(dp("OLD/IN.TXT"), dp("OLD/OUT.TXT")); }},
        {"make directory", [&] { return b->make_dir(dp("D")); }},
        {"remove directory", [&] { return b->remove_dir(dp("OLD")); }},  // not empty: checked first
        {"set date", [&] {
             return with_file(*b, "OLD/IN.TXT", OpenAccess::read, [](DriveFile& g) { return g.set_time(1, 1); });
         }},
    };
    for (const Case& c : cases) {
        const int rc = c.act();
        // The directory still holds IN.TXT, and that is checked before write protection, so this
        // case gives a DOS error and not the critical one.
        if (std::string(c.what) == "remove directory") EXPECT_EQ(rc, DOSERR_ACCESS_DENIED);
        else EXPECT_EQ(rc, wp) << c.what;
    }
    // Write protection must not get in the way of reading.
    int rc = -1;
    EXPECT_EQ(backend_read(*b, "OLD/IN.TXT", rc), "inside");
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(read_host_file(img) == before) << "image bytes changed";
}

TEST(FatWrite, FindIgnoresCaseAndKnowsTheRoot) {
    TempDir t;
    const std::string img = seeded(t, kImageKinds[3]);
    auto b = platform::make_image_backend(img);
    platform::DirItem item;
    // The empty path stands for the root, which has no entry of its own but is still reported as a
    // directory.
    ASSERT_EQ(b->find({}, item), 0);
    EXPECT_EQ(item.attrib & DOSATTR_DIRECTORY, DOSATTR_DIRECTORY);
    ASSERT_EQ(b->find(dp("old/in.txt"), item), 0);
    // The name comes back as stored on the disk, not as the caller typed it.
    EXPECT_EQ(item.name, "IN.TXT");
    EXPECT_EQ(item.size, 6u);
    ASSERT_EQ(b->find(dp("OLD"), item), 0);
    EXPECT_EQ(item.attrib & DOSATTR_DIRECTORY, DOSATTR_DIRECTORY);
    EXPECT_EQ(b->find(dp("OLD/NONE"), item), DOSERR_FILE_NOT_FOUND);
    // A missing last part is a missing file; a missing directory on the way is a missing path.
    // Callers can tell the two apart.
    EXPECT_EQ(b->find(dp("NONE/X"), item), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(b->find(dp("WRITES"), item), DOSERR_FILE_NOT_FOUND);  // the label is no file
}

TEST(FatWrite, OneWriterPerFile) {
    TempDir t;
    const std::string img = seeded(t, kImageKinds[2]);
    auto b = platform::make_image_backend(img);
    std::unique_ptr<DriveFile> w, w2, r;
    ASSERT_EQ(b->open(dp("OLD/IN.TXT"), OpenAccess::read_write, w), 0);
    // A second writer is refused even through the same back end, and so is deleting the file while
    // it is open. A reader may still join.
    EXPECT_EQ(b->open(dp("OLD/IN.TXT"), OpenAccess::write, w2), DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(b->remove(dp("OLD/IN.TXT")), DOSERR_SHARING_VIOLATION);
    ASSERT_EQ(b->open(dp("OLD/IN.TXT"), OpenAccess::read, r), 0);
    // A reader sees what the writer wrote, size included.
    uint32_t put = 0, at = 0, size = 0;
    ASSERT_EQ(w->seek(0, DOS_SEEK_END, at), 0);
    ASSERT_EQ(w->write(" and more", 9, put), 0);
    ASSERT_EQ(r->length(size), 0);
    // "inside" has 6 bytes and 9 more were added. The writer is still open here, so the size must
    // be shared between handles and not wait for close.
    EXPECT_EQ(size, 15u);
    ASSERT_EQ(w->close(), 0);
    ASSERT_EQ(r->close(), 0);
    // Closing released the writer's claim, so the open that failed above now succeeds.
    EXPECT_EQ(b->open(dp("OLD/IN.TXT"), OpenAccess::write, w2), 0);
}
