/*
 * Puts the screen library on the headless back end and reads the resulting page back as strings
 * for exact comparison. Setup frees the old windows before the back end is reset, and clears the
 * event log last, so a test sees just its own events.
 */
#include "tests/screen/screen_fixture.h"

#include <cstdio>

void ScreenTest::start(bool monochrome) {
    win_free_all();
    video_use_headless();
    headless_reset();
    if (monochrome) headless_set_mode(7);
    ASSERT_EQ(vid_init(), monochrome ? 7 : 3);
    ASSERT_EQ(scr_capture(), 80 * 25);
    headless_events_clear();
}

std::string row_text(int row, int from, int to) {
    return headless_text(row).substr(size_t(from), size_t(to - from + 1));
}

std::string row_attrs(int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", headless_attr(c, row));
        out += hex;
    }
    return out;
}

std::string events_text() {
    std::string out;
    for (const std::string& e : headless_events()) {
        if (!out.empty()) out += "; ";
        out += e;
    }
    return out;
}
