// The file manager reached from the cataloguing form (Ctrl-P), the copy and
// move of one file, and the command shell that the main menu's "Dos Shell"
// opens too.
#pragma once

// Lists the directory of dir_path (cataloguing/dir_reader.h) in a scrolling
// window and lets the user enter directories, delete, copy, move and run
// files, open the command shell and see the help screen. 0 when the directory
// is empty or the user leaves with Esc; -1 when memory for the listing ran
// out. dir_path may have changed (directories entered); the caller keeps it.
int file_manager();

// Runs the command interpreter interactively with the terminal handed over;
// banner (if any) is written on the console first. When it cannot be started:
// the error tone and "Unable to execute Command.com... Press any key".
void shell_run(const char* banner = nullptr);

// Copies source to destination (full DOS paths): free-space check first, the
// overwrite question when the destination exists, the source's date and time
// on the copy, normal attribute. mode 1 copy, 2 move (the source is deleted
// only after the copy is complete). 0 done (or overwrite declined), -1 no room
// or a read or write failed (a partial copy is removed; the source stays), or
// the DOS error of a failed open or create; a move returns the delete's result.
int file_copy(const char* source, const char* destination, int mode);
