// Inputs the fuzz targets (fuzz/) found faults with, run through the very
// same bodies (fuzz/fuzz_bodies.h): each must now end without a crash, a
// sanitizer report or a broken promise. Each case runs in a forked child in
// a directory of its own, so that one case's files and the bodies' one-time
// set-up never meet another's, and a broken promise (an abort) is reported
// as that case's failure.
#include "fuzz/fuzz_bodies.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Target { db, fat, kbd, settings };

struct FuzzInput {
    const char* what;
    Target target;
    std::vector<uint8_t> bytes;
};

const FuzzInput inputs[] = {
    // "\033[" and 31 bytes with no final byte, then "\033[": one read of all
    // 33 bytes took them as one 33-byte sequence, while the same bytes in
    // two reads dropped a 32-byte runaway and gave Esc and "[" for the rest.
    {"CSI runaway split over reads", Target::kbd,
     {0x1b, 0x5b, 0x1b, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba,
      0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0x32, 0xba, 0xba, 0xba, 0xba,
      0xba, 0xee, 0xba, 0xba, 0xba, 0xba, 0x21, 0x1b, 0x5b}},
};

void run_input(const FuzzInput& in) {
    switch (in.target) {
    case Target::db: fuzz_db_run(in.bytes.data(), in.bytes.size()); break;
    case Target::fat: fuzz_fat_run(in.bytes.data(), in.bytes.size()); break;
    case Target::kbd: fuzz_kbd_run(in.bytes.data(), in.bytes.size()); break;
    case Target::settings: fuzz_settings_run(in.bytes.data(), in.bytes.size()); break;
    }
}

TEST(FuzzRegressions, EveryFoundInputEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int i = 0;
    for (const FuzzInput& in : inputs) {
        SCOPED_TRACE(in.what);
        const std::string dir = "case" + std::to_string(i++);
        ::mkdir(dir.c_str(), 0755);
        EXPECT_EXIT(
            {
                if (::chdir(dir.c_str()) != 0) std::_Exit(3);
                run_input(in);
                std::exit(0);  // the exit hooks and the leak check run
            },
            ::testing::ExitedWithCode(0), "")
            << "input of " << in.bytes.size() << " bytes";
    }
}

}  // namespace
