// Text conversions of the tools: code page 437 (the catalogue's texts) to
// UTF-8 and back, and the small argument helpers the verbs share.
#pragma once

#include <string>
#include <string_view>

// The Unicode character of a CP437 byte: every byte as its glyph (0x01-0x1F
// and 0x7F the PC's symbols, 0xFF the no-break space); 0x00 stays U+0000.
char32_t zdb_cp437_char(unsigned char byte);

// CP437 text as UTF-8.
std::string zdb_cp437_to_utf8(std::string_view cp437);

// UTF-8 text (a command line, a host file name) as CP437: characters CP437
// has become their byte, others "?". Text that is not valid UTF-8 is taken
// byte for byte (it may already be CP437).
std::string zdb_utf8_to_cp437(std::string_view utf8);

// Writes "zelnor-db: what" on stderr and returns 2.
int zdb_fail(const std::string& what);

// zdb_fail with the engine's message for db_error appended; for a database
// another program holds (db_error 23) the message says so and what to do,
// and the result is zdb_in_use_exit.
int zdb_engine_fail(const std::string& what);

// The exit code of a database held by another program.
inline constexpr int zdb_in_use_exit = 3;

// The exit code of the engine failure in db_error: zdb_in_use_exit for 23,
// else 2.
int zdb_engine_code();

// The exit code of a walk (dump, export) that stopped at damaged data.
inline constexpr int zdb_damage_exit = 4;

struct DbHandle;

// After a walk of db failed with `records` written: when it stopped at
// damaged data, "what: stopped at damaged data at byte N of the data file
// after K records" and what mends it on stderr, and zdb_damage_exit; else
// zdb_engine_fail(what). Call it before db is closed.
int zdb_walk_fail(DbHandle* db, const std::string& what, long long records);

// Whether "--help" or "-h" stands among a verb's arguments.
bool zdb_wants_help(int argc, char** argv);

// A verb's engine: the drive table read and the engine started with
// `buffers` unless the calling program has started it already (own then
// false). false after a message.
bool zdb_engine_start(int buffers, bool& own);
// Shuts down an engine the verb started itself; the verb's exit code, or 2
// when the shutdown fails after a clean run.
int zdb_engine_stop(bool own, int code);
