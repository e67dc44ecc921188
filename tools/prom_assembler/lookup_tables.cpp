#include "engine/time_words.h"
#include "tools/prom_assembler/prom_assembler.h"

// The reverb pair and the three lookup PROMs. Without a display PROM the panel
// shows a time rounded down to its 0.8 ms step, so a tap set to 125 ms reads
// "124". The time and slide tables instead show the whole millisecond that can
// be set within each step (a step holds at most one), or the one nearest to the
// step when it holds none; the rate table holds the digits the panel computes.

namespace qvl
{
namespace
{
constexpr int wordsPerTable = 2048;  // top 11 bits of a display word, or a whole rate word

int digit (int n, int position)
{
    for (int p = 0; p < position; ++p)
        n /= 10;
    return n % 10;
}

// A time of m ms gives the word NOT 40m, whose top 11 bits are 2047 - k with
// k = floor(1.25 m): step k holds the times from 0.8k up to, not including,
// 0.8k + 0.8 ms. The whole millisecond nearest the step's middle, 0.8k + 0.4,
// is the one inside the step when there is one. Ties cannot happen.

/** Whole ms shown for the positive step k: the nearest to 0.8k + 0.4 ms. */
int wholeMsOfStep (int k)
{
    return (8 * k + 9) / 10;
}

/** The time display's number at the word's top 11 bits. */
int timeDisplayNumber (int count)
{
    return wholeMsOfStep (wordsPerTable - 1 - count);
}

/** The slide display's magnitude. Counts above 1023 are negative slide words,
    -m ms giving 2048 - ceil(1.25 m): magnitude step g holds the times above
    0.8 (g - 1) up to 0.8g ms, whose middle is 0.8g - 0.4. */
int slideDisplayNumber (int count)
{
    if (count <= 1023)
        return wholeMsOfStep (count);
    return (8 * (wordsPerTable - count) + 1) / 10;
}

/** The rate a rate word stands for: (2047 - word) x 1000 / 1024, halves rounded up. */
int rateDisplayNumber (int word)
{
    return ((wordsPerTable - 1 - word) * 1000 + 512) / 1024;
}
} // namespace

std::pair<PromImage, PromImage> encodeReverbImages (const MicroprogramSource& source)
{
    PromImage high (256, 0xFF), low (256, 0xFF);

    for (std::size_t program = 0; program < source.reverb.size(); ++program)
    {
        if (! source.reverb[program])
            continue;

        for (std::size_t step = 0; step < reverbTapsPerProgram; ++step)
        {
            const auto word = timeWord ((*source.reverb[program])[step]);
            high[program * 8 + step] = (std::uint8_t) (word >> 8);
            low[program * 8 + step] = (std::uint8_t) (word & 0xFF);
        }
    }

    return { high, low };
}

// Address: tens (2 bits) then units shifted right by one (3 bits), i.e. the BCD
// number shifted right by one. Value: that number in binary, which the engine
// doubles and completes with the units' lowest bit.
PromImage bcdToBinaryTable()
{
    PromImage table (32);
    for (std::size_t address = 0; address < table.size(); ++address)
        table[address] = (std::uint8_t) (5 * (address >> 3) + (address & 7));
    return table;
}

// Quarter q (offset q x 2048) holds the digit of weight 10^q: time digits in
// the low nibble, slide digits in the high nibble.
PromImage displayDigitTable()
{
    PromImage table (4 * wordsPerTable);
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int count = 0; count < wordsPerTable; ++count)
            table[(std::size_t) (quarter * wordsPerTable + count)]
                = (std::uint8_t) ((digit (slideDisplayNumber (count), quarter) << 4) | digit (timeDisplayNumber (count), quarter));
    return table;
}

// Word w: tens and units at w, thousands and hundreds at w + 2048.
PromImage rateDigitTable()
{
    PromImage table (2 * wordsPerTable);
    for (int word = 0; word < wordsPerTable; ++word)
    {
        const int n = rateDisplayNumber (word);
        table[(std::size_t) word] = (std::uint8_t) ((digit (n, 1) << 4) | digit (n, 0));
        table[(std::size_t) (word + wordsPerTable)] = (std::uint8_t) ((digit (n, 3) << 4) | digit (n, 2));
    }
    return table;
}
} // namespace qvl
