/*
 * Turns a string into a cached text mesh, then either draws it or measures its rectangle.
 * RenderGUIElement and GetScreenRect both start with GetTextMesh, which settles the font and
 * material and returns the mesh entry with its anchor offset; both then read the transform through
 * GetPlacement and branch on m_PixelCorrect. The placement arithmetic is written out in each of
 * them, so a change to one has to be carried to the other. The default font's instance ID is the
 * state all GUIText objects share.
 */
#include "Runtime/Text/GUIText.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>

namespace
{
// The default font, once found; by instance ID so that a font destroyed elsewhere is looked up
// again rather than touched.
int32_t s_DefaultFontID = 0;

// ID 0 means that no default font has been found yet. The checked cast gives null when the ID
// belongs to an object that is not a font.
Font* KeptDefaultFont()
{
    return s_DefaultFontID != 0 ? dynamic_zelva_object_cast<Font>(Object::IDToPointer(s_DefaultFontID))
                                : nullptr;
}

// The text mesh is drawn from its position, colour and first texture coordinate.
const uint32_t kGUITextChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Base classes go first. Behaviour and GUIElement may already be registered through GUIElement's
// own hooks, hence the tests.
void RegisterGUITextClassOnly()
{
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    if (Object::ClassIDToRTTI(GUIElement::GetClassIDStatic()) == nullptr)
        GUIElement::RegisterClass();
    if (Object::ClassIDToRTTI(GUIText::GetClassIDStatic()) == nullptr)
        GUIText::RegisterClass();
}
} // namespace

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(GUIText)

GUIText::GUIText(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}

void GUIText::CleanupClass()
{
    // Only the ID is dropped; the font itself is not destroyed, and the next element that needs it
    // looks it up again.
    s_DefaultFontID = 0;
}

void GUIText::Reset()
{
    // Text, font, material, font size and style, colour and the rich text flag are left as they
    // are.
    GUIElement::Reset();
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    // Asks for the built-in font on each call and neither reads nor sets the kept ID.
    return GetBuiltinFont();
}

// Font and material are settled separately. An element with its own material but no font gets the
// default font with its own material; one with a font that lacks a material keeps its font and
// borrows the default font's material.
void GUIText::GetFontAndMaterial(Font*& font, Zelva::Material*& material)
{
    font = m_Font;
    material = m_Material;
    if (material == nullptr && font != nullptr)
        material = font->m_DefaultMaterial;
    if (font != nullptr && material != nullptr)
        return;

    Font* defaultFont = KeptDefaultFont();
    if (defaultFont == nullptr)
    {
        defaultFont = GetBuiltinFont();
        if (defaultFont == nullptr)
        {
            // Both outputs are cleared on failure, even one the element supplied itself, so
            // callers do not receive half a pair from this path.
            LogString("Couldn't load default font!");
            font = nullptr;
            material = nullptr;
            return;
        }
        s_DefaultFontID = defaultFont->GetInstanceID();
        // Only the call that finds the font checks its material; later calls take the kept font
        // as it is, and a material still missing then simply stays missing.
        if (static_cast<Zelva::Material*>(defaultFont->m_DefaultMaterial) == nullptr)
        {
            LogString("Couldn't load default font material!");
            font = nullptr;
            material = nullptr;
            return;
        }
    }
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr)
        material = defaultFont->m_DefaultMaterial;
}

Zelva::Material* GUIText::GetMaterial()
{
    Font* font = nullptr;
    Zelva::Material* material = nullptr;
    GetFontAndMaterial(font, material);
    return material;
}

void GUIText::GetPlacement(Vector3f& position, Vector3f& scale) const
{
    position = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    if (const Zelva::GameObject* go = GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponentTransform())
        {
            position = transform->GetPosition();
            scale = transform->GetWorldScaleLossy();
        }
}

CachedTextMesh* GUIText::GetTextMesh(bool needMaterial, Font*& font, Zelva::Material*& material,
                                     Vector2f& offset)
{
    // Returning before the font lookup means an empty text neither loads the default font nor logs
    // that it is missing.
    if (m_Text.empty())
        return nullptr;
    GetFontAndMaterial(font, material);
    // Measuring needs only a font, so GetScreenRect still gets a result when no material can be
    // found.
    if (font == nullptr || (needMaterial && material == nullptr))
        return nullptr;
    // The colour is part of the request because it is drawn from the mesh's vertices. The entry
    // comes from the cache, and the callers here do not free it.
    CachedTextMesh* entry =
        GetCachedTextMesh(UTF8ToWideString(m_Text.c_str()), font, m_Anchor, m_Alignment, 0.0f, m_TabSize,
                          m_LineSpacing, m_RichText, m_PixelCorrect, m_Color, 1.0f, m_FontSize, m_FontStyle);
    if (entry == nullptr)
        return nullptr;
    const float w = entry->GetTextRect().width;
    const float h = entry->GetTextRect().height;
    // For a text 100 wide and 20 high the rectangle passed is (0, 0, -100, 40).
    offset = entry->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    return entry;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Zelva::Material* material = nullptr;
    Vector2f offset;
    CachedTextMesh* entry = GetTextMesh(true, font, material, offset);
    if (entry == nullptr)
        return;
    Mesh* mesh = entry->GetMesh();
    // Tested before any device matrix is touched.
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // Has to be constructed before the matrices below are replaced, since it keeps the earlier
    // ones for this scope.
    DeviceMVPMatricesState saved(device);
    const float w = entry->GetTextRect().width;
    // Alignment 1 shifts by half the width and 2 by the full width. In pixel correct mode the half
    // is rounded to a whole pixel: a width of 101 gives floor(50.5 + 0.5) = 51, otherwise 50.5.
    // GetScreenRect works from the unshifted offset.
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? std::floor(w / 2.0f + 0.5f) : w / 2.0f;
    else if (m_Alignment == 2)
        offset.x += w;

    Vector3f position, scale;
    GetPlacement(position, scale);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
        // Rounds to the nearest whole pixel, halves upward: width 800, position 0.5 and pixel
        // offset 10.25 give floor(410.75) = 410. The transform's scale plays no part in this
        // branch.
        const float px = std::floor(cameraRect.width * position.x + m_PixelOffset.x + 0.5f);
        const float py = std::floor(cameraRect.height * position.y + m_PixelOffset.y + 0.5f);
        view.SetTranslate(Vector3f(px, py, 0.0f));
        // The y axis is flipped, so the following translate negates offset.y to cancel the flip.
        // An offset.y of 12 becomes -12 and then moves the text up by 12, matching py + offset.y
        // in GetScreenRect.
        view.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        view.Translate(Vector3f(offset.x, -offset.y, 0.0f));
    }
    else
    {
        Matrix4x4f projection;
        // The projection spans 0 to 1 on both axes, so the normalised position is used as it is.
        // The pixel offset is not applied in this branch.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        // With a font pixel scale of 0.1 and a transform scale of 2, sx is 0.01, so a text 50
        // units wide covers half the width. sy is negative for a positive scale, which flips y as
        // in the other branch.
        const float sx = 0.05f * font->m_PixelScale * scale.x;
        const float sy = -0.05f * font->m_PixelScale * scale.y;
        view.SetTranslate(Vector3f(position.x + sx * offset.x, position.y - sy * offset.y, 0.0f));
        view.Scale(Vector3f(sx, sy, 1.0f));
    }
    device.SetViewMatrix(view);

    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        ShaderLab::ShaderPassContext context;
        // A pass that yields no channels is skipped, and the remaining passes still draw.
        if (const ChannelAssigns* channels =
                material->SetPassSlow(pass, context, ShaderKeywordSet(), 0, true))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, kGUITextChannels);
    }
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    Font* font = nullptr;
    Zelva::Material* material = nullptr;
    Vector2f offset;
    CachedTextMesh* entry = GetTextMesh(false, font, material, offset);
    if (entry == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const float w = entry->GetTextRect().width;
    const float h = entry->GetTextRect().height;
    ScreenManager* screen = GetScreenManagerPtr();
    const float screenWidth = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float screenHeight = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;

    Vector3f position, scale;
    GetPlacement(position, scale);
    Rectf rect;
    if (m_PixelCorrect)
    {
        const float px = std::floor(screenWidth * position.x + m_PixelOffset.x + 0.5f);
        const float py = std::floor(screenHeight * position.y + m_PixelOffset.y + 0.5f);
        // The height is negative because the text extends downward from this y; the end of the
        // method turns it round.
        rect = Rectf(px + offset.x, py + offset.y, w, -h);
    }
    else
    {
        const float sx = 0.05f * font->m_PixelScale * scale.x;
        const float sy = -0.05f * font->m_PixelScale * scale.y;
        rect = Rectf(position.x + sx * offset.x, position.y - sy * offset.y, sx * w, sy * h);
        // The other branch already works in pixels; this one converts from viewport units only
        // after the scaling is done.
        rect.x *= screenWidth;
        rect.width *= screenWidth;
        rect.y *= screenHeight;
        rect.height *= screenHeight;
    }
    // Makes the height positive and moves y to the lower edge while covering the same area: y 300
    // with height -20 becomes y 280 with height 20. HitTest needs this form for its containment
    // test.
    if (rect.height < 0.0f)
    {
        rect.height = -rect.height;
        rect.y -= rect.height;
    }
    return rect;
}

namespace
{
void CleanupGUITextClass()
{
    GUIText::CleanupClass();
}
} // namespace

void RegisterGUITextClass()
{
    // Later calls return at once, so the callback is registered a single time. Unlike GUIElement's
    // hooks, which register during static initialisation, this waits until it is called.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(GUIText::GetClassIDStatic(), &RegisterGUITextClassOnly, nullptr, nullptr,
                                    &CleanupGUITextClass);
}
