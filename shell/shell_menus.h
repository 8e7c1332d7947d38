// The shell's menus: their definitions (items, hot letters, titles, places)
// and the small show / hide / select wrappers of each.
#pragma once

#include "screen/screen.h"

// Where a menu is shown: column 40 - width / 2, or centred (-1), at a row.
enum class MenuPlace { half_width, centred };

struct ShellMenu {
    Window** handle;
    MenuDef* def;
    MenuPlace place;
    int row;
};

// The five menus of the shell, in the order main, selection, dbutil, labels,
// reports.
extern const ShellMenu shell_menus[5];

// Creates main_menu, selection_menu, dbutil_menu and labels_menu / then
// reports_menu (build_screens makes the windows in between). false when one
// cannot be made.
bool shell_menus_create_main();
bool shell_menus_create_reports();
void shell_menus_free();

// Shows the menu at its place (level 1), hides it, runs menu_select on it.
void menu_show(Window* menu);
void menu_hide(Window* menu);
int menu_choose(Window* menu);

// Menu item numbers.
enum MainItem { MAIN_CATALOG, MAIN_THUMB, MAIN_REPORTS, MAIN_LABELS, MAIN_DBUTIL,
                MAIN_SETUP, MAIN_SHELL, MAIN_QUIT };
enum SelectionItem { SEL_DISK, SEL_CATEGORY, SEL_SUBJECT, SEL_FILENAME, SEL_RETURN };
enum ReportItem { REP_DETAIL, REP_TRAY, REP_FILENAME, REP_CATEGORY, REP_SUBJECT, REP_TITLE,
                  REP_RETURN };
enum LabelItem { LAB_DATE, LAB_TRAY, LAB_BACKUP, LAB_ALIGN, LAB_RETURN };
enum DbutilItem { DBU_INDEX, DBU_REBUILD, DBU_PATH, DBU_CREATE, DBU_DESTROY, DBU_RETURN };
