/*
 * Turns the tags inside a UTF-16 text into a flat list of format changes, leaving the text itself
 * untouched. ParseRichTextTags walks the text once: ReadTagName finds the kind at a '<', then
 * ReadTagValue or, for quad, ReadImageAttributes reads what follows. These readers share one
 * position index and move it forward, so the name has to be read before its value. Last,
 * ValidateFormatChanges checks the nesting of the whole list, and a single mismatch empties it.
 */
#include "Runtime/Text/RichTextMarkup.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <charconv>
#include <cstring>

namespace
{
// A name's index is its RichTextTag value, so both orders must stay equal. For the kinds before x
// it is also the bit number of the format flag.
const char* const kTagNames[kTagCount] = {"b",    "i", "color", "size",  "material",
                                          "quad", "x", "y",     "width", "height"};

// Names compare on the low byte of each unit, upper-case ASCII folded.
char Fold(char16_t unit)
{
    const char c = static_cast<char>(unit & 0xFF);
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the name's letters follow at `position`; `end` is the index after them.
bool MatchName(const char16_t* text, int length, int position, const char* name, int& end)
{
    const int nameLength = static_cast<int>(std::strlen(name));
    // The bound is tested before the unit is read, so a name cut off by the end of the text is a
    // mismatch and `end` stays unset.
    for (int k = 0; k < nameLength; ++k)
        if (position + k >= length || Fold(text[position + k]) != name[k])
            return false;
    end = position + nameLength;
    return true;
}

// The decimal float of an attribute, read as the C library's "%f" does in the "C" locale
// (leading blanks and a '+' allowed); false leaves the value alone.
bool ScanFloat(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n'))
        ++begin;
    // std::from_chars accepts neither leading blanks nor a '+', so both are stepped over by hand.
    // It stops at the first character that cannot belong to the number: "12px" gives 12.
    if (begin < end && *begin == '+')
        ++begin;
    float parsed = 0.0f;
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}
} // namespace

int ReadTagName(const char16_t* text, int length, int& position, bool& closing)
{
    closing = false;
    if (position < 0 || position >= length || text[position] != u'<' || position + 1 >= length)
        return -1;
    int q = position + 1;
    if (text[q] == u'/')
    {
        closing = true;
        ++q;
    }
    for (int kind = 0; kind < kTagCount; ++kind)
    {
        int end = 0;
        if (!MatchName(text, length, q, kTagNames[kind], end) || end >= length)
            continue;
        // A name counts only together with its terminator. "bold" matches b, but the next
        // character is 'o', so the search goes on and ends at -1.
        const char16_t next = text[end];
        if ((next == u'=' && !closing) || (next == u' ' && kind == kTagQuad) || next == u'>')
        {
            position = end;
            return kind;
        }
    }
    return -1;
}

int ReadAttributeName(const char16_t* text, int length, int& position)
{
    for (int kind = 0; kind < kTagCount; ++kind)
    {
        int end = 0;
        if (MatchName(text, length, position, kTagNames[kind], end) && end < length && text[end] == u'=')
        {
            position = end;
            return kind;
        }
    }
    return -1;
}

std::string ReadTagValue(const char16_t* text, int length, int& position, bool stopAtSpace)
{
    std::string value;
    if (position >= length || text[position] != u'=')
        return value;
    ++position;
    while (position < length && text[position] != u'>' && !(stopAtSpace && text[position] == u' '))
    {
        value.push_back(static_cast<char>(text[position] & 0xFF));
        ++position;
    }
    // The size must exceed two, so a bare pair of quotes stays as it is, while '12' in quotes
    // becomes 12.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

// Each pass moves the position by at least one, which ends the loop: a known name steps to its
// '=', anything else steps over one character. In " size=20 width=2" the blank is skipped, size
// reads 20 up to the next blank, then width reads 2. A number that does not parse leaves the
// field's earlier value.
void ReadImageAttributes(const char16_t* text, int length, int& position, FormatChange& change)
{
    while (position < length && text[position] != u'>')
    {
        const int kind = ReadAttributeName(text, length, position);
        switch (kind)
        {
        case kTagColor:
            change.flags |= kFormatColor;
            if (!ParseHtmlColor(ReadTagValue(text, length, position, true), change.color))
                change.color = ColorRGBA32(255, 255, 255, 255);
            break;
        case kTagSize:
            change.flags |= kFormatSize;
            change.size = StringToInt(ReadTagValue(text, length, position, true).c_str());
            break;
        case kTagMaterial:
            change.flags |= kFormatMaterial;
            change.material = StringToInt(ReadTagValue(text, length, position, true).c_str());
            break;
        case kTagX:
            ScanFloat(ReadTagValue(text, length, position, true), change.imageX);
            break;
        case kTagY:
            ScanFloat(ReadTagValue(text, length, position, true), change.imageY);
            break;
        case kTagWidth:
            ScanFloat(ReadTagValue(text, length, position, true), change.imageWidth);
            break;
        case kTagHeight:
            ScanFloat(ReadTagValue(text, length, position, true), change.imageHeight);
            break;
        case -1:
            ++position;
            break;
        default:
            // b, i and quad as attributes mean nothing: the scan goes on from their '='.
            break;
        }
    }
}

// Opening flags go on a stack and a closing must equal the top one. Opening b (0x1), then i (0x2),
// then closing b fails, because 0x1 meets 0x2. An opening left over at the end fails too.
bool ValidateFormatChanges(const std::vector<FormatChange>& changes)
{
    std::vector<int> stack;
    for (const FormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            stack.push_back(change.flags);
            continue;
        }
        if (stack.empty() || stack.back() != (change.flags & ~kFormatClosing))
            return false;
        stack.pop_back();
    }
    return stack.empty();
}

void ParseRichTextTags(const char16_t* text, int length, std::vector<FormatChange>& changes)
{
    changes.clear();
    for (int i = 0; i < length; ++i)
    {
        int position = i;
        bool closing = false;
        const int kind = ReadTagName(text, length, position, closing);
        if (kind < 0)
            continue;
        FormatChange change;
        // x, y, width and height are attributes, not tags. Their entry is a closing with no format
        // bit, which no opening can match, so validation rejects the whole markup.
        if (kind >= kTagX)
            change.flags = kFormatClosing;
        else
            change.flags = (1 << kind) | (closing ? kFormatClosing : 0);
        if (!closing)
        {
            switch (kind)
            {
            // Outside quad the value runs up to the '>', blanks included; a colour that cannot be
            // parsed becomes opaque white.
            case kTagColor:
                if (!ParseHtmlColor(ReadTagValue(text, length, position, false), change.color))
                    change.color = ColorRGBA32(255, 255, 255, 255);
                break;
            case kTagSize:
                change.size = StringToInt(ReadTagValue(text, length, position, false).c_str());
                break;
            case kTagMaterial:
                change.material = StringToInt(ReadTagValue(text, length, position, false).c_str());
                break;
            case kTagQuad:
                ReadImageAttributes(text, length, position, change);
                break;
            default:
                break;
            }
        }
        change.startIndex = i;
        // Both ends count: a b tag at index 0 has its '>' at 2, giving length 3.
        change.length = position - i + 1;
        changes.push_back(change);
        // An image closes itself: a zero-length closing entry follows every quad tag.
        if (kind == kTagQuad)
        {
            // The copy keeps the attribute flags, which the nesting check compares: a quad with a
            // size opens as 0x28 and closes as 0x8028.
            FormatChange self = change;
            self.flags |= kFormatClosing;
            self.length = 0;
            changes.push_back(self);
        }
        // The loop's increment then steps past this character, so a '<' inside a value that was
        // read does not start another tag.
        i = position;
    }
    if (!ValidateFormatChanges(changes))
        changes.clear();
}
