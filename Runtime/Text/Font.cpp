/*
 * Answers character queries by turning code, size and style into a key and finding its entry in a
 * table or a sorted list. Both are copies of m_CharacterRects, rebuilt on loading and extended as
 * glyphs are added to a dynamic font. Loading first finishes converted grid fonts, then builds the
 * look-ups, and for dynamic fonts opens the faces and clears the texture. A successful presence
 * check stamps the entry with the text frame, which decides what a texture rebuild keeps. Text is
 * regenerated and scripts are notified through functions here that the texture code also calls.
 */
#include "Runtime/Text/Font.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Font)

namespace
{

// The keyed list's order: index unsigned, size signed, style unsigned.
bool KeyLess(int32_t index, int32_t size, int32_t style, const CharacterInfo& info)
{
    // Compared as unsigned, negative indices sort after all the others: -1 counts as 4294967295.
    if (static_cast<uint32_t>(index) != static_cast<uint32_t>(info.index))
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(info.index);
    if (size != info.size)
        return size < info.size;
    return static_cast<uint32_t>(style) < static_cast<uint32_t>(info.style);
}
bool EntryLess(const CharacterInfo& a, int32_t index, int32_t size, int32_t style)
{
    // Must give the same order as KeyLess: the searches use this function, and KeyLess then tells
    // whether the entry found is equal.
    if (static_cast<uint32_t>(a.index) != static_cast<uint32_t>(index))
        return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(index);
    if (a.size != size)
        return a.size < size;
    return static_cast<uint32_t>(a.style) < static_cast<uint32_t>(style);
}
bool IsPlain(int32_t index, int32_t size, int32_t style)
{
    // The cast rules out negative indices in the same test, so a plain key can index the table of
    // 256 directly.
    return static_cast<uint32_t>(index) < 256 && size == 0 && style == 0;
}
} // namespace

// The table has its full size from the start, because Find indexes it without a check even before
// anything is loaded.
Font::Font(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PlainCharacters(256), m_FaceCache(new FontFaceCache())
{
}

Font::~Font()
{
    delete m_FaceCache;
}

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// Case is converted before the offset is taken off: with m_ConvertCase 1 and an offset of 32, 'a'
// becomes 'A' and then index 33. For a font of size 16, a request for 16 gives size 0, so both
// ways of asking reach the same entry.
Font::Key Font::MakeKey(uint16_t code, int size, int style) const
{
    if (m_ConvertCase == 1 && code >= 'a' && code <= 'z')
        code = static_cast<uint16_t>(code - 'a' + 'A');
    else if (m_ConvertCase == 2 && code >= 'A' && code <= 'Z')
        code = static_cast<uint16_t>(code - 'A' + 'a');
    Key key{static_cast<int32_t>(code) - m_AsciiStartOffset, size, style};
    if (key.size == m_FontSize)
        key.size = 0;
    if (key.size > kFontMaxSize)
        key.size = kFontMaxSize;
    // Comes after the own size has become 0, so asking a static font for exactly its own size
    // raises no error. Other overrides are reported and then ignored.
    if (!IsDynamic() && (key.size != 0 || key.style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        key.size = 0;
        key.style = 0;
    }
    return key;
}

// A plain key always gets a slot, even an unused one, so a non-null result does not prove that the
// character exists. A keyed entry is found at the lower bound or not at all.
const CharacterInfo* Font::Find(const Key& key) const
{
    if (IsPlain(key.index, key.size, key.style))
        return &m_PlainCharacters[key.index];
    const auto it = std::lower_bound(m_KeyedCharacters.begin(), m_KeyedCharacters.end(), key,
                                     [](const CharacterInfo& a, const Key& k)
                                     { return EntryLess(a, k.index, k.size, k.style); });
    if (it == m_KeyedCharacters.end() || KeyLess(key.index, key.size, key.style, *it))
        return nullptr;
    return &*it;
}

CharacterInfo* Font::Find(const Key& key)
{
    return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->Find(key));
}

void Font::GetCharacterRenderInfo(uint16_t code, int size, int style, Rectf& vert, Rectf& uv,
                                  bool& flipped) const
{
    const CharacterInfo* info = Find(MakeKey(code, size, style));
    if (info == nullptr)
    {
        vert = uv = Rectf();
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

// Kerning scales every advance: 8 with a kerning of 1.5 gives 12. Missing characters give 0, which
// GetNumCharactersThatFitWithinWidth takes as its sign to give up.
float Font::GetCharacterWidth(uint16_t code, int size, int style) const
{
    const CharacterInfo* info = Find(MakeKey(code, size, style));
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

bool Font::HasCharacterInTexture(uint16_t code, int size, int style)
{
    const Key key = MakeKey(code, size, style);
    CharacterInfo* info = Find(key);
    if (info == nullptr)
        return false;
    // Table slots always exist, so an advance of 0 marks an empty one. A keyed entry counts as
    // present even with an advance of 0.
    if (IsPlain(key.index, key.size, key.style) && info->width == 0.0f)
        return false;
    // This stamp keeps the glyph when the texture is refilled in the same frame.
    info->lastUsedFrame = GetTextFrameCount();
    return true;
}

bool Font::HasCharacter(uint16_t code, int size, int style)
{
    // Dynamic glyphs are drawn on demand, so being absent from the texture says nothing about the
    // font having them.
    if (IsDynamic())
        return code >= 32;
    return HasCharacterInTexture(code, size, style);
}

void Font::InsertIntoLookup(const CharacterInfo& info)
{
    if (IsPlain(info.index, info.size, info.style))
    {
        m_PlainCharacters[info.index] = info;
        return;
    }
    const auto it = std::lower_bound(m_KeyedCharacters.begin(), m_KeyedCharacters.end(), info,
                                     [](const CharacterInfo& a, const CharacterInfo& b)
                                     { return EntryLess(a, b.index, b.size, b.style); });
    if (it != m_KeyedCharacters.end() && !KeyLess(info.index, info.size, info.style, *it))
        return; // the earlier entry of an equal key stays
    m_KeyedCharacters.insert(it, info);
}

void Font::RebuildCharacterLookup()
{
    m_PlainCharacters.assign(256, CharacterInfo());
    m_KeyedCharacters.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // An entry without an index takes its position in the list, and the number is written back
        // to m_CharacterRects.
        if (info.index == -1)
            info.index = static_cast<int32_t>(i);
        InsertIntoLookup(info);
    }
}

int32_t Font::GetTexture() const
{
    if (Texture* texture = m_Texture)
        return texture->GetInstanceID();
    if (Zelva::Material* material = m_DefaultMaterial)
    {
        static const ShaderLab::FastPropertyName kMainTex("_MainTex");
        Texture* texture = material->GetTexture(kMainTex);
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }
    return 0;
}

// Scales in proportion: size 16 with a line spacing of 20 needs size 32 for a line height of 40.
float Font::SizeForLineHeight(float lineHeight) const
{
    return static_cast<float>(m_FontSize) * lineHeight / m_LineSpacing;
}

// TransferOldGridFont leaves the negated column count in m_PixelScale, because the texture's width
// is needed to finish. With 16 columns and a width of 256 the scale becomes 0.0625, so a cell
// measures 16 pixels and an advance of 1 becomes 16. The scale is then positive, which keeps the
// conversion from running twice.
void Font::FinishGridFontConversion()
{
    const int32_t textureID = GetTexture();
    Texture* texture = dynamic_zelva_object_cast<Texture>(Object::IDToPointer(textureID));
    const int width = texture != nullptr ? texture->GetDataWidth() : 0;
    m_PixelScale = width > 0 ? -m_PixelScale / static_cast<float>(width) : 1.0f;
    for (CharacterInfo& info : m_CharacterRects)
    {
        info.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
        info.width = info.width / m_PixelScale;
    }
    m_LineSpacing = m_LineSpacing / m_PixelScale;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_PixelScale < 0.0f)
        FinishGridFontConversion();
    // Must follow the grid conversion, as the look-ups hold copies of the entries.
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        LoadDynamicFaces();
        ClearDynamicTexture();
        // Mode 0 both notifies scripts and refreshes text below; a mode with bit 1 set only
        // notifies.
        if (mode == 0 || (mode & 1) != 0)
            NotifyScriptsFontTextureRebuilt(*this);
    }
    if ((mode & 1) == 0)
        RefreshAllText();
}

namespace
{
int gTestFrame = -1;
}

void SetTextFrameCountForTests(int frame)
{
    gTestFrame = frame;
}

int GetTextFrameCount()
{
    // Any negative value means that no test frame is set.
    if (gTestFrame >= 0)
        return gTestFrame;
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

void RegisterFontClass()
{
    Font::RegisterClass();
}

// Remembers the instance ID rather than the pointer, so a font that no longer exists is noticed
// and fetched again. A failed fetch stores 0, and the next call tries again.
Font* GetBuiltinFont()
{
    static int32_t s_BuiltinFontID = 0;
    if (s_BuiltinFontID != 0)
        if (Font* font = dynamic_zelva_object_cast<Font>(Object::IDToPointer(s_BuiltinFontID)))
            return font;
    Font* font = dynamic_zelva_object_cast<Font>(
        GetBuiltinResourceManager().GetResource(Font::GetClassIDStatic(), "Arial.ttf"));
    s_BuiltinFontID = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

void RefreshAllText()
{
    // The cache goes first, so that the meshes below are not rebuilt from text generated for the
    // old texture.
    FlushTextMeshCache();
    std::vector<Object*> meshes;
    Object::FindObjectsOfType(TextMesh::GetClassIDStatic(), meshes);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}

void NotifyScriptsFontTextureRebuilt(Font& font)
{
    MonoObject* wrapper = font.GetCachedScriptingObject();
    // Without a scripting object there is nothing to pass to the script method.
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation("ZelvaEngine.dll", "ZelvaEngine", "Font", "InvokeTextureRebuilt_Internal");
    invocation.arguments.AddObject(wrapper);
    invocation.Invoke();
}
