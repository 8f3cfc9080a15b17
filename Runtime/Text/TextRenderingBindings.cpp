// Internal calls of the text-rendering module: "ZelvaEngine.GUIText", "TextMesh", "Font" and
// "TextGenerator", in table order, each on the native object behind the managed one. The GUI
// text calls read and write the element's fields directly (it lays its text out on every draw);
// the text mesh calls go through the component's setters, which rebuild its mesh.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextRenderingModule.h"

#include <algorithm>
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
    int32_t ascent; // the font's ascent, truncated; not kept per character
};
static_assert(sizeof(ScriptingCharacterInfo) == 56, "the managed CharacterInfo is 56 bytes");

std::vector<std::string> StringsOf(MonoArray* array)
{
    std::vector<std::string> strings;
    const uint32_t length = scripting_array_length_safe(array);
    for (uint32_t i = 0; i < length; ++i)
        strings.push_back(
            scripting_cpp_string_for(reinterpret_cast<MonoString*>(scripting_array_get_object(array, i))));
    return strings;
}

// ---- GUIText

GUIText& Text(MonoObject* self)
{
    return ScriptingSelf<GUIText>(self);
}

MonoString* GUIText_get_text(MonoObject* self)
{
    return scripting_string_new(Text(self).m_Text);
}
void GUIText_set_text(MonoObject* self, MonoString* value)
{
    Text(self).m_Text = scripting_cpp_string_for(value);
}
// The element's own copy of its material (or of the built-in "Font.mat" when it has none); a
// copy made now is kept as the element's material, so the next read answers the same one.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText& text = Text(self);
    Zelva::Material* material = text.GetMaterial();
    if (material == nullptr)
        material = dynamic_zelva_object_cast<Zelva::Material>(
            GetBuiltinResourceManager().GetResource(Zelva::Material::GetClassIDStatic(), "Font.mat"));
    Zelva::Material* instance = Zelva::Material::GetInstantiatedMaterial(material, &text, false);
    if (instance != nullptr && instance != material)
        text.m_Material = PPtr<Zelva::Material>(instance);
    return Scripting::ScriptingWrapperFor(instance);
}
void GUIText_set_material(MonoObject* self, MonoObject* value)
{
    Text(self).m_Material = PPtr<Zelva::Material>(ScriptingObjectOf<Zelva::Material>(value));
}
void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* value)
{
    *value = Text(self).m_PixelOffset;
}
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* value)
{
    Text(self).m_PixelOffset = *value;
}
MonoObject* GUIText_get_font(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Text(self).GetFont());
}
void GUIText_set_font(MonoObject* self, MonoObject* value)
{
    Text(self).m_Font = PPtr<Font>(ScriptingObjectOf<Font>(value));
}
int32_t GUIText_get_alignment(MonoObject* self)
{
    return Text(self).m_Alignment;
}
void GUIText_set_alignment(MonoObject* self, int32_t value)
{
    Text(self).m_Alignment = static_cast<int16_t>(value);
}
int32_t GUIText_get_anchor(MonoObject* self)
{
    return Text(self).m_Anchor;
}
void GUIText_set_anchor(MonoObject* self, int32_t value)
{
    Text(self).m_Anchor = static_cast<int16_t>(value);
}
float GUIText_get_lineSpacing(MonoObject* self)
{
    return Text(self).m_LineSpacing;
}
void GUIText_set_lineSpacing(MonoObject* self, float value)
{
    Text(self).m_LineSpacing = value;
}
float GUIText_get_tabSize(MonoObject* self)
{
    return Text(self).m_TabSize;
}
void GUIText_set_tabSize(MonoObject* self, float value)
{
    Text(self).m_TabSize = value;
}
int32_t GUIText_get_fontSize(MonoObject* self)
{
    return Text(self).m_FontSize;
}
void GUIText_set_fontSize(MonoObject* self, int32_t value)
{
    Text(self).m_FontSize = value;
}
int32_t GUIText_get_fontStyle(MonoObject* self)
{
    return Text(self).m_FontStyle;
}
void GUIText_set_fontStyle(MonoObject* self, int32_t value)
{
    Text(self).m_FontStyle = value;
}
ManagedBool GUIText_get_richText(MonoObject* self)
{
    return Text(self).m_RichText ? 1 : 0;
}
void GUIText_set_richText(MonoObject* self, ManagedBool value)
{
    Text(self).m_RichText = value != 0;
}
void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value)
{
    *value = ToColorRGBAf(Text(self).m_Color);
}
void GUIText_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    Text(self).m_Color = ToColorRGBA32(*value);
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
                                   static_cast<uint8_t>(info.flipped ? 1 : 0),
                                   static_cast<int32_t>(font.m_Ascent)};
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
    info->ascent = static_cast<int32_t>(font.m_Ascent);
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

// ---- TextGenerator: the managed object keeps its native record in "m_Ptr".

MonoClassField* GeneratorPointerField(MonoObject* self)
{
    return self != nullptr ? scripting_class_get_field_from_name(scripting_object_get_class(self), "m_Ptr")
                           : nullptr;
}

TextGeneratorData* GeneratorOf(MonoObject* self)
{
    TextGeneratorData* data = static_cast<TextGeneratorData*>(GetStructuredRecord(self));
    if (data == nullptr)
        Scripting::RaiseNullException("GetRef");
    return data;
}

void TextGenerator_Init(MonoObject* self)
{
    MonoClassField* field = GeneratorPointerField(self);
    if (field == nullptr)
        return;
    void** slot = reinterpret_cast<void**>(reinterpret_cast<char*>(self) + scripting_field_get_offset(field));
    if (*slot == nullptr)
        *slot = new TextGeneratorData();
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    MonoClassField* field = GeneratorPointerField(self);
    if (field == nullptr)
        return;
    void** slot = reinterpret_cast<void**>(reinterpret_cast<char*>(self) + scripting_field_get_offset(field));
    delete static_cast<TextGeneratorData*>(*slot);
    *slot = nullptr;
}

ManagedBool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(
    MonoObject* self, MonoString* text, MonoObject* font, const ColorRGBAf* color, int32_t fontSize,
    float scaleFactor, float lineSpacing, int32_t fontStyle, ManagedBool richText,
    ManagedBool resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize,
    int32_t verticalOverflow, int32_t horizontalOverflow, ManagedBool updateBounds, int32_t anchor,
    const Vector2f* extents, const Vector2f* pivot, ManagedBool generateOutOfBounds)
{
    TextGeneratorData& data = *GeneratorOf(self);
    TextGenerationSettings settings;
    settings.text = scripting_cpp_string_for(text);
    settings.font = ScriptingObjectOf<Font>(font);
    settings.color = color != nullptr ? ToColorRGBA32(*color) : ColorRGBA32(255, 255, 255, 255);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = fontStyle;
    settings.richText = richText != 0;
    settings.resizeTextForBestFit = resizeTextForBestFit != 0;
    settings.resizeTextMinSize = resizeTextMinSize;
    settings.resizeTextMaxSize = resizeTextMaxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds != 0;
    settings.textAnchor = anchor;
    settings.generationExtents = extents != nullptr ? *extents : Vector2f(0.0f, 0.0f);
    settings.pivot = pivot != nullptr ? *pivot : Vector2f(0.0f, 0.0f);
    settings.convertColors = false;
    settings.generateOutOfBounds = generateOutOfBounds != 0;
    TextGenerator::Populate(data, settings);
    return data.populated ? 1 : 0;
}

void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* out)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    *out = Rectf(0.0f, 0.0f, data.extents.x, data.extents.y);
}

int32_t TextGenerator_get_vertexCount(MonoObject* self)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    return data.populated ? data.vertexCount : 0;
}

int32_t TextGenerator_get_characterCount(MonoObject* self)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    return data.populated ? static_cast<int32_t>(data.characters.size()) : 0;
}

int32_t TextGenerator_get_lineCount(MonoObject* self)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    return data.populated ? static_cast<int32_t>(data.lines.size()) : 0;
}

int32_t TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self)
{
    return GeneratorOf(self)->fontSizeUsedForBestFit;
}

MonoClass* RecordClass(const char* name)
{
    MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetBuiltinMonoClass(name, "ZelvaEngine", true) : nullptr;
}

// Copies the records into a managed List<T> of the named element class: a backing array
// shorter than the records is replaced by one of their length; the list's version grows and
// its size becomes the record count.
template <class T> void FillList(MonoObject* list, const std::vector<T>& records, const char* className)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    MonoClass* listClass = scripting_object_get_class(list);
    MonoClassField* itemsField = scripting_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = scripting_class_get_field_from_name(listClass, "_size");
    MonoClassField* versionField = scripting_class_get_field_from_name(listClass, "_version");
    MonoClass* elementClass = RecordClass(className);
    if (itemsField == nullptr || sizeField == nullptr || elementClass == nullptr)
        return;
    char* base = reinterpret_cast<char*>(list);
    MonoArray** items = reinterpret_cast<MonoArray**>(base + scripting_field_get_offset(itemsField));
    const uint32_t count = static_cast<uint32_t>(records.size());
    if (*items == nullptr || scripting_array_length(*items) < count)
    {
        MonoArray* grown = scripting_array_new(elementClass, sizeof(T), count);
        if (grown == nullptr)
            return;
        // A reference store into a managed object goes through the runtime's write barrier.
        gMonoFunctions.mono_field_set_value(list, itemsField, grown);
    }
    if (count != 0)
        std::memcpy(scripting_array_element_ptr(*items, 0, sizeof(T)), records.data(), count * sizeof(T));
    if (versionField != nullptr)
        ++*reinterpret_cast<int32_t*>(base + scripting_field_get_offset(versionField));
    *reinterpret_cast<int32_t*>(base + scripting_field_get_offset(sizeField)) = static_cast<int32_t>(count);
}

template <class T> MonoArray* RecordArray(const std::vector<T>& records, size_t count, const char* className)
{
    MonoClass* elementClass = RecordClass(className);
    if (elementClass == nullptr)
        return nullptr;
    count = std::min(count, records.size());
    MonoArray* array = scripting_array_new(elementClass, sizeof(T), static_cast<uint32_t>(count));
    if (array != nullptr && count != 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(T)), records.data(), count * sizeof(T));
    return array;
}

void TextGenerator_GetVerticesInternal(MonoObject* self, MonoObject* list)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    FillList(list, data.vertices, "UIVertex");
}

void TextGenerator_GetCharactersInternal(MonoObject* self, MonoObject* list)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    FillList(list, data.characters, "UICharInfo");
}

void TextGenerator_GetLinesInternal(MonoObject* self, MonoObject* list)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    FillList(list, data.lines, "UILineInfo");
}

MonoArray* TextGenerator_GetVerticesArray(MonoObject* self)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    return RecordArray(data.vertices, data.populated ? static_cast<size_t>(data.vertexCount) : 0, "UIVertex");
}

MonoArray* TextGenerator_GetCharactersArray(MonoObject* self)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    return RecordArray(data.characters, data.populated ? data.characters.size() : 0, "UICharInfo");
}

MonoArray* TextGenerator_GetLinesArray(MonoObject* self)
{
    const TextGeneratorData& data = *GeneratorOf(self);
    return RecordArray(data.lines, data.populated ? data.lines.size() : 0, "UILineInfo");
}

#define TEXT_RENDERING_BINDINGS(X)                                                                           \
    X("ZelvaEngine.GUIText::get_text", GUIText_get_text)                                                     \
    X("ZelvaEngine.GUIText::set_text", GUIText_set_text)                                                     \
    X("ZelvaEngine.GUIText::get_material", GUIText_get_material)                                             \
    X("ZelvaEngine.GUIText::set_material", GUIText_set_material)                                             \
    X("ZelvaEngine.GUIText::Internal_GetPixelOffset", GUIText_Internal_GetPixelOffset)                       \
    X("ZelvaEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset",                                          \
      GUIText_INTERNAL_CALL_Internal_SetPixelOffset)                                                         \
    X("ZelvaEngine.GUIText::get_font", GUIText_get_font)                                                     \
    X("ZelvaEngine.GUIText::set_font", GUIText_set_font)                                                     \
    X("ZelvaEngine.GUIText::get_alignment", GUIText_get_alignment)                                           \
    X("ZelvaEngine.GUIText::set_alignment", GUIText_set_alignment)                                           \
    X("ZelvaEngine.GUIText::get_anchor", GUIText_get_anchor)                                                 \
    X("ZelvaEngine.GUIText::set_anchor", GUIText_set_anchor)                                                 \
    X("ZelvaEngine.GUIText::get_lineSpacing", GUIText_get_lineSpacing)                                       \
    X("ZelvaEngine.GUIText::set_lineSpacing", GUIText_set_lineSpacing)                                       \
    X("ZelvaEngine.GUIText::get_tabSize", GUIText_get_tabSize)                                               \
    X("ZelvaEngine.GUIText::set_tabSize", GUIText_set_tabSize)                                               \
    X("ZelvaEngine.GUIText::get_fontSize", GUIText_get_fontSize)                                             \
    X("ZelvaEngine.GUIText::set_fontSize", GUIText_set_fontSize)                                             \
    X("ZelvaEngine.GUIText::get_fontStyle", GUIText_get_fontStyle)                                           \
    X("ZelvaEngine.GUIText::set_fontStyle", GUIText_set_fontStyle)                                           \
    X("ZelvaEngine.GUIText::get_richText", GUIText_get_richText)                                             \
    X("ZelvaEngine.GUIText::set_richText", GUIText_set_richText)                                             \
    X("ZelvaEngine.GUIText::INTERNAL_get_color", GUIText_INTERNAL_get_color)                                 \
    X("ZelvaEngine.GUIText::INTERNAL_set_color", GUIText_INTERNAL_set_color)                                 \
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
    X("ZelvaEngine.TextGenerator::Init", TextGenerator_Init)                                                 \
    X("ZelvaEngine.TextGenerator::Dispose_cpp", TextGenerator_Dispose_cpp)                                   \
    X("ZelvaEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",                                      \
      TextGenerator_INTERNAL_CALL_Populate_Internal_cpp)                                                     \
    X("ZelvaEngine.TextGenerator::INTERNAL_get_rectExtents", TextGenerator_INTERNAL_get_rectExtents)         \
    X("ZelvaEngine.TextGenerator::get_vertexCount", TextGenerator_get_vertexCount)                           \
    X("ZelvaEngine.TextGenerator::GetVerticesInternal", TextGenerator_GetVerticesInternal)                   \
    X("ZelvaEngine.TextGenerator::GetVerticesArray", TextGenerator_GetVerticesArray)                         \
    X("ZelvaEngine.TextGenerator::get_characterCount", TextGenerator_get_characterCount)                     \
    X("ZelvaEngine.TextGenerator::GetCharactersInternal", TextGenerator_GetCharactersInternal)               \
    X("ZelvaEngine.TextGenerator::GetCharactersArray", TextGenerator_GetCharactersArray)                     \
    X("ZelvaEngine.TextGenerator::get_lineCount", TextGenerator_get_lineCount)                               \
    X("ZelvaEngine.TextGenerator::GetLinesInternal", TextGenerator_GetLinesInternal)                         \
    X("ZelvaEngine.TextGenerator::GetLinesArray", TextGenerator_GetLinesArray)                               \
    X("ZelvaEngine.TextGenerator::get_fontSizeUsedForBestFit", TextGenerator_get_fontSizeUsedForBestFit)

ZELVA_DEFINE_BINDING_TABLE(gTextRenderingBindings, TEXT_RENDERING_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetTextRenderingBindingTable, gTextRenderingBindings)
