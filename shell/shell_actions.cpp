// The menu actions of the feature folders, called from the main loop.
#include "shell/shell_actions.h"

#include "browse/browse.h"
#include "browse/report_prompts.h"
#include "catalog/catalog.h"
#include "catalog/cat_utilities.h"
#include "cataloguing/catalogue.h"
#include "filemgr/filemgr.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/setup_menus.h"
#include "shell/shell_menus.h"

// ---- Public functions -----------------------------------------------------------------

void action_catalogue()
{
    catalogue_diskette();
}

void action_browse(int mode)
{
    browse_start(mode);
}

void action_report(int item)
{
    report_menu_item(item);
}

void action_labels(int item)
{
    label_menu_item(item);
}

void action_utility(int item)
{
    if (item == DBU_INDEX)
        util_new_indexes();
    else
        util_rebuild_file();
}

void action_setup()
{
    setup();
}

void action_dos_shell()
{
    win_hide(desk);
    win_hide(bottom_bar);
    scr_clear(15, 0);
    // The banner is written once the terminal is the command interpreter's.
    shell_run("\nType 'EXIT' to return to Zelnor\n");
    vid_blink(0);
    scr_clear(15, 0);
    win_refresh(win_background());
    win_show(desk, 0, 1, 1);
    win_show(bottom_bar, 0, 22, 1);
    menu_show(main_menu);
    show_printer_line();
}
