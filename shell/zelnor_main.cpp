// The program's entry: --help and --version answer and end without touching
// the terminal or any file; any other argument is refused; no argument starts
// the program.
#include "shell/shell_internal.h"

#include "zelnor_version.h"

#include <cstdio>
#include <cstring>

namespace {

// What Zelnor is, its keys, its variables and its files, on one screen.
constexpr const char* usage_text =
    "usage: zelnor [--help | --version]\n"
    "Full-screen catalogue and labelling system for floppy diskettes, disk images\n"
    "and folders: reads a diskette's label, space and directory, stores them in\n"
    "its catalogue (ZELNOR.DB, ZELNOR.IDX), prints labels and index reports.\n"
    "\n"
    "Keys  menus: Up, Down, Home, End, Enter or the item's highlighted letter\n"
    "      fields: type over; Left, Right, Home, End, Backspace, Del empties;\n"
    "              Enter, Tab, Down next field, Up previous, Esc cancels\n"
    "      cataloguing form: F1 ends, Ctrl-P shows the diskette, Esc leaves\n"
    "      browsing: N next, P previous, M more of the key, Home, End, E edit,\n"
    "              D delete, R print, Esc leave\n"
    "      file manager: Enter opens, F1 delete, F2 copy, F3 move, F8 shell,\n"
    "              F10 run, Alt-H help, Alt-S sort, Esc back\n"
    "\n"
    "Environment  ZELNOR_DRIVE_A ... ZELNOR_DRIVE_Z  a host directory, FAT image\n"
    "                 or block device for that drive (C: is this directory)\n"
    "             ZELNOR_LPT1  the printer: a file or device, or |command\n"
    "                 (unset: LPT1.PRN here)\n"
    "             COMSPEC, SHELL  the command interpreter;  NO_COLOR  monochrome\n"
    "Files written  ZELNR.INI (settings) here; ZELNOR.DB and ZELNOR.IDX in the\n"
    "             data directory (here unless set), ZELNOR1.DB and .IDX there\n"
    "             while the catalogue is rebuilt; LPT1.PRN (print jobs)\n"
    "See zelnor(1) and zelnor-db(1).\n";

}  // namespace

// The exit status is 0 for an answered option, 1 when its text could not be written out, 2 for a
// refused command line, and otherwise whatever zelnor_run returns.
int main(int argc, char** argv)
{
    if (argc > 1) {
        // An option counts only when it stands alone: "zelnor --help x" gives argc 3, fails both
        // tests and ends at the refusal below with status 2.
        if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
            std::fputs(usage_text, stdout);
            // Output to a file or pipe is buffered, so a full disk may show up only at this flush;
            // without it a caller would see status 0 for lost text.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            // The two literals are joined at compile time, so ZELNOR_VERSION must be a string
            // literal macro; puts adds the line end.
            std::puts("zelnor " ZELNOR_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        // Only argv[1] is named, however many arguments were given, and stderr keeps the message
        // out of redirected output.
        std::fprintf(stderr, "zelnor: unknown option %s (zelnor takes --help or --version only)\n",
                     argv[1]);
        return 2;
    }
    return zelnor_run();
}
