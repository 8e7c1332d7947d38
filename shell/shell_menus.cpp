// The shell's menu definitions and their show / hide / select wrappers.
#include "shell/shell_menus.h"

#include <string_view>

#include "shell/shell_globals.h"

// ---- File-local constants ---------------------------------------------------------------

namespace {

// Every shell menu: items black on white, hot letters red, bar light green on
// black, single frame black on white, full-block shadow at the bottom left.
// Literal numbers: the same on colour and monochrome displays.
const MenuColors kColors = {0, 15, 4, 10, 0};
// All five menu definitions are given the address of this one record, so a change here reaches
// every shell menu.
FrameSpec menu_frame = {0, 15, 's', 's'};
ShadowSpec menu_shadow = {3, 0, 0xDB};

// The hot letter's position: the first occurrence of c after the four
// leading blanks, or (last) its last occurrence.
constexpr int hot(const char* item, char c, bool last = false)
{
    const std::string_view s(item);
    // The search is case-sensitive and counts from 0: 'h' in "    Dos Shell " gives 9, just past
    // the capital S at 8. A letter that does not occur gives npos, which becomes -1 as an int, so
    // a reworded item must still contain its hot letter.
    return static_cast<int>(last ? s.rfind(c) : s.find(c, 4));
}

// The order must match MainItem, because main_loop switches on the item number. The nullptr ends
// the list and has no entry in kMainHot.
constexpr const char* kMainItems[] = {
    "    Catalog a Diskette     ", "    Thumb thru Zelnor ", "    Index Reports ",
    "    Label Utilities  ",       "    Database Utilities  ", "    Setup ",
    "    Dos Shell ",              "    QUIT to DOS ",         nullptr};
// D and S already select Database Utilities and Setup, so Dos Shell uses its h.
constexpr int kMainHot[] = {
    hot(kMainItems[0], 'C'), hot(kMainItems[1], 'T'),
    hot(kMainItems[2], 'I'),          hot(kMainItems[3], 'L'),
    hot(kMainItems[4], 'D'),    hot(kMainItems[5], 'S'),
    hot(kMainItems[6], 'h'),              hot(kMainItems[7], 'Q')};

// thumb_thru passes the item number plus 1 as the browse mode: Filename is item 3 and gives mode
// 4. Reordering the items would change the modes.
constexpr const char* kSelectionItems[] = {
    "    Disk and Tray Number     ", "    Category of Diskette ", "    Subject of Diskette",
    "    Filename ", "    Return ", nullptr};
constexpr int kSelectionHot[] = {
    hot(kSelectionItems[0], 'D'), hot(kSelectionItems[1], 'C'),
    hot(kSelectionItems[2], 'S'), hot(kSelectionItems[3], 'F'), hot(kSelectionItems[4], 'R')};

constexpr const char* kReportItems[] = {
    "    Diskette Detail Listing          ", "    Tray Index Summary  ",
    "    Filename Index Listing/search ",    "    Category Index Listing/search ",
    "    Subject Index Listing/search ",     "    Title Index Listing/search ",
    "    Return ", nullptr};
constexpr int kReportHot[] = {
    hot(kReportItems[0], 'D'), hot(kReportItems[1], 'T'),
    hot(kReportItems[2], 'F'),    hot(kReportItems[3], 'C'),
    hot(kReportItems[4], 'S'),     hot(kReportItems[5], 'I'),
    hot(kReportItems[6], 'R')};

constexpr const char* kLabelItems[] = {
    "    Cataloged Diskette Labels by DATE   ", "    Cataloged Diskette Labels by TRAY ",
    "    Backup Diskette Labels ", "    Print Label Alignment ", "    Return ", nullptr};
// DATE needs the backward search: the first D of that item, at 14, starts Diskette, while the
// last, at 33, starts DATE.
constexpr int kLabelHot[] = {
    hot(kLabelItems[0], 'D', true),
    hot(kLabelItems[1], 'T'), hot(kLabelItems[2], 'B'),
    hot(kLabelItems[3], 'P'), hot(kLabelItems[4], 'R')};

constexpr const char* kDbutilItems[] = {
    "    Create New Index file        ", "    Rebuild Data file ",
    "    Set new path for database ",    "    Create NEW database ",
    "    Destroy EXISTING database",     "    Return ", nullptr};
// The b at position 6 and the N at 11 keep these two items apart from the R of Return and the C of
// the first item.
constexpr int kDbutilHot[] = {
    hot(kDbutilItems[0], 'C'), hot(kDbutilItems[1], 'b'),
    hot(kDbutilItems[2], 'S'),    hot(kDbutilItems[3], 'N'),
    hot(kDbutilItems[4], 'D'),     hot(kDbutilItems[5], 'R')};

MenuDef menu_def(const char* title, const char* const* items, const int* hot_positions)
{
    return menu_define(&kColors, &menu_frame, &menu_shadow, &menu_keys_program, 0, 15, title,
                       items, hot_positions);
}

// In code page 437, B4 and C3 are line junctions, so the title looks set into the single frame
// line.
MenuDef main_def = menu_def("\xB4" " Zelnor Main " "\xC3", kMainItems, kMainHot);
MenuDef selection_def =
    menu_def("\xB4" " Item Selection Criteria " "\xC3", kSelectionItems, kSelectionHot);
MenuDef reports_def = menu_def("\xB4" " Reports Menu " "\xC3", kReportItems, kReportHot);
MenuDef labels_def = menu_def("\xB4" " Print Label Menu " "\xC3", kLabelItems, kLabelHot);
MenuDef dbutil_def =
    menu_def("\xB4" " Database Utilities Zelnor " "\xC3", kDbutilItems, kDbutilHot);

const ShellMenu* find_menu(Window* menu)
{
    // Handles are compared at call time, so a menu is found only once its window has been created.
    for (const ShellMenu& m : shell_menus)
        if (*m.handle == menu)
            return &m;
    return nullptr;
}

bool create(const ShellMenu& m)
{
    // Success is 0 here, unlike win_create, whose callers test for a negative result.
    return menu_create(*m.handle, m.def, nullptr, 0, 0) == 0;
}

}  // namespace

// ---- Public data ------------------------------------------------------------------------

const ShellMenu shell_menus[5] = {
    {&main_menu, &main_def, MenuPlace::half_width, 4},
    {&selection_menu, &selection_def, MenuPlace::half_width, 5},
    {&dbutil_menu, &dbutil_def, MenuPlace::half_width, 6},
    {&labels_menu, &labels_def, MenuPlace::centred, 6},
    {&reports_menu, &reports_def, MenuPlace::centred, 5},
};

// ---- Public functions -------------------------------------------------------------------

bool shell_menus_create_main()
{
    // Entries 0 to 3 only; reports_menu must stay at index 4 for shell_menus_create_reports. A
    // failure leaves the earlier menus in place, and shell_menus_free goes through the whole
    // table.
    for (int i = 0; i < 4; ++i)
        if (!create(shell_menus[i]))
            return false;
    return true;
}

bool shell_menus_create_reports()
{
    return create(shell_menus[4]);
}

void shell_menus_free()
{
    for (const ShellMenu& m : shell_menus)
        win_free(*m.handle);
}

void menu_show(Window* menu)
{
    // Handles are null before creation, so a null menu can match an entry here; the separate null
    // test below keeps menu->width from being read through it.
    const ShellMenu* m = find_menu(menu);
    if (!m || !menu)
        return;
    // Column 40 is the middle of the 80-column screen. Integer division makes widths 30 and 31
    // both start at column 25.
    const int col = m->place == MenuPlace::centred ? -1 : 40 - menu->width / 2;
    win_show(menu, col, m->row, 1);
}

void menu_hide(Window* menu)
{
    // The shutdown can run from the exit hook before the menus are built, when main_menu is still
    // null.
    if (menu)
        win_hide(menu);
}

int menu_choose(Window* menu)
{
    // Callers compare the result with the item enums and ignore numbers outside their range.
    return menu_select(menu);
}
