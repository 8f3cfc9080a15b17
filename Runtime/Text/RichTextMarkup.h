#pragma once
// Rich-text markup: the tags of a UTF-16 text as a list of format changes, one per recognised
// tag in text order. The tags stay in the text (the layout skips their characters). Markup
// that does not nest yields an empty list, so every tag is then laid out as plain text.
// Any thread; no state.

#include "Runtime/Foundation/Math/Color.h"

#include <cstdint>
#include <string>
#include <vector>

enum FormatChangeFlags
{
    kFormatBold = 0x1,
    kFormatItalic = 0x2,
    kFormatColor = 0x4,
    kFormatSize = 0x8,
    kFormatMaterial = 0x10,
    kFormatImage = 0x20,
    kFormatClosing = 0x8000
};

// The tag kinds: names, in this order, serve as tag and as attribute names.
enum RichTextTag
{
    kTagBold = 0,
    kTagItalic,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagCount
};

struct FormatChange
{
    int startIndex = 0; // of the '<'
    int length = 0;     // from '<' to '>' inclusive
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int size = 0;
    int material = 0;
    float imageX = 0.0f, imageY = 0.0f, imageWidth = 1.0f, imageHeight = 1.0f;
    int flags = 0;
};

void ParseRichTextTags(const char16_t* text, int length, std::vector<FormatChange>& changes);
// The kind of a tag at `position` ('<', optional '/', a name, then '=', '>' or, for quad, a
// space) or -1 (position unchanged); on success the position is on the character after the name.
int ReadTagName(const char16_t* text, int length, int& position, bool& closing);
// A name followed by '=' (the position then on the '='), or -1.
int ReadAttributeName(const char16_t* text, int length, int& position);
// From an '=' up to '>', the end or (when asked) a space; one pair of equal outer quotes goes.
std::string ReadTagValue(const char16_t* text, int length, int& position, bool stopAtSpace);
void ReadImageAttributes(const char16_t* text, int length, int& position, FormatChange& change);
// Openings and closings nest (a closing matches the flags of the opening it closes).
bool ValidateFormatChanges(const std::vector<FormatChange>& changes);
