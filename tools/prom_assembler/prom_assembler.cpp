/*
 * Joins the parser, the control encoder and the table builders into one set of images, and formats
 * the errors or writes the set. Images are filled only when no error was found at any stage.
 */
#include "tools/prom_assembler/prom_assembler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace qvl
{
AssemblyResult assembleMicroprogram (const std::string& text)
{
    AssemblyResult result;
    const auto source = parseMicroprogram (text, result.errors);
    // Encoded even after parse errors so edge and mode-latch errors come out in the same run; the
    // images are dropped if any error exists.
    const auto controls = encodeControlImages (source, result.errors);

    std::stable_sort (result.errors.begin(), result.errors.end(),
                      [] (const SourceError& a, const SourceError& b) { return a.line < b.line; });
    if (! result.ok())
        return result;

    // Control images fill slots 0 to 4; a lookup table the source does not ask for leaves its slot
    // empty.
    std::copy (controls.begin(), controls.end(), result.images.begin());
    std::tie (result.images[slotIC3], result.images[slotIC4]) = encodeReverbImages (source);

    if (source.bcdTable)
        result.images[slotIC81] = bcdToBinaryTable();
    if (source.displayTable)
        result.images[slotIC77] = displayDigitTable();
    if (source.rateTable)
        result.images[slotIC101] = rateDigitTable();

    return result;
}

std::string formatErrors (const std::vector<SourceError>& errors, const std::string& sourceName)
{
    std::string text;
    for (const auto& error : errors)
    {
        text.append (sourceName);
        if (error.line > 0)
            text.append (":").append (std::to_string (error.line));
        text.append (": ").append (error.message).append ("\n");
    }
    return text;
}

bool writePromSet (const PromSet& images, const std::string& folder, std::string& message)
{
    std::error_code error;
    // An existing folder is no error; only a failure to create one stops here.
    std::filesystem::create_directories (folder, error);
    if (error)
    {
        message = "cannot create " + folder + ": " + error.message();
        return false;
    }

    for (std::size_t slot = 0; slot < images.size(); ++slot)
    {
        // No file is written for an empty slot, and an existing file of that name is left as it
        // is.
        if (images[slot].empty())
            continue;

        const auto path = std::filesystem::path (folder) / ("IC" + std::to_string (promSockets[slot].number) + ".bin");
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (images[slot].data()), (std::streamsize) images[slot].size());
        // The first failing file stops the loop; files written before it stay.
        if (! out)
        {
            message = "cannot write " + path.string();
            return false;
        }
    }

    return true;
}
} // namespace qvl
