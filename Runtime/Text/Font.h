#pragma once
// Font (128): the asset every engine text takes its glyphs from. A character-table font maps
// characters to rectangles of an imported texture; a dynamic font (m_ConvertCase -2)
// rasterises glyphs on demand from its embedded font file or installed fonts and packs them
// into its own texture (DynamicFontTexture.cpp). Both kinds answer the same character
// queries: only dynamic fonts have glyphs at sizes and styles other than their own.
//
// Look-up: entries with an index below 256 at size and style 0 sit in a plain table (the
// last of equal indices wins); every other entry sits in a list sorted by (index unsigned,
// size, style unsigned) with unique keys (the first of equal keys wins). Both are derived
// from m_CharacterRects. Main thread only.

#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Texture;
class FontFaceCache;
struct FormatChange;
namespace Zelva
{
class Material;
}

// One character entry; a fresh entry has index -1 and everything else 0.
struct CharacterInfo
{
    int32_t index = -1; // character code minus m_AsciiStartOffset
    Rectf uv;           // texture rectangle (0-1)
    Rectf vert;         // quad relative to the pen, in font pixels (height negative)
    float width = 0.0f; // advance
    int32_t size = 0;   // 0: the font's own size
    int32_t style = 0;  // 1 bold, 2 italic
    int32_t lastUsedFrame = 0;
    bool flipped = false; // stored rotated in the texture

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One kerning pair (first, second character) and its adjustment in font pixels.
typedef std::pair<std::pair<uint16_t, uint16_t>, float> FontKerningPair;
// The kerning pairs, kept sorted by first then second character; stored as a "map".
struct FontKerningValues : std::vector<FontKerningPair>
{
};
template <> struct ContainerTraits<FontKerningValues> : ContainerTraits<std::vector<FontKerningPair>>
{
};
template <> struct SerializeTraits<FontKerningValues> : SerializeTraitsForSequence<FontKerningValues>
{
    static const char* GetTypeString() { return "map"; }
};

// The packing state of a dynamic font's texture (see DynamicFontTexture.cpp).
struct GlyphPackingState
{
    struct Rect
    {
        int x, y, width, height;
    };
    struct Corner
    {
        int x, y;
    };
    unsigned textureWidth = 256;
    unsigned textureHeight = 256;
    unsigned blockSize = 1;
    unsigned blockIndex = 0;
    std::vector<Rect> placed;
    // Candidate corners ordered by x + y, then x; unique.
    std::vector<Corner> candidates{{0, 0}};
    size_t currentCandidate = 0;
};

enum
{
    kFontDynamic = -2,
    kFontMaxSize = 500,
    // The range stored character offsets and font sizes are read into.
    kFontStoredRange = 65536
};

class Font : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Font, "Font", NamedObject, 128, false, false)
public:
    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // ---- Character queries (code, size 0 = own size, style bits)
    void GetCharacterRenderInfo(uint16_t code, int size, int style, Rectf& vert, Rectf& uv,
                                bool& flipped) const;
    float GetCharacterWidth(uint16_t code, int size, int style) const;
    // Marks a present entry used this frame.
    bool HasCharacterInTexture(uint16_t code, int size, int style);
    // Dynamic: any code from 32 on; else HasCharacterInTexture.
    bool HasCharacter(uint16_t code, int size, int style);
    void RebuildCharacterLookup();
    // m_Texture, else the default material's "_MainTex"; 0 for none.
    int32_t GetTexture() const;
    float SizeForLineHeight(float lineHeight) const;
    bool IsDynamic() const { return m_ConvertCase == kFontDynamic; }

    // ---- Faces (FontFaces.cpp)
    // Opens the embedded font file into the face cache and derives the metrics when needed.
    void LoadDynamicFaces();
    void SetFontNames(const std::vector<std::string>& names);
    // An 8-bit coverage bitmap of one glyph (owned by FreeType or a shared buffer; valid until
    // the next rasterisation), or null; the outputs stay as given when nothing is drawn.
    const uint8_t* RasterizeGlyph(uint16_t code, int size, int style, int& width, int& rows, int& pitch,
                                  Rectf& vert, float& advance);
    FontFaceCache& GetFaceCache() { return *m_FaceCache; }

    // ---- Dynamic texture (DynamicFontTexture.cpp)
    bool EnsureCharactersInTexture(const char16_t* text, int length, int size, int style,
                                   const std::vector<FormatChange>& formats);
    bool AddCharacterToTexture(uint16_t code, int size, int style);
    bool ClearDynamicTexture();
    void GrowDynamicTexture(int largestSize);
    void ResetGlyphPacking();
    bool GlyphRectFits(int x, int y, int width, int height) const;
    // Places a rectangle of the packing's size (glyph, padding and spacing) at the first
    // candidate that fits from the current one, moving on through the blocks; its corner in
    // block coordinates. False when the texture is full.
    bool PackGlyphRect(int width, int height, int& x, int& y);
    // The text followed by every entry used this frame; sizes and styles are -1 for the text.
    std::u16string CollectCharactersUsedThisFrame(const char16_t* text, int& length, std::vector<int>& sizes,
                                                  std::vector<int>& styles) const;
    int GetNumCharactersThatFitWithinWidth(const char16_t* text, int length, float width, int size,
                                           int style);
    const GlyphPackingState& GetPackingState() const { return m_Packing; }
    GlyphPackingState& GetPackingState() { return m_Packing; }

    // ---- Fields other code reads and the bindings write
    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Zelva::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    FontKerningValues m_KerningValues;
    float m_Kerning = 1.0f;
    int32_t m_CharacterSpacing = 1;
    int32_t m_CharacterPadding = 0;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    float m_Ascent = 0.0f;
    uint32_t m_DefaultStyle = 0;
    int32_t m_FontRenderingMode = 0;

    // The keyed list (read by tests and the used-this-frame collection).
    const std::vector<CharacterInfo>& GetKeyedCharacters() const { return m_KeyedCharacters; }
    const CharacterInfo& GetPlainCharacter(int index) const { return m_PlainCharacters[index]; }
    // Reading files of version 3 and older: a grid font's cells become entries.
    template <class TransferFunction> void TransferOldGridFont(TransferFunction& transfer);

private:
    struct Key
    {
        int32_t index;
        int32_t size;
        int32_t style;
    };
    // The request's key (case conversion, offset, size rules, static-font override warning).
    Key MakeKey(uint16_t code, int size, int style) const;
    const CharacterInfo* Find(const Key& key) const;
    CharacterInfo* Find(const Key& key);
    // Enters an entry into the look-up (table: overwrite; list: first wins).
    void InsertIntoLookup(const CharacterInfo& info);
    // Rebuilds a converted grid font's entries from its texture width (loading).
    void FinishGridFontConversion();

    std::vector<CharacterInfo> m_PlainCharacters;
    std::vector<CharacterInfo> m_KeyedCharacters;
    GlyphPackingState m_Packing;
    FontFaceCache* m_FaceCache = nullptr;
};

// The time manager's frame count (0 without one): the frame text entries were last used in.
int GetTextFrameCount();
// Tests: a fixed frame count instead of the time manager's (-1 restores it).
void SetTextFrameCountForTests(int frame);
// How many times scripts were told of a rebuilt font texture (outermost rebuilds only).
int GetFontTextureRebuildNotificationCount();
// Copies a glyph's rows tightly; a glyph wider than tall is rotated (its stored size is then
// rows x width). Answers whether it was rotated.
bool StoreGlyphBitmap(const uint8_t* bitmap, int width, int rows, int pitch, std::vector<uint8_t>& tight,
                      int& storedWidth, int& storedHeight);
// Registers the class (with NamedObject first when needed).
void RegisterFontClass();
// The built-in "Arial.ttf" font; null when the built-in resources lack it.
Font* GetBuiltinFont();
// Flushes the text mesh cache and rebuilds every TextMesh.
void RefreshAllText();
// Tells scripts (Font.InvokeTextureRebuilt_Internal) that the font's texture was rebuilt.
void NotifyScriptsFontTextureRebuilt(Font& font);

template <class TransferFunction> void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(reinterpret_cast<uint32_t&>(index), "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsOldVersion(1))
        width = vert.width;
}

template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    // Stored offsets and sizes beyond any character code or size are held to +-65536, so the
    // look-ups' arithmetic on codes and sizes cannot overflow.
    if (transfer.IsReading())
        m_AsciiStartOffset = std::clamp<int32_t>(m_AsciiStartOffset, -kFontStoredRange, kFontStoredRange);
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font's entries describe its texture of this run only: none are stored, and
    // stored ones are dropped.
    if (IsDynamic() && !transfer.IsReading())
    {
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        if (transfer.IsReading() && IsDynamic())
            m_CharacterRects.clear();
    }
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
    transfer.Transfer(m_PixelScale, "m_PixelScale", 1);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    if (transfer.IsReading())
        m_FontSize = std::clamp<int32_t>(SaturatedFloatToInt(fontSize), -kFontStoredRange, kFontStoredRange);
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", 1);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    if (transfer.IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(3))
            TransferOldGridFont(transfer);
        if (transfer.IsOldVersion(1))
            m_LineSpacing += 1.0f;
    }
}

template <class TransferFunction> void Font::TransferOldGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0;
    int32_t countY = 0;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    std::vector<std::pair<int32_t, float>> perCharacterKerning;
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    // Old files are outside data: a grid of no cells or an absurd one yields no entries.
    if (countX <= 0 || countY <= 0 || static_cast<int64_t>(countX) * countY > 65536)
        return;
    m_PixelScale = -static_cast<float>(countX);
    const float cw = 1.0f / static_cast<float>(countX);
    const float ch = 1.0f / static_cast<float>(countY);
    const int32_t cells = countX * countY;
    for (int32_t i = 0; i < cells; ++i)
    {
        const int32_t c = i % countX;
        const int32_t r = i / countX;
        CharacterInfo info;
        info.index = i;
        const float left = static_cast<float>(c) * cw;
        const float top = 1.0f - static_cast<float>(r) * ch;
        const float bottom = top - ch;
        const float right = left + cw;
        info.uv = Rectf(left, bottom, right - left, top - bottom);
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.width = 1.0f;
        for (const auto& pair : perCharacterKerning)
            if (pair.first - m_AsciiStartOffset == i)
                info.width = pair.second;
        m_CharacterRects.push_back(info);
    }
}
