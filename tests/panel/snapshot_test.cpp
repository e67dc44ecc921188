#include "tests/panel/panel_test_support.h"

#include "panel/content.h"
#include "params/parameter_ids.h"

#include <gtest/gtest.h>

namespace
{
// Pixel of the 1003 x 561 window at a point given in panel units (scale 0.85).
juce::Colour panelPixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) (x * 0.85f), (int) (y * 0.85f));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto off = [&] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };
    if (off (actual.getRed(), expected.getRed()) || off (actual.getGreen(), expected.getGreen())
        || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (false) << ", expected about "
                                             << expected.toDisplayString (false);
    return ::testing::AssertionSuccess();
}

bool dark (juce::Colour c)
{
    return c.getRed() < 60 && c.getGreen() < 60 && c.getBlue() < 60;
}

TEST (Snapshot, DefaultSizePanelShowsItsLampsMeterAndDigits)
{
    QuorvanelProcessor processor;
    qvl::test::loadBlankRequiredSet (processor);
    processor.panelFeed().meterDb.store (-20.0f);  // segments 0 to 2 lit
    QuorvanelEditor editor (processor);  // refreshes once before its first paint

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1003);
    ASSERT_EQ (image.getHeight(), 561);

    const auto file = juce::File (QVL_SNAPSHOT_DIR).getChildFile ("panel_1003x561.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_GT (file.getSize(), 10000);

    // Bare panel between the sections, under the faint scan-line texture.
    EXPECT_TRUE (near (panelPixel (image, 8.0f, 300.0f), qvl::panelColour, 8));

    // DELAY is on by default: its lamp is lit; REVERB's is not.
    EXPECT_TRUE (near (panelPixel (image, 474.0f + 16.0f, 398.0f + 20.0f), qvl::redColour.brighter (0.25f), 12));
    EXPECT_TRUE (dark (panelPixel (image, 582.0f + 16.0f, 398.0f + 20.0f)));
    // ENABLE lights at the first refresh.
    EXPECT_TRUE (near (panelPixel (image, 546.0f + 16.0f, 548.0f + 23.0f), qvl::redColour.brighter (0.25f), 12));

    // Meter at -20 dB: the bottom segment lit green, the -18 dB segment dark.
    EXPECT_TRUE (near (panelPixel (image, 925.0f, 507.7f), qvl::greenColour, 12));
    EXPECT_TRUE (dark (panelPixel (image, 925.0f, 475.9f)));

    // TAP 1 shows " 124": the middle bar of the 4 is lit, the blank first digit is not.
    EXPECT_TRUE (near (panelPixel (image, 111.0f, 143.0f), qvl::greenColour.brighter (0.15f), 30));
    EXPECT_TRUE (dark (panelPixel (image, 45.0f, 143.0f)));
}
} // namespace
