// Shared set-up for the file manager tests: the headless screen with the
// shell's windows, the drive table, FAT images and host fixture trees, the
// page at every wait point and the tones that were sounded.
#pragma once

#include "../cataloguing/fat_image.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Headless screen up (once per process) with the shared windows built, page
// cleared, keys and events empty, pages forgotten, the drive table read again
// (C: = the test's scratch directory, A: and B: unmapped unless set).
void fm_start();
// Drive letter mapped to a host path (directory or image), table re-read.
void fm_map(char drive, const std::string& host_path);
void fm_unmap(char drive);
// Absolute host path of a name in the scratch directory.
std::string scratch(const std::string& name);
// Writes a FAT image of the tree into the scratch directory and maps drive to it.
bool fm_map_image(char drive, const std::string& file, const std::vector<fixture::FatNode>& root);
// A fresh empty host directory in the scratch directory, mapped to drive.
std::string fm_map_dir(char drive, const std::string& name);

// Keys for the program; every key pushed is counted so that marks can name
// the page shown while the program waited for the next one.
void keys(std::initializer_list<uint16_t> words);
void text(const std::string& t);
// A mark: the page shown when the program waits for the key pushed next.
size_t mark();

// One page as the user saw it: text and attributes of every row.
struct Page {
    std::vector<std::string> rows;
    std::vector<std::string> attrs;
    uint8_t attr(int col, int row) const;
    bool has(const std::string& t) const;
    std::string dump() const;
};
// The page at a mark (fails the test when the program never waited there).
Page page_at(size_t m);
// Whether a text was on the screen at any wait point.
bool seen(const std::string& t);
// Every row 23 (the message line) seen, in order, for failure output.
std::string transcript();

// Tones sounded so far: beep_error and beep_attention counts.
int error_beeps();
int attention_beeps();

// The file list as shown: its rows (screen rows 5-16, the 50 columns from
// column 15) and which of them carries the cursor bar (-1: none).
std::vector<std::string> list_rows(const Page& p);
int bar_row(const Page& p);
// The base name of a list row (its first nine columns trimmed).
std::string row_name(const std::string& row);

// Host file helpers.
bool write_file(const std::string& path, const std::string& data);
std::string read_file(const std::string& path);
bool host_exists(const std::string& path);
// The DOS directory entry of a DOS path (attribute, date, time, size).
bool dos_entry(const std::string& dos_path, uint8_t& attr, uint16_t& date, uint16_t& time,
               uint32_t& size);
