/*
 * Illuminated push keys for the panel. Station draws a raised cap with a lamp and one or two text
 * lines, and turns a left click released inside it, Space or Return, or an assistive press into
 * its onClick callback. ToggleKey binds a Station to a host parameter through a
 * ParameterAttachment. Its clicks call toggle, which writes the opposite value to the parameter,
 * and the attachment's callback showValue then sets state, lamp and text. Press, release, focus
 * and value changes each repaint the key.
 */
#include "panel/widgets_keys.h"

#include "panel/accessibility.h"
#include "panel/look_and_feel.h"

namespace qvl::panel
{
namespace
{
juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

Station::Station()
    : lampColour (redColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Keyboard focus lets Space and Return click the key and lets paint draw the focus ring.
    setWantsKeyboardFocus (true);
}

// Only the left button presses the key.
void Station::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    pressed = true;
    // The pressed flag sinks the cap in paint until release.
    repaint();
}

// A press released outside the key does nothing.
void Station::mouseUp (const juce::MouseEvent& e)
{
    // Only a press that began with the left button can lead to a click; other releases are
    // ignored.
    if (! pressed)
        return;

    pressed = false;
    repaint();

    // The position is local to the key, so inside means 0 <= x < width and 0 <= y < height.
    const auto at = e.getPosition();
    if (at.x >= 0 && at.x < getWidth() && at.y >= 0 && at.y < getHeight() && onClick != nullptr)
        onClick();
}

void Station::paint (juce::Graphics& g)
{
    // The cap leaves a 2-pixel margin on each side; the clamp keeps a key smaller than 4 pixels
    // from getting a negative size.
    const float W = juce::jmax ((float) getWidth() - 4.0f, 0.0f);
    const float H = juce::jmax ((float) getHeight() - 4.0f, 0.0f);

    // The shadow sits 2 pixels below the resting cap, so a pressed cap at 3.5 nearly covers it.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (2.0f, 4.0f, W, H, 5.0f);

    // A pressed cap sinks by 1.5.
    const juce::Rectangle<float> body (2.0f, pressed ? 3.5f : 2.0f, W, H);
    // A pressed cap is darker at both ends of the gradient, so it reads as pushed in.
    const auto top = pressed ? panelColour.darker (0.2f) : panelColour.brighter (0.25f);
    const auto bottom = pressed ? panelColour.darker (0.5f) : panelColour.darker (0.35f);
    g.setGradientFill (juce::ColourGradient (top, 2.0f, 2.0f, bottom, 2.0f, H + 2.0f, false));
    g.fillRoundedRectangle (body, 5.0f);

    // The trim is stronger while the lamp is lit.
    g.setColour (trimColour.withAlpha (lit ? 0.8f : 0.4f));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);

    // The text and lamp area lies 7 pixels in from each side and 3 from the top and bottom of the
    // cap, and moves down with it when pressed.
    const juce::Rectangle<float> inner (body.getX() + 7.0f, body.getY() + 3.0f,
                                        juce::jmax (W - 14.0f, 0.0f), juce::jmax (H - 6.0f, 0.0f));

    // The lamp column is 14 wide, or the whole inner width if that is narrower, and the 11-pixel
    // lamp is centred in it: the body at x 2 puts the inner area at 9 and lampX at 10.5.
    const float column = juce::jmin (14.0f, inner.getWidth());
    const float lampX = inner.getX() + (column - 11.0f) / 2.0f;
    const float lampY = inner.getY() + (inner.getHeight() - 11.0f) / 2.0f;
    if (lit)
    {
        // A lit lamp gets a 17-pixel halo, 3 pixels larger than the lamp on every side.
        g.setColour (lampColour.withAlpha (0.3f));
        g.fillEllipse (lampX - 3.0f, lampY - 3.0f, 17.0f, 17.0f);
        g.setColour (lampColour.brighter (0.25f));
    }
    else
    {
        g.setColour (recessColour.brighter (0.15f));
    }
    g.fillEllipse (lampX, lampY, 11.0f, 11.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (lampX, lampY, 11.0f, 11.0f, 1.0f);

    paintTexts (g, inner);

    // The focus ring follows the cap's current body, pressed or not.
    if (hasKeyboardFocus (false))
        paintFocusRing (g, body);
}

bool Station::keyPressed (const juce::KeyPress& key)
{
    // Unhandled keys return false so they pass to parent components; with no onClick, Space and
    // Return are passed on as well.
    if ((key.getKeyCode() != juce::KeyPress::spaceKey && key.getKeyCode() != juce::KeyPress::returnKey) || onClick == nullptr)
        return false;
    onClick();
    return true;
}

juce::String Station::getTooltip()
{
    // The text, then the caption in brackets if there is one, then the description on a second
    // line.
    return text + (caption.isEmpty() ? juce::String() : " (" + caption + ")") + "\n" + description;
}

// The ENABLE key is a push button; its caption tells which memory is in force.
std::unique_ptr<juce::AccessibilityHandler> Station::createAccessibilityHandler()
{
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (Station& s)
            : juce::AccessibilityHandler (s, juce::AccessibilityRole::button,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&s] { if (s.onClick != nullptr) s.onClick(); })),
              station (s)
        {
        }

        // Title, description and help are read from the key at each query, so changes to text or
        // caption show without rebuilding the handler.
        juce::String getTitle() const override { return station.text; }
        juce::String getDescription() const override { return station.caption; }
        juce::String getHelp() const override { return station.description; }

    private:
        Station& station;
    };
    return std::make_unique<Handler> (*this);
}

void Station::paintTexts (juce::Graphics& g, juce::Rectangle<float> inner)
{
    // The text starts after the lamp column and a gap of up to 5 pixels: an inner width of 100
    // puts the text 19 pixels in, 81 wide.
    const float column = juce::jmin (14.0f, inner.getWidth());
    const float rest = inner.getWidth() - column;
    const float gap = juce::jmin (rest, 5.0f);
    const float tx = inner.getX() + column + gap;
    const float tw = rest - gap;
    const float ty = inner.getY();
    const float th = inner.getHeight();

    g.setColour (lit ? labelColour : labelColour.withAlpha (0.75f));

    // Without a caption the text may wrap to two lines, in a font of 70 percent of the height but
    // at most 21.
    if (caption.isEmpty())
    {
        g.setFont (panelFont (juce::jmin (th * 0.7f, 21.0f)));
        g.drawFittedText (text, roundedRect (tx, ty, tw, th), juce::Justification::centredLeft, 2, 0.6f);
        return;
    }

    // With a caption the upper 55 percent holds the text and the rest the caption, e.g. a height
    // of 40 splits into 22 over 18.
    const float split = juce::jmin (th, 0.55f * th);
    g.setFont (panelFont (19.0f));
    g.drawFittedText (text, roundedRect (tx, ty, tw, split), juce::Justification::bottomLeft, 1, 0.6f);

    g.setColour (noteColour);
    g.setFont (panelFont (15.0f));
    g.drawFittedText (caption, roundedRect (tx, ty + split, tw, th - split), juce::Justification::topLeft, 1, 0.6f);
}

// label and offLabel are the texts for the on and off states; an empty offLabel keeps the label in
// both.
ToggleKey::ToggleKey (juce::RangedAudioParameter& p, const juce::String& labelText, const juce::String& offLabelText,
                      bool isInverted, const juce::String& captionText)
    : parameter (p),
      inverted (isInverted),
      label (labelText),
      offLabel (offLabelText)
{
    caption = captionText;
    // The attachment calls showValue whenever the parameter changes; no undo manager is passed.
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) { showValue (v); }, nullptr);
    // The initial update sets state, lamp and text from the current parameter value before the
    // first paint.
    attachment->sendInitialUpdate();
    // Mouse clicks, Space and Return, and Station's press action all reach toggle through onClick.
    onClick = [this] { toggle(); };
    // The accessible title is the parameter name, cut to 64 characters.
    setTitle (parameter.getName (64));
}

juce::String ToggleKey::getTooltip()
{
    return nameAndValue (parameter) + "\n" + description;
}

// A toggle button whose title is the parameter's name and whose state is the key's.
std::unique_ptr<juce::AccessibilityHandler> ToggleKey::createAccessibilityHandler()
{
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (ToggleKey& k)
            : juce::AccessibilityHandler (k, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&k] { k.toggle(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&k] { k.toggle(); })),
              key (k)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // The key always reports as checkable, and as checked only while it is on.
            const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return key.state ? state.withChecked() : state;
        }

        // The description is the parameter's current value as text.
        juce::String getDescription() const override { return key.parameter.getCurrentValueAsText(); }
        juce::String getHelp() const override { return key.description; }

    private:
        ToggleKey& key;
    };
    return std::make_unique<Handler> (*this);
}

void ToggleKey::showValue (float value)
{
    // inverted flips the reading, e.g. an inverted key with the parameter at 0 is on.
    state = (value > 0.5f) != inverted;
    lit = state;
    // The off state shows offLabel where one is given, else label.
    text = (! state && offLabel.isNotEmpty()) ? offLabel : label;
    repaint();
}

// The key follows through the attachment callback, not directly.
void ToggleKey::toggle()
{
    // Writes 1 or 0 so that showValue reads the target back: an inverted key going off writes 1,
    // because (1 > 0.5) != true gives false.
    const bool target = ! state;
    attachment->setValueAsCompleteGesture (target == inverted ? 0.0f : 1.0f);
}
} // namespace qvl::panel
