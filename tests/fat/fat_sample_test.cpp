// The sample diskette of `make run`: the committed image is what the script
// makes, and the back end reads it as mtools does.
#include "fat_fixture.h"

#include <gtest/gtest.h>

using namespace fatt;

TEST(FatSample, CommittedImageIsWhatTheScriptMakes) {
    TempDir t;
    const std::string script = q(std::string(ZELNOR_SOURCE_DIR) + "/sample/make_sample.sh");
    const std::string committed_path = std::string(ZELNOR_SOURCE_DIR) + "/sample/sample.img";
    const std::string one = t.file("one.img"), two = t.file("two.img");
    int rc = 0;
    std::string out = sh(script + " " + q(one), &rc);
    ASSERT_EQ(rc, 0) << out;
    out = sh(script + " " + q(two), &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_TRUE(read_host_file(one) == read_host_file(two)) << "the script is not deterministic";
    const std::string committed = read_host_file(committed_path);
    EXPECT_EQ(committed.size(), 1474560u);
    // Other mkfs.fat versions write other boot code: there the contents must
    // still agree; with the version that made the image, every byte.
    for (const char* dir : {"", "GAMES"}) {
        EXPECT_EQ(mdir(committed_path, dir).raw, mdir(one, dir).raw) << "re-run sample/make_sample.sh";
    }
    if (sh("mkfs.fat --help").find("mkfs.fat 4.2 ") != std::string::npos) {
        EXPECT_TRUE(read_host_file(one) == committed) << "re-run sample/make_sample.sh and commit sample.img";
    }
}

TEST(FatSample, BackEndReadsTheSampleDiskette) {
    const std::string img = std::string(ZELNOR_SOURCE_DIR) + "/sample/sample.img";
    auto b = platform::make_image_backend(img);
    std::vector<platform::DirItem> root, games;
    ASSERT_EQ(b->list({}, root), 0);
    ASSERT_EQ(b->list(dp("GAMES"), games), 0);
    std::vector<std::string> names;
    for (const auto& it : root) names.push_back(it.name);
    const std::vector<std::string> want = {"ZELNOR DEMO", "README.TXT", "AUTOEXEC.BAT", "HELLO.COM",
                                           "CATALOG.DOC", "GAMES"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(root[4].attrib & DOSATTR_READONLY, DOSATTR_READONLY);
    EXPECT_EQ(games.size(), 4u);
    int rc = -1;
    const std::string readme = backend_read(*b, "README.TXT", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readme.substr(0, 24), "Zelnor sample diskette\r\n");
    EXPECT_TRUE(mtype(img, "GAMES/SCORES.DAT") == backend_read(*b, "GAMES/SCORES.DAT", rc));
}
