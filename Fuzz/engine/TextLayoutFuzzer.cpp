// Runs rich-text markup and the text layout pass on arbitrary UTF-16 text over a stored font
// read from the fuzzed bytes. Input: byte 0 picks the read mode of the font (streamed or
// tolerant), byte 1 the layout settings (rich text, alignment, pixel correction, wrapping,
// out-of-bounds generation), bytes 2-3 the length of the stored font that follows; the rest
// is the text, two bytes a unit. Whatever the font's entries, indices and kerning pairs hold,
// the pass stays inside its vertex array, every index names a vertex it wrote and every markup
// entry lies where its text does.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
Font& FuzzedFont()
{
    static Font* font = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        Font::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
        return static_cast<Font*>(
            Object::Produce(Font::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *font;
}

const TypeTree& FontTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        FuzzedFont().VirtualRedirectTransfer(proxy);
    }
    return tree;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    Font& font = FuzzedFont();
    const int mode = data[0] % 3;
    const uint8_t flags = data[1];
    const size_t fontSize = std::min<size_t>(size - 4, size_t(data[2]) | size_t(data[3]) << 8);
    const uint8_t* fontBytes = data + 4;

    font.Reset();
    font.m_CharacterRects.clear();
    font.m_KerningValues.clear();
    font.m_FontData.clear();
    font.m_FontNames.clear();
    font.m_FallbackFonts.clear();
    font.m_Texture = PPtr<Texture>();
    font.m_DefaultMaterial = PPtr<Zelva::Material>();
    ReadFuzzedObject(font, mode, fontBytes, fontSize, FontTree(), false);
    // Faces and textures are not the subject here: no references, no embedded font file.
    font.m_Texture = PPtr<Texture>();
    font.m_DefaultMaterial = PPtr<Zelva::Material>();
    font.m_FallbackFonts.clear();
    font.m_FontData.clear();
    font.RebuildCharacterLookup();

    std::u16string text;
    for (size_t i = 4 + fontSize; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

    std::vector<FormatChange> changes;
    ParseRichTextTags(text.data(), static_cast<int>(text.size()), changes);
    for (const FormatChange& change : changes)
        if (change.startIndex < 0 || change.startIndex >= static_cast<int>(text.size()) || change.length < 0)
            std::abort();

    std::vector<UIVertex> vertices(4 * text.size() + 4);
    TextMeshGeneratorSettings settings;
    settings.text = text;
    settings.font = &font;
    settings.richText = (flags & 1) != 0;
    settings.alignment = (flags >> 1) % 3;
    settings.pixelCorrect = (flags & 8) != 0;
    settings.extents = Vector2f((flags & 16) != 0 ? 40.0f : 0.0f, (flags & 32) != 0 ? 30.0f : 1e30f);
    settings.generateOutOfBounds = (flags & 64) != 0;
    settings.tabSize = (flags & 128) != 0 ? 0.0f : 4.0f;
    settings.vertices = vertices.data();
    settings.vertexCapacity = static_cast<int>(vertices.size());
    TextMeshGenerator generator;
    generator.Setup(settings);
    generator.Prepare();
    generator.Generate();
    generator.GetTextRect();
    const int written = generator.GetVertexCount();
    if (written < 0 || written > static_cast<int>(vertices.size()))
        std::abort();
    for (int material = 0; material < kTextMaxMaterials; ++material)
        for (uint16_t index : generator.GetIndices(material))
            if (index >= written)
                std::abort();
    return 0;
}
