// The main screen after the title: title bar, desk with its stars, printer
// line, data-path bar with today's date, bottom bar with the product line and
// the clock, and the main menu.
#include "shell_fixture.h"

#include <algorithm>

#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace {

// Each test calls start() and then compares screen cells, read back as character codes and colour
// attributes, with fixed expected values. An attribute holds the background in its high four bits
// and the foreground in its low four. The desk test predicts the star pattern with star_columns
// and uses in_window to leave out the cells the main menu covers; the clock test also moves the
// tick count on by hand.
constexpr uint8_t kBlackOnWhite = 0xF0;
constexpr uint8_t kBlackOnBlue = 0x10;

// A null window or one at level 0 covers nothing. All four edges count as inside.
bool in_window(const Window* w, int col, int r)
{
    return w && w->level != 0 && col >= w->left && col <= w->right && r >= w->top &&
           r <= w->bottom;
}

// The star columns of desk's interior rows (screen rows 2..20).
std::vector<int> star_columns(int screen_row)
{
    // The desk's frame is on screen row 1, so screen row 2 is desk row 1 and gets the first kind
    // of star row. Even desk rows get no stars.
    const int r = screen_row - 1;  // desk row
    std::vector<int> cols;
    if (r % 4 == 1 && r <= 17) {
        for (int c = 2; c <= 72; c += 7)
            cols.push_back(c);
        // The step of 7 ends at 72, and 79 would fall on the frame, so the last star stands at 78.
        cols.push_back(78);
    } else if (r % 4 == 3 && r >= 3 && r <= 19) {
        for (int c = 6; c <= 69; c += 7)
            cols.push_back(c);
        // The last star breaks the step here too: 75 follows 69, not 76.
        cols.push_back(75);
    }
    return cols;
}

}  // namespace

TEST_F(ShellTest, TitleEndsAfterOneCycleAndItsKeyIsConsumed)
{
    start();
    EXPECT_EQ(headless_keys_left(), 0u) << "the title's key must not reach the main menu";
    const auto& ev = headless_events();
    // Events are matched as whole strings, so a second cycle of the same steps would give 48.
    const long steps = std::count(ev.begin(), ev.end(), "delay 7");
    const long lines = std::count(ev.begin(), ev.end(), "delay 3");
    EXPECT_EQ(steps, 24) << "one animation cycle of 24 steps, then the key test";
    EXPECT_GE(lines, 10) << "the credits roll line by line";
}

TEST_F(ShellTest, TitleBarIsASolidLightCyanBar)
{
    start();
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(headless_char(c, 0), ' ') << "column " << c;
        // Foreground and background are equal, so a stray glyph would not show in the colours; the
        // character is checked separately.
        EXPECT_EQ(attr_at(c, 0), 0xBB) << "column " << c;
    }
}

TEST_F(ShellTest, DeskHasItsFrameStarsAndPrinterLine)
{
    start();
    EXPECT_EQ(headless_char(0, 1), 0xDA);
    EXPECT_EQ(headless_char(79, 1), 0xBF);
    EXPECT_EQ(headless_char(0, 21), 0xC0);
    EXPECT_EQ(headless_char(79, 21), 0xD9);
    const std::string printer =
        "\xB4 Selected printer is Epson Compatible     \xB2\xB2\xB2 Label= Standard Label "
        "\xC3\xC4\xC4";
    EXPECT_EQ(text_at(3, 1, printer.size()), printer) << show(row_text(1));
    for (size_t i = 0; i < printer.size(); ++i)
        EXPECT_EQ(attr_at(3 + static_cast<int>(i), 1), kBlackOnWhite) << "column " << 3 + i;

    // Every interior cell of desk not under the main menu (and its shadow):
    // a star exactly where the pattern puts one, black on blue.
    for (int r = 2; r <= 20; ++r) {
        const std::vector<int> stars = star_columns(r);
        for (int c = 1; c <= 78; ++c) {
            // The window's edges take in its shadow, so shadow cells are skipped too.
            if (in_window(main_menu, c, r))
                continue;
            const bool star = std::find(stars.begin(), stars.end(), c) != stars.end();
            EXPECT_EQ(headless_char(c, r), star ? '*' : ' ') << "column " << c << " row " << r;
            EXPECT_EQ(attr_at(c, r), kBlackOnBlue) << "column " << c << " row " << r;
        }
    }
}

TEST_F(ShellTest, DataPathBarShowsTheStartDirectoryAndToday)
{
    start();
    const std::string path = "\xB4 Current Data path is C: \xC3";
    EXPECT_EQ(text_at(1, 21, path.size()), path) << show(row_text(21));
    // The path text is 27 cells long, so the plain frame line must fill columns 28 to 66, up to
    // the date.
    for (int c = 1 + static_cast<int>(path.size()); c < 67; ++c)
        EXPECT_EQ(headless_char(c, 21), 0xC4) << "column " << c;
    EXPECT_EQ(text_at(67, 21, 12), "\xB4 12/22/26 \xC3") << show(row_text(21));
    EXPECT_EQ(attr_at(70, 21), kBlackOnWhite);
}

TEST_F(ShellTest, BottomBarHasTheProductLineAndTheClock)
{
    start();
    EXPECT_EQ(headless_char(0, 22), 0xC9);
    EXPECT_EQ(headless_char(0, 24), 0xC8);
    const std::string line(product_line);
    EXPECT_NE(row_text(23).find(line), std::string::npos) << show(row_text(23));
    EXPECT_EQ(attr_at(1, 23), kBlackOnWhite);
    EXPECT_EQ(headless_char(34, 22), 0xB5);
    EXPECT_EQ(headless_char(45, 22), 0xC6);
    EXPECT_EQ(attr_at(34, 22), kBlackOnWhite);
    // Columns 35 and 44 are the blanks around the eight clock digits in 36 to 43.
    EXPECT_EQ(attr_at(35, 22), 0x1F);
    EXPECT_EQ(attr_at(44, 22), 0x1F);
    headless_tick();
    EXPECT_EQ(text_at(36, 22, 8), "10:30:15") << show(row_text(22));
    EXPECT_EQ(attr_at(36, 22), 0x1F);
    // At the PC timer's 18.2 ticks a second, 19 ticks last about 1.04 s; 18 would fall just short.
    headless_set_ticks(kTestTicks + 19);  // about a second later
    headless_tick();
    EXPECT_EQ(text_at(36, 22, 8), "10:30:16") << show(row_text(22));
}

TEST_F(ShellTest, MainMenuStandsAtRowFourWithTheBarOnItsFirstItem)
{
    start();
    // Stops the test here on null, as the lines below read through the pointer.
    ASSERT_NE(main_menu, nullptr);
    EXPECT_EQ(main_menu->level, 1);
    // Integer division: a width of 31 would give left 25.
    EXPECT_EQ(main_menu->left, 40 - main_menu->width / 2);
    EXPECT_EQ(main_menu->top, 4);
    const int left = main_menu->left;
    EXPECT_NE(row_text(4).find("\xB4 Zelnor Main \xC3"), std::string::npos) << show(row_text(4));
    // The shadow is on the left: the frame starts one column in, the items two.
    EXPECT_EQ(text_at(left + 2, 5, 27), "    Catalog a Diskette     ");
    EXPECT_EQ(attr_at(left + 6, 5), 0x0A) << "bar light green on black";
    EXPECT_EQ(text_at(left + 2, 12, 16), "    QUIT to DOS ");
    // Two columns of shadow and frame plus four blanks put the Q at left + 6.
    EXPECT_EQ(attr_at(left + 6, 12), 0xF4) << "hot letter red on white";
    EXPECT_EQ(attr_at(left + 7, 12), 0xF0);
    EXPECT_EQ(headless_char(left, 14), 0xDB) << "shadow along the bottom";
}
