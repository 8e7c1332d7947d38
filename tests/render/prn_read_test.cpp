// Reading printer byte streams: each printer type's own sequences set the
// print modes, the paper moves by the line spacing in force, and forms end
// where the printer would eject them.
#include <gtest/gtest.h>

#include <string>

#include "render/prn_render.h"

namespace {

std::vector<PrnPage> read(const std::string& bytes, int type, int form = prn_paper_form_units)
{
    return prn_read_job(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), type, form);
}

// The single glyph of a stream that prints one character.
PrnGlyph only_glyph(const std::string& bytes, int type)
{
    const auto pages = read(bytes, type);
    EXPECT_EQ(pages.size(), 1u);
    if (pages.size() != 1 || pages[0].glyphs.size() != 1) {
        ADD_FAILURE() << "not one glyph";
        return {};
    }
    return pages[0].glyphs[0];
}

std::string z(const char* s, size_t n)
{
    return std::string(s, n);
}

TEST(PrnRead, EachTypeReadsItsOwnSequences)
{
    // Every sequence as the printing layer sends it (with the zero byte
    // prn_puts adds), then one X: the X's modes and width.
    const double pica = prn_pitch_in, small = prn_condensed_pitch_in;
    struct Case {
        int type;
        std::string bytes;
        uint8_t style;
        double width;
    } cases[] = {
        {0, z("\x1bW\x01\0X", 5), PRN_WIDE, 2 * pica},
        {0, z("\x1bW\x01\0\x1bW\0X", 8), 0, pica},
        {0, z("\x1b\x0f\0X", 4), PRN_CONDENSED, small},
        {0, z("\x1bG\0\x1b-\x01\0X", 8), PRN_BOLD | PRN_UNDERLINE, pica},
        {0, z("\x1bS\x01\0X", 5), PRN_SCRIPT, pica},
        {0, z("\x1bS\0X", 4), PRN_SCRIPT, pica},  // the labels' raw ESC "S" 0
        {0, z("\x1bG\0\x1bW\x01\0\x1b@\0X", 11), 0, pica},  // reset ends every mode
        {1, z("\x0f\0X", 3), PRN_CONDENSED, small},
        {1, z("\x0f\0\x12\0X", 5), 0, pica},
        {2, z("\x1b\x0e\0X", 4), PRN_WIDE, 2 * pica},
        {2, z("\x0f\0X", 3), PRN_UNDERLINE, pica},  // the Tandy's SI underlines
        {2, z("\x1b\x14\0\x1b\x1f\0X", 7), PRN_CONDENSED | PRN_BOLD, small},
        {2, z("\x1b\x14\0\x1b\x1f\0\x1b\x13\0X", 10), 0, pica},  // reset = condensed_off
        {3, z("\x1b!\0\x1b[\0X", 7), PRN_WIDE | PRN_CONDENSED, 2 * small},
        {3, z("\x1bK\x02\0\x1bI\x01\0X", 9), PRN_BOLD | PRN_UNDERLINE, pica},
        {3, z("\x1bK\x02\0\x1bM\0X", 8), 0, pica},
        // Another type's sequence is not this type's: the Epson's condensed_on
        // is the Tandy's wide_off, its ESC "S" 0 nothing on a Toshiba.
        {2, z("\x1b\x0e\0\x1b\x0f\0X", 7), 0, pica},
        {0, z("\x1b\x0e\0X", 4), 0, pica},
        {3, z("\x1bS\0X", 4), 0, pica},
    };
    for (const Case& c : cases) {
        const PrnGlyph g = only_glyph(c.bytes, c.type);
        EXPECT_EQ(g.ch, U'X') << "type " << c.type << " case " << &c - cases;
        EXPECT_EQ(g.style, c.style) << "type " << c.type << " case " << &c - cases;
        EXPECT_DOUBLE_EQ(g.width_in, c.width) << "type " << c.type << " case " << &c - cases;
        EXPECT_DOUBLE_EQ(g.x_in, 0) << "type " << c.type << " case " << &c - cases;
    }
}

TEST(PrnRead, CharactersAreCodePage437AndControlsMoveTheHead)
{
    const auto pages = read(z("\xc9\xcd\xbb\0\r\xb0\xdb\x7f\x01 \x03\r\nA", 14), 0);
    ASSERT_EQ(pages.size(), 1u);
    const auto& g = pages[0].glyphs;
    ASSERT_EQ(g.size(), 6u);
    const char32_t want[] = {U'\u2554', U'\u2550', U'\u2557', U'\u2591', U'\u2588', U'A'};
    const double want_x[] = {0, 0.1, 0.2, 0, 0.1, 0};  // CR returns; DEL and 01h print nothing
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].ch, want[i]) << i;
        EXPECT_NEAR(g[i].x_in, want_x[i], 1e-9) << i;
    }
    EXPECT_EQ(g[5].y_units, prn_line_units);
}

TEST(PrnRead, LongLinesWrapAtTheCarriage)
{
    const auto pages = read(std::string(81, 'W'), 0);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].glyphs.size(), 81u);
    EXPECT_NEAR(pages[0].glyphs[79].x_in, 7.9, 1e-9);
    EXPECT_EQ(pages[0].glyphs[80].y_units, prn_line_units);
    EXPECT_EQ(pages[0].glyphs[80].x_in, 0);
}

TEST(PrnRead, FormsEndAtFormFeedsAndAfterTheirLastLine)
{
    struct Case {
        const char* what;
        std::string bytes;
        size_t forms;
    } cases[] = {
        {"one line", "A\r\n", 1},
        {"a form feed ends it; the next form is untouched", "A\r\n\f", 1},
        {"two form feeds leave a blank form", "A\f\f", 2},
        {"a form feed alone ejects a blank form", "\f", 1},
        {"nothing printed", std::string("\x1b@\0", 3), 0},
        {"66 lines fill a form", std::string(66, '\n'), 1},
        {"66 lines then a form feed: no blank form", std::string(66, '\n') + "\f", 1},
        {"67 lines go on to a second", std::string(67, '\n'), 2},
        {"text after 66 lines is on the second", std::string(66, '\n') + "B", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.bytes, 0).size(), c.forms) << c.what;
    const auto two = read(std::string(66, '\n') + "\n\nB", 0);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[1].glyphs.size(), 1u);
    EXPECT_EQ(two[1].glyphs[0].y_units, 2 * prn_line_units);
}

TEST(PrnRead, TightLinesAddUpToTheLabelPitch)
{
    // A 3.5-inch label of the script family: the title line at 1/6 inch,
    // then 34 line ends at 6/72 inch make the stock's 3 inches exactly.
    std::string label = "T\r\n" + z("\x1b" "A\x06\0", 4) + "U\r\n";
    label += std::string(33, '\n');
    const std::string run = label + "\x1b@" + label + "\x1b@" + label;
    const auto forms = read(run, 0, pdf_stocks[1].pitch_units);
    ASSERT_EQ(forms.size(), 3u);
    for (const PrnPage& f : forms) {
        ASSERT_EQ(f.glyphs.size(), 2u);
        EXPECT_EQ(f.glyphs[0].y_units, 0);
        EXPECT_EQ(f.glyphs[1].y_units, prn_line_units);
    }
    // After the spacing is set, each line moves 6/72 inch.
    const auto tight = read(z("\x1b" "A\x06\0", 4) + "\n\nV", 0);
    EXPECT_EQ(tight[0].glyphs[0].y_units, 2 * prn_tight_line_units);
}

}  // namespace
