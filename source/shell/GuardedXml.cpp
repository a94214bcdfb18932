#include "shell/GuardedXml.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QvGuardedXml
{
namespace
{
bool startsWithIgnoringCase (const char* text, const char* word)
{
    for (; *word != 0; ++text, ++word)
        if (*text == 0 || std::toupper ((unsigned char) *text) != *word)
            return false;
    return true;
}

// The text up to the end of its root element: comments, processing
// instructions and white space may follow the element.
juce::String withoutTrailingMisc (juce::String text)
{
    for (;;)
    {
        text = text.trimEnd();
        const char* const closers[][2] = { { "-->", "<!--" }, { "?>", "<?" } };
        bool dropped = false;
        for (const auto& [end, start] : closers)
        {
            if (! text.endsWith (end))
                continue;
            const int at = text.lastIndexOf (start);
            if (at < 0)
                return text;
            text = text.substring (0, at);
            dropped = true;
            break;
        }
        if (! dropped)
            return text;
    }
}

// A text that begins with a UTF-16 byte-order mark, as UTF-8; empty for any
// other text. Like the framework's reader it ends at a zero; an unpaired
// surrogate becomes the replacement character.
std::string utf16AsUtf8 (const unsigned char* bytes, size_t numBytes)
{
    if (numBytes < 2 || ! ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return {};

    const bool bigEndian = bytes[0] == 0xfe;
    const size_t numUnits = (numBytes - 2) / 2;
    auto unit = [&] (size_t i) -> juce::uint32
    {
        const auto* u = bytes + 2 + 2 * i;
        return bigEndian ? (juce::uint32) ((u[0] << 8) | u[1]) : (juce::uint32) ((u[1] << 8) | u[0]);
    };

    std::vector<juce::juce_wchar> decoded;
    decoded.reserve (numUnits + 1);
    for (size_t i = 0; i < numUnits; ++i)
    {
        auto c = unit (i);
        if (c == 0)
            break;
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < numUnits && unit (i + 1) >= 0xdc00 && unit (i + 1) <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + (unit (++i) - 0xdc00);
        else if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;
        decoded.push_back ((juce::juce_wchar) c);
    }
    decoded.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (decoded.data())).toStdString();
}

// Where the attribute value character at c ends: a reference ("&...;") is one
// character, and so is a UTF-8 sequence, whose bytes are never parted.
const char* endOfValueCharacter (const char* c, const char* valueEnd)
{
    constexpr std::ptrdiff_t longestReference = 32;
    if (*c == '&')
        if (const auto* semicolon = static_cast<const char*> (std::memchr (c, ';', (size_t) std::min (valueEnd - c, longestReference))))
            return semicolon + 1;

    ++c;
    while (c < valueEnd && ((unsigned char) *c & 0xc0) == 0x80)
        ++c;
    return c;
}

// The text with every attribute value cut after maxCharacters characters.
// Everything else is copied as it is, markup that is not a start tag included.
std::string withAttributeValuesCut (std::string_view text, size_t maxCharacters)
{
    std::string out;
    size_t at = 0;
    const auto copyUpTo = [&] (size_t end)
    {
        end = std::min (end, text.size());
        out.append (text, at, end - at);
        at = end;
    };
    const auto copyPast = [&] (std::string_view closer)
    {
        const auto found = text.find (closer, at);
        copyUpTo (found == std::string_view::npos ? text.size() : found + closer.size());
    };

    while (at < text.size())
    {
        copyUpTo (text.find ('<', at));
        const auto rest = text.substr (at);

        if (rest.empty())
            break;
        if (rest.rfind ("<!--", 0) == 0)
            copyPast ("-->");
        else if (rest.rfind ("<![CDATA[", 0) == 0)
            copyPast ("]]>");
        else if (rest.rfind ("<?", 0) == 0)
            copyPast ("?>");
        else if (rest.rfind ("<!", 0) == 0 || rest.rfind ("</", 0) == 0)
            copyPast (">");
        else
        {
            // A start tag: a quote opens an attribute value, '>' ends the tag.
            copyUpTo (at + 1);
            while (at < text.size() && text[at] != '>' && text[at] != '<')
            {
                if (text[at] != '"' && text[at] != '\'')
                {
                    copyUpTo (at + 1);
                    continue;
                }

                const auto close = text.find (text[at], at + 1);
                if (close == std::string_view::npos)
                {
                    copyUpTo (text.size());
                    break;
                }
                const char* const valueEnd = text.data() + close;
                const char* kept = text.data() + at + 1;
                for (size_t n = 0; n < maxCharacters && kept < valueEnd; ++n)
                    kept = endOfValueCharacter (kept, valueEnd);
                out.append (text.data() + at, kept);
                at = close;
                copyUpTo (close + 1);
            }
        }
    }
    return out;
}

// An element's end tag may hold white space before its '>'.
bool endsWithEndTag (const juce::String& text, const juce::String& tagName)
{
    return text.endsWithChar ('>') && text.dropLastCharacters (1).trimEnd().endsWith ("</" + tagName);
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* bytes, size_t numBytes, int maxElements, size_t maxValueCharacters)
{
    // Text editors save as UTF-16 on request; the framework's file reader
    // takes such a text, and so does this.
    if (bytes != nullptr)
        if (const auto utf8 = utf16AsUtf8 (reinterpret_cast<const unsigned char*> (bytes), numBytes); ! utf8.empty())
            return parse (utf8.data(), utf8.size(), maxElements, maxValueCharacters);

    // Some text editors begin a UTF-8 file with a byte-order mark.
    constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
    if (bytes != nullptr && numBytes >= 3 && std::memcmp (bytes, byteOrderMark, 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (bytes == nullptr || numBytes == 0)
        return {};

    // A zero-terminated copy: the text ends at the first zero byte, and a
    // multi-byte sequence cut at the end of the data cannot lead the UTF-8
    // decoder past it. Values are cut on the way, so a huge one is copied
    // no further.
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
    const std::string text = withAttributeValuesCut ({ bytes, zero != nullptr ? (size_t) (zero - bytes) : numBytes }, maxValueCharacters);

    // The framework's XML reader recurses once per nesting level, so a few
    // hundred kilobytes of nested tags exhaust the stack.
    int openingTags = 0;
    for (const char* c = text.c_str(); *c != 0; ++c)
    {
        if (*c != '<')
            continue;

        // A document type may define entities that expand into themselves,
        // which the framework's reader follows until the stack is gone.
        // Comments and character data are harmless and stay readable.
        if (c[1] == '!' && (startsWithIgnoringCase (c + 2, "DOCTYPE") || startsWithIgnoringCase (c + 2, "ENTITY")))
            return {};

        if (c[1] != '/' && ++openingTags > maxElements)
            return {};
    }

    // The framework's unlimited UTF-8 constructor sizes its buffer by decoding
    // but then copies the raw bytes, so malformed UTF-8 overruns the buffer;
    // the length-limited one decodes for both.
    const auto xmlText = juce::String (juce::CharPointer_UTF8 (text.c_str()), text.size()).trimEnd();
    auto xml = juce::XmlDocument::parse (xmlText);
    const auto body = withoutTrailingMisc (xmlText);

    // The framework's reader also accepts a text cut off after any attribute
    // or inside the closing tag. Text cut short must not load as an element
    // whose remaining attributes are all missing, so the element has to end
    // where the text ends.
    if (xml == nullptr)
        return {};
    const bool complete = endsWithEndTag (body, xml->getTagName())
                          || (xml->getNumChildElements() == 0 && body.endsWith ("/>"));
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
FileBytes readRegularFile (const juce::File& file, size_t maxBytes)
{
    FileBytes out;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        out.result = errno == ENOENT ? FileBytes::Result::missing : FileBytes::Result::unreadable;
        return out;
    }

    struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        out.result = FileBytes::Result::unreadable;
        return out;
    }

    if (info.st_size < 0 || (juce::uint64) info.st_size > (juce::uint64) maxBytes)
    {
        out.result = FileBytes::Result::tooLarge;
        return out;
    }

    // The file may grow while it is read; one byte more than allowed shows it.
    out.bytes.setSize (maxBytes + 1);
    auto* data = static_cast<char*> (out.bytes.getData());
    size_t got = 0;
    while (got <= maxBytes)
    {
        const auto n = ::read (fd, data + got, maxBytes + 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t) n;
    }

    out.result = got > maxBytes ? FileBytes::Result::tooLarge : FileBytes::Result::read;
    out.bytes.setSize (got > maxBytes ? 0 : got);
    return out;
}
} // namespace QvGuardedXml
