// Shared set-up for the cataloguing tests: the headless screen, the drive
// table, FAT images mapped to drive A:.
#pragma once

#include "fat_image.h"

#include <cstddef>
#include <string>
#include <vector>

// Headless screen up (once per process), page cleared, key queue empty, the
// drive table read again with C: = the test's scratch directory.
void test_screen_start();

// Row of the screen as text (CP437 bytes).
std::string screen_row_text(int row);
// The whole screen, one line per row, for failure output.
std::string screen_dump();
// Keys still queued for the program.
size_t pending_keys();

// Writes an image of the tree (in the scratch directory) and maps drive A: to it.
bool map_drive_a_image(const std::string& file, const std::vector<fixture::FatNode>& root);
// Maps drive A: to a host path (directory or image) that may not exist yet.
void map_drive_a(const std::string& host_path);
// Drive A: unmapped: a drive without a diskette.
void unmap_drive_a();
// Absolute host path of a name in the scratch directory.
std::string scratch_path(const std::string& name);
