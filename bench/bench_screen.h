// Shared by the benchmarks that run the program's own screens: moves into a
// work directory of their own (drive C:), opens the headless screen and
// builds the shell's windows, with any closing "Press any key" answered.
#pragma once

#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_internal.h"

#include <filesystem>

inline void bench_screen_start(const char* work_dir)
{
    std::filesystem::create_directories(work_dir);
    std::filesystem::current_path(work_dir);
    dos_init_drives();
    video_use_headless();
    video_open();
    vid_init();
    scr_capture();
    build_screens();
    fill_fixed_windows();
    headless_on_dry(true);  // a "Press any key" gets Esc
}
