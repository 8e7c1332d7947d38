// Block devices as diskette drives, tried on loop devices, and an image on a
// read-only file system (both skipped where the host does not allow loop
// devices or mounts, e.g. without root): listing, write protection, a medium
// changed under the drive, and an empty drive.
#include "fat_fixture.h"

#include <gtest/gtest.h>

using namespace fatt;
using platform::crit_result;
using platform::DirItem;
using platform::DriveFile;
using platform::OpenAccess;

namespace {

// A loop device over an image file, detached again at the end.
class Loop {
public:
    Loop(const std::string& image, bool read_only) {
        int rc = 0;
        std::string out = sh(std::string("losetup -f --show ") + (read_only ? "-r " : "") + q(image), &rc);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        if (rc == 0 && out.rfind("/dev/", 0) == 0) dev_ = out;
    }
    ~Loop() { detach(); }
    void detach() {
        if (!dev_.empty() && !detached_) sh("losetup -d " + q(dev_));
        detached_ = true;
    }
    const std::string& dev() const { return dev_; }

private:
    std::string dev_;
    bool detached_ = false;
};

// A small tmpfs mounted on a fresh directory, unmounted at the end.
class Mount {
public:
    explicit Mount(const std::string& dir) : dir_(dir) {
        int rc = 0;
        sh("mkdir -p " + q(dir_));
        sh("mount -t tmpfs -o size=4m tmpfs " + q(dir_), &rc);
        mounted_ = rc == 0;
    }
    ~Mount() {
        if (mounted_) sh("umount " + q(dir_));
    }
    bool mounted() const { return mounted_; }
    bool remount_read_only() {
        int rc = 0;
        sh("mount -o remount,ro " + q(dir_), &rc);
        return rc == 0;
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

std::vector<std::string> names(platform::DriveBackend& b, int& rc) {
    std::vector<DirItem> items;
    rc = b.list({}, items);
    std::vector<std::string> out;
    for (const DirItem& it : items) out.push_back(it.name);
    return out;
}

}  // namespace

TEST(FatDevice, LoopDeviceAsDisketteDrive) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[2], "dev.img", "DEVICE");
    put_file(img, "ON.TXT", "on the device");
    Loop loop(img, false);
    if (loop.dev().empty()) GTEST_SKIP() << "no loop device available";
    auto b = platform::make_image_backend(loop.dev());
    int rc = -1;
    EXPECT_EQ(names(*b, rc), (std::vector<std::string>{"DEVICE", "ON.TXT"}));
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(backend_write(*b, "NEW.TXT", pattern(3000, 6)), 0);
    EXPECT_TRUE(backend_read(*b, "NEW.TXT", rc) == pattern(3000, 6));

    // Another diskette in the drive while a file is open and while none is.
    std::unique_ptr<DriveFile> f;
    ASSERT_EQ(b->open(dp("ON.TXT"), OpenAccess::read_write, f), 0);
    const std::string other = make_image(t, kImageKinds[2], "other.img", "SECOND");
    sh("dd if=" + q(other) + " of=" + q(loop.dev()) + " bs=64k conv=notrunc,fsync", &rc);
    ASSERT_EQ(rc, 0);
    uint32_t put = 0;
    EXPECT_EQ(f->write("x", 1, put), crit_result(CRIT_GENERAL_FAILURE));
    f->close();
    f.reset();
    EXPECT_EQ(names(*b, rc), std::vector<std::string>{"SECOND"});

    // The drive emptied: a detached loop device has no medium.
    loop.detach();
    EXPECT_EQ(b->check_ready(), crit_result(CRIT_NOT_READY));
    EXPECT_EQ(names(*b, rc).size(), 0u);
    EXPECT_EQ(rc, crit_result(CRIT_NOT_READY));
}

TEST(FatDevice, WriteProtectedDevice) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[0], "ro.img", "LOCKED");
    put_file(img, "KEEP.TXT", "keep");
    const std::string before = read_host_file(img);
    Loop loop(img, true);
    if (loop.dev().empty()) GTEST_SKIP() << "no loop device available";
    auto b = platform::make_image_backend(loop.dev());
    int rc = -1;
    EXPECT_EQ(backend_read(*b, "KEEP.TXT", rc), "keep");
    EXPECT_EQ(rc, 0);
    std::unique_ptr<DriveFile> f;
    EXPECT_EQ(b->create(dp("NEW.TXT"), 0, false, f), crit_result(CRIT_WRITE_PROTECT));
    EXPECT_EQ(b->remove(dp("KEEP.TXT")), crit_result(CRIT_WRITE_PROTECT));
    EXPECT_EQ(b->make_dir(dp("D")), crit_result(CRIT_WRITE_PROTECT));
    loop.detach();
    EXPECT_TRUE(read_host_file(img) == before);
}

TEST(FatDevice, ImageOnReadOnlyFileSystem) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[0], "fs.img", "ROFS");
    put_file(img, "KEEP.TXT", "keep");
    Mount m(t.file("mnt"));
    if (!m.mounted()) GTEST_SKIP() << "mounting not allowed here";
    const std::string on_fs = t.file("mnt/fs.img");
    write_host_file(on_fs, read_host_file(img));
    ASSERT_TRUE(m.remount_read_only());
    auto b = platform::make_image_backend(on_fs);
    int rc = -1;
    EXPECT_EQ(backend_read(*b, "KEEP.TXT", rc), "keep");
    EXPECT_EQ(rc, 0);
    std::unique_ptr<DriveFile> f;
    EXPECT_EQ(b->create(dp("NEW.TXT"), 0, false, f), crit_result(CRIT_WRITE_PROTECT));
    EXPECT_EQ(b->open(dp("KEEP.TXT"), OpenAccess::write, f), crit_result(CRIT_WRITE_PROTECT));
    EXPECT_EQ(b->rename(dp("KEEP.TXT"), dp("GONE.TXT")), crit_result(CRIT_WRITE_PROTECT));
    f.reset();
    b.reset();
    EXPECT_TRUE(read_host_file(on_fs) == read_host_file(img));
}
