// The main menu loop and its sub-menus. Every action is called in the same
// way: the menu is hidden, the action runs, the menu is shown again.
#include <cstdio>

#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_actions.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "shell/shell_menus.h"

// ---- File-local functions -----------------------------------------------------------

namespace {

// The main screen as the main menu expects it: bottom_bar back on the screen
// (a Retry at the critical-error prompt takes it off).
void main_screen_again()
{
    if (bottom_bar && bottom_bar->level == 0)
        win_show(bottom_bar, 0, 22, 1);
}

void create_catalogue()
{
    cat_create();  // a failure has shown the error box, which waited for a key
}

void destroy_catalogue()
{
    if (db_destroy(catalogue_name) != 1)
        db_error_box();
}

// "Thumb thru Zelnor": the browse modes 1-4 of the selection menu.
void thumb_thru()
{
    menu_show(selection_menu);
    for (;;) {
        const int item = menu_choose(selection_menu);
        if (item == SEL_RETURN || sys_quit_requested())
            break;
        if (item < SEL_DISK || item > SEL_FILENAME)
            continue;
        menu_hide(selection_menu);
        vid_blink(0);
        action_browse(item + 1);
        vid_blink(0);
        menu_show(selection_menu);
    }
    menu_hide(selection_menu);
    menu_show(main_menu);
}

void index_reports()
{
    for (;;) {
        menu_hide(main_menu);
        menu_show(reports_menu);
        vid_blink(0);
        const int item = menu_choose(reports_menu);
        if (item == REP_RETURN || sys_quit_requested())
            break;
        if (item >= REP_DETAIL && item < REP_RETURN)
            action_report(item);
    }
    menu_hide(reports_menu);
    menu_show(main_menu);
}

void label_utilities()
{
    menu_show(labels_menu);
    vid_blink(0);
    for (;;) {
        const int item = menu_choose(labels_menu);
        if (item == LAB_RETURN || sys_quit_requested())
            break;
        if (item >= LAB_DATE && item < LAB_RETURN)
            action_labels(item);
    }
    menu_hide(labels_menu);
    menu_show(main_menu);
}

void database_utilities()
{
    menu_show(dbutil_menu);
    vid_blink(0);
    for (;;) {
        const int item = menu_choose(dbutil_menu);
        if (item == DBU_RETURN || sys_quit_requested())
            break;
        switch (item) {
        case DBU_INDEX:
        case DBU_REBUILD:
            action_utility(item);
            break;
        case DBU_PATH:
            path_change();
            break;
        case DBU_CREATE:
            confirm_dialog(create_catalogue);
            break;
        case DBU_DESTROY:
            confirm_dialog(destroy_catalogue);
            break;
        default:
            break;
        }
        vid_blink(0);
    }
    menu_hide(dbutil_menu);
    menu_show(main_menu);
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------

void main_loop()
{
    for (;;) {
        const int item = menu_choose(main_menu);
        if (item == MAIN_QUIT || sys_quit_requested())
            return;
        if (item < 0 || item > MAIN_QUIT)
            continue;  // no such item: the menu stays
        menu_hide(main_menu);
        switch (item) {
        case MAIN_CATALOG:
            action_catalogue();
            vid_blink(0);
            menu_show(main_menu);
            break;
        case MAIN_THUMB:
            thumb_thru();
            break;
        case MAIN_REPORTS:
            index_reports();
            break;
        case MAIN_LABELS:
            label_utilities();
            break;
        case MAIN_DBUTIL:
            database_utilities();
            break;
        case MAIN_SETUP:
            action_setup();
            menu_show(main_menu);
            break;
        case MAIN_SHELL:
            action_dos_shell();
            break;
        }
        main_screen_again();
    }
}
