#include "params/state_block.h"

#include "params/layout.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qvl::state
{
// The bank text carries its byte count before the "."; only a 1920-byte bank is
// usable, so nothing else is decoded (a forged count would otherwise size the buffer).
std::optional<MemoryBank> decodeBank (const juce::XmlElement& xml)
{
    const auto text = xml.getStringAttribute (memoriesAttribute);
    if (! text.containsChar ('.') || text.upToFirstOccurrenceOf (".", false, false).getIntValue() != bankByteCount)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (text))
        return std::nullopt;
    return bankFromBytes (bytes);
}

// The framework's block reader (magic, length, text, XML) that also refuses text
// that is not UTF-8, which the framework decodes by guesswork, reading past the
// end of the block for a sequence cut short there. This processor writes UTF-8 only.
std::unique_ptr<juce::XmlElement> xmlFromBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 blockMagic = 0x21324356;  // "VC2!"
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != blockMagic)
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    const int textBytes = juce::jmin (sizeInBytes - 8, length);
    if (! juce::CharPointer_UTF8::isValidString (text, textBytes))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, textBytes));
}

// XML with a name the XML rules do not allow, or an attribute named twice, is
// not well-formed. The framework's parser takes it anyway; its value tree then
// reads the first of two attributes and writes the last, and saves a bad name
// again, into a block no strict reader accepts.
bool wellFormed (const juce::XmlElement& element)
{
    if (! juce::XmlElement::isValidXmlName (element.getTagName()))
        return false;

    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! juce::XmlElement::isValidXmlName (element.getAttributeName (i))
            || ! names.addIfNotAlreadyThere (element.getAttributeName (i)))
            return false;

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement() && ! wellFormed (*child))
            return false;
    return true;
}

// The framework applies, for each parameter, the last child whose "id" names it
// (of any type), reading its "value" as a number; a missing child or value gives
// the default, and a value it applies unchanged is never written back, so a save
// after such a restore would lack it. Here every parameter keeps exactly one
// child, its last PARAM child (other readers of a state know PARAM children
// only; any other child naming the parameter goes), holding the value it will
// take: clamped and snapped to the range, or the default where the value is
// missing or not a finite number.
void settleParameterChildren (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

    for (auto* each : parameters)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        if (parameter == nullptr)
            continue;

        const juce::var id { parameter->getParameterID() };
        juce::ValueTree inForce;
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);
            if (child.getProperty (idProperty) != id)
                continue;
            if (inForce.isValid() || ! child.hasType (paramType))
                tree.removeChild (child, nullptr);
            else
                inForce = child;
        }

        if (! inForce.isValid())
        {
            inForce = juce::ValueTree { paramType };
            inForce.setProperty (idProperty, id, nullptr);
            tree.appendChild (inForce, nullptr);
        }

        const auto* stored = inForce.getPropertyPointer (valueProperty);
        const double number = stored != nullptr ? (double) *stored : std::numeric_limits<double>::quiet_NaN();
        const float wanted = std::isfinite (number) ? (float) number : defaultValue (*parameter);
        const float value = parameter->convertFrom0to1 (parameter->convertTo0to1 (wanted));
        if (stored == nullptr || (float) *stored != value)
            inForce.setProperty (valueProperty, value, nullptr);
    }
}

// Read as strtol reads base 10: leading spaces, a sign, digits; no digits give 0.
int decodeLatchedMemory (const juce::XmlElement& xml)
{
    if (! xml.hasAttribute (latchedMemoryAttribute))
        return 0;
    const auto value = std::strtol (xml.getStringAttribute (latchedMemoryAttribute).toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit (0L, (long) memoryCount - 1, value);
}
} // namespace qvl::state

