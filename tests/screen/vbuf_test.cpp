// Scroll buffers: viewing through a window, scrolling the view, teletype rules.
#include <string>
#include <vector>

#include "tests/screen/screen_fixture.h"

namespace {

// A character of 0 comes out as '.', so cells that were not written can be told from blanks stored
// by a tab or an erase.
std::string buffer_row(const VBuffer* vb, int row) {
    std::string out;
    for (int c = 0; c < vb->width; ++c) {
        const uint8_t ch = vb->cells[row * vb->width + c].ch;
        out += ch ? char(ch) : '.';
    }
    return out;
}

using ScrollBuffers = ScreenTest;

TEST_F(ScrollBuffers, ViewAndScroll) {
    VBuffer* vb = nullptr;
    ASSERT_EQ(vbuf_create(vb, 30, 40), 1);
    ColorPair colors{7, 1};
    vbuf_fill(vb, &colors, -1, -1, '.');
    // Row r starts with its number as "ttto": tens three times, then ones.
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 3; ++c) vb->cells[r * 30 + c].ch = uint8_t('0' + r / 10);
        vb->cells[r * 30 + 3].ch = uint8_t('0' + r % 10);
    }
    vb->cells[34 * 30 + 7].ch = 'K';
    Window* w = nullptr;
    // The frame leaves a 10 x 5 interior, and with the window at (2,2) its first cell is screen
    // cell (3,3).
    ASSERT_GT(win_create(w, 12, 7), 0);
    FrameSpec frame{};
    win_border(w, &frame, 'S', 'S', 0, 7);
    ASSERT_EQ(win_show(w, 2, 2, 1), 0);
    vbuf_view(w, vb, 0, 0);
    EXPECT_EQ(vb->window, w);
    EXPECT_EQ(w->viewport, vb);
    EXPECT_EQ(row_text(3, 3, 12), "0000......");  // interior row 0 = buffer row 0
    EXPECT_EQ(headless_attr(3, 3), 0x17);
    struct Step {
        int lines, top;
    };
    // Interior height 5, buffer height 40: the view stops at 35 and at 0.
    const Step steps[] = {{1, 1}, {10, 11}, {30, 35}, {1, 35}, {-5, 30}, {-100, 0}, {34, 34}};
    // Each step goes on from where the last one left the view: 11 + 30 would be 41 and is held at
    // 35, 30 - 100 is held at 0. The final 34 puts the row with the K on top for the check after
    // the loop.
    for (const Step& s : steps) {
        EXPECT_EQ(win_scroll(w, s.lines, 7, 0), s.top) << "scroll by " << s.lines;
        EXPECT_EQ(vb->view_row, s.top);
        const std::string expect = std::to_string(s.top / 10) + std::to_string(s.top / 10) +
                                   std::to_string(s.top / 10) + std::to_string(s.top % 10);
        EXPECT_EQ(row_text(3, 3, 6), expect) << "scroll by " << s.lines;
    }
    EXPECT_EQ(row_text(3, 3, 12), "3334...K..");
    // A view past the buffer's right edge keeps the cells it cannot fill.
    vbuf_view(w, vb, 25, 0);
    // Buffer columns 25..29 fill the first five cells with dots; the other five still show "..K.."
    // from the view of row 34.
    EXPECT_EQ(row_text(3, 3, 12), ".......K..");
    vbuf_free(vb);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(w->viewport, nullptr);
    EXPECT_EQ(win_scroll(w, 1, 7, 0), 0);  // no viewport: the interior scrolls
}

TEST_F(ScrollBuffers, SlotsAndSizes) {
    VBuffer* a = nullptr;
    VBuffer* b = nullptr;
    EXPECT_EQ(vbuf_create(a, 0, 4), -2);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(vbuf_create(a, 200, 400), 1);  // more than 64 KB of cells
    EXPECT_EQ(vbuf_create(b, 2, 2), 2);
    // Slot 1 is free again while b holds 2, so the next buffer must get 1 and not 3.
    vbuf_free(a);
    EXPECT_EQ(vbuf_create(a, 1, 1), 1);
    std::vector<VBuffer*> more;
    // Slots run up to 254; once they are all taken, the next call gives -3.
    for (int i = 3; i <= 254; ++i) {
        VBuffer* v = nullptr;
        ASSERT_EQ(vbuf_create(v, 1, 1), i);
        more.push_back(v);
    }
    VBuffer* none = nullptr;
    EXPECT_EQ(vbuf_create(none, 1, 1), -3);
}

TEST_F(ScrollBuffers, Teletype) {
    struct Case {
        const char* name;
        VBufMode mode;
        std::string input;
        std::vector<std::string> rows;  // the buffer's 3 rows afterwards ('.' = empty)
        int result;                     // of vbuf_print
    };
    VBufMode plain{};
    VBufMode lf0{};
    VBufMode lf6{};
    lf6.newline_mode = 6;
    VBufMode lf2{};
    lf2.newline_mode = 2;
    VBufMode lf8{};
    lf8.newline_mode = 8;
    VBufMode tabs{};
    tabs.tab_blanks = 3;
    VBufMode upper{};
    upper.letter_case = 21;
    VBufMode lower{};
    lower.letter_case = 22;
    VBufMode glyphs{};
    // Entry 1 lets 0x01 through and entry 32 lets 0x7F through. 0x02 has no entry set, so its case
    // expects it to be dropped.
    glyphs.glyph[1] = 1;
    glyphs.glyph[32] = 1;
    VBufMode literal{};
    literal.literal = 1;
    VBufMode erase{};
    // With this field set, a backspace blanks the cell before the cursor and can step up a row.
    // With it at zero, "ab\b" puts character 8 over the b and the next character overwrites that.
    erase.backspace_key = 0x5300;
    // vbuf_print stops at the first character it cannot place and returns -1, while the cells
    // written so far stay. Of 16 x's, 15 fit in the 5 x 3 buffer. Three line feeds from row 0
    // reach row 2 and then fail, so the x after them is not stored. In "abcdef\b\b" the f is
    // blanked first, then the e at the end of the row above.
    const std::vector<Case> cases = {
        {"plain text wraps", plain, "abcdefg", {"abcde", "fg...", "....."}, 0},
        {"buffer full", plain, std::string(16, 'x'), {"xxxxx", "xxxxx", "xxxxx"}, -1},
        {"LF mode 0: down, same column", lf0, "ab\ncd", {"ab...", "..cd.", "....."}, 0},
        {"CR mode 0: column 0", lf0, "ab\rc", {"cb...", ".....", "....."}, 0},
        {"LF mode 6: new line", lf6, "ab\ncd", {"ab...", "cd...", "....."}, 0},
        {"CR mode 6 refused", lf6, "ab\rc", {"ab...", ".....", "....."}, -1},
        {"CR mode 2: new line", lf2, "ab\rcd", {"ab...", "cd...", "....."}, 0},
        {"LF mode 2 refused", lf2, "a\nb", {"a....", ".....", "....."}, -1},
        {"mode 8 ignores both", lf8, "a\r\nb", {"ab...", ".....", "....."}, 0},
        {"LF from the last row", lf6, "\n\n\nx", {".....", ".....", "....."}, -1},
        {"tab as blanks", tabs, "a\tb", {"a   b", ".....", "....."}, 0},
        {"tab as a glyph", plain, "a\tb", {"a\tb..", ".....", "....."}, 0},
        {"upper case", upper, "aBc", {"ABC..", ".....", "....."}, 0},
        {"lower case", lower, "aBc", {"abc..", ".....", "....."}, 0},
        {"control characters dropped", plain, "a\x01\x7f" "b", {"ab...", ".....", "....."}, 0},
        {"control characters as glyphs", glyphs, "a\x01\x02\x7f", {"a\x01\x7f..", ".....", "....."}, 0},
        {"literal stores everything", literal, "a\nb\r", {"a\nb\r.", ".....", "....."}, 0},
        {"backspace leaves character 8", plain, "ab\b", {"a\x08...", ".....", "....."}, 0},
        {"backspace does not advance", plain, "ab\bc", {"ac...", ".....", "....."}, 0},
        {"backspace key erases", erase, "ab\b", {"a ...", ".....", "....."}, 0},
        {"backspace to the row above", erase, "abcdef\b\b", {"abcd ", " ....", "....."}, 0},
        {"backspace at the very start", erase, "\b", {".....", ".....", "....."}, -1},
    };
    for (const Case& c : cases) {
        VBuffer* vb = nullptr;
        ASSERT_GT(vbuf_create(vb, 5, 3), 0);
        // The buffer holds a pointer to its mode, so this copy has to last until vbuf_free at the
        // end of the pass.
        VBufMode mode = c.mode;
        vb->mode = &mode;
        EXPECT_EQ(vbuf_print(vb, 7, 0, c.input.c_str()), c.result) << c.name;
        for (int r = 0; r < 3; ++r) EXPECT_EQ(buffer_row(vb, r), c.rows[size_t(r)]) << c.name << ", row " << r;
        vbuf_free(vb);
    }
    VBuffer* vb = nullptr;
    ASSERT_GT(vbuf_create(vb, 5, 3), 0);
    EXPECT_EQ(vbuf_putc(vb, 7, 0, 'a'), -1);  // no mode set
    vbuf_free(vb);
}

TEST_F(ScrollBuffers, TeletypeDrawsVisibleCellsAndTheCursor) {
    VBuffer* vb = nullptr;
    ASSERT_GT(vbuf_create(vb, 20, 10), 0);
    VBufMode mode{};
    mode.newline_mode = 6;
    vb->mode = &mode;
    // New cells hold character 0; the fill makes them real blanks, which the row checks below
    // expect after the text.
    vbuf_fill(vb, nullptr, 7, 0, ' ');
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 8, 3), 0);
    vbuf_view(w, vb, 2, 1);
    ASSERT_EQ(win_show(w, 10, 10, 1), 0);
    vb->cur_row = 1;
    // Printing starts at buffer column 0, but the view starts at column 2, so a and b are off to
    // the left. The cursor ends at buffer column 6, which is 6 - 2 + 10 = 14 on the screen.
    vbuf_printf(vb, 14, 1, "%s", "abcdef");
    EXPECT_EQ(row_text(10, 10, 17), "cdef    ");  // columns 2.. of buffer row 1
    EXPECT_EQ(headless_attr(10, 10), 0x1E);
    EXPECT_EQ(headless_cursor_col(), 14);       // buffer column 6 = window column 4
    EXPECT_EQ(headless_cursor_row(), 10);
    // In newline mode 6 the line feed also returns to column 0. The window shows buffer columns
    // 2..9, so "hi" is cut on the left and "?" on the right.
    vbuf_print(vb, 7, 0, "\nhidden row?");      // row 2 is visible, row 0 is not
    EXPECT_EQ(row_text(11, 10, 17), "dden row");
    vbuf_free(vb);
}

}  // namespace
