// Menus: layout and colours, navigation, hot letters, exit keys and hooks;
// key_wait codes; the message line; tones and the bell.
#include <vector>

#include "tests/screen/screen_fixture.h"

namespace {

const MenuColors program_colors = {0, 15, 4, 10, 0};
FrameSpec program_frame = {0, 15, 's', 's'};
ShadowSpec program_shadow = {3, 0, 0xDB};
const char* const items[] = {"Catalog", "Browse", "Print", "Backup", "Return", nullptr};
const int hot[] = {0, 0, 0, 0, 0};

MenuDef make_def(bool with_hot) {
    MenuDef d;
    d.colors = &program_colors;
    d.frame = &program_frame;
    d.shadow = &program_shadow;
    d.keys = &menu_keys_program;
    d.title_fg = 0;
    d.title_bg = 15;
    d.title = "Menu";
    d.fill = ' ';
    d.items = items;
    d.hot = with_hot ? hot : nullptr;
    return d;
}

class Menus : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        def = make_def(true);
        ASSERT_EQ(menu_create(win, &def, nullptr, 0, 0), 0);
        ASSERT_EQ(win_show(win, 10, 5, 1), 0);
    }
    MenuDef def;
    Window* win = nullptr;
};

// Screen row of item i: the frame row below the window's top (shadow at the bottom).
int item_row(int i) { return 6 + i; }

TEST_F(Menus, LayoutAndColours) {
    EXPECT_EQ(win->width, 7 + 2 + 1);
    EXPECT_EQ(win->height, 5 + 2 + 1);
    EXPECT_EQ(def.last, 4);
    EXPECT_EQ(def.rows, 5);
    // Shadow bottom-left: the frame starts one column right.
    EXPECT_EQ(headless_char(11, 5), 0xDA);
    EXPECT_EQ(row_text(5, 13, 16), "Menu");  // (10 - 4) / 2 = 3 from the window edge
    EXPECT_EQ(row_text(item_row(0), 12, 18), "Catalog");
    EXPECT_EQ(row_text(item_row(4), 12, 18), "Return ");
    // Bar on item 0 over the whole interior row; others in item colours with a
    // red hot letter.
    EXPECT_EQ(row_attrs(item_row(0), 12, 18), "0A0A0A0A0A0A0A");
    EXPECT_EQ(row_attrs(item_row(1), 12, 18), "F4F0F0F0F0F0F0");
    EXPECT_EQ(headless_char(10, 12), 0xDB);      // the shadow's bottom row
    EXPECT_EQ(headless_char(10, 5), ' ');        // open top-left corner
    EXPECT_EQ(headless_char(19, 12), ' ');       // open bottom-right corner
}

TEST_F(Menus, NavigationKeys) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        int result;
    };
    const std::vector<Case> cases = {
        {"Enter", {KW_ENTER}, 0},
        {"Down Down Enter", {KW_DOWN, KW_DOWN, KW_ENTER}, 2},
        {"Up wraps to the last", {KW_UP, KW_ENTER}, 4},
        {"Down wraps to the first", {KW_END, KW_DOWN, KW_ENTER}, 0},
        {"End", {KW_END, KW_ENTER}, 4},
        {"Home", {KW_END, KW_HOME, KW_ENTER}, 0},
        {"Esc PgUp PgDn F1 ignored", {KW_ESC, KW_PGUP, KW_PGDN, KW_F1, KW_ENTER}, 0},
        {"a letter without an item", {kbd_word_for_char('z'), KW_DOWN, KW_ENTER}, 1},
        {"hot letter in lower case", {kbd_word_for_char('p')}, 2},
        {"hot letter in upper case", {kbd_word_for_char('R')}, 4},
        {"two items share B: the first wins", {kbd_word_for_char('b')}, 1},
        {"Ctrl-C is swallowed", {KW_CTRL_C, KW_DOWN, KW_ENTER}, 1},
    };
    for (const Case& c : cases) {
        menu_bar(win, 0);
        for (uint16_t k : c.keys) headless_push_key(k);
        EXPECT_EQ(menu_select(win), c.result) << c.name;
        EXPECT_EQ(win->cursor_row, c.result) << c.name;
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
        // The bar is drawn on the chosen item and on no other.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(headless_attr(13, item_row(i)), i == c.result ? 0x0A : 0xF0)
                << c.name << ", item " << i;
    }
}

TEST_F(Menus, TheBarStaysWhereItWasChosen) {
    headless_push_keys({KW_DOWN, KW_DOWN, KW_DOWN, KW_ENTER});
    EXPECT_EQ(menu_select(win), 3);
    win_hide(win);
    win_show(win, 10, 5, 1);
    EXPECT_EQ(headless_attr(13, item_row(3)), 0x0A);
    headless_push_key(KW_ENTER);
    EXPECT_EQ(menu_select(win), 3);
}

TEST_F(Menus, TakingTheBarOffRestoresTheHotLetter) {
    menu_bar(win, 2);
    EXPECT_EQ(headless_attr(12, item_row(2)), 0x0A);
    menu_bar(win, 3);
    EXPECT_EQ(headless_attr(12, item_row(2)), 0xF4);
    EXPECT_EQ(headless_attr(13, item_row(2)), 0xF0);
    EXPECT_EQ(menu_bar(win, 9), -1);
    Window* plain = nullptr;
    ASSERT_GT(win_create(plain, 3, 3), 0);
    EXPECT_EQ(menu_bar(plain, 0), -1);
}

// On a monochrome display every colour of a menu record looks alike, so the
// hot letters are marked by intensity instead: bold in plain items, plain in
// bold ones; after the bar has been on an item and left it as well. Colour
// displays keep the record's hot colour (checked above).
TEST_F(Menus, HotLettersOnAMonochromeDisplay) {
    struct Case {
        const char* what;
        MenuColors colors;
        int item_attr, hot_attr;
    };
    const Case cases[] = {
        {"the program's menus", {0, 15, 4, 10, 0}, 0xF0, 0xF8},
        {"the sort menu", {11, 1, 15, 0, 15}, 0x1B, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_free_all();
        start(true);
        MenuDef d = make_def(true);
        d.colors = &c.colors;
        Window* w = nullptr;
        ASSERT_EQ(menu_create(w, &d, nullptr, 0, 0), 0);
        ASSERT_EQ(win_show(w, 10, 5, 1), 0);
        EXPECT_EQ(headless_attr(12, item_row(1)), c.hot_attr);
        EXPECT_EQ(headless_attr(13, item_row(1)), c.item_attr);
        headless_push_keys({KW_DOWN, KW_DOWN, KW_ENTER});
        EXPECT_EQ(menu_select(w), 2);
        EXPECT_EQ(headless_attr(12, item_row(0)), c.hot_attr);  // the bar has left item 0
        EXPECT_EQ(headless_attr(12, item_row(1)), c.hot_attr);
        EXPECT_EQ(headless_attr(13, item_row(1)), c.item_attr);
    }
}

TEST_F(Menus, WithoutHotLettersAnUnboundKeyIsReturned) {
    MenuDef plain = make_def(false);
    Window* w = nullptr;
    ASSERT_EQ(menu_create(w, &plain, nullptr, 0, 0), 0);
    headless_push_keys({KW_DOWN, kbd_word_for_char('x')});
    EXPECT_EQ(menu_select(w), int(kbd_word_for_char('x')));
    EXPECT_EQ(w->cursor_row, 1);
    // Hot letters are not coloured when there are none.
    EXPECT_EQ(w->cells[1 * w->width + 2].attr, 0xF0);
}

std::vector<uint16_t> hook_calls;
void record_hook(Window*, uint16_t key) { hook_calls.push_back(key); }

TEST_F(Menus, ExitKeysAndCallbackHooks) {
    static const uint16_t exits[] = {KW_ESC, KW_F1, 0};
    MenuKeys keys = menu_keys_program;
    keys.exit_keys = exits;
    keys.callback_b_key = KW_F10;
    def.keys = &keys;
    headless_push_keys({KW_PGDN, KW_F10, KW_F1});
    EXPECT_EQ(menu_select(win), -1);  // callbacks without hooks do nothing
    hook_calls.clear();
    menu_set_hooks(record_hook, record_hook);
    headless_push_keys({KW_PGDN, KW_F10, KW_DOWN, KW_ESC});
    EXPECT_EQ(menu_select(win), -1);
    EXPECT_EQ(hook_calls, (std::vector<uint16_t>{KW_PGDN, KW_F10}));
    EXPECT_EQ(win->cursor_row, 1);
    menu_set_hooks(nullptr, nullptr);
}

TEST_F(Menus, SizeGivenByTheCaller) {
    MenuDef d = make_def(true);
    Window* w = nullptr;
    ASSERT_EQ(menu_create(w, &d, nullptr, 20, 6), 0);
    EXPECT_EQ(w->width, 20);
    EXPECT_EQ(d.rows, 3);  // 6 - 2 for the frame - 1 for the shadow
    headless_push_keys({KW_UP, KW_ENTER});
    EXPECT_EQ(menu_select(w), 2);
}

using Keys = ScreenTest;

TEST_F(Keys, KeyWaitCodes) {
    struct Case {
        uint16_t word;
        int code;
    };
    const Case cases[] = {
        {0x2C1A, -1},  {0x4800, -72}, {0x2348, 72},  {0x3B00, -59}, {0x4400, -68},
        {0x1C0D, 13},  {0x011B, 27},  {0x0F09, 9},   {0x0E08, 8},   {0x2004, 4},
        {0x1910, 16},  {0x1117, 23},  {0x4700, -71}, {0x4F00, -79}, {0x5000, -80},
        {0x5300, -83}, {0x2300, -35}, {0x48E0, -72}, {0x1E61, 'a'}, {0x0084, 0x84},
    };
    for (const Case& c : cases) {
        headless_push_key(c.word);
        EXPECT_EQ(key_wait(), c.code) << std::hex << "word " << c.word;
    }
}

TEST_F(Keys, CtrlCRingsTheBellAndIsNotAKey) {
    headless_push_keys({KW_CTRL_C, 0x1E61});
    EXPECT_EQ(key_wait(), 'a');
    EXPECT_EQ(events_text(), "bell");
    headless_push_keys({KW_CTRL_C, KW_CTRL_C, KW_UP});
    EXPECT_EQ(key_read(), KW_UP);
    EXPECT_EQ(events_text(), "bell; bell; bell");
    static int breaks = 0;
    key_set_break_hook([] { ++breaks; });
    headless_push_keys({KW_CTRL_C, KW_UP});
    EXPECT_EQ(key_read(), KW_UP);
    EXPECT_EQ(breaks, 1);
    key_set_break_hook(nullptr);
}

TEST_F(Keys, PollDoesNotTakeTheKey) {
    EXPECT_FALSE(key_poll());
    headless_push_key(KW_ENTER);
    EXPECT_TRUE(key_poll());
    EXPECT_TRUE(key_poll());
    EXPECT_EQ(key_read(), KW_ENTER);
    EXPECT_FALSE(key_poll());
}

// key_discard drops the keys typed ahead while the program was busy, never a
// key given as an answer.
TEST_F(Keys, DiscardDropsOnlyKeysTypedAhead) {
    headless_push_text("a");
    headless_type_ahead("bc");
    headless_push_text("d");
    key_discard();
    EXPECT_EQ(key_wait(), 'a');
    key_discard();
    EXPECT_EQ(key_wait(), 'd');
    EXPECT_EQ(headless_keys_left(), 0u);
    headless_type_ahead("xy");
    EXPECT_EQ(key_wait(), 'x') << "a key typed ahead is still a key when not dropped";
    key_discard();
    EXPECT_EQ(headless_keys_left(), 0u);
}

// A Ctrl-C waiting is no key for the poll: were it reported, the caller's
// read would swallow it and then wait for a key the user never typed (the
// title animation and the abort check of a reading would stall).
TEST_F(Keys, PollDropsCtrlCWithTheBell) {
    struct Case {
        std::vector<uint16_t> queued;
        bool waiting;
        size_t left;
        const char* events;
    };
    const Case cases[] = {
        {{KW_CTRL_C}, false, 0, "bell"},
        {{KW_CTRL_C, KW_CTRL_C}, false, 0, "bell; bell"},
        {{KW_CTRL_C, KW_ESC}, true, 1, "bell"},
        {{KW_ESC, KW_CTRL_C}, true, 2, ""},
    };
    for (const Case& c : cases) {
        headless_reset();
        for (uint16_t w : c.queued) headless_push_key(w);
        EXPECT_EQ(key_poll(), c.waiting) << "case " << &c - cases;
        EXPECT_EQ(kbd_poll(), c.waiting) << "case " << &c - cases;
        EXPECT_EQ(headless_keys_left(), c.left) << "case " << &c - cases;
        EXPECT_EQ(events_text(), c.events) << "case " << &c - cases;
        if (c.waiting) {
            EXPECT_EQ(key_read(), KW_ESC);
        }
        headless_reset();
    }
}

TEST_F(Keys, ADryScriptInEscapeModeGivesEsc) {
    headless_on_dry(true);
    EXPECT_EQ(key_wait(), 27);
    headless_on_dry(false);
}

TEST(HeadlessDeath, ADryScriptFailsLoudly) {
    video_use_headless();
    headless_reset();
    ASSERT_EQ(vid_init(), 3);
    EXPECT_EXIT(key_read(), ::testing::ExitedWithCode(99), "key script ran dry");
}

using MessageLine = ScreenTest;

TEST_F(MessageLine, BoxAndText) {
    const std::string edge = std::string("\xB0\xC6") + std::string(76, '\xCD') + "\xB5\xB0";
    msg_line("Press any key");
    EXPECT_EQ(headless_text(22), edge);
    EXPECT_EQ(headless_text(24), edge);
    EXPECT_EQ(headless_text(23), " Press any key" + std::string(66, ' '));
    EXPECT_EQ(headless_attr(0, 22), 0xF1);
    EXPECT_EQ(headless_attr(79, 24), 0xF1);
    EXPECT_EQ(headless_attr(0, 23), 0xF1);
    EXPECT_EQ(row_attrs(23, 1, 3), "F0F0F0");
    EXPECT_EQ(headless_attr(14, 23), 0xF1);
    msg_line(" ");
    EXPECT_EQ(headless_text(22), edge);
    EXPECT_EQ(headless_text(23), std::string(80, ' '));
    EXPECT_EQ(headless_text(24), edge);
    // A long text is clipped at the screen's edge.
    msg_line(std::string(100, 'x').c_str());
    EXPECT_EQ(headless_text(23), " " + std::string(79, 'x'));
    EXPECT_EQ(headless_text(24), edge);
}

TEST_F(MessageLine, TonesAndBell) {
    struct Case {
        void (*run)();
        const char* events;
    };
    const Case cases[] = {
        {beep_attention, "tone 1000 100"},
        {beep_error, "tone 800 75; delay 100; tone 400 90"},
        {[] { tone(800, 40); }, "tone 800 75"},
        {[] { tone(0, 40); }, "delay 40"},
        {[] { delay_ticks(250); }, "delay 250"},
        {beep_bell, "bell"},
    };
    for (const Case& c : cases) {
        headless_events_clear();
        c.run();
        EXPECT_EQ(events_text(), c.events);
    }
}

}  // namespace
