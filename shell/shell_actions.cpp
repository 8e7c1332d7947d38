// The menu actions of the feature folders, called from the main loop.
#include "shell/shell_actions.h"

#include <cstdio>

#include "browse/browse.h"
#include "browse/report_prompts.h"
#include "catalog/catalog.h"
#include "cataloguing/catalogue.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "shell/shell_menus.h"
#include "shell/setup_menus.h"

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
    // The terminal goes back to its own screen for the command interpreter,
    // so that the banner and the session stay readable there.
    vid_restore();
    std::fputs("\nType 'EXIT' to return to Zelnor\n", stdout);
    std::fflush(stdout);
    const int result = dos_shell();
    if (vid_init() < 0) {
        shell_shutdown();
        dos_exit(1);
    }
    cursor_hide();
    scr_clear(15, 0);
    if (result < 0) {
        beep_error();
        msg_line("Unable to execute Command.com... Press any key");
        key_wait();
    }
    vid_blink(0);
    scr_clear(15, 0);
    win_refresh(win_background());
    win_show(desk, 0, 1, 1);
    win_show(bottom_bar, 0, 22, 1);
    menu_show(main_menu);
    show_printer_line();
}
