#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// The plug-in reads its PROM settings under HOME: the tests use a fresh one.
int main (int argc, char** argv)
{
    char home[] = "/tmp/quorvanel-lv2-host-XXXXXX";
    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all (home);
    return result;
}
