// The program's entry. Zelnor takes no arguments.
#include "shell/shell_internal.h"

int main(int /*argc*/, char** /*argv*/)
{
    return zelnor_run();
}
