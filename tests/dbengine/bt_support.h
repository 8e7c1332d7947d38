// Small helpers shared by the engine's test programs: whole-file reads and
// byte patches through the DOS layer, and hex text for failure messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sets up the DOS drives (C: = the test's scratch directory) once.
void bt_test_drives();
// The bytes of a file (empty when it cannot be read).
std::vector<uint8_t> bt_test_read_file(const char* path);
// Writes bytes at offset of an existing file; false on failure.
bool bt_test_patch(const char* path, long offset, const std::vector<uint8_t>& bytes);
// Cuts a file to length bytes (or writes it anew with these bytes).
bool bt_test_write_file(const char* path, const std::vector<uint8_t>& bytes);
// "0a 1b ..." for messages.
std::string bt_test_hex(const std::vector<uint8_t>& bytes);
