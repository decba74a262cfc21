// The tests take the locale from the environment, as a program that calls setlocale does, so
// a registration under a German locale shows whether a value keeps its decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* asked = std::getenv("LC_ALL");
    const char* set = std::setlocale(LC_ALL, "");
    // Without the locale the tests would run in "C" and pass without showing anything.
    if (asked != nullptr && *asked != '\0' && (set == nullptr || std::strcmp(set, asked) != 0)) {
        std::fprintf(stderr, "The locale %s is not installed on this machine (tools/setup makes it).\n", asked);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
