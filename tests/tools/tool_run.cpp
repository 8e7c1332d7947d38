// Running zelnor-db from the tests.
#include "tests/tools/tool_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs the tool through the shell, waits for it, and reads its redirected output back from files.
std::string tool_slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ToolRun tool_run(const std::string& args, const std::string& before, const std::string& stem) {
    const std::string tool = std::string(ZELNOR_BINARY_DIR) + "/tools/zelnor-db";
    // The shell opens the output files after a cd in before, so such callers need an absolute
    // stem.
    const std::string cmd = before + " " + tool + " " + args + " >'" + stem + ".out' 2>'" + stem + ".err'";
    const int status = std::system(cmd.c_str());
    ToolRun r;
    // Exit code 2 arrives as 0x0200; a signal number sits in the low seven bits.
    r.code = status >= 0 && (status & 0x7f) == 0 ? (status >> 8) & 0xff : -1;
    r.out = tool_slurp(stem + ".out");
    r.err = tool_slurp(stem + ".err");
    return r;
}
