// Internal calls of the text-rendering module: "ZelvaEngine.GUIText", "TextMesh", "Font" and
// "TextGenerator", in table order. The GUI text and text generator calls answer neutral values
// (empty, zero, false) until those classes exist in the player; the text mesh and font calls
// work on the native objects.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextRenderingModule.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The managed CharacterInfo as the scripts lay it out.
struct ScriptingCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    uint8_t flipped;
};

std::vector<std::string> StringsOf(MonoArray* array)
{
    std::vector<std::string> strings;
    const uint32_t length = scripting_array_length_safe(array);
    for (uint32_t i = 0; i < length; ++i)
        strings.push_back(
            scripting_cpp_string_for(reinterpret_cast<MonoString*>(scripting_array_get_object(array, i))));
    return strings;
}

// ---- TextMesh

TextMesh& Mesh(MonoObject* self)
{
    return ScriptingSelf<TextMesh>(self);
}

MonoString* TextMesh_get_text(MonoObject* self)
{
    return scripting_string_new(Mesh(self).GetText());
}
void TextMesh_set_text(MonoObject* self, MonoString* value)
{
    Mesh(self).SetText(scripting_cpp_string_for(value));
}
MonoObject* TextMesh_get_font(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<Font*>(Mesh(self).GetFontReference()));
}
void TextMesh_set_font(MonoObject* self, MonoObject* value)
{
    Mesh(self).SetFont(PPtr<Font>(ScriptingObjectOf<Font>(value)));
}
int32_t TextMesh_get_fontSize(MonoObject* self)
{
    return Mesh(self).GetFontSize();
}
void TextMesh_set_fontSize(MonoObject* self, int32_t value)
{
    Mesh(self).SetFontSize(value);
}
int32_t TextMesh_get_fontStyle(MonoObject* self)
{
    return Mesh(self).GetFontStyle();
}
void TextMesh_set_fontStyle(MonoObject* self, int32_t value)
{
    Mesh(self).SetFontStyle(value);
}
float TextMesh_get_offsetZ(MonoObject* self)
{
    return Mesh(self).GetOffsetZ();
}
void TextMesh_set_offsetZ(MonoObject* self, float value)
{
    Mesh(self).SetOffsetZ(value);
}
int32_t TextMesh_get_alignment(MonoObject* self)
{
    return Mesh(self).GetAlignment();
}
void TextMesh_set_alignment(MonoObject* self, int32_t value)
{
    Mesh(self).SetAlignment(value);
}
int32_t TextMesh_get_anchor(MonoObject* self)
{
    return Mesh(self).GetAnchor();
}
void TextMesh_set_anchor(MonoObject* self, int32_t value)
{
    Mesh(self).SetAnchor(value);
}
float TextMesh_get_characterSize(MonoObject* self)
{
    return Mesh(self).GetCharacterSize();
}
void TextMesh_set_characterSize(MonoObject* self, float value)
{
    Mesh(self).SetCharacterSize(value);
}
float TextMesh_get_lineSpacing(MonoObject* self)
{
    return Mesh(self).GetLineSpacing();
}
void TextMesh_set_lineSpacing(MonoObject* self, float value)
{
    Mesh(self).SetLineSpacing(value);
}
float TextMesh_get_tabSize(MonoObject* self)
{
    return Mesh(self).GetTabSize();
}
void TextMesh_set_tabSize(MonoObject* self, float value)
{
    Mesh(self).SetTabSize(value);
}
ManagedBool TextMesh_get_richText(MonoObject* self)
{
    return Mesh(self).GetRichText() ? 1 : 0;
}
void TextMesh_set_richText(MonoObject* self, ManagedBool value)
{
    Mesh(self).SetRichText(value != 0);
}
void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value)
{
    *value = ToColorRGBAf(Mesh(self).GetColor());
}
void TextMesh_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    Mesh(self).SetColor(ToColorRGBA32(*value));
}

// ---- Font

Font& FontOf(MonoObject* self)
{
    return ScriptingSelf<Font>(self);
}

MonoArray* Font_GetOSInstalledFontNames()
{
    return StringVectorToScriptingArray(GetOSFontNames());
}
void Font_Internal_CreateFont(MonoObject* self, MonoString* name)
{
    Font* font = static_cast<Font*>(
        Object::Produce(Font::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (font == nullptr)
        return;
    SmartResetObject(*font);
    font->SetName(scripting_cpp_string_for(name).c_str());
    Scripting::ConnectScriptingWrapperToObject(self, font);
}
void Font_Internal_CreateDynamicFont(MonoObject* self, MonoArray* names, int32_t size)
{
    Font* font = CreateDynamicFontFromNames(StringsOf(names), size);
    if (font != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, font);
}
MonoObject* Font_get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<Zelva::Material*>(FontOf(self).m_DefaultMaterial));
}
void Font_set_material(MonoObject* self, MonoObject* value)
{
    FontOf(self).m_DefaultMaterial = PPtr<Zelva::Material>(ScriptingObjectOf<Zelva::Material>(value));
}
ManagedBool Font_HasCharacter(MonoObject* self, uint16_t c)
{
    return FontOf(self).HasCharacter(c, 0, 0) ? 1 : 0;
}
MonoArray* Font_get_fontNames(MonoObject* self)
{
    return StringVectorToScriptingArray(FontOf(self).m_FontNames);
}
void Font_set_fontNames(MonoObject* self, MonoArray* names)
{
    FontOf(self).SetFontNames(StringsOf(names));
}
MonoArray* Font_get_characterInfo(MonoObject* self)
{
    Font& font = FontOf(self);
    MonoClass* klass = GetBuiltinMonoClass("CharacterInfo", true);
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(ScriptingCharacterInfo),
                                           static_cast<uint32_t>(font.m_CharacterRects.size()));
    for (uint32_t i = 0; array != nullptr && i < font.m_CharacterRects.size(); ++i)
    {
        const CharacterInfo& info = font.m_CharacterRects[i];
        ScriptingCharacterInfo out{info.index,
                                   info.uv,
                                   info.vert,
                                   info.width,
                                   info.size,
                                   info.style,
                                   static_cast<uint8_t>(info.flipped ? 1 : 0)};
        std::memcpy(scripting_array_element_ptr(array, i, sizeof(ScriptingCharacterInfo)), &out, sizeof(out));
    }
    return array;
}
void Font_set_characterInfo(MonoObject* self, MonoArray* infos)
{
    Font& font = FontOf(self);
    const uint32_t length = scripting_array_length_safe(infos);
    font.m_CharacterRects.clear();
    for (uint32_t i = 0; i < length; ++i)
    {
        ScriptingCharacterInfo in;
        std::memcpy(&in, scripting_array_element_ptr(infos, i, sizeof(ScriptingCharacterInfo)), sizeof(in));
        CharacterInfo info;
        info.index = in.index;
        info.uv = in.uv;
        info.vert = in.vert;
        info.width = in.width;
        info.size = in.size;
        info.style = in.style;
        info.flipped = in.flipped != 0;
        font.m_CharacterRects.push_back(info);
    }
    font.RebuildCharacterLookup();
}
void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int32_t size, int32_t style)
{
    const std::u16string text = UTF8ToWideString(scripting_cpp_string_for(characters).c_str());
    FontOf(self).EnsureCharactersInTexture(text.data(), static_cast<int>(text.size()), size, style,
                                           std::vector<FormatChange>());
}
ManagedBool Font_GetCharacterInfo(MonoObject* self, uint16_t c, ScriptingCharacterInfo* info, int32_t size,
                                  int32_t style)
{
    Font& font = FontOf(self);
    if (!font.HasCharacterInTexture(c, size, style))
        return 0;
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo(c, size, style, vert, uv, flipped);
    info->index = c;
    info->uv = uv;
    info->vert = vert;
    info->width = font.GetCharacterWidth(c, size, style);
    info->size = size;
    info->style = style;
    info->flipped = flipped ? 1 : 0;
    return 1;
}
ManagedBool Font_get_dynamic(MonoObject* self)
{
    return FontOf(self).IsDynamic() ? 1 : 0;
}
int32_t Font_get_ascent(MonoObject* self)
{
    return static_cast<int32_t>(FontOf(self).m_Ascent);
}
int32_t Font_get_lineHeight(MonoObject* self)
{
    return static_cast<int32_t>(FontOf(self).m_LineSpacing);
}
int32_t Font_get_fontSize(MonoObject* self)
{
    return FontOf(self).m_FontSize;
}

#define TEXT_RENDERING_BINDINGS(X)                                                                           \
    X("ZelvaEngine.GUIText::get_text", ScriptingConstant::Zero)                                              \
    X("ZelvaEngine.GUIText::set_text", ScriptingConstant::Nothing)                                           \
    X("ZelvaEngine.GUIText::get_material", ScriptingConstant::Zero)                                          \
    X("ZelvaEngine.GUIText::set_material", ScriptingConstant::Nothing)                                       \
    X("ZelvaEngine.GUIText::Internal_GetPixelOffset", ScriptingConstant::Nothing)                            \
    X("ZelvaEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset", ScriptingConstant::Nothing)              \
    X("ZelvaEngine.GUIText::get_font", ScriptingConstant::Zero)                                              \
    X("ZelvaEngine.GUIText::set_font", ScriptingConstant::Nothing)                                           \
    X("ZelvaEngine.GUIText::get_alignment", ScriptingConstant::Zero)                                         \
    X("ZelvaEngine.GUIText::set_alignment", ScriptingConstant::Nothing)                                      \
    X("ZelvaEngine.GUIText::get_anchor", ScriptingConstant::Zero)                                            \
    X("ZelvaEngine.GUIText::set_anchor", ScriptingConstant::Nothing)                                         \
    X("ZelvaEngine.GUIText::get_lineSpacing", ScriptingConstant::ZeroFloat)                                  \
    X("ZelvaEngine.GUIText::set_lineSpacing", ScriptingConstant::Nothing)                                    \
    X("ZelvaEngine.GUIText::get_tabSize", ScriptingConstant::ZeroFloat)                                      \
    X("ZelvaEngine.GUIText::set_tabSize", ScriptingConstant::Nothing)                                        \
    X("ZelvaEngine.GUIText::get_fontSize", ScriptingConstant::Zero)                                          \
    X("ZelvaEngine.GUIText::set_fontSize", ScriptingConstant::Nothing)                                       \
    X("ZelvaEngine.GUIText::get_fontStyle", ScriptingConstant::Zero)                                         \
    X("ZelvaEngine.GUIText::set_fontStyle", ScriptingConstant::Nothing)                                      \
    X("ZelvaEngine.GUIText::get_richText", ScriptingConstant::False)                                         \
    X("ZelvaEngine.GUIText::set_richText", ScriptingConstant::Nothing)                                       \
    X("ZelvaEngine.GUIText::INTERNAL_get_color", ScriptingConstant::Nothing)                                 \
    X("ZelvaEngine.GUIText::INTERNAL_set_color", ScriptingConstant::Nothing)                                 \
    X("ZelvaEngine.TextMesh::get_text", TextMesh_get_text)                                                   \
    X("ZelvaEngine.TextMesh::set_text", TextMesh_set_text)                                                   \
    X("ZelvaEngine.TextMesh::get_font", TextMesh_get_font)                                                   \
    X("ZelvaEngine.TextMesh::set_font", TextMesh_set_font)                                                   \
    X("ZelvaEngine.TextMesh::get_fontSize", TextMesh_get_fontSize)                                           \
    X("ZelvaEngine.TextMesh::set_fontSize", TextMesh_set_fontSize)                                           \
    X("ZelvaEngine.TextMesh::get_fontStyle", TextMesh_get_fontStyle)                                         \
    X("ZelvaEngine.TextMesh::set_fontStyle", TextMesh_set_fontStyle)                                         \
    X("ZelvaEngine.TextMesh::get_offsetZ", TextMesh_get_offsetZ)                                             \
    X("ZelvaEngine.TextMesh::set_offsetZ", TextMesh_set_offsetZ)                                             \
    X("ZelvaEngine.TextMesh::get_alignment", TextMesh_get_alignment)                                         \
    X("ZelvaEngine.TextMesh::set_alignment", TextMesh_set_alignment)                                         \
    X("ZelvaEngine.TextMesh::get_anchor", TextMesh_get_anchor)                                               \
    X("ZelvaEngine.TextMesh::set_anchor", TextMesh_set_anchor)                                               \
    X("ZelvaEngine.TextMesh::get_characterSize", TextMesh_get_characterSize)                                 \
    X("ZelvaEngine.TextMesh::set_characterSize", TextMesh_set_characterSize)                                 \
    X("ZelvaEngine.TextMesh::get_lineSpacing", TextMesh_get_lineSpacing)                                     \
    X("ZelvaEngine.TextMesh::set_lineSpacing", TextMesh_set_lineSpacing)                                     \
    X("ZelvaEngine.TextMesh::get_tabSize", TextMesh_get_tabSize)                                             \
    X("ZelvaEngine.TextMesh::set_tabSize", TextMesh_set_tabSize)                                             \
    X("ZelvaEngine.TextMesh::get_richText", TextMesh_get_richText)                                           \
    X("ZelvaEngine.TextMesh::set_richText", TextMesh_set_richText)                                           \
    X("ZelvaEngine.TextMesh::INTERNAL_get_color", TextMesh_INTERNAL_get_color)                               \
    X("ZelvaEngine.TextMesh::INTERNAL_set_color", TextMesh_INTERNAL_set_color)                               \
    X("ZelvaEngine.Font::GetOSInstalledFontNames", Font_GetOSInstalledFontNames)                             \
    X("ZelvaEngine.Font::Internal_CreateFont", Font_Internal_CreateFont)                                     \
    X("ZelvaEngine.Font::Internal_CreateDynamicFont", Font_Internal_CreateDynamicFont)                       \
    X("ZelvaEngine.Font::get_material", Font_get_material)                                                   \
    X("ZelvaEngine.Font::set_material", Font_set_material)                                                   \
    X("ZelvaEngine.Font::HasCharacter", Font_HasCharacter)                                                   \
    X("ZelvaEngine.Font::get_fontNames", Font_get_fontNames)                                                 \
    X("ZelvaEngine.Font::set_fontNames", Font_set_fontNames)                                                 \
    X("ZelvaEngine.Font::get_characterInfo", Font_get_characterInfo)                                         \
    X("ZelvaEngine.Font::set_characterInfo", Font_set_characterInfo)                                         \
    X("ZelvaEngine.Font::RequestCharactersInTexture", Font_RequestCharactersInTexture)                       \
    X("ZelvaEngine.Font::GetCharacterInfo", Font_GetCharacterInfo)                                           \
    X("ZelvaEngine.Font::get_dynamic", Font_get_dynamic)                                                     \
    X("ZelvaEngine.Font::get_ascent", Font_get_ascent)                                                       \
    X("ZelvaEngine.Font::get_lineHeight", Font_get_lineHeight)                                               \
    X("ZelvaEngine.Font::get_fontSize", Font_get_fontSize)                                                   \
    X("ZelvaEngine.TextGenerator::Init", ScriptingConstant::Nothing)                                         \
    X("ZelvaEngine.TextGenerator::Dispose_cpp", ScriptingConstant::Nothing)                                  \
    X("ZelvaEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", ScriptingConstant::False)            \
    X("ZelvaEngine.TextGenerator::INTERNAL_get_rectExtents", ScriptingConstant::Nothing)                     \
    X("ZelvaEngine.TextGenerator::get_vertexCount", ScriptingConstant::Zero)                                 \
    X("ZelvaEngine.TextGenerator::GetVerticesInternal", ScriptingConstant::Nothing)                          \
    X("ZelvaEngine.TextGenerator::GetVerticesArray", ScriptingConstant::Zero)                                \
    X("ZelvaEngine.TextGenerator::get_characterCount", ScriptingConstant::Zero)                              \
    X("ZelvaEngine.TextGenerator::GetCharactersInternal", ScriptingConstant::Nothing)                        \
    X("ZelvaEngine.TextGenerator::GetCharactersArray", ScriptingConstant::Zero)                              \
    X("ZelvaEngine.TextGenerator::get_lineCount", ScriptingConstant::Zero)                                   \
    X("ZelvaEngine.TextGenerator::GetLinesInternal", ScriptingConstant::Nothing)                             \
    X("ZelvaEngine.TextGenerator::GetLinesArray", ScriptingConstant::Zero)                                   \
    X("ZelvaEngine.TextGenerator::get_fontSizeUsedForBestFit", ScriptingConstant::Zero)

ZELVA_DEFINE_BINDING_TABLE(gTextRenderingBindings, TEXT_RENDERING_BINDINGS)
} // namespace

const BindingTable& GetTextRenderingBindingTable()
{
    return gTextRenderingBindings;
}
