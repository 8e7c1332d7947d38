// Golden printer byte streams written by hand in a small annotated text form
// (tests/print/golden/README.md), turned into bytes, and compared with what
// the program sent to the printer file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Parses golden text into bytes; on a syntax error returns false with error
// set to "line N: what".
bool golden_parse(const std::string& text, Bytes& out, std::string& error);

// Reads tests/print/golden/<name> and parses it (a parse failure is a test
// failure with the message in error).
bool golden_load(const std::string& name, Bytes& out, std::string& error);

// Empty when equal; otherwise where the streams part, with both sides around
// that offset in hex and as text.
std::string bytes_diff(const Bytes& want, const Bytes& got);

// The bytes as hex, 16 a line (for messages).
std::string bytes_hex(const Bytes& b, size_t from = 0, size_t count = SIZE_MAX);
