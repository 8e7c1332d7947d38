// The field editor's keys and results, field_show, next_field and form_field.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/screen/screen_fixture.h"

namespace {

// Keys of a script: text is typed character by character, words as they are.
struct K {
    K(const char* text) : text(text) {}
    K(uint16_t word) : word(word) {}
    const char* text = nullptr;
    uint16_t word = 0;
};

void push(const std::vector<K>& keys) {
    for (const K& k : keys) {
        if (k.text) headless_push_text(k.text);
        else headless_push_key(k.word);
    }
}

int error_beeps() {
    int n = 0;
    for (const std::string& e : headless_events())
        if (e == "tone 800 75") ++n;
    return n;
}

constexpr uint16_t ctrl_d = 0x2004, ctrl_p = 0x1910, ctrl_w = 0x1117;

// Tick callbacks that record the screen at every key wait.
struct CursorCapture {
    static void snap(Clock*) {
        cols.push_back(headless_cursor_col());
        visible.push_back(headless_cursor_visible());
    }
    static inline std::vector<int> cols;
    static inline std::vector<bool> visible;
};
struct RowCapture {
    static void snap(Clock*) { rows.push_back(headless_text(7)); }
    static inline std::vector<std::string> rows;
};

using FieldEdit = ScreenTest;

TEST_F(FieldEdit, KeysAndResults) {
    struct Case {
        const char* name;
        const char* initial;
        int len, type;
        std::vector<K> keys;
        int result;
        const char* text;    // buf afterwards
        const char* screen;  // the field's cells afterwards
        int beeps;
    };
    const std::vector<Case> cases = {
        {"capital first letter", "", 10, 1, {"abc", KW_ENTER}, 0, "Abc", "Abc       ", 0},
        {"numbers reject letters", "", 3, 3, {"a-12", KW_ENTER}, 0, "-12", "-12", 1},
        {"restricted text", "", 6, 2, {"a1 b;", KW_ENTER}, 0, "A b;", "A b;  ", 1},
        {"type 4 keeps lower case", "", 5, 4, {"ab", KW_ENTER}, 0, "ab", "ab   ", 0},
        {"masked entry", "", 5, 42, {"pw", KW_ENTER}, 0, "**", "**   ", 0},
        {"the last cell is overwritten", "", 3, 1, {"abcde", KW_ENTER}, 0, "Abe", "Abe", 0},
        {"typing goes on at the end", "old", 6, 1, {"er", KW_ENTER}, 0, "older", "older ", 0},
        {"Home then overwrite", "hello", 8, 1, {KW_HOME, "j", KW_ENTER}, 0, "Jello", "Jello   ", 0},
        {"Right stops at the end of the text", "ab", 5, 1,
         {KW_HOME, KW_RIGHT, KW_RIGHT, KW_RIGHT, KW_RIGHT, "c", KW_ENTER}, 0, "abc", "abc  ", 0},
        {"Left at the start beeps", "ab", 5, 1, {KW_HOME, KW_LEFT, KW_ENTER}, 0, "ab", "ab   ", 1},
        {"Left then overwrite", "abc", 5, 1, {KW_LEFT, "x", KW_ENTER}, 0, "abx", "abx  ", 0},
        {"End on the last cell beeps", "abc", 3, 1, {KW_END, KW_ENTER}, 0, "abc", "abc", 1},
        {"End goes to the end of the text", "abc", 6, 1, {KW_HOME, KW_END, "d", KW_ENTER}, 0,
         "abcd", "abcd  ", 0},
        {"Del empties the field", "hello", 6, 1, {KW_DEL, KW_ENTER}, 0, "", "______", 0},
        {"Del then type", "hello", 6, 1, {KW_DEL, "xy", KW_ENTER}, 0, "Xy", "Xy____", 0},
        {"Backspace at the end", "abc", 10, 1, {KW_BACKSPACE, KW_ENTER}, 0, "ab", "ab_       ", 0},
        {"Backspace twice at the end", "abc", 10, 1, {KW_BACKSPACE, KW_BACKSPACE, "z", KW_ENTER},
         0, "az", "az_       ", 0},
        {"Backspace on a full last cell", "abc", 3, 1, {KW_BACKSPACE, "z", KW_ENTER}, 0, "abz",
         "abz", 0},
        {"Backspace on the empty last cell", "abc", 3, 1,
         {KW_BACKSPACE, KW_BACKSPACE, KW_ENTER}, 0, "a", "a__", 0},
        {"Backspace inside the text removes the character under the cursor", "abcd", 10, 1,
         {KW_HOME, KW_RIGHT, KW_RIGHT, KW_BACKSPACE, "X", KW_ENTER}, 0, "aXd", "aXd_      ", 0},
        {"Backspace at the start of a text does nothing", "abc", 5, 1,
         {KW_HOME, KW_BACKSPACE, KW_ENTER}, 0, "abc", "abc  ", 0},
        {"Backspace in an empty field beeps", "", 5, 1, {KW_BACKSPACE, KW_ENTER}, 0, "", "     ", 1},
        {"initial text cut at the length", "abcdefgh", 4, 1, {KW_ENTER}, 0, "abcd", "abcd", 0},
        {"Tab", "a", 3, 1, {KW_TAB}, 9, "a", "a  ", 0},
        {"Esc keeps the typed text", "ab", 5, 1, {"cd", KW_ESC}, 90, "abcd", "abcd ", 0},
        {"Ctrl-D", "", 3, 1, {ctrl_d}, 4, "", "   ", 0},
        {"Ctrl-P", "", 3, 1, {ctrl_p}, 16, "", "   ", 0},
        {"Ctrl-W", "", 3, 1, {ctrl_w}, 23, "", "   ", 0},
        {"Up", "x", 3, 1, {KW_UP}, -72, "x", "x  ", 0},
        {"Down", "x", 3, 1, {KW_DOWN}, -80, "x", "x  ", 0},
        {"F1", "x", 3, 1, {KW_F1}, -59, "x", "x  ", 0},
        {"other keys are ignored", "", 4, 1, {KW_INS, KW_PGUP, KW_CTRL_Z, 0x0100, "q", KW_ENTER},
         0, "Q", "Q   ", 0},
        {"Ctrl-C is not a key", "", 4, 1, {KW_CTRL_C, "q", KW_ENTER}, 0, "Q", "Q   ", 0},
    };
    for (const Case& c : cases) {
        start(false);
        char buf[80];
        std::memset(buf, '#', sizeof buf);
        std::strcpy(buf, c.initial);
        push(c.keys);
        const int result = field_edit(11, 6, c.len, buf, c.type);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_STREQ(buf, c.text) << c.name;
        EXPECT_EQ(row_text(5, 10, 10 + c.len - 1), c.screen) << c.name;
        EXPECT_EQ(error_beeps(), c.beeps) << c.name;
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
        const size_t limit = std::max(std::strlen(c.initial), size_t(c.len)) + 1;
        EXPECT_EQ(buf[limit], '#') << c.name << ": wrote past the field";
        EXPECT_EQ(headless_cursor_visible(), c.result == FIELD_F1) << c.name;
        if (c.screen[0] != ' ') EXPECT_EQ(headless_attr(10, 5), 0x1F) << c.name;
    }
}

// Typed UTF-8, as the terminal back end decodes it, lands in a text field as
// its code page 437 character (the byte the catalogue stores and the screen
// shows as that glyph); a character the code page lacks, or one the field
// type refuses, gives the error tone and stores nothing.
TEST_F(FieldEdit, TypedUtf8) {
    struct Case {
        const char* typed;  // UTF-8, as the terminal sends it
        int type;
        const char* text;   // CP437 bytes stored
        int beeps;
    };
    const Case cases[] = {
        {"Caf\xc3\xa9", 1, "Caf\x82", 0},             // é
        {"Stra\xc3\x9f" "e", 1, "Stra\xe1" "e", 0},     // ß
        {"\xc3\x9c" "ber", 1, "\x9a" "ber", 0},         // Ü
        {"\xc3\xa9t\xc3\xa9", 4, "\x82t\x82", 0},      // a first é stays small
        {"\xc2\xbd \xce\xb1\xe2\x94\x80", 1, "\xab \xe0\xc4", 0},  // ½ α ─
        {"1\xe2\x82\xac" "2", 1, "12", 1},            // € is not in the code page
        {"\xe2\x9c\x93\xf0\x9f\x98\x80", 1, "", 2},  // ✓ and an emoji
        {"4\xc3\xa9", 3, "4", 1},                     // a number field takes digits only
        {"A\xc3\x9f", 2, "A", 1},                     // restricted text: no ß
    };
    for (const Case& c : cases) {
        start(false);
        char buf[80] = {};
        for (uint16_t w : kbd_decode_all(c.typed)) headless_push_key(w);
        headless_push_key(KW_ENTER);
        EXPECT_EQ(field_edit(11, 6, 10, buf, c.type), FIELD_ENTER) << c.typed;
        EXPECT_STREQ(buf, c.text) << c.typed;
        EXPECT_EQ(row_text(5, 10, 9 + int(std::strlen(c.text))), c.text) << c.typed;
        EXPECT_EQ(error_beeps(), c.beeps) << c.typed;
    }
}

TEST_F(FieldEdit, CursorFollowsTheEditingPosition) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 1, 1), 0);
    Clock* clock = nullptr;
    ASSERT_EQ(clock_attach(w, clock, 0, 0, 7, 0, CursorCapture::snap), 0);
    CursorCapture::cols.clear();
    CursorCapture::visible.clear();
    char buf[8] = "ab";
    headless_push_keys({KW_HOME, KW_RIGHT, KW_END, KW_ENTER});
    field_edit(21, 4, 5, buf, 1);
    clock_detach(clock);
    // One capture per key wait: before Home, Right, End and Enter.
    ASSERT_EQ(CursorCapture::cols.size(), 4u);
    EXPECT_EQ(CursorCapture::cols[0], 22);  // after the text
    EXPECT_EQ(CursorCapture::cols[1], 20);  // Home
    EXPECT_EQ(CursorCapture::cols[2], 21);  // Right
    EXPECT_EQ(CursorCapture::cols[3], 22);  // End
    EXPECT_TRUE(CursorCapture::visible[3]);
    EXPECT_FALSE(headless_cursor_visible());
}

TEST_F(FieldEdit, ZeroLengthChangesNothing) {
    char buf[4] = "abc";
    EXPECT_EQ(field_edit(1, 1, 0, buf, 1), FIELD_ENTER);
    EXPECT_STREQ(buf, "abc");
}

TEST_F(FieldEdit, FieldShow) {
    field_show(3, 5, " ...... ", "Disk");
    EXPECT_EQ(row_text(2, 4, 11), " Disk.. ");
    EXPECT_EQ(headless_attr(4, 2), 0xF1);
    EXPECT_EQ(headless_attr(5, 2), 0xF1);
}

TEST(NextField, Rule) {
    struct Case {
        int current, result, next;
    };
    const Case cases[] = {
        {0, 0, 1},   {4, 9, 5},   {5, 0, 0},     {5, -80, 0},  {0, -72, 5},  {3, -72, 2},
        {2, 4, 4},   {2, 16, 16}, {2, 23, 23},   {2, 27, 27},  {2, 90, 90},  {2, -59, -59},
        {2, -1, 2},  {2, 100, 2}, {7, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_field(c.current, c.result), c.next)
            << "current " << c.current << " result " << c.result;
}

using FormField = ScreenTest;

TEST_F(FormField, ResultsAndRedraw) {
    struct Case {
        int index;
        std::vector<K> keys;
        int next;
        char filler;
    };
    const std::vector<Case> cases = {
        {0, {"ab", KW_ENTER}, 1, '.'}, {5, {KW_ENTER}, 6, '.'},  {5, {KW_TAB}, 0, ' '},
        {0, {KW_UP}, 5, ' '},          {2, {KW_DOWN}, 3, ' '},   {2, {KW_ESC}, 90, ' '},
        {2, {ctrl_d}, 4, ' '},         {2, {ctrl_p}, 16, ' '},   {2, {ctrl_w}, 23, ' '},
        {2, {KW_F1}, -59, ' '},
    };
    for (const Case& c : cases) {
        start(false);
        char buf[16] = "";
        push(c.keys);
        EXPECT_EQ(form_field(4, 10, 8, buf, 1, c.index, 1), c.next) << "index " << c.index;
        const std::string body = std::string(buf) + std::string(8 - std::strlen(buf), c.filler);
        EXPECT_EQ(row_text(4, 10, 19), " " + body + " ") << "index " << c.index;
        EXPECT_EQ(row_attrs(4, 10, 11), "F1F1");
    }
}

TEST_F(FormField, TemplatesWhileEditing) {
    Window* w = nullptr;
    ASSERT_GT(win_create(w, 1, 1), 0);
    Clock* clock = nullptr;
    ASSERT_EQ(clock_attach(w, clock, 0, 0, 7, 0, RowCapture::snap), 0);
    struct Case {
        int number, width;
        std::string shown;
    };
    const Case cases[] = {
        {2, 30, "[" + std::string(15, '_') + "^" + std::string(14, '_') + "]"},
        {1, 5, "[_____]"},
    };
    for (const Case& c : cases) {
        RowCapture::rows.clear();
        char buf[40] = "";
        headless_push_key(KW_ENTER);
        form_field(7, 3, c.width, buf, 1, 0, c.number);
        ASSERT_FALSE(RowCapture::rows.empty());
        EXPECT_EQ(RowCapture::rows.back().substr(3, c.shown.size()), c.shown) << "field " << c.number;
        EXPECT_EQ(headless_attr(3, 7), 0xF1);
    }
    clock_detach(clock);
    // Another ending key than Enter leaves blanks in place of the dots.
    char buf[8] = "";
    RowCapture::rows.clear();
    headless_push_key(KW_ESC);
    form_field(9, 0, 3, buf, 1, 0, 1);
    EXPECT_EQ(row_text(9, 0, 4), "     ");
}

}  // namespace

namespace {

using PastedText = ScreenTest;

// A paste fills the field as text: its newlines, tabs and Esc are not keys,
// a letter a number field refuses is dropped without a tone, and the field
// ends only on a key the user types.
TEST_F(PastedText, FillsAFieldAsText) {
    struct Case {
        const char* name;
        int len, type;
        const char* paste;
        const char* text;  // buf after the typed Enter
    };
    const Case cases[] = {
        {"letters", 10, FIELD_TEXT, "hello", "Hello"},
        {"newline and tab", 12, FIELD_TEXT, "ab\ncd\tef\n", "Abcdef"},
        {"Esc inside", 8, FIELD_TEXT, "x\x1by", "Xy"},
        {"longer than the field", 4, FIELD_TEXT, "abcdefg", "Abcg"},
        {"numbers", 5, FIELD_NUMBER, "1a2b-3", "12-3"},
    };
    for (const Case& c : cases) {
        headless_events_clear();
        char buf[70] = "";
        headless_push_paste(c.paste);
        headless_push_key(0x1C0D);  // Enter, typed
        EXPECT_EQ(field_edit(5, 3, c.len, buf, c.type), FIELD_ENTER) << c.name;
        EXPECT_STREQ(buf, c.text) << c.name;
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
        EXPECT_EQ(error_beeps(), 0) << c.name << ": " << events_text();
    }
}

// Outside a field a paste is dropped whole: no menu, prompt or dialog takes
// its letters or its newline as answers; what is typed afterwards is read.
TEST_F(PastedText, IsNeverTakenAsKeysOutsideAField) {
    headless_push_paste(std::string(2000, 'a') + "\ny\nddddd\nyyyyy\n");
    headless_push_text("q");
    EXPECT_EQ(key_wait(), 'q');
    EXPECT_EQ(headless_keys_left(), 0u);

    headless_push_paste("yyy\n");
    EXPECT_FALSE(key_poll());  // a poll never reports a key kbd_read would drop
    EXPECT_EQ(headless_keys_left(), 0u);
    headless_push_paste("y");
    headless_push_text("x");
    EXPECT_TRUE(key_poll());
    EXPECT_EQ(key_read(), 0x2D78);

    // Enter typed ends the field before the paste that follows it comes in:
    // the paste is dropped by the next reader, not typed into it.
    char buf[70] = "";
    headless_push_text("a\r");
    headless_push_paste("ddd\ny");
    headless_push_text("z");
    EXPECT_EQ(field_edit(5, 3, 10, buf, FIELD_TEXT), FIELD_ENTER);
    EXPECT_STREQ(buf, "A");
    EXPECT_EQ(key_wait(), 'z');
}

}  // namespace
