#include "shell/GuardedXml.h"

#include <cmath>
#include <limits>
#include <string>

namespace QvGuardedXml
{
std::unique_ptr<juce::XmlElement> parse (const char* bytes, size_t numBytes, int maxElements)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    // A zero-terminated copy: the text ends at the first zero byte, and a
    // multi-byte sequence cut at the end of the data cannot lead the UTF-8
    // decoder past it.
    const std::string text (bytes, numBytes);

    // The framework's XML reader recurses once per nesting level, so a few
    // hundred kilobytes of nested tags exhaust the stack.
    int openingTags = 0;
    for (const char* c = text.c_str(); *c != 0; ++c)
    {
        if (*c != '<')
            continue;

        // A document type may define entities that expand into themselves,
        // which the framework's reader follows until the stack is gone.
        if (c[1] == '!')
            return {};

        if (c[1] != '/' && ++openingTags > maxElements)
            return {};
    }

    // The framework's unlimited UTF-8 constructor sizes its buffer by decoding
    // but then copies the raw bytes, so malformed UTF-8 overruns the buffer;
    // the length-limited one decodes for both.
    const auto xmlText = juce::String (juce::CharPointer_UTF8 (text.c_str()), text.size()).trimEnd();
    auto xml = juce::XmlDocument::parse (xmlText);

    // The framework's reader also accepts a text cut off after any attribute
    // or inside the closing tag. Text cut short must not load as an element
    // whose remaining attributes are all missing, so the element has to end
    // where the text ends.
    if (xml == nullptr)
        return {};
    const auto closingTag = "</" + xml->getTagName() + ">";
    const bool complete = xmlText.endsWith (closingTag) || (xml->getNumChildElements() == 0 && xmlText.endsWith ("/>"));
    return complete ? std::move (xml) : nullptr;
}

namespace
{
float finiteFloatOrZero (double value)
{
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return 0.0f;
    return (float) value;
}
} // namespace

float readNumber (const juce::String& text)
{
    return finiteFloatOrZero (text.getDoubleValue());
}

float readNumber (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
        return finiteFloatOrZero ((double) value);
    return readNumber (value.toString());
}
} // namespace QvGuardedXml
