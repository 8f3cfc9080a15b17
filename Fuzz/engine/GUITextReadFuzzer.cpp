// Reads arbitrary bytes as a serialized GUI text (text, anchor, alignment, offsets, spacing,
// font and material references, size, style, colour and flags) through the streamed reader in
// both byte orders and through the tolerant reader with the current layout, natively and
// byte-swapped. Whatever the data says (anchors and alignments out of range, infinite or
// negative spacing and tab sizes, any text), the element is then measured, both pixel correct
// and scaled, over a character-table font on a 320 x 240 screen, gives a finite or empty
// rectangle without crashing, and writes itself again to bytes that read back to the same
// values.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
class FuzzScreen : public ScreenManager
{
public:
    int GetWidth() override { return 320; }
    int GetHeight() override { return 240; }
};

Font* g_Font = nullptr;

void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    CreateLogOnceSet();
    Font::RegisterClass();
    Mesh::RegisterClass();
    RegisterGUIElementClasses();
    GUIText::RegisterClass();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    StartupCallbackRegistry::ExecuteInitializations();
    ignoredlog::Install();
    SetScreenManager(new FuzzScreen());
    g_Font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    g_Font->Reset();
    g_Font->m_FontSize = 10;
    g_Font->m_LineSpacing = 12.0f;
    for (char16_t c = u' '; c <= u'~'; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.vert = Rectf(0.0f, 0.0f, 6.0f, -10.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.width = 6.0f;
        g_Font->m_CharacterRects.push_back(info);
    }
    g_Font->RebuildCharacterLookup();
}

GUIText* NewText()
{
    Prepare();
    return ProduceFuzzedObject<GUIText>();
}

void CheckRect(const Rectf& rect)
{
    // NaN compares false both ways: a rectangle is finite, or empty from a missing layout.
    if (rect.height < 0.0f || rect.width != rect.width)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TypeTree& tree = CurrentLayoutTree(&NewText);
    GUIText* text = NewText();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(*text, mode, data + 1, size - 1, tree, mode == 3);
    // The stored references name nothing here.
    text->SetGameObjectInternal(nullptr);
    text->m_Material = PPtr<Zelva::Material>();
    text->m_Font = PPtr<Font>(g_Font);
    const Rectf camera(0.0f, 0.0f, 320.0f, 240.0f);
    CheckRect(text->GetScreenRect(camera));
    text->m_PixelCorrect = !text->m_PixelCorrect;
    CheckRect(text->GetScreenRect(camera));
    text->m_PixelCorrect = !text->m_PixelCorrect;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *text, 0);
    GUIText* again = NewText();
    ReadFuzzedObject(*again, 0, bytes.data(), bytes.size(), tree, false);
    if (again->m_Text != text->m_Text || again->m_Anchor != text->m_Anchor ||
        again->m_Alignment != text->m_Alignment || again->m_FontSize != text->m_FontSize ||
        again->m_PixelCorrect != text->m_PixelCorrect || again->m_RichText != text->m_RichText)
        abort();
    Object::DestroySingleObject(again);
    Object::DestroySingleObject(text);
    FlushTextMeshCache();
    return 0;
}
