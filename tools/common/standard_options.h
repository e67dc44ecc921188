#pragma once

#include <iostream>
#include <string>

namespace qvl::tools
{
/** Answers a lone "--version" (the tool's name and the release) or "--help"
    (the usage text); true when it did, and the tool has nothing more to do. */
inline bool answeredStandardOption (int argc, char** argv, const char* toolName, const char* usage)
{
    const std::string argument = argc == 2 ? argv[1] : "";
    if (argument == "--version")
        std::cout << toolName << " " << QVL_VERSION << "\n";
    else if (argument == "--help")
        std::cout << usage;
    else
        return false;
    return true;
}
} // namespace qvl::tools
