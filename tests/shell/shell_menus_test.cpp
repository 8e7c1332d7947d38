// Every menu of the shell: title, items, hot letters, place; a hot letter
// chooses its item at once, Esc does nothing.
#include "shell_fixture.h"

#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_menus.h"

namespace {

// Checks the shell's menus against one table of expected values. cases() holds the table, and both
// tests walk it: one compares what is drawn, the other what menu_choose returns for each hot
// letter. Both hide the main menu first, because start leaves it on the screen and the table shows
// it again itself. Each menu is hidden before the next one is shown.
struct MenuCase {
    // The address of the global pointer, not its value: the table is built once and outlives a
    // test, while TearDown frees the windows and the next start makes new ones. It is therefore
    // dereferenced only at the time of use.
    Window** menu;
    const char* title;
    bool centred;  // else at column 40 - width / 2
    int row;
    std::vector<std::string> items;
    std::string hot;  // the hot letter of each item, as shown
    std::vector<int> hot_pos;  // its position in the item
};

// items, hot and hot_pos run in parallel, one entry per item. Positions count from 0 and include
// the leading blanks: in "    Dos Shell " the four blanks are 0 to 3, D is 4 and the h is 9.
const std::vector<MenuCase>& cases()
{
    static const std::vector<MenuCase> c = {
        {&main_menu, " Zelnor Main ", false, 4,
         {"    Catalog a Diskette     ", "    Thumb thru Zelnor ", "    Index Reports ",
          "    Label Utilities  ", "    Database Utilities  ", "    Setup ", "    Dos Shell ",
          "    QUIT to DOS "},
         "CTILDShQ", {4, 4, 4, 4, 4, 4, 9, 4}},
        {&selection_menu, " Item Selection Criteria ", false, 5,
         {"    Disk and Tray Number     ", "    Category of Diskette ", "    Subject of Diskette",
          "    Filename ", "    Return "},
         "DCSFR", {4, 4, 4, 4, 4}},
        {&reports_menu, " Reports Menu ", true, 5,
         {"    Diskette Detail Listing          ", "    Tray Index Summary  ",
          "    Filename Index Listing/search ", "    Category Index Listing/search ",
          "    Subject Index Listing/search ", "    Title Index Listing/search ", "    Return "},
         "DTFCSIR", {4, 4, 4, 4, 4, 10, 4}},
        {&labels_menu, " Print Label Menu ", true, 6,
         {"    Cataloged Diskette Labels by DATE   ", "    Cataloged Diskette Labels by TRAY ",
          "    Backup Diskette Labels ", "    Print Label Alignment ", "    Return "},
         "DTBPR", {33, 33, 4, 4, 4}},
        {&dbutil_menu, " Database Utilities Zelnor ", false, 6,
         {"    Create New Index file        ", "    Rebuild Data file ",
          "    Set new path for database ", "    Create NEW database ",
          "    Destroy EXISTING database", "    Return "},
         "CbSNDR", {4, 6, 4, 11, 4, 4}},
    };
    return c;
}

}  // namespace

TEST_F(ShellTest, EveryMenuShowsItsTitleItemsAndHotLetters)
{
    start();
    menu_hide(main_menu);
    for (const MenuCase& m : cases()) {
        Window* w = *m.menu;
        ASSERT_NE(w, nullptr) << m.title;
        menu_show(w);
        // The two formulas agree for an even width and differ by one for an odd one: a width of 31
        // gives column 24 when centred, but 25 by the other rule.
        const int left = m.centred ? (80 - w->width) / 2 : 40 - w->width / 2;
        EXPECT_EQ(w->left, left) << m.title;
        EXPECT_EQ(w->top, m.row) << m.title;
        const std::string title = std::string("\xB4") + m.title + "\xC3";
        EXPECT_NE(row_text(m.row).find(title), std::string::npos)
            << m.title << ": " << show(row_text(m.row));
        for (size_t i = 0; i < m.items.size(); ++i) {
            // The title sits in the border on the menu's first row, so item 0 is one row below it.
            const int r = m.row + 1 + static_cast<int>(i);
            EXPECT_EQ(text_at(left + 2, r, m.items[i].size()), m.items[i])
                << m.title << " item " << i;
            const int hot_col = left + 2 + m.hot_pos[i];
            const char letter = m.hot[i];
            EXPECT_EQ(static_cast<char>(headless_char(hot_col, r)), letter)
                << m.title << " item " << i;
            // The item under the bar is left out, as the bar has colours of its own.
            if (w->cursor_row != static_cast<int>(i))
                EXPECT_EQ(attr_at(hot_col, r), 0xF4) << m.title << " item " << i;
        }
        menu_hide(w);
    }
}

TEST_F(ShellTest, AHotLetterChoosesItsItemAtOnceAndEscDoesNothing)
{
    start();
    menu_hide(main_menu);
    for (const MenuCase& m : cases()) {
        Window* w = *m.menu;
        // Shown once for all its letters, so a choice has to leave the menu usable for the next
        // call.
        menu_show(w);
        for (size_t i = 0; i < m.items.size(); ++i) {
            const char letter = m.hot[i];
            // Typed in the other case: the menu compares letters in upper case.
            const char typed = letter >= 'A' && letter <= 'Z' ? letter + 32 : letter;
            // Esc comes first in the queue, so menu_choose must read past it and return for the
            // letter only. If Esc ended the menu, the letter would be left in the queue.
            headless_push_key(KW_ESC);
            headless_push_text(std::string(1, typed));
            // The result is the item's index from 0: in the main menu c gives 0, and h, which is
            // shown and typed in lower case, gives 6.
            EXPECT_EQ(menu_choose(w), static_cast<int>(i)) << m.title << " letter " << typed;
            EXPECT_EQ(headless_keys_left(), 0u);
            EXPECT_EQ(w->cursor_row, static_cast<int>(i)) << "the bar moves to the item";
        }
        menu_hide(w);
    }
}
