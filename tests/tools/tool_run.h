// Test support: runs a tool built beside the tests and collects what it did.
#pragma once

#include <string>

struct ToolRun {
    int code = -1;  // exit code, -1 when killed by a signal
    std::string out, err;
};

// The whole of a file ("" when it cannot be read).
std::string tool_slurp(const std::string& path);

// Runs `before zelnor-db args` through the shell (args and before are shell
// text: "cd x &&", variables), stdout and stderr into stem.out and stem.err.
ToolRun tool_run(const std::string& args, const std::string& before = "",
                 const std::string& stem = "tool");
