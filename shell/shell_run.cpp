// Start-up, the main loop and shutdown of the program.
#include <cstdio>
#include <string>

#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "shell/shell_menus.h"

// ---- Public data ----------------------------------------------------------------------

int start_drive = 2;
std::string start_dir;

// ---- File-local data ------------------------------------------------------------------

namespace {

constexpr size_t kStartDirMax = 256;
constexpr const char* kReminder = "\nPlease remember to backup your data files ...\n";

bool screen_up = false;     // between vid_init and the shutdown
bool shut_down = false;     // shell_shutdown has run
bool hook_added = false;

// ---- File-local functions -----------------------------------------------------------

// Back to the drive and directory of the start.
void restore_start_directory()
{
    if (start_drive < 0)
        return;
    dos_setdrive(start_drive);
    const std::string dir = std::string(1, static_cast<char>('A' + start_drive)) + ":\\" + start_dir;
    dos_chdir(dir.c_str());
}

// The exit path of the platform (Abort at the critical-error prompt; a
// hang-up or termination signal, which the platform turns into an exit at the
// next wait point): the screen is given back and the start directory
// restored; a quit request ends like QUIT, with the reminder. The databases
// are closed here or by the engine's own exit hook.
void exit_hook()
{
    if (shut_down)
        return;
    if (sys_quit_requested()) {
        shell_shutdown();
        return;
    }
    if (main_clock)
        clock_detach(main_clock);
    if (screen_up)
        vid_restore();
    restore_start_directory();
}

// The clock's place in bottom_bar's top frame row, and the clock itself.
void start_clock()
{
    win_print(bottom_bar, 34, 0, BLACK, WHITE, "\xB5          \xC6");
    win_print(bottom_bar, 35, 0, WHITE, BLUE, "          ");
    clock_attach(bottom_bar, main_clock, 36, 0, WHITE, BLUE, nullptr);
}

// A start-up failure after the screen is up: the screen is given back, the
// message goes to the console, the program ends.
[[noreturn]] void startup_fatal(const char* message, int code)
{
    vid_restore();
    screen_up = false;
    std::fputs(message, stdout);
    std::fflush(stdout);
    dos_exit(code);
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------


// The whole start-up, from the break handlers to the shared windows, settings
// and buffer pool; returns when the main menu is on the screen.
void shell_startup()
{
    shut_down = false;
    dos_init_drives();  // C: is the start directory, the other drives from the environment
    ctrl_c_install();
    std::string why;
    if (!shell_render_start(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        dos_exit(1);
    }
    if (!video_check(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        dos_exit(1);
    }
    if (vid_init() < 0) {
        std::fputs("Error in setting video mode .. Aborting\n", stderr);
        dos_exit(1);
    }
    screen_up = true;
    crit_install();
    vid_blink(0);
    scr_clear(14, 0);
    start_drive = dos_getdrive();
    if (dos_getcwd(0, start_dir) != 0 || start_dir.size() > kStartDirMax)
        start_dir.clear();
    db_set_progress(progress_record);
    cursor_hide();
    if (!hook_added)
        dos_add_exit_hook(exit_hook);
    hook_added = true;
    if (!title_screen())
        startup_fatal("", -1);
    scr_clear(14, 0);
    if (!build_screens())
        fatal_no_memory();
    fill_fixed_windows();
    start_drive_no = dos_getdrive() + 1;
    logical_drives = dos_lastdrive();
    settings_load();
    if (db_init(22, 512) != 1)
        startup_fatal("\nNot enough memory for BUFFER POOL ... Decrease 'Buffers=^ in"
                      "\nCONFIG.SYS file and/or remove Memory resident programs\n", 0);
    win_show(desk, 0, 1, 1);
    win_show(bottom_bar, 0, 22, 1);
    menu_show(main_menu);
    vid_blink(0);
    start_clock();
}

void shell_shutdown()
{
    if (shut_down)
        return;
    shut_down = true;
    menu_hide(main_menu);
    if (desk)
        win_hide(desk);
    if (bottom_bar)
        win_hide(bottom_bar);
    if (main_clock)
        clock_detach(main_clock);
    if (screen_up)
        vid_restore();
    screen_up = false;
    vid_blink(0);
    cat_close();
    db_shutdown();
    restore_start_directory();
    std::fputs(kReminder, stdout);
    std::fflush(stdout);
    cursor_restore();
}

int zelnor_run()
{
    shell_startup();
    main_loop();
    shell_shutdown();
    return 0;
}
