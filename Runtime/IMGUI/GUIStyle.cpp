/*
 * Measures, places and draws GUI styles, and runs the immediate-mode label, button and toggle on
 * top of them. A style draw rounds its rectangle to whole pixels, picks a look from the control's
 * state, draws that look's background, then fetches a text mesh and places image and text inside
 * the padding. Textures and text go through shared materials made on first use, and are either
 * queued for the repaint or sent to the device at once. The loaded clip-texture matrix is shared
 * state: a step that narrows it for a style loads the visible rectangle's matrix again when it
 * ends. CalcSize, CalcHeight and the cursor queries share GetGenerator with drawing, so a change
 * to its padding or wrapping rules moves all of them together.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIDrawQueue.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Foundation/Interfaces/ITextModule.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Fallback for styles whose own font does not resolve; GetCurrentFont tries it before the built-in
// font.
PPtr<Font> g_DefaultFont;
// Scratch contents shared by all callers: a reference to one stays valid, but its values last only
// until the next fill.
GUIContent g_TempContent;
GUIContent g_TempContent2;
// The three materials stay null until MakeGUIMaterial first succeeds for them, and are then reused
// for every draw.
Zelva::Material* g_BlitMaterial = nullptr;
Zelva::Material* g_BlendMaterial = nullptr;
Zelva::Material* g_TextMaterial = nullptr;
Texture2D* g_ClipTexture = nullptr;
Object* g_BuiltinSkins[3] = {nullptr, nullptr, nullptr};
// Records that the skin look-up was made, whether or not it found anything.
bool g_SkinsLooked = false;

// Upper bound for a style's font size when GetLineHeight scales the line spacing.
const int kMaxDynamicFontSize = 500;
// Values of m_ImagePosition. Placement and CalcSize handle the first three by name and treat any
// other value as text only.
const int kImageLeft = 0, kImageAbove = 1, kImageOnly = 2, kTextOnly = 3;

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3 there,
// which would make the rounding of positions depend on their sign.
float Nearest(float x)
{
    return std::floor(x + 0.5f);
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Gives null when no background is assigned, when it cannot be resolved, or when the object is not
// a texture. GetStyleState relies on this to tell whether a look is usable at all.
Texture* BackgroundOf(const GUIStyleState& look)
{
    Object* object =
        look.m_Background.GetInstanceID() != 0 ? static_cast<Object*>(look.m_Background) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Texture::GetClassIDStatic())
               ? static_cast<Texture*>(object)
               : nullptr;
}

// The reference is already typed as a texture, so unlike BackgroundOf there is no class check; an
// instance ID of 0 means no image and skips the resolve.
Texture* ImageOf(const GUIContent& content)
{
    return content.m_Image.GetInstanceID() != 0 ? static_cast<Texture*>(content.m_Image) : nullptr;
}

// The text's characters, read in place (a look-up of the text mesh cache copies them only for a
// new entry).
std::u16string_view TextOf(const UTF16String& text)
{
    // The view borrows the string's storage, so the UTF16String must outlive every use of it.
    return text.length() != 0 ? std::u16string_view(text.text(), text.length()) : std::u16string_view();
}

// A missing font and an object of another class both give null, which sends GetCurrentFont on to
// its fallbacks.
Font* ResolveFont(const PPtr<Object>& font)
{
    Object* object = font.GetInstanceID() != 0 ? static_cast<Object*>(font) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Font::GetClassIDStatic()) ? static_cast<Font*>(object)
                                                                                : nullptr;
}

// Returns the material in the slot, creating it on first use. If the shader is not found the slot
// stays null, so the next call tries again and callers must cope with a null result.
Zelva::Material* MakeGUIMaterial(Zelva::Material*& slot, const char* shaderName)
{
    if (slot == nullptr)
    {
        if (Object* shader = GetBuiltinResourceManager().GetResource(Shader::GetClassIDStatic(), shaderName))
            slot = Zelva::Material::CreateMaterial(shader, 61);
        // Made along with the material because BindGUIClipState sets this texture on it before
        // drawing.
        InitializeGUIClipTexture();
    }
    return slot;
}

void BindClipState(Zelva::Material& material)
{
    BindGUIClipState(material, GetGUIClipTextureMatrix());
}

// A texture through a clip material: kept by the repaint's draw queue, or drawn at once.
void DrawClipped(const Rectf& rect, Texture* texture, const Rectf& source, int left, int right, int top,
                 int bottom, ColorRGBA32 color, Zelva::Material& material)
{
    // The queue takes the texture by reference, so a null texture can only go the immediate way.
    if (texture != nullptr &&
        QueueGUITexture(rect, *texture, source, left, right, top, bottom, color, material))
        return;
    // Binding happens just before the immediate draw, since the material is shared and may still
    // hold the matrix of an earlier clip rectangle.
    BindClipState(material);
    DrawGUITexture(rect, texture, source, left, right, top, bottom, color, &material);
}

Vector2f TextSizeOf(const CachedTextMesh* generator)
{
    // GetGenerator may return null, for example without a text module; the text then simply takes
    // no space.
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(generator->GetTextRect().width, generator->GetTextRect().height);
}

// Halves only the alpha, so a disabled control keeps its colours but becomes more transparent: an
// alpha of 0.8 becomes 0.4.
ColorRGBAf DisabledHalved(ColorRGBAf color, const GUIState& state)
{
    if (!state.m_Enabled)
        color.a *= 0.5f;
    return color;
}

// Draws an already generated mesh at the offset the generator works out for the rectangle. The
// mesh is queued if possible; otherwise the view matrix carries the offset, so the cached mesh
// itself is never moved.
void DrawTextMesh(const GUIStyle& style, const Rectf& rect, const CachedTextMesh& generator)
{
    Zelva::Material* material = GetGUITextMaterial();
    Mesh* mesh = generator.GetMesh();
    if (material == nullptr || mesh == nullptr || !IsGfxDevice())
        return;
    static const ShaderLab::FastPropertyName colorName("_Color");
    static const ShaderLab::FastPropertyName mainTexName("_MainTex");
    // The glyph texture comes from the font the style uses now and is held by instance ID, so it
    // has to be resolved and checked on each draw.
    Font* font = style.GetCurrentFont();
    const int32_t textureID = font != nullptr ? font->GetTexture() : 0;
    Object* object = textureID != 0 ? Object::IDToPointer(textureID) : nullptr;
    Texture* texture = object != nullptr && object->IsDerivedFrom(Texture::GetClassIDStatic())
                           ? static_cast<Texture*>(object)
                           : nullptr;
    const Vector2f offset = generator.GetTextOffset(rect);
    // Once queued, nothing below may run, or the text would be drawn twice.
    if (QueueGUITextMesh(*mesh, offset, texture, *material))
        return;
    // The text colour was already handed to the mesh look-up in GetGenerator, so the material gets
    // plain white and does not tint the text a second time.
    material->SetColor(colorName, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture(mainTexName, texture);
    BindClipState(*material);
    GfxDevice& device = GetGfxDevice();
    // Both matrices are saved here and put back after the passes, so that later immediate draws do
    // not inherit the text offset.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetViewMatrix(view);
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // A pass that yields no channel assignments is skipped, and the remaining passes still
        // run.
        ShaderLab::ShaderPassContext context;
        if (const ChannelAssigns* channels =
                material->SetPassSlow(pass, context, ShaderKeywordSet(), 0, true))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, 13);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// A filled rectangle of the white texture through the clip material.
void DrawWhiteRect(const Rectf& rect, const ColorRGBAf& color)
{
    Texture2D* white = GetWhiteTexture();
    Zelva::Material* material = GetGUIBlendMaterial();
    // Empty and negative sizes are dropped here, so the selection code may pass a middle block of
    // height 0 without testing it first.
    if (white == nullptr || material == nullptr || rect.width <= 0.0f || rect.height <= 0.0f)
        return;
    // The texture is white, so the colour passed in is the colour that appears.
    DrawClipped(rect, white, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, ToColorRGBA32(color), *material);
}

// The text area of a text field: the padded rectangle, cut to the visible rectangle and moved by
// the content and clip offsets when the style clips text (its clip-texture matrix is loaded);
// `cut` says whether the visible rectangle's matrix must be loaded again afterwards.
Rectf TextArea(const GUIStyle& style, GUIState& state, const Rectf& rect, bool& cut)
{
    Rectf area = GUIStylePaddedRect(style, rect);
    cut = false;
    if (style.m_TextClipping != 0)
    {
        // The cut is made before the offsets are added, so an offset moves the area without
        // resizing it. With a padded area from x 10 to 110, a visible range from 0 to 60 and an
        // offset of 5, the area starts at 15 and is 50 wide.
        const Rectf& visible = state.m_Clip.GetVisibleRect();
        const float left = std::max(area.x, visible.x), top = std::max(area.y, visible.y);
        const float right = std::min(area.x + area.width, visible.x + visible.width);
        const float bottom = std::min(area.y + area.height, visible.y + visible.height);
        const Vector2f clip = style.GetClipOffset();
        // If the two rectangles do not overlap, right minus left is negative; clamping to 0 gives
        // an empty area in place of an inverted one.
        area = Rectf(left + style.m_ContentOffset[0] + clip.x, top + style.m_ContentOffset[1] + clip.y,
                     std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
        SetGUIClipTextureMatrix(area);
        cut = true;
    }
    return area;
}

// GetCursorPixelPosition adds the clip offset; it is taken off again here, so cursor and selection
// land at the text position plus the content offset alone.
Vector2f CursorAt(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index)
{
    const Vector2f position = style.GetCursorPixelPosition(rect, content, index);
    const Vector2f clip = style.GetClipOffset();
    return Vector2f(position.x - clip.x, position.y - clip.y);
}

// Draws a one pixel wide cursor when both indices are equal, and otherwise a selection of up to
// three rectangles. The indices may come in either order, as min and max sort them. A disabled GUI
// draws neither.
void DrawCursorOrSelection(const GUIStyle& style, GUIState& state, const Rectf& rect,
                           const GUIContent& content, int first, int last, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor)
{
    if (!state.m_Enabled)
        return;
    const float lineHeight = style.GetLineHeight();
    bool cut = false;
    // May load a narrower clip matrix; every path from here on must reach the restore at the end.
    const Rectf area = TextArea(style, state, rect, cut);
    if (first == last)
    {
        Vector2f p = CursorAt(style, rect, content, first);
        // After the last character the cursor can sit exactly on the right edge, where the clip
        // area would cut it off. One pixel to the left keeps it visible.
        if (first == static_cast<int>(content.m_Text.length()) && p.x >= area.x + area.width)
            p.x -= 1.0f;
        DrawWhiteRect(Rectf(p.x, p.y, 1.0f, lineHeight), Multiply(state.m_Color, cursorColor));
    }
    else
    {
        const ColorRGBAf color = Multiply(state.m_Color, selectionColor);
        const Vector2f p = CursorAt(style, rect, content, std::min(first, last));
        const Vector2f q = CursorAt(style, rect, content, std::max(first, last));
        // Equal heights mean that both ends are on one line, so a single rectangle is enough.
        if (p.y == q.y)
            DrawWhiteRect(Rectf(p.x, p.y, q.x - p.x + 1.0f, lineHeight), color);
        else
        {
            DrawWhiteRect(Rectf(p.x, p.y, area.x + area.width - p.x, lineHeight), color);
            // Covers the full lines between the first and the last. With a line height of 16, p.y
            // 10 and q.y 42, it starts at 26 and is 42 - 10 - 16 = 16 high, one line. For two
            // adjacent lines the height is 0 and nothing is drawn.
            DrawWhiteRect(Rectf(area.x, p.y + lineHeight, area.width, q.y - p.y - lineHeight), color);
            // A selection that ends at the very start of a line marks nothing on that line;
            // without the test a strip one pixel wide would appear there.
            if (q.x != area.x)
                DrawWhiteRect(Rectf(area.x, q.y, q.x - area.x + 1.0f, lineHeight), color);
        }
    }
    if (cut)
        SetGUIClipTextureMatrix(state.m_Clip.GetVisibleRect());
}

// Underlines the text between two indices in the look's text colour, following the line breaks. It
// shares TextArea and CursorAt with the selection, so both agree on where a character is.
void DrawCompositionUnderline(const GUIStyle& style, GUIState& state, const Rectf& rect,
                              const GUIContent& content, const GUIStyleState& look, int first, int last)
{
    if (!state.m_Enabled)
        return;
    const float lineHeight = style.GetLineHeight();
    bool cut = false;
    const Rectf area = TextArea(style, state, rect, cut);
    const ColorRGBAf color = Multiply(Multiply(state.m_Color, state.m_ContentColor), look.m_TextColor);
    // Three percent of the line height, but at least one pixel: height 20 gives 0.6, raised to 1,
    // and height 40 gives 1.2. The strip ends at 95 percent of the line.
    const float thickness = std::max(lineHeight * 0.03f, 1.0f);
    const Vector2f p = CursorAt(style, rect, content, std::min(first, last));
    const Vector2f q = CursorAt(style, rect, content, std::max(first, last));
    float y = p.y;
    float x = p.x;
    // One strip per line from the first index to the right edge, the last one to the second index.
    while (y < q.y - 0.01f)
    {
        DrawWhiteRect(Rectf(x, y + lineHeight * 0.95f - thickness, area.x + area.width - x + 1.0f, thickness),
                      color);
        // Whole-pixel steps; the small tolerance in the loop test stops a rounding remainder from
        // adding a strip for the last line, which is drawn after the loop.
        y += std::ceil(lineHeight);
        x = area.x;
        if (lineHeight <= 0.0f)
            break; // no line height: nothing moves the strip down
    }
    DrawWhiteRect(Rectf(x, y + lineHeight * 0.95f - thickness, q.x - x + 1.0f, thickness), color);
    if (cut)
        SetGUIClipTextureMatrix(state.m_Clip.GetVisibleRect());
}
} // namespace

// ---- tints

ColorRGBAf GUIBackgroundTint(const GUIState& state)
{
    return DisabledHalved(Multiply(state.m_Color, state.m_BackgroundColor), state);
}

ColorRGBAf GUIContentTint(const GUIState& state)
{
    return DisabledHalved(Multiply(state.m_Color, state.m_ContentColor), state);
}

// The look's own text colour is multiplied in on top of the content tint, so DrawContent needs the
// chosen look before it can ask for the text mesh.
ColorRGBAf GUITextTint(const GUIState& state, const GUIStyleState& look)
{
    return DisabledHalved(Multiply(Multiply(state.m_Color, state.m_ContentColor), look.m_TextColor), state);
}

// ---- content

void GUIContentFromScripting(MonoObject* content, GUIContent& out)
{
    // Clearing first means that a null content, a missing field or a null value leaves an empty
    // entry and not one from the previous use of `out`.
    out.m_Text = UTF16String();
    out.m_Tooltip = UTF16String();
    out.m_Image = PPtr<Texture>();
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return;
    }
    MonoClass* klass = scripting_object_get_class(content);
    // Reads a reference field straight from the managed object's memory, by name and offset. A
    // class without such a field gives null, just like a field that holds null.
    auto fieldAt = [&](const char* name) -> MonoObject*
    {
        MonoClassField* field = scripting_class_get_field_from_name(klass, name);
        if (field == nullptr)
            return nullptr;
        MonoObject* value = nullptr;
        // The offset counts from the start of the object, and the bytes copied are the reference
        // itself, not the object it refers to.
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(content) + scripting_field_get_offset(field),
                    sizeof(value));
        return value;
    };
    if (MonoObject* text = fieldAt("m_Text"))
        out.m_Text = UTF16String(scripting_cpp_string_for(reinterpret_cast<MonoString*>(text)).c_str());
    if (MonoObject* tooltip = fieldAt("m_Tooltip"))
        out.m_Tooltip = UTF16String(scripting_cpp_string_for(reinterpret_cast<MonoString*>(tooltip)).c_str());
    if (MonoObject* image = fieldAt("m_Image"))
        if (Scripting::GetCachedPtrFromScriptingWrapper(image) != nullptr)
            out.m_Image = PPtr<Texture>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(image));
}

GUIContent& GetTempGUIContent()
{
    return g_TempContent;
}

// MonoGUIContentToTempNative writes only the first temporary, so this one can hold a second
// content at the same time.
GUIContent& GetTempGUIContent2()
{
    return g_TempContent2;
}

// The result is the shared temporary: a second call overwrites what the first one returned, so use
// it or copy it before converting another content.
GUIContent& MonoGUIContentToTempNative(MonoObject* content)
{
    GUIContentFromScripting(content, g_TempContent);
    return g_TempContent;
}

// ---- placement

Vector2f GUIAlignmentFactors(int alignment)
{
    // Values outside 0 to 8 fall back to 0, the top left; without this the table below would be
    // read out of bounds.
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    static const float kFactors[3] = {0.0f, 0.5f, 1.0f};
    // The nine values form a grid of three columns and three rows. Alignment 5 gives 5 % 3 = 2 and
    // 5 / 3 = 1, so the factors are 1.0 and 0.5: right edge, middle height.
    return Vector2f(kFactors[alignment % 3], kFactors[alignment / 3]);
}

// Nothing is clamped: when the paddings exceed the size, the result has a negative width or
// height. A width of 10 with paddings of 8 and 8 gives -6, and callers have to accept that.
Rectf GUIStylePaddedRect(const GUIStyle& style, const Rectf& r)
{
    const RectOffset& p = style.m_Padding;
    const float x = r.x + p.m_Left;
    const float y = r.y + p.m_Top;
    return Rectf(x, y, (r.x + r.width - p.m_Right) - x, (r.y + r.height - p.m_Bottom) - y);
}

// Works in two steps: first it shrinks the image to fit beside or above the text and sums up the
// content size, then it aligns that block in r and splits it. Images keep their proportions and
// are never enlarged. A rectangle is set only for a part that has a positive width.
GUIContentRects CalcContentRects(const Rectf& r, float iw, float ih, float tw, float th, int imagePosition,
                                 int alignment, const Vector2f& offset)
{
    GUIContentRects out;
    float cw = 0.0f, ch = 0.0f;
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0.0f)
        {
            // The text keeps its full width and the image gets the rest. In a 100 by 20 area with
            // text 50 wide, a 40 by 40 image gets min(20 / 40, 50 / 40) = 0.5 and becomes 20 by
            // 20. Text wider than the area makes the scale 0, and the image disappears.
            const float s = Clamp01(std::min(r.height / ih, (r.width - tw) / iw));
            iw = Nearest(s * iw);
            ih = Nearest(ih * s);
        }
        cw = tw + iw;
        ch = std::max(th, ih);
        break;
    case kImageAbove:
        if (iw > 0.0f)
        {
            // Here the text keeps its height. In a 64 by 60 area with text 20 high, a 128 by 64
            // image gets min(64 / 128, 40 / 64) = 0.5 and becomes 64 by 32, so the content is 52
            // high.
            const float s = Clamp01(std::min(r.width / iw, (r.height - th) / ih));
            iw = Nearest(s * iw);
            ih = Nearest(ih * s);
        }
        cw = std::max(tw, iw);
        ch = th + ih;
        break;
    case kImageOnly:
        if (iw > 0.0f)
        {
            // There is no lower bound: a negative area gives a negative width, which the test
            // further down rejects, so no image rectangle is set.
            const float s = std::min(std::min(r.width / iw, r.height / ih), 1.0f);
            iw = Nearest(s * iw);
            ih = Nearest(ih * s);
        }
        cw = iw;
        ch = ih;
        break;
    default:
        cw = tw;
        ch = th;
        break;
    }
    const Vector2f f = GUIAlignmentFactors(alignment);
    // The free space is multiplied by the factor. Content 70 wide, centred in 100, starts at 30 *
    // 0.5 = 15. Content larger than the area makes the free space negative and sticks out on both
    // sides when centred.
    const float x0 = Nearest((r.width - cw) * f.x + r.x + offset.x);
    const float y0 = Nearest((r.height - ch) * f.y + r.y + offset.y);
    out.contentSize = Vector2f(cw, ch);
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0.0f)
            out.imageRect = Rectf(x0, (ch - ih) * 0.5f + y0, iw, ih);
        if (tw > 0.0f)
            out.textRect = Rectf(iw > 0.0f ? x0 + iw + 1.0f : x0, (ch - th) * 0.5f + y0, tw, th);
        break;
    case kImageAbove:
        if (iw > 0.0f)
            out.imageRect = Rectf(Nearest((cw - iw) * 0.5f + x0), y0, iw, ih);
        if (tw > 0.0f)
            out.textRect = Rectf(Nearest((cw - tw) * 0.5f + x0), y0 + ih, tw, th);
        break;
    case kImageOnly:
        if (iw > 0.0f)
            out.imageRect = Rectf(Nearest((cw - iw) * 0.5f + x0), y0, iw, ih);
        break;
    default:
        if (tw > 0.0f)
            out.textRect = Rectf(x0, y0, tw, th);
        break;
    }
    return out;
}

void SetDefaultGUIFont(Font* font)
{
    g_DefaultFont = PPtr<Font>(font);
}

// ---- GUIStyle: records

GUIStyleState* GUIStyle::GetStyleStatePtr(int index)
{
    GUIStyleState* states[8] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    return index >= 0 && index < 8 ? states[index] : nullptr;
}

RectOffset* GUIStyle::GetRectOffsetPtr(int index)
{
    RectOffset* offsets[4] = {&m_Border, &m_Margin, &m_Padding, &m_Overflow};
    return index >= 0 && index < 4 ? offsets[index] : nullptr;
}

// The offset lives in the first bytes of m_NotSerialized. Copying the bytes avoids reading that
// storage through a pointer of another type, and SetClipOffset must keep the same layout.
Vector2f GUIStyle::GetClipOffset() const
{
    Vector2f offset;
    std::memcpy(&offset, m_NotSerialized, sizeof(offset));
    return offset;
}

void GUIStyle::SetClipOffset(const Vector2f& offset)
{
    std::memcpy(m_NotSerialized, &offset, sizeof(offset));
}

// Applies the same fallback as GUIAlignmentFactors, so the text mesh look-up and the placement
// agree on a bad value.
int GUIStyle::GetAlignment() const
{
    return m_Alignment >= 0 && m_Alignment <= 8 ? m_Alignment : 0;
}

// ---- GUIStyle: fonts and measuring

Font* GUIStyle::GetCurrentFont() const
{
    if (Font* own = ResolveFont(m_Font))
        return own;
    if (g_DefaultFont.GetInstanceID() != 0)
        if (Font* font = static_cast<Font*>(g_DefaultFont))
            return font;
    Font* builtin = GetBuiltinFont();
    if (builtin == nullptr)
        LogString("Couldn't load default font or font material!");
    return builtin;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    SetDefaultGUIFont(font);
}

float GUIStyle::GetLineHeight() const
{
    Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0.0f;
    // Scales the spacing from the font's own size to the style's. Spacing 18 at font size 12 gives
    // 36 for a style size of 24; a style size of 600 counts as 500 and gives 750. If either size
    // is 0, the spacing is used unscaled.
    if (m_FontSize != 0 && font->m_FontSize != 0)
        return font->m_LineSpacing * static_cast<float>(std::min(m_FontSize, kMaxDynamicFontSize)) /
               static_cast<float>(font->m_FontSize);
    return font->m_LineSpacing;
}

// Looks up the text mesh for this style, content and rectangle. The rectangle matters only through
// the wrap width, which stays 0 when word wrap is off. A null result is possible and callers treat
// it as no text.
CachedTextMesh* GUIStyle::GetGenerator(const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const
{
    const Rectf t = GUIStylePaddedRect(*this, rect);
    ITextModule* text = GetITextModule();
    if (text == nullptr)
        return nullptr;
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        if (m_ImagePosition == kImageOnly)
            return nullptr;
        Texture* image = ImageOf(content);
        if (m_ImagePosition == kImageLeft && image != nullptr && image->GetDataWidth() > 0 &&
            image->GetDataHeight() > 0)
        {
            const float iw = static_cast<float>(image->GetDataWidth());
            const float ih = static_cast<float>(image->GetDataHeight());
            // Works out the width a left image will take, so that the text wraps beside it. In a
            // 200 by 20 area a 40 by 40 image scales by 0.5 to 20, leaving 180. The text width
            // cannot enter here as it does in CalcContentRects, because it depends on this very
            // result.
            const float s = Clamp01(std::min(t.height / ih, t.width / iw));
            wrapWidth = t.width - Nearest(s * iw);
        }
        else
            wrapWidth = t.width;
    }
    const GUIState* state = GetGUIStatePtr();
    // Measuring may happen without a GUI state; one pixel per point is assumed then.
    const float pixelsPerPoint = state != nullptr ? state->m_PixelsPerPoint : 1.0f;
    return text->GetCachedTextMesh(TextOf(content.m_Text), GetCurrentFont(), GetAlignment(), 3, wrapWidth,
                                   16.0f, 1.0f, m_RichText, true, color, pixelsPerPoint, m_FontSize,
                                   m_FontStyle);
}

// Variant for measuring and cursor queries, where no look has been chosen: it takes the normal
// look's text colour with the current tints.
CachedTextMesh* GUIStyle::GetGenerator(const Rectf& rect, const GUIContent& content) const
{
    ColorRGBAf color = m_Normal.m_TextColor;
    if (const GUIState* state = GetGUIStatePtr())
        color = DisabledHalved(Multiply(Multiply(color, state->m_ContentColor), state->m_Color), *state);
    return GetGenerator(rect, content, ToColorRGBA32(color));
}

// Returns the size that shows the content without shrinking the image. Text is measured in an
// empty rectangle, since the final one is not known yet.
Vector2f GUIStyle::CalcSize(const GUIContent& content) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f textSize(0.0f, 0.0f);
    if (content.m_Text.length() != 0 && m_ImagePosition != kImageOnly)
        textSize = TextSizeOf(GetGenerator(Rectf(0.0f, 0.0f, 0.0f, 0.0f), content));
    Vector2f imageSize(0.0f, 0.0f);
    Texture* image = ImageOf(content);
    if (image != nullptr && m_ImagePosition != kTextOnly)
        imageSize =
            Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()));
    Vector2f size;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        size = Vector2f(textSize.x + imageSize.x, std::max(textSize.y, imageSize.y));
        break;
    case kImageAbove:
        size = Vector2f(std::max(imageSize.x, textSize.x), textSize.y + imageSize.y);
        break;
    case kImageOnly:
        size = imageSize;
        break;
    default:
        size = textSize;
        break;
    }
    // Content with neither text nor image still gets the height of one line: line height 16 with
    // paddings of 3 and 3 gives 22.
    if (content.m_Text.length() == 0 && image == nullptr && m_ImagePosition != kImageOnly)
        size.y = GetLineHeight();
    size.x += static_cast<float>(m_Padding.m_Left + m_Padding.m_Right);
    size.y += static_cast<float>(m_Padding.m_Top + m_Padding.m_Bottom);
    // Applied after the paddings, so a fixed size is the outer size and already includes them.
    if (m_FixedWidth != 0.0f)
        size.x = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        size.y = m_FixedHeight;
    return size;
}

float GUIStyle::CalcHeight(const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    Texture* image = ImageOf(content);
    const float ih = image != nullptr ? static_cast<float>(image->GetDataHeight()) : 0.0f;
    // The rectangle is 1000 high so that its height does not normally limit a left image when the
    // wrap width is worked out; only the given width should decide where lines break.
    const float th = TextSizeOf(GetGenerator(Rectf(0.0f, 0.0f, width, 1000.0f), content)).y;
    float height = 0.0f;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        // Side by side the taller part decides: an image 32 high and text 40 high with paddings of
        // 2 and 2 give 44. The image counts at its full height, without scaling.
        height = std::max(ih, th);
        break;
    case kImageAbove:
        height = ih + th;
        break;
    case kImageOnly:
        height = ih;
        break;
    case kTextOnly:
        height = th;
        break;
    default:
        break;
    }
    return static_cast<float>(m_Padding.m_Top) + height + static_cast<float>(m_Padding.m_Bottom);
}

void GUIStyle::CalcMinMaxWidth(const GUIContent& content, float* minWidth, float* maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        *minWidth = *maxWidth = m_FixedWidth;
        return;
    }
    ITextModule* text = GetITextModule();
    if (text == nullptr)
        return;
    // Size and font style are passed on only if the style's own font resolves; with a fallback
    // font both go in as 0.
    const bool ownFont = ResolveFont(m_Font) != nullptr;
    const GUIState* state = GetGUIStatePtr();
    const float pixelsPerPoint = state != nullptr ? state->m_PixelsPerPoint : 1.0f;
    // Measured with a wrap width of 0, which gives the width of the unbroken text. That is the
    // maximum, and the colour has no bearing on it.
    const CachedTextMesh* generator = text->GetCachedTextMesh(
        TextOf(content.m_Text), GetCurrentFont(), GetAlignment(), 3, 0.0f, 16.0f, 1.0f, m_RichText, true,
        ColorRGBA32(255, 255, 255, 255), pixelsPerPoint, ownFont ? m_FontSize : 0, ownFont ? m_FontStyle : 0);
    float maximum = TextSizeOf(generator).x;
    // Wrapping text may shrink to 32, or to its full width if that is less. Text 120 wide with a
    // left image of 20 and paddings of 4 and 4 gives a minimum of 32 + 20 + 8 = 60 and a maximum
    // of 148.
    float minimum = m_WordWrap ? std::min(maximum, 32.0f) : maximum;
    if (Texture* image = ImageOf(content))
    {
        const float iw = static_cast<float>(image->GetDataWidth());
        switch (m_ImagePosition)
        {
        case kImageLeft:
            minimum += iw;
            maximum += iw;
            break;
        case kImageAbove:
            minimum = std::max(minimum, iw);
            maximum = std::max(maximum, iw);
            break;
        case kImageOnly:
            minimum = maximum = iw;
            break;
        default:
            break;
        }
    }
    const float paddings = static_cast<float>(m_Padding.m_Left + m_Padding.m_Right);
    *minWidth = minimum + paddings;
    *maxWidth = maximum + paddings;
}

// Adds the content and clip offsets to the position inside the padded rectangle.
// GetCursorStringIndex takes off the same two, so a change here must be mirrored there or clicks
// will select the wrong character.
Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, const GUIContent& content, int index) const
{
    CachedTextMesh* generator = GetGenerator(rect, content);
    ITextModule* text = GetITextModule();
    if (generator == nullptr || text == nullptr)
        return Vector2f(0.0f, 0.0f);
    Vector2f position;
    text->GetCursorPosition(position, *generator, GUIStylePaddedRect(*this, rect), index);
    const Vector2f clip = GetClipOffset();
    return Vector2f(position.x + m_ContentOffset[0] + clip.x, position.y + m_ContentOffset[1] + clip.y);
}

// Without a text mesh or text module the answer is index 0, the start of the text.
int GUIStyle::GetCursorStringIndex(const Rectf& rect, const GUIContent& content, const Vector2f& p) const
{
    CachedTextMesh* generator = GetGenerator(rect, content);
    ITextModule* text = GetITextModule();
    if (generator == nullptr || text == nullptr)
        return 0;
    const Vector2f clip = GetClipOffset();
    return text->GetCursorIndexAtPosition(
        *generator, GUIStylePaddedRect(*this, rect),
        Vector2f(p.x - (m_ContentOffset[0] + clip.x), p.y - (m_ContentOffset[1] + clip.y)));
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& textValue, float width) const
{
    ITextModule* text = GetITextModule();
    Font* font = GetCurrentFont();
    if (text == nullptr || font == nullptr)
        return 0;
    // The given width is the outer one; the horizontal paddings are taken off before characters
    // are counted.
    return text->GetNumCharactersThatFitWithinWidth(
        *font, textValue.text(), static_cast<int>(textValue.length()),
        width - static_cast<float>(m_Padding.m_Left + m_Padding.m_Right), m_FontSize, m_FontStyle);
}

// ---- GUIStyle: drawing

const GUIStyleState& GUIStyle::GetStyleState(const GUIState& state, bool hover, bool active, bool on,
                                             bool keyboardFocus) const
{
    const GUIStyleState* candidate = nullptr;
    // A look without a usable background never becomes the candidate, and a later one that has a
    // background replaces an earlier one. The order of the calls below is therefore the order of
    // priority, the last being the strongest.
    auto consider = [&](const GUIStyleState& look)
    {
        if (BackgroundOf(look) != nullptr)
            candidate = &look;
    };
    const bool enabled = state.m_Enabled != 0;
    if (!on)
    {
        if (hover)
            consider(m_Hover);
        consider(keyboardFocus ? m_Focused : m_Hover);
        // The pressed look needs the pointer over the control as well, so dragging off a held
        // button makes it look released.
        if (active && hover)
            consider(m_Active);
        if (!enabled)
            consider(m_Normal);
    }
    else
    {
        if (hover)
            consider(m_OnHover);
        consider(keyboardFocus ? m_OnFocused : m_OnHover);
        if (active && hover)
            consider(m_OnActive);
        if (!enabled)
            candidate = &m_Normal;
        // A disabled control and one without any candidate both end here, so an on-control shows
        // m_OnNormal, or m_Normal if that has no background.
        if (!(candidate != nullptr && BackgroundOf(*candidate) != nullptr && enabled))
            candidate = &m_OnNormal;
    }
    // The result refers to a member of this style, so it must not be kept beyond the style's life.
    return candidate != nullptr && BackgroundOf(*candidate) != nullptr ? *candidate : m_Normal;
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& look) const
{
    // Loaded before the null test, so the visible rectangle is in force even for a look without a
    // background.
    SetGUIClipTextureMatrix(state.m_Clip.GetVisibleRect());
    Texture* background = BackgroundOf(look);
    if (background == nullptr)
        return;
    const ColorRGBAf color = GUIBackgroundTint(state);
    // Overflow enlarges the drawn image beyond the control without changing its layout: x 10 and
    // width 100 with overflows of 2 and 3 become x 8 and width 105.
    const Rectf grown(rect.x - m_Overflow.m_Left, rect.y - m_Overflow.m_Top,
                      rect.width + m_Overflow.m_Left + m_Overflow.m_Right,
                      rect.height + m_Overflow.m_Top + m_Overflow.m_Bottom);
    DrawGUITextureClipped(grown, background, static_cast<float>(m_Border.m_Left),
                          static_cast<float>(m_Border.m_Right), static_cast<float>(m_Border.m_Top),
                          static_cast<float>(m_Border.m_Bottom), color);
}

// Draws text and then image over a background that is already there. Clipping to the padded area
// is set up only when the style asks for it and the content really is larger than that area.
void GUIStyle::DrawContent(GUIState& state, const Rectf& rect, const GUIContent& content,
                           const GUIStyleState& look) const
{
    const ColorRGBAf tint = GUIContentTint(state);
    const ColorRGBAf textColor = GUITextTint(state, look);
    CachedTextMesh* generator = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    // Skips the mesh look-up when no text will show; the text size then stays 0 and the image is
    // placed alone.
    if (m_ImagePosition != kImageOnly && content.m_Text.length() != 0)
    {
        generator = GetGenerator(rect, content, ToColorRGBA32(textColor));
        textSize = TextSizeOf(generator);
    }
    Texture* image = m_ImagePosition != kTextOnly ? ImageOf(content) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(static_cast<float>(image->GetDataWidth()),
                                                           static_cast<float>(image->GetDataHeight()))
                                                : Vector2f(0.0f, 0.0f);
    const Rectf padded = GUIStylePaddedRect(*this, rect);
    const GUIContentRects placed =
        CalcContentRects(padded, imageSize.x, imageSize.y, textSize.x, textSize.y, m_ImagePosition,
                         GetAlignment(), Vector2f(m_ContentOffset[0], m_ContentOffset[1]));
    bool cut = false;
    if (m_TextClipping != 0 && (placed.contentSize.x > padded.width || placed.contentSize.y > padded.height))
    {
        const Vector2f clip = GetClipOffset();
        Rectf area(padded.x + m_ContentOffset[0] + clip.x, padded.y + m_ContentOffset[1] + clip.y,
                   padded.width, padded.height);
        const Rectf& visible = state.m_Clip.GetVisibleRect();
        const float left = std::max(area.x, visible.x), top = std::max(area.y, visible.y);
        const float right = std::min(area.x + area.width, visible.x + visible.width);
        const float bottom = std::min(area.y + area.height, visible.y + visible.height);
        area = Rectf(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
        // Nothing would be visible. Returning here needs no restore, because the narrower matrix
        // has not been loaded yet.
        if (area.width == 0.0f || area.height == 0.0f)
            return;
        SetGUIClipTextureMatrix(area);
        cut = true;
    }
    else
        SetGUIClipTextureMatrix(state.m_Clip.GetVisibleRect());
    // A part that was not placed is recognised by its width of 0.
    if (placed.textRect.width != 0.0f && generator != nullptr)
        DrawTextMesh(*this, placed.textRect, *generator);
    if (placed.imageRect.width != 0.0f && image != nullptr)
        if (Zelva::Material* material = GetGUIBlendMaterial())
            DrawClipped(placed.imageRect, image, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0,
                        ToColorRGBA32(tint), *material);
    if (cut)
        SetGUIClipTextureMatrix(state.m_Clip.GetVisibleRect());
}

// Entry point for a plain draw: applies fixed sizes, snaps to pixels, skips what is out of view,
// picks the look and draws background before content.
void GUIStyle::Draw(GUIState& state, const Rectf& r, const GUIContent& content, bool hover, bool active,
                    bool on, bool keyboardFocus) const
{
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : r.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : r.height;
    const float x = std::floor(r.x + 0.5f), y = std::floor(r.y + 0.5f);
    // The edges are rounded, not the size, so neighbours meet without a gap. With x 0.4 and width
    // 10.3 the right edge 10.7 becomes 11, which is also where a rectangle starting at 10.7
    // begins.
    const float right = std::floor(r.x + width + 0.5f), bottom = std::floor(r.y + height + 0.5f);
    const Rectf snapped(x, y, right - x, bottom - y);
    const Rectf& visible = state.m_Clip.GetVisibleRect();
    // Rows wholly above or below the visible rectangle stop here, before any text mesh is looked
    // up.
    if (bottom < visible.y || y > visible.y + visible.height)
        return;
    const bool hoverAllowed =
        hover && (state.m_EternalState == nullptr || state.m_EternalState->m_AllowHover);
    const GUIStyleState& look = GetStyleState(state, hoverAllowed, active, on, keyboardFocus);
    DrawBackground(state, snapped, look);
    DrawContent(state, snapped, content, look);
}

// Derives the four look flags from the event, the hot control and the keyboard control, draws, and
// then registers tooltips. The current event is dereferenced at once, so it has to be set.
void GUIStyle::DrawWithControlID(GUIState& state, const Rectf& rect, const GUIContent& content, int controlID,
                                 bool on) const
{
    const InputEvent& event = *state.m_CurrentEvent;
    const int hot = state.m_EternalState != nullptr ? state.m_EternalState->m_HotControl : 0;
    const bool inRect = rect.Contains(event.mousePosition[0], event.mousePosition[1]);
    const bool mouseOver = inRect && state.m_Clip.IsMouseInside();
    bool hover = false;
    if (mouseOver)
    {
        state.m_MouseUsed = 1;
        // While one control is hot no other may light up: with control 7 held down, control 9
        // under the pointer gets no hover.
        hover = hot == 0 || hot == controlID;
    }
    const bool active = hot == controlID && state.m_Enabled && inRect;
    const bool focus = state.m_KeyboardControl == controlID && state.m_Enabled && state.m_ShowKeyboardControl;
    Draw(state, rect, content, hover, active, on, focus);
    if (content.m_Tooltip.length() != 0)
    {
        // A held control keeps its tooltip even after the pointer has left it.
        if (mouseOver || active || hot == controlID)
            state.SetMouseTooltip(content.m_Tooltip);
        if (focus)
            state.SetKeyTooltip(content.m_Tooltip);
    }
}

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& r, const GUIContent& content, bool hover,
                                     bool active, bool on, bool keyboardFocus,
                                     bool drawSelectionAsComposition, int firstSelected, int lastSelected,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : r.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : r.height;
    // Position and size are rounded separately here: x 0.4 and width 10.3 give 0 and 10, where
    // Draw would give a width of 11.
    const Rectf rect(std::floor(r.x + 0.5f), std::floor(r.y + 0.5f), std::floor(width + 0.5f),
                     std::floor(height + 0.5f));
    const GUIStyleState& look = GetStyleState(state, hover, active, on, keyboardFocus);
    DrawBackground(state, rect, look);
    // The selection goes between background and content, so the text stays readable on top of it.
    // Without keyboard focus neither cursor nor selection is drawn.
    if (keyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawCompositionUnderline(*this, state, rect, content, look, firstSelected, lastSelected);
            // Passing the same index twice asks for the cursor branch, so the underlined text also
            // gets a cursor at its end.
            DrawCursorOrSelection(*this, state, rect, content, lastSelected, lastSelected, cursorColor,
                                  selectionColor);
        }
        else
            DrawCursorOrSelection(*this, state, rect, content, firstSelected, lastSelected, cursorColor,
                                  selectionColor);
    }
    DrawContent(state, rect, content, look);
}

// Draws just the cursor. It loads no clip matrix of its own, so the one in force at the call
// applies.
void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int index,
                          const ColorRGBAf& color) const
{
    if (!state.m_Enabled)
        return;
    const Vector2f p = CursorAt(*this, rect, content, index);
    DrawWhiteRect(Rectf(p.x, p.y, 1.0f, GetLineHeight()), Multiply(state.m_Color, color));
}

// ---- materials, clip texture, skins

Zelva::Material* GetGUIBlitMaterial()
{
    return MakeGUIMaterial(g_BlitMaterial, "Internal-GUITextureBlit.shader");
}

Zelva::Material* GetGUIBlendMaterial()
{
    return MakeGUIMaterial(g_BlendMaterial, "Internal-GUITextureClip.shader");
}

Zelva::Material* GetGUITextMaterial()
{
    return MakeGUIMaterial(g_TextMaterial, "Internal-GUITextureClipText.shader");
}

// Takes the matrix as an argument, so a caller can bind one other than the matrix loaded at the
// moment. The matrix is set even if the clip texture could not be made.
void BindGUIClipState(Zelva::Material& material, const Matrix4x4f& clipMatrix)
{
    static const ShaderLab::FastPropertyName clipTexture("_GUIClipTexture");
    static const ShaderLab::FastPropertyName clipMatrixName("_GUIClipTextureMatrix");
    if (Texture2D* texture = InitializeGUIClipTexture())
        material.SetTexture(clipTexture, texture);
    material.SetMatrix(clipMatrixName, clipMatrix);
}

// Creates the shared clip texture once and returns it from then on.
Texture2D* InitializeGUIClipTexture()
{
    if (g_ClipTexture != nullptr)
        return g_ClipTexture;
    // Without a registered texture class nothing can be produced yet; nothing is stored, so a
    // later call can still succeed.
    if (Object::ClassIDToRTTI(Texture2D::GetClassIDStatic()) == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(61);
    texture->SetName("ZelvaGUIClip");
    const int kSize = 16;
    const TextureFormat kAlpha8 = 1;
    if (texture->InitTexture(kSize, kSize, kAlpha8, 0, 1, -1, 0))
    {
        if (uint8_t* pixels = texture->GetWritableImageData(0))
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    pixels[y * kSize + x] = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1 ? 0 : 255;
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->UpdateImageDataDontTouchMipmap();
    }
    g_ClipTexture = texture;
    return g_ClipTexture;
}

Object* GetBuiltinGUISkin(int slot)
{
    if (slot < 0 || slot > 2)
        return nullptr;
    // The flag is tested and not the pointer, so a skin that was not found is not searched for on
    // each call.
    if (slot == 0 && !g_SkinsLooked)
    {
        g_SkinsLooked = true;
        g_BuiltinSkins[0] = GetBuiltinResourceManager().GetResource(MonoBehaviour::GetClassIDStatic(),
                                                                    "GameSkin/GameSkin.guiskin");
    }
    return g_BuiltinSkins[slot];
}

// Draws the whole texture with fixed borders. Fractions of the borders are cut off, so 3.9 counts
// as 3, and without the blend material nothing is drawn.
void DrawGUITextureClipped(const Rectf& rect, Texture* texture, float left, float right, float top,
                           float bottom, const ColorRGBAf& color)
{
    Zelva::Material* material = GetGUIBlendMaterial();
    if (material == nullptr)
        return;
    DrawClipped(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), static_cast<int>(left), static_cast<int>(right),
                static_cast<int>(top), static_cast<int>(bottom), ToColorRGBA32(color), *material);
}

// ---- native controls

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    const InputEvent& event = *state.m_CurrentEvent;
    if (GetEventType(state, event) == InputEvent::kRepaint)
    {
        style.Draw(state, rect, content, false, false, false, false);
        const Rectf& visible = state.m_Clip.GetVisibleRect();
        if (content.m_Tooltip.length() != 0 &&
            rect.Contains(event.mousePosition[0], event.mousePosition[1]) &&
            visible.Contains(event.mousePosition[0], event.mousePosition[1]))
            state.SetMouseTooltip(content.m_Tooltip);
    }
}

namespace
{
// The button's logic; `pressed` receives whether a release inside or a space press fired it.
bool ButtonLogic(GUIState& state, const Rectf& rect, int id, bool& fired)
{
    InputEvent& event = *state.m_CurrentEvent;
    GUIEternalState& eternal = *state.m_EternalState;
    fired = false;
    const bool inside = rect.Contains(event.mousePosition[0], event.mousePosition[1]);
    switch (GetEventTypeForControl(state, event, id))
    {
    case InputEvent::kMouseDown:
        if (inside)
        {
            // Becoming hot ties the following drag and release to this control, wherever the
            // pointer goes; marking the event used keeps controls that come later from reacting to
            // it.
            eternal.m_HotControl = id;
            event.type = InputEvent::kUsed;
        }
        return true;
    case InputEvent::kMouseUp:
        if (eternal.m_HotControl == id)
        {
            // The control is released even when the pointer is outside; otherwise it would stay
            // hot and block hover on all others. Only a release inside fires.
            eternal.m_HotControl = 0;
            event.type = InputEvent::kUsed;
            if (inside)
            {
                state.m_Changed = 1;
                fired = true;
            }
        }
        return true;
    case InputEvent::kMouseDrag:
        if (eternal.m_HotControl == id)
            event.type = InputEvent::kUsed;
        return true;
    case InputEvent::kKeyDown:
        // The space key fires at once on key down and never makes the control hot, so no release
        // follows.
        if (event.character == 32 && state.m_KeyboardControl == id)
        {
            event.type = InputEvent::kUsed;
            state.m_Changed = 1;
            fired = true;
        }
        return true;
    default:
        return false;
    }
}
} // namespace

bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // The ID is requested for every kind of event, before the event is examined, so that the
    // sequence of IDs is the same from one event to the next.
    const int id = state.GetControlID(kGUIButtonHint, 0, rect);
    bool fired = false;
    if (!ButtonLogic(state, rect, id, fired) &&
        GetEventTypeForControl(state, *state.m_CurrentEvent, id) == InputEvent::kRepaint)
        style.DrawWithControlID(state, rect, content, id, false);
    return fired;
}

// The caller supplies both the ID and the current value, and must store the result, as nothing is
// remembered here.
bool DoToggle(GUIState& state, const Rectf& rect, int id, bool value, const GUIContent& content,
              const GUIStyle& style)
{
    bool fired = false;
    if (!ButtonLogic(state, rect, id, fired) &&
        GetEventTypeForControl(state, *state.m_CurrentEvent, id) == InputEvent::kRepaint)
        style.DrawWithControlID(state, rect, content, id, value);
    // Drawing and firing never happen in the same call, so the flipped value first shows when the
    // caller passes it in for a later repaint.
    return fired ? !value : value;
}
