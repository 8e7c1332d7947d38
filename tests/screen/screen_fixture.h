// Test support: the headless back end with a fresh screen for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"

// Starts the headless back end (colour unless mono), clears the page to
// blanks in 07h, captures it as the background window.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { start(false); }
    void TearDown() override { win_free_all(); }
    void start(bool monochrome);
};

// Row of the page as text (CP437 bytes), columns from..to inclusive.
std::string row_text(int row, int from = 0, int to = VIDEO_COLS - 1);
// A string of one attribute per cell as two hex digits, for exact checks.
std::string row_attrs(int row, int from, int to);
// Every recorded headless event joined by "; ".
std::string events_text();
