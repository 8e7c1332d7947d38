// What the rendered print jobs take from the host: the font file of one
// family only (never fontconfig's nearest other family), and no paper size
// from a locale nobody chose.
#include "platform/host_print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(HostPrint, TheFontIsDejaVuSansMonoOrAClearMessage)
{
    std::string data, error;
    for (const bool bold : {false, true}) {
        ASSERT_TRUE(host_font_data("DejaVu Sans Mono", bold, data, error)) << error;
        ASSERT_GE(data.size(), 4u);
        EXPECT_EQ(data.substr(0, 4), std::string("\0\1\0\0", 4)) << "not a TrueType file";
    }
    data.clear();
    EXPECT_FALSE(host_font_data("Zelnor Missing Mono", false, data, error));
    EXPECT_EQ(error, "font \"Zelnor Missing Mono\" not found (install the package fonts-dejavu-core)");
}

TEST(HostPrint, TheCLocaleNamesNoPaper)
{
    for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
        ::setenv("LC_ALL", name, 1);
        int w = 0, h = 0;
        EXPECT_FALSE(host_locale_paper_mm(w, h)) << name << " gave " << w << " x " << h;
    }
    ::unsetenv("LC_ALL");
}

TEST(HostPrint, CodePage437GlyphsOfFramesAndBlocks)
{
    struct Case {
        uint8_t byte;
        char32_t ch;
    } cases[] = {{0x41, U'A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xB3, U'\u2502'},
                 {0xB0, U'\u2591'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0x9C, U'\u00A3'}};
    for (const Case& c : cases)
        EXPECT_EQ(host_cp437_char(c.byte), c.ch) << int(c.byte);
}

}  // namespace
