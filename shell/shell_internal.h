// The shell's own pieces, shared by its files and its tests (nothing outside
// shell/ and tests/ includes this header).
#pragma once

#include <string>
#include <string_view>

// ---- Start-up and shutdown (shell_run.cpp) ------------------------------------------

// The whole program: start-up, title, main loop, shutdown. Returns the exit
// code (0 after QUIT); fatal start-up failures end the process themselves.
int zelnor_run();

// The shutdown sequence after the main loop (also run once by the exit path of
// a termination signal): windows hidden, clock stopped, terminal given back,
// databases closed, start drive and directory restored, the reminder printed.
void shell_shutdown();

// Drive (0 = A:) and directory current at start, restored at exit.
extern int start_drive;
extern std::string start_dir;

// ---- Rendered print jobs (shell_render.cpp) -------------------------------------------

// Registers the renderer of the printer port. When ZELNOR_LPT1 asks for PDF
// jobs, also checks that the paper and sheet variables are known and the
// font can be loaded: false with the message in error otherwise.
bool shell_render_start(std::string& error);

// ---- Windows and menus (shell_screens.cpp) ------------------------------------------

// Creates every shared window and menu, hidden (false when one cannot be made).
bool build_screens();
// Writes the fixed texts of the shared windows.
void fill_fixed_windows();
// Frees every shared window (tests run the start-up more than once).
void free_screens();
// The product line of bottom_bar.
extern const char* const product_line;

// ---- Title screen (shell_title.cpp) -------------------------------------------------

// Shows the title screen until a key is pressed (at the end of an animation
// cycle); the key is consumed. false when a title window cannot be made.
bool title_screen();
// Milliseconds of one animation step and one credit line (tests may shorten them).
extern int title_step_ms;
extern int title_line_ms;

// ---- Main loop (shell_menu.cpp) ---------------------------------------------------------

// Runs the main menu until "QUIT to DOS" (or a quit request).
void main_loop();

// ---- Settings (shell_settings.cpp) ------------------------------------------------------

// What a settings file holds, read the way "%s %1i %1i" reads it, but bounded.
struct SettingsValues {
    std::string dir;   // first word
    int printer = 0;   // one character, 0 when missing
    int stock = 0;     // one character, 0 when missing
};
// Parses the file's text. false when it is damaged: no first word, a first
// word longer than a data directory may be, or one that is not a DOS path
// with a drive ("X:..."), or control characters in it.
bool settings_parse(std::string_view text, SettingsValues& out);
// The settings file's text for the current settings ("%s %i %i").
std::string settings_text();
// Drive letter and path typed in the path dialog (kept between uses).
extern char path_drive[2];
extern char path_text[22];
// The new data directory built from a drive letter and a typed path
// ("C" + "\DATA\CAT\" gives "C:\DATA\CAT"; "B" + "" gives "B:").
std::string path_join(const char* drive, const char* path);
// The path dialog's form: 0 go on with path_drive / path_text, -1 Esc (or no
// window).
int path_form();
// Start-up steps up to the main menu on the screen (the title included).
void shell_startup();
// Forgets the start directory the settings file was found in (tests).
void settings_forget_home();
