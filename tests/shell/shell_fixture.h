// The program started in-process on the headless screen: a scratch start
// directory (drive C:), a frozen clock, scripted keys, and a record of the
// screen at every wait point.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

// The page as text, one string of 80 CP437 bytes per row.
using Page = std::array<std::string, VIDEO_ROWS>;

// The frozen date and time of every test: 12/22/26, 10:30:15.
inline constexpr int kTestYear = 2026, kTestMonth = 12, kTestDay = 22;
inline constexpr uint32_t kTestTicks = 688487;  // 10:30:15 by the clock formula

// The page now.
Page page_now();
std::string row_text(int r);
std::string text_at(int col, int r, size_t len);
uint8_t attr_at(int col, int r);

// Pages recorded at the wait points since record_pages (each key read).
void record_pages();
const std::vector<Page>& recorded_pages();
// Whether a recorded page held text (on row r, or anywhere for r = -1).
bool seen(const std::string& text, int r = -1);

// The scratch start directory (drive C:) on the host, and files in it.
std::string host_path(const std::string& name = "");
std::string read_host(const std::string& name);
void write_host(const std::string& name, const std::string& text);
bool exists_host(const std::string& name);

// Bytes of a string, printable, for failure messages.
std::string show(const std::string& s);

class ShellTest : public ::testing::Test {
protected:
    // Headless screen, frozen clock, empty start directory, drives from it.
    void SetUp() override;
    // Shuts the program down (when started) and frees every window.
    void TearDown() override;
    // Runs the start-up (the title ended by one key) up to the main menu.
    void start();
};
