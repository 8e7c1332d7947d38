// What every printing test program shares: a headless screen with the shell's
// windows built, the printer as a file in the test's scratch directory, a
// fixed date, and a small catalogue with known disks and files.
#pragma once

#include <string>

#include "golden_bytes.h"

// Once per program: headless video, drives, the shell's windows, printer file,
// today = 03/15/90. Safe to call again.
void print_env_start();

// Host path of the printer file (ZELNOR_LPT1).
std::string lpt_path();
// Ends the print job, returns the bytes sent since the last call and empties
// the file.
Bytes lpt_take();

// Makes a fresh catalogue in the start directory (C:\zelnor) and opens it
// (cat_db and the index handles set). Its disks, in Idex1 order:
//   12/3  "GAMES"      Games/Arcade  detail, files ZED.TXT, ALPHA.EXE, DOCS
//                                     (a directory), BETA.DAT
//   13/3  "ADVENTURE COLLECTION" (20 chars)  Games/Quest  detail, file AAA.COM
//   14/5  "TAXES"      Business/Money  summary
void catalogue_make();
// Adds one disk record / one file record (the current record is cleared
// first; cat_rec holds the record afterwards).
void add_disk(const char* diskno, const char* tray, const char* title, const char* category,
              const char* subject, const char* rec_type, const char* comment);
void add_file(const char* diskno, const char* tray, const char* filename, const char* type,
              const char* size, const char* date, const char* comment);
// Closes the catalogue (when open).
void catalogue_close();
// Loads the disk (diskno, tray) into the current record through Idex1; false
// when it is not on file.
bool load_disk(const char* diskno, const char* tray);
