// The file manager reached from the cataloguing form (Ctrl-P), the copy and
// move of one file, and the command shell that the main menu's "Dos Shell"
// opens too.
#pragma once

#include <string>

struct DirEntry;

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
// the DOS error of a failed open or create. A move of a read-only source is
// refused before anything is written (5, after a message); a move whose
// source then cannot be deleted returns the delete's error after a message,
// with its new copy removed again (a replaced destination keeps the copy).
int file_copy(const char* source, const char* destination, int mode);

// The path the file manager lists after Enter on the directory entry e of the
// listing of path: "." or ".." go up one level (the root stays the root),
// any other directory is appended; the file pattern stays ("*" and ".*" fill
// an empty name and extension). A path without drive, or with an empty or
// relative directory part, is first completed from the current drive and that
// drive's current directory. "" when the result would not fit in dir_path.
std::string fm_enter_path(const char* path, const DirEntry& e);

// The full destination of a copy or move of source (a full path) to the typed
// text: an empty drive or directory comes from the source, an empty name and
// extension too; a destination that names an existing directory gets the
// source's name inside it.
std::string fm_destination_path(const std::string& typed, const std::string& source);
