// The Setup menus: hot letters choose at once, every choice writes the
// settings file and the printer line, and each menu opens on its first item.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/print.h"
#include "print_fixture.h"
#include "screen/screen.h"
#include "shell/setup_menus.h"
#include "shell/shell_globals.h"

namespace fs = std::filesystem;

namespace {

// The settings file, whatever the letter case of its host name.
std::string ini_text()
{
    fs::path path;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        std::string name = e.path().filename().string();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "zelnr.ini")
            path = e.path();
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool on_screen(const std::string& text)
{
    for (int row = 0; row < VIDEO_ROWS; ++row)
        if (headless_text(row).find(text) != std::string::npos)
            return true;
    return false;
}

void keys(const char* text)
{
    for (const char* p = text; *p; ++p)
        headless_push_key(kbd_word_for_char(static_cast<uint8_t>(*p)));
}

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        print_env_start();
        headless_on_dry(false);
        win_show(desk, 0, 1, 1);
        printer_select(0, 0);
    }
};

TEST_F(SetupTest, HotLettersChooseAndWriteTheSettingsAtOnce)
{
    // P: printer menu, T: Tandy, R: back; L: stock menu, 3: 3.5-inch, R, R.
    keys("PTRL3RR");
    setup();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(printer_type, 2);
    EXPECT_EQ(label_stock, 1);
    EXPECT_EQ(ini_text(), std::string(data_dir) + " 2 1");
    EXPECT_TRUE(on_screen("Selected printer is Tandy DMP200")) << headless_text(1);
    EXPECT_TRUE(on_screen("Label= 3.5 Disk Label")) << headless_text(1);
    EXPECT_FALSE(on_screen("Setup Menu"));  // every setup menu is gone
}

TEST_F(SetupTest, EveryItemOfBothMenus)
{
    const struct {
        const char* keys;
        int type, stock;
    } cases[] = {
        {"PERR", 0, 0}, {"PBRR", 1, 0}, {"PORR", 3, 0},  // 'o' of "Toshiba"
        {"LMRR", 3, 0}, {"L5RR", 3, 2}, {"LRR", 3, 2},
    };
    for (const auto& c : cases) {
        keys(c.keys);
        setup();
        EXPECT_EQ(printer_type, c.type) << c.keys;
        EXPECT_EQ(label_stock, c.stock) << c.keys;
        EXPECT_EQ(ini_text(), std::string(data_dir) + " " + std::to_string(c.type) + " " +
                                  std::to_string(c.stock))
            << c.keys;
    }
}

TEST_F(SetupTest, EachOpeningStartsOnTheFirstItem)
{
    // Leave the bar on "Select Label Type" (Down, Enter opens the stock menu).
    headless_push_keys({KW_DOWN, KW_ENTER});
    keys("RR");
    setup();
    // Reopened: Enter chooses "Select Printer Type" again, so T picks Tandy
    // (in the stock menu T would do nothing).
    headless_push_key(KW_ENTER);
    keys("TRR");
    setup();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(printer_type, 2);
    // The same for the printer menu: Down, Enter there chooses Brother ...
    keys("P");
    headless_push_keys({KW_DOWN, KW_ENTER});
    keys("RP");
    headless_push_key(KW_ENTER);  // ... and reopened, Enter chooses Epson
    keys("RR");
    setup();
    EXPECT_EQ(printer_type, 0);
}

}  // namespace
