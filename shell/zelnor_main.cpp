// Placeholder entry point until the application shell is built: says so and ends.
#include <cstdio>

int main()
{
    std::puts("Zelnor 3.02: the program itself is still being built; nothing to show yet.");
    return 0;
}
