// Window manager: stack levels, the owner map, shadows, frames, text, scrolling,
// slots, monochrome colours and the clock, checked on the headless page.
#include <array>
#include <vector>

#include "tests/screen/screen_fixture.h"

namespace {

// A window filled with one character in one attribute.
Window* filled(int w, int h, char ch, int fg, int bg) {
    Window* win = nullptr;
    EXPECT_GT(win_create(win, w, h), 0);
    // The window keeps a link to the record given to win_clear, as
    // ClearTakesMissingColoursFromTheRecord shows, so the pairs must outlive this call. They are
    // handed out in turn and the counter carries on across tests; the 17th call reuses the first
    // pair.
    static ColorPair pairs[16];
    static int next = 0;
    win_clear(win, &pairs[next++ % 16], fg, bg, ch);
    return win;
}

struct Cell {
    char ch;
    uint8_t attr;
};

Cell at(int col, int row) { return {char(headless_char(col, row)), headless_attr(col, row)}; }

using WindowManager = ScreenTest;

// b covers columns 5..24 and rows 3..10, a covers 20..29 and 6..10. Both go in at level 1, so a
// pushes b to level 2. The loop then checks the whole area of a: columns 20..24 must return to b,
// 25..29 to the background.
TEST_F(WindowManager, HidingTheTopWindowGivesBackWhatLayBelow) {
    Window* b = filled(20, 8, 'b', 1, 2);
    Window* a = filled(10, 5, 'a', 3, 4);
    ASSERT_EQ(win_show(b, 5, 3, 1), 0);
    ASSERT_EQ(win_show(a, 20, 6, 1), 0);  // overlaps b's right part
    EXPECT_EQ(b->level, 2);
    EXPECT_EQ(at(22, 7).ch, 'a');
    ASSERT_EQ(win_hide(a), 0);
    for (int r = 6; r <= 10; ++r)
        for (int c = 20; c <= 29; ++c) {
            const bool in_b = c <= 24 && r <= 10;
            const Cell x = at(c, r);
            EXPECT_EQ(x.ch, in_b ? 'b' : ' ') << "cell " << c << "," << r;
            EXPECT_EQ(x.attr, in_b ? 0x21 : 0x07) << "cell " << c << "," << r;
            EXPECT_EQ(win_owner(c, r), in_b ? b->slot : win_background()->slot);
        }
    EXPECT_EQ(b->level, 1);
    EXPECT_EQ(a->level, 0);
    EXPECT_EQ(win_hide(a), -1);       // hidden already: nothing changes
    EXPECT_EQ(win_show(b, 0, 0, 1), -1);  // shown already
    // Still 5, not 0: the refused win_show must not have moved the window.
    EXPECT_EQ(b->left, 5);
}

// Level 5 is asked for while the depth is 1, so levels 2..4 stay empty and the background goes to
// 6. win_depth is therefore the deepest window's level, not a count of windows: 5 here with two
// shown.
TEST_F(WindowManager, ShowingDeeperThanTheStackPutsTheBackgroundRightBelow) {
    Window* top = filled(10, 4, 't', 7, 0);
    Window* deep = filled(10, 4, 'd', 7, 1);
    ASSERT_EQ(win_show(top, 0, 0, 1), 0);
    ASSERT_EQ(win_depth(), 1);
    ASSERT_EQ(win_show(deep, 5, 2, 5), 0);
    EXPECT_EQ(win_depth(), 5);
    EXPECT_EQ(deep->level, 5);
    EXPECT_EQ(win_stack(6), win_background());
    EXPECT_EQ(win_stack(255), win_background());
    for (int l = 2; l <= 4; ++l) EXPECT_EQ(win_stack(l), nullptr) << "level " << l;
    EXPECT_EQ(at(6, 3).ch, 't');  // the upper window stays on top in the overlap
    EXPECT_EQ(at(12, 5).ch, 'd');
}

TEST_F(WindowManager, InsertingAtAnOccupiedLevelPushesOnlyTheRunDown) {
    Window* w1 = filled(4, 2, '1', 7, 0);
    Window* w2 = filled(4, 2, '2', 7, 0);
    Window* w4 = filled(4, 2, '4', 7, 0);
    ASSERT_EQ(win_show(w1, 0, 0, 1), 0);
    ASSERT_EQ(win_show(w2, 10, 0, 2), 0);
    ASSERT_EQ(win_show(w4, 20, 0, 4), 0);  // level 3 stays empty
    Window* n = filled(4, 2, 'n', 7, 0);
    // n takes level 1 and the run w1, w2 moves to 2 and 3. The empty level 3 absorbs the push, so
    // w4 and the depth stay at 4.
    ASSERT_EQ(win_show(n, 30, 0, 1), 0);
    EXPECT_EQ(n->level, 1);
    EXPECT_EQ(w1->level, 2);
    EXPECT_EQ(w2->level, 3);
    EXPECT_EQ(w4->level, 4);  // beyond the gap: unchanged
    EXPECT_EQ(win_depth(), 4);
    EXPECT_EQ(win_stack(5), win_background());

    Window* m = filled(4, 2, 'm', 7, 0);  // the run now reaches the background
    // Levels 1..4 are now full, so the push goes through to the end: w4 moves to 5 and the
    // background from 5 to 6.
    ASSERT_EQ(win_show(m, 40, 0, 1), 0);
    EXPECT_EQ(win_depth(), 5);
    EXPECT_EQ(w4->level, 5);
    EXPECT_EQ(win_stack(6), win_background());
    // The background's level field reads 255 although it sits at 6, so its place in the stack has
    // to be looked up with win_stack.
    EXPECT_EQ(win_background()->level, 255);

    // w1 had sunk to level 3 below m and n, so n keeps its level while w2 and w4 each move up one.
    ASSERT_EQ(win_hide(w1), 0);  // hiding closes the gap again
    EXPECT_EQ(n->level, 2);
    EXPECT_EQ(w2->level, 3);
    EXPECT_EQ(w4->level, 4);
    EXPECT_EQ(win_depth(), 4);
    EXPECT_EQ(win_stack(5), win_background());
}

TEST_F(WindowManager, ShadowCornersLeaveTheOppositeCornersOpen) {
    // Corners 1 to 4 are top-left, top-right, bottom-left and bottom-right. The shadow takes one
    // row and one column along that corner's sides, which leaves 9 x 4 of the 10 x 5 window. The
    // corners at the two ends of the shadow stay open and show the window below: for corner 1,
    // top-right and bottom-left.
    struct Case {
        int corner;
        std::array<bool, 4> open;  // top-left, top-right, bottom-left, bottom-right
        int interior_col, interior_row;
    };
    const Case cases[] = {
        {1, {false, true, true, false}, 1, 1},
        {2, {true, false, false, true}, 0, 1},
        {3, {true, false, false, true}, 1, 0},
        {4, {false, true, true, false}, 0, 0},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not once per case, so each case clears the stack and the page
        // itself.
        start(false);
        Window* under = filled(30, 12, 'u', 2, 0);
        ASSERT_EQ(win_show(under, 0, 0, 1), 0);
        Window* w = nullptr;
        ASSERT_GT(win_create(w, 10, 5), 0);
        ShadowSpec spec{};
        win_shadow(w, &spec, c.corner, 0x08, 0xB1);
        win_clear(w, nullptr, 15, 1, 'w');
        EXPECT_EQ(w->interior_width, 9) << "corner " << c.corner;
        EXPECT_EQ(w->interior_height, 4) << "corner " << c.corner;
        EXPECT_EQ(w->interior_col, c.interior_col) << "corner " << c.corner;
        EXPECT_EQ(w->interior_row, c.interior_row) << "corner " << c.corner;
        EXPECT_EQ(spec.corner, c.corner);
        EXPECT_EQ(spec.attr, 0x08);
        EXPECT_EQ(spec.ch, 0xB1);
        ASSERT_EQ(win_show(w, 5, 3, 1), 0);
        const int corners[4][2] = {{5, 3}, {14, 3}, {5, 7}, {14, 7}};
        for (int k = 0; k < 4; ++k) {
            const Cell x = at(corners[k][0], corners[k][1]);
            if (c.open[k]) {
                EXPECT_EQ(x.ch, 'u') << "corner " << c.corner << " cell " << k;
                EXPECT_EQ(x.attr, 0x02) << "corner " << c.corner << " cell " << k;
            } else {
                EXPECT_NE(x.ch, 'u') << "corner " << c.corner << " cell " << k;
            }
        }
        // The shadow shows where it is owned: the cell beside the open corner.
        const int sx = (c.corner == 1 || c.corner == 3) ? 5 : 14;
        EXPECT_EQ(at(sx, 5).ch, char(0xB1)) << "corner " << c.corner;
        EXPECT_EQ(at(sx, 5).attr, 0x08) << "corner " << c.corner;
        // Hiding gives every cell back, open corners included.
        ASSERT_EQ(win_hide(w), 0);
        for (int r = 3; r <= 7; ++r)
            for (int col = 5; col <= 14; ++col) EXPECT_EQ(at(col, r).ch, 'u');
    }
}

TEST_F(WindowManager, FramesUseTheStyleTable) {
    // D gives double lines and S single ones, in either letter case and separately for horizontal
    // and vertical. Other characters, such as '*' and '!', are drawn as they are, with the corners
    // taken from the horizontal one.
    struct Case {
        int h, v;
        std::array<uint8_t, 6> chars;  // tl, horizontal, tr, vertical, br, bl
    };
    const Case cases[] = {
        {'D', 'D', {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xC8}},
        {'d', 's', {0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xD4}},
        {'S', 'D', {0xD6, 0xC4, 0xB7, 0xBA, 0xBD, 0xD3}},
        {'s', 's', {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0}},
        {'*', '!', {'*', '*', '*', '!', '*', '*'}},
    };
    for (const Case& c : cases) {
        start(false);
        Window* w = nullptr;
        ASSERT_GT(win_create(w, 6, 4), 0);
        FrameSpec frame{};
        win_border(w, &frame, c.h, c.v, 0, 15);
        ASSERT_EQ(win_show(w, 2, 2, 1), 0);
        const std::array<uint8_t, 6> got = {headless_char(2, 2), headless_char(3, 2),
                                            headless_char(7, 2), headless_char(2, 3),
                                            headless_char(7, 5), headless_char(2, 5)};
        EXPECT_EQ(got, c.chars) << "style " << char(c.h) << "/" << char(c.v);
        EXPECT_EQ(headless_attr(2, 2), 0xF0);
        EXPECT_EQ(w->interior_col, 1);
        EXPECT_EQ(w->interior_width, 4);
        EXPECT_EQ(w->interior_height, 2);
        // The record keeps the style as it was passed: 'd' stays 'd' and is not folded to 'D'.
        EXPECT_EQ(frame.hstyle, c.h);
        EXPECT_EQ(frame.fg, 0);
        EXPECT_EQ(frame.bg, 15);
    }
}

TEST_F(WindowManager, FrameWithinAShadowAndItsInterior) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 12, 6), 0);
    // The records are filled beforehand, and the -1 arguments below make the calls read them:
    // corner 3 for the shadow, single lines in 0 on 15 for the frame.
    ShadowSpec shadow{3, 0, 0xDB};
    FrameSpec frame{0, 15, 'S', 'S'};
    win_shadow(w, &shadow, -1, -1, 0xDB);
    win_border(w, &frame, -1, -1, -1, -1);
    // Shadow bottom-left: the frame starts one column right and ends a row higher.
    EXPECT_EQ(w->cells[0 * 12 + 1].ch, 0xDA);
    EXPECT_EQ(w->cells[4 * 12 + 11].ch, 0xD9);
    EXPECT_EQ(w->cells[5 * 12 + 0].ch, 0xDB);
    EXPECT_EQ(w->interior_col, 2);
    EXPECT_EQ(w->interior_row, 1);
    // 12 columns less one of shadow and two of frame leave 9; 6 rows less one and two leave 3.
    EXPECT_EQ(w->interior_width, 9);
    EXPECT_EQ(w->interior_height, 3);
    ASSERT_EQ(win_show(w, 0, 0, 1), 0);
    win_cursor(w, 0, 0);
    EXPECT_EQ(headless_cursor_col(), 2);
    EXPECT_EQ(headless_cursor_row(), 1);
}

TEST_F(WindowManager, PrintCentresAndClips) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 30, 5), 0);
    win_clear(w, nullptr, 7, 0, ' ');
    ASSERT_EQ(win_show(w, 10, 10, 1), 0);
    // A column or row of -1 means centred. (30 - 10) / 2 is 10, and the window's left edge at 10
    // makes it screen column 20.
    win_print(w, -1, 1, 14, 1, "0123456789");
    EXPECT_EQ(row_text(11, 20, 29), "0123456789");  // column 10 of the window
    EXPECT_EQ(headless_attr(20, 11), 0x1E);
    EXPECT_EQ(headless_char(19, 11), ' ');
    win_print(w, -1, -1, 7, 0, "mid");  // row -1: (5 - 1) / 2
    EXPECT_EQ(row_text(12, 23, 25), "mid");
    win_putc(w, -1, 0, 7, 0, 'c');  // (30 - 1) / 2
    EXPECT_EQ(headless_char(24, 10), 'c');
    // Window columns 25..29 take five characters; the blank at screen column 40 shows that nothing
    // ran past the edge.
    win_print(w, 25, 3, 7, 0, "0123456789");  // clipped at the window's edge
    EXPECT_EQ(row_text(13, 35, 40), "01234 ");
    win_print(w, -5, 99, 7, 0, "nothing");  // outside: nothing, no crash
    win_printf(w, 0, 4, 7, 0, "%s=%d", "n", 42);
    EXPECT_EQ(row_text(14, 10, 13), "n=42");
    scr_print(-1, 0, 7, 0, "ab");  // (80 - 2) / 2
    EXPECT_EQ(row_text(0, 39, 40), "ab");
    scr_putc(-1, 1, 7, 0, 'x');  // (80 - 1) / 2
    EXPECT_EQ(headless_char(39, 1), 'x');
    scr_print(78, 2, 7, 0, "abcd");
    EXPECT_EQ(row_text(2, 78, 79), "ab");
}

TEST_F(WindowManager, PrintingIntoAHiddenWindowLeavesTheScreenAlone) {
    Window* w = filled(10, 3, '.', 7, 0);
    win_print(w, 0, 0, 7, 0, "hidden");
    EXPECT_EQ(row_text(0, 0, 5), "      ");
    ASSERT_EQ(win_show(w, 0, 0, 1), 0);
    EXPECT_EQ(row_text(0, 0, 9), "hidden....");
}

TEST_F(WindowManager, ScrollMovesRowsAndOverScrollBlanksEverything) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 5, 4), 0);
    ASSERT_EQ(win_show(w, 0, 0, 1), 0);
    for (int r = 0; r < 4; ++r) win_print(w, 0, r, 7, 0, std::string(5, char('a' + r)).c_str());
    // Positive counts move the rows up, and the freed row is blanked in the given colours. That
    // leaves b, c, d and a blank row, so the scroll by -2 gives two blank rows, then b and c, and
    // d is lost.
    EXPECT_EQ(win_scroll(w, 1, 7, 1), 0);
    EXPECT_EQ(row_text(0, 0, 4), "bbbbb");
    EXPECT_EQ(row_text(2, 0, 4), "ddddd");
    EXPECT_EQ(row_text(3, 0, 4), "     ");
    EXPECT_EQ(headless_attr(0, 3), 0x17);
    win_scroll(w, -2, 7, 2);
    EXPECT_EQ(row_text(0, 0, 4), "     ");
    EXPECT_EQ(row_text(2, 0, 4), "bbbbb");
    EXPECT_EQ(headless_attr(0, 0), 0x27);
    win_scroll(w, 9, 7, 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(row_text(r, 0, 4), "     ") << "row " << r;
        EXPECT_EQ(headless_attr(4, r), 0x47) << "row " << r;
    }
}

TEST_F(WindowManager, SlotsRunOutAt254AndAreReused) {
    std::vector<Window*> made;
    for (int i = 0; i < 253; ++i) {  // the background holds slot 1
        Window* w = nullptr;
        const int slot = win_create(w, 1, 1);
        ASSERT_EQ(slot, i + 2);
        made.push_back(w);
    }
    Window* extra = nullptr;
    EXPECT_EQ(win_create(extra, 1, 1), -3);
    EXPECT_EQ(extra, nullptr);
    win_free(made[10]);  // slot 12
    EXPECT_EQ(made[10], nullptr);
    EXPECT_EQ(win_create(extra, 2, 2), 12);
    // Every window shown at once: 253 levels plus the background.
    made[10] = extra;
    // Each window goes in at level 1 and pushes the earlier ones down, so this also drives the
    // longest possible run, 253 levels, into the background.
    for (size_t i = 0; i < made.size(); ++i)
        ASSERT_EQ(win_show(made[i], int(i % 80), int(i / 80), 1), 0) << "window " << i;
    EXPECT_EQ(win_depth(), 253);
    EXPECT_EQ(win_stack(254), win_background());
    EXPECT_EQ(win_stack(255), win_background());
}

TEST_F(WindowManager, BadSizesAndNullHandlesAreRefused) {
    Window* w = nullptr;
    EXPECT_EQ(win_create(w, 0, 5), -2);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(win_show(nullptr, 0, 0, 1), -1);
    EXPECT_EQ(win_hide(nullptr), -1);
    win_free(w);  // null: nothing
    ASSERT_GT(win_create(w, 5, 5), 0);
    EXPECT_EQ(win_show(w, 0, 0, 0), -1);
    EXPECT_EQ(win_show(w, 100, 100, 1), 0);  // off the screen: clipped, no crash
    win_free(w);
    EXPECT_EQ(w, nullptr);
}

TEST_F(WindowManager, ColoursOnAMonochromeDisplay) {
    // SetUp has already started a colour screen; this starts over in mode 7. The colour names
    // change value with the mode, so they must be read after start: BLUE is 0 here and 1 in
    // colour.
    start(true);
    EXPECT_EQ(mono, 1);
    EXPECT_EQ(BLUE, 0);
    EXPECT_EQ(BROWN, 0);
    EXPECT_EQ(LIGHTGRAY, 7);
    EXPECT_EQ(DARKGRAY, 7);
    EXPECT_EQ(YELLOW, 7);
    EXPECT_EQ(WHITE, 15);
    EXPECT_EQ(BLINK, 128);
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 4, 2), 0);
    ASSERT_EQ(win_show(w, 0, 0, 1), 0);
    win_clear(w, nullptr, BLUE, LIGHTGRAY, -1);
    EXPECT_EQ(headless_attr(0, 0), 0x70);
    win_clear(w, nullptr, BLUE, WHITE, -1);
    EXPECT_EQ(headless_attr(0, 0), 0xF0);
    start(false);
    EXPECT_EQ(mono, 0);
    EXPECT_EQ(BLUE, 1);
    EXPECT_EQ(YELLOW, 14);
}

TEST_F(WindowManager, ClearTakesMissingColoursFromTheRecord) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 4, 2), 0);
    ColorPair pair{3, 5};
    // The foreground -1 is read from the pair as 3. The background 2 is given, so it replaces the
    // pair's 5 and is stored there, and the cell becomes 23h.
    win_clear(w, &pair, -1, 2, 'z');
    EXPECT_EQ(w->cells[0].attr, 0x23);
    EXPECT_EQ(w->cells[0].ch, 'z');
    EXPECT_EQ(pair.fg, 3);
    EXPECT_EQ(pair.bg, 2);
    win_colors(w, 4, 1);
    EXPECT_EQ(w->cells[5].attr, 0x14);
    EXPECT_EQ(w->cells[5].ch, 'z');
    EXPECT_EQ(pair.fg, 4);
    // A null record leaves the earlier link in place, so win_colors' 4 on 1 is used; a character
    // of -1 means blank.
    win_clear(w, nullptr, -1, -1, -1);  // all from the linked record
    EXPECT_EQ(w->cells[0].attr, 0x14);
    EXPECT_EQ(w->cells[0].ch, ' ');
}

TEST_F(WindowManager, ClockOnAHiddenWindowKeepsItsCellsCurrent) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 20, 3), 0);
    win_clear(w, nullptr, 7, 0, ' ');
    headless_set_ticks(0);
    Clock* clock = nullptr;
    ASSERT_EQ(clock_attach(w, clock, 2, 1, 0, 3, nullptr), 0);
    // 13:45:30 is 49530 s, 901767.6 ticks at 1193180 / 65536 a second: the
    // formula shows tick 901767 as 13:45:29.
    headless_set_ticks(901767);
    headless_tick();
    std::string cells;
    for (int i = 0; i < 8; ++i) cells += char(w->cells[20 + 2 + i].ch);
    EXPECT_EQ(cells, "13:45:29");
    EXPECT_EQ(w->cells[22].attr, 0x30);
    EXPECT_EQ(row_text(1, 0, 19), std::string(20, ' '));  // the screen untouched
    ASSERT_EQ(win_show(w, 0, 0, 1), 0);
    EXPECT_EQ(row_text(1, 2, 9), "13:45:29");
    headless_set_ticks(901768);
    headless_tick();
    EXPECT_EQ(row_text(1, 2, 9), "13:45:30");
    // A key wait runs the tick too.
    headless_set_ticks(0);
    // The key is queued first so that key_read has one to return. No headless_tick follows, so the
    // new text must come from key_read.
    headless_push_key(0x1C0D);
    key_read();
    EXPECT_EQ(row_text(1, 2, 9), "00:00:00");
    Clock* more[3] = {};
    // Together with the first clock these two make three, which is the limit: the next one gets -1
    // and a null pointer.
    EXPECT_EQ(clock_attach(w, more[0], 10, 0, 7, 0, nullptr), 1);
    EXPECT_EQ(clock_attach(w, more[1], 10, 2, 7, 0, nullptr), 2);
    EXPECT_EQ(clock_attach(w, more[2], 0, 0, 7, 0, nullptr), -1);
    EXPECT_EQ(more[2], nullptr);
    clock_detach(more[0]);
    clock_detach(more[1]);
    clock_detach(clock);
    EXPECT_EQ(clock, nullptr);
}

// The texts match ticks * 65536 / 1193180 seconds rounded down, and most cases sit on either side
// of a change: 1092 ticks are 59.98 s, 1093 are 60.03 s. A day is about 1573040.04 ticks, so
// 1573040 still shows 23:59:59. The hours do not wrap at midnight: 1573100 gives 24:00:03.
TEST(ClockFormat, TheTickFormula) {
    struct Case {
        uint32_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"}, {18, "00:00:00"}, {19, "00:00:01"}, {1092, "00:00:59"},
        {1093, "00:01:00"}, {65543, "00:59:59"}, {65544, "01:00:00"},
        {1573039, "23:59:59"}, {1573040, "23:59:59"}, {1573100, "24:00:03"},
    };
    for (const Case& c : cases) {
        char out[9];
        clock_format(c.ticks, out);
        EXPECT_STREQ(out, c.text) << "ticks " << c.ticks;
    }
}

}  // namespace
