// The directory reader's display texts: dates, times, the size column and the
// list lines of the file manager.
#include "cataloguing/dir_reader.h"

#include "screen/screen.h"

#include <cstdio>

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The columns of a list line, without its ending.
std::string line_body(const DirEntry& e) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s", e.base, e.ext,
                  dir_type_text(e).text.c_str(), dir_date_text(e.date).c_str(),
                  dir_time_text(e.time).c_str());
    return buf;
}

}  // namespace

std::string dir_date_text(uint16_t date) {
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned year = 1980 + (date >> 9);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%2u %3s %u", day,
                  month >= 1 && month <= 12 ? kMonths[month - 1] : "???", year);
    return buf;
}

std::string dir_time_text(uint16_t time) {
    const unsigned hour = time >> 11;
    const unsigned minute = (time >> 5) & 0x3F;
    const unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%2u:%02u %2cm", h12, minute, hour < 12 ? 'a' : 'p');
    return buf;
}

DirTypeText dir_type_text(const DirEntry& e) {
    if (e.attribute == DOSATTR_VOLUME) return {"<VOLID>", BLUE};
    if (e.attribute == DOSATTR_DIRECTORY) {
        if (e.base[0] == '\0' || e.base[0] == '.') return {"<PARENT>", GREEN};
        return {"<DIR>", RED};
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%9lu", static_cast<unsigned long>(e.size));
    return {buf, BLACK};
}

std::string dir_line_text(const DirEntry& e) { return line_body(e) + "  "; }

void dir_list(VBuffer* buffer) {
    if (!buffer) return;
    // A name may hold any byte (a FAT image can carry ESC, BEL, LF, ...): the
    // line's text is stored as glyphs, and only the line end is teletype.
    static VBufMode glyphs = {1, 0, 0, 0, 0, {}};
    VBufMode* lines = buffer->mode;
    for (int i = 0; i < dir_entry_count && dir_entries[i] != nullptr; ++i) {
        const DirEntry& e = *dir_entries[i];
        const int colour = dir_type_text(e).colour;
        buffer->mode = &glyphs;
        vbuf_print(buffer, colour, WHITE, line_body(e).c_str());
        buffer->mode = lines;
        vbuf_putc(buffer, colour, WHITE, '\n');
    }
}

void dir_line(Window* window, int row, const DirEntry& e, int bar) {
    const int fg = bar ? WHITE : dir_type_text(e).colour;
    const int bg = bar ? CYAN : WHITE;
    win_printf(window, 2, row, fg, bg, "%s", dir_line_text(e).c_str());
}
