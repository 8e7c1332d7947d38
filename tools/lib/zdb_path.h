// Path arguments of the zelnor-db verbs: host paths (absolute or relative,
// as every Linux tool takes them) or DOS paths with a drive letter, turned
// into the DOS paths the engine opens. Every verb takes its paths through
// these, so that all of them accept the same forms and say the same things.
#pragma once

#include <string>

enum class ZdbPathKind {
    base,      // a database: NAME or NAME.DB (both files NAME.DB and NAME.IDX)
    old_base,  // a database that must be there already
    file,      // a file to read or write
};

// The DOS path of arg; false after a plain-words message on stderr ("no such
// directory: ~/cat"). A base comes back without its extension. Needs the
// drive table (zdb_engine_start or dos_init_drives first).
bool zdb_dos_path(const std::string& arg, ZdbPathKind kind, std::string& dos);

// Writes an output file the user named: a host path under exactly that
// name (any length and letter case, replaced in one step, so a failed write
// leaves the old file), a DOS path with a drive letter, or "-" for standard
// output. 0, or 2 after a plain-words message on stderr.
int zdb_write_output(const std::string& arg, const std::string& data);

// A DOS error code in plain words, the code in parentheses: "no such file
// (DOS error 2)".
std::string zdb_dos_problem(int dos_error);
