// The database error box, and the out-of-memory stop.
#include "errors/errors.h"

#include <cstdio>
#include <string>

#include "dbengine/db.h"
#include "platform/dos.h"
#include "screen/screen.h"

// ---- File-local constants -------------------------------------------------------------

namespace {

constexpr int kBoxWidth = 50;
constexpr int kBoxHeight = 4;
constexpr int kBoxCol = 10;
constexpr int kBoxRow = 4;

ShadowSpec box_shadow;
FrameSpec box_frame;
ColorPair box_colors;

}  // namespace

// ---- Public functions -----------------------------------------------------------------

std::string_view db_error_box_text(int code)
{
    const unsigned u = static_cast<uint16_t>(code);
    if (u == 0)
        return "Unknown Error.. ";  // the box was shown although nothing failed
    if (u >= db_error_text.size() || db_error_text[u].empty())
        return db_error_unknown;
    return db_error_text[u];
}

void db_error_box()
{
    beep_bell();
    beep_bell();
    const bool in_use = db_error == DB_ERR_IN_USE;
    const int height = kBoxHeight + (in_use ? 1 : 0);
    Window* box = nullptr;
    if (win_create(box, kBoxWidth, height) < 0)
        fatal_no_memory();
    win_shadow(box, &box_shadow, 3, 0, 0xDB);
    win_border(box, &box_frame, 'S', 'D', RED, WHITE);
    win_clear(box, &box_colors, RED, WHITE, -1);
    win_print(box, -1, 0, RED, WHITE, "\xB4" " ERROR ERROR " "\xC3");
    win_print(box, -1, height - 2, RED, WHITE, "\xB4" " Press any key " "\xC3");
    win_show(box, kBoxCol, kBoxRow, 1);
    // A change that failed on a full disk was undone; the box says why.
    const std::string text(db_disk_full && (db_error == 7 || db_error == 9)
                               ? std::string_view(db_disk_full_text)
                               : db_error_box_text(db_error));
    win_print(box, -1, 1, RED, WHITE, text.c_str());
    if (in_use)
        win_print(box, -1, 2, RED, WHITE, std::string(db_error_in_use_hint).c_str());
    key_discard();  // a key typed while the failed work ran must not hide the reason
    key_wait();
    win_hide(box);
    win_free(box);
}

void fatal_no_memory()
{
    vid_restore();
    std::fputs("\n\nNot enough memory\n", stdout);
    std::fflush(stdout);
    dos_exit(-1);
}
