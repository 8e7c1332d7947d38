// Shared set-up for the cataloguing tests.
#include "test_support.h"

#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"

#include <cstdlib>
#include <filesystem>

namespace {
// Starts one headless screen for the whole process and brings screen, keys and drives to a known
// state on each start call. Drive A: is set through an environment variable, so each change is
// followed by dos_init_drives.
bool screen_started = false;
}

void test_screen_start() {
    if (!screen_started) {
        video_use_headless();
        video_open();
        vid_init();
        scr_capture();
        screen_started = true;
    }
    headless_reset();
    headless_on_dry(false);
    dos_init_drives();
}

std::string screen_row_text(int row) { return headless_text(row); }

std::string screen_dump() {
    std::string s;
    for (int r = 0; r < VIDEO_ROWS; ++r) s += headless_text(r) + "\n";
    return s;
}

size_t pending_keys() { return headless_keys_left(); }

std::string scratch_path(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
}

void map_drive_a(const std::string& host_path) {
    setenv("ZELNOR_DRIVE_A", host_path.c_str(), 1);
    dos_init_drives();
}

bool map_drive_a_image(const std::string& file, const std::vector<fixture::FatNode>& root) {
    // The drive is mapped after the image has been written completely, so a failed write leaves
    // the former mapping in place.
    if (!fixture::write_fat_image(scratch_path(file), root)) return false;
    map_drive_a(scratch_path(file));
    return true;
}

void unmap_drive_a() {
    unsetenv("ZELNOR_DRIVE_A");
    dos_init_drives();
}
