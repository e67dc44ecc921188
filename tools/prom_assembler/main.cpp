/*
 * Command-line front end: reads the source file, assembles it with assembleMicroprogram, writes
 * the non-empty images with writePromSet, then checks the control PROMs' sequence shape. Exit
 * status is 0 on success or after answering a standard option, 2 for a wrong argument count, and 1
 * when reading, assembling or writing fails.
 */
#include "engine/engine.h"
#include "tools/common/standard_options.h"
#include "tools/prom_assembler/prom_assembler.h"

#include <fstream>
#include <iostream>
#include <sstream>

// quorvanel-assemble SOURCE FOLDER: assembles a microprogram source into the
// PROM images IC72.bin ... IC101.bin inside FOLDER.

namespace
{
// Read in binary mode so the parser gets the bytes as they are; a file that cannot be opened
// returns false and leaves text unchanged.
bool readText (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

bool sequencePasses (const qvl::PromSet& images)
{
    qvl::ControlProgram program;
    // Uses the first five slots, where assembleMicroprogram puts the control images.
    return qvl::compileControlProms (program, std::span<const qvl::PromImage, 5> (images.data(), 5))
           && qvl::checkSequence (program);
}

int imageCount (const qvl::PromSet& images)
{
    int count = 0;
    for (const auto& image : images)
        count += image.empty() ? 0 : 1;
    return count;
}

constexpr const char* usage = "usage: quorvanel-assemble SOURCE FOLDER\n"
                              "  assembles a microprogram source into PROM images IC72.bin ... IC101.bin in FOLDER\n";
} // namespace

int main (int argc, char** argv)
{
    if (qvl::tools::answeredStandardOption (argc, argv, "quorvanel-assemble", usage))
        return 0;
    if (argc != 3)
    {
        std::cerr << usage;
        return 2;
    }

    const std::string sourcePath = argv[1];
    const std::string folder = argv[2];

    std::string text;
    if (! readText (sourcePath, text))
    {
        std::cerr << sourcePath << ": cannot read\n";
        return 1;
    }

    const auto result = qvl::assembleMicroprogram (text);
    if (! result.ok())
    {
        std::cerr << qvl::formatErrors (result.errors, sourcePath);
        return 1;
    }

    std::string message;
    if (! qvl::writePromSet (result.images, folder, message))
    {
        std::cerr << message << "\n";
        return 1;
    }

    // Only a warning: the images are already written and the exit status stays 0.
    if (! sequencePasses (result.images))
        std::cerr << sourcePath << ": warning: the control PROMs do not have the expected sequence shape\n";

    std::cout << "assembled " << imageCount (result.images) << " PROM images into " << folder << "\n";
    return 0;
}
