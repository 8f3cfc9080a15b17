// Internal calls of ZelvaEngine.ProceduralMaterial and ProceduralTexture: a procedural
// material's inputs by name, its presets, cache and rebuilds, the procedural system's
// processor usage, and the generated textures with their pixels.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/TexturesProcedural/ProceduralScriptBindings.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Adapts managed calls to the native ProceduralMaterial and ProceduralTexture objects. Each
// instance call turns its managed object into a native reference through Self or SelfTexture,
// converts names with Name, forwards to one native method and converts the result back. The calls
// without an object go to the SubstanceSystem, which may not exist. The macro list at the end
// pairs each managed method name with its function, and the table built from it is what the
// scripting core receives.
ProceduralMaterial& Self(MonoObject* self)
{
    return ScriptingSelf<ProceduralMaterial>(self);
}
// Gives the native lookups their own std::string, so they hold no pointer into the managed string.
std::string Name(MonoString* name)
{
    return scripting_cpp_string_for(name);
}

// One field of a new managed object, by name; reference values go through the write barrier.
void SetObjectField(MonoObject* object, const char* name, const void* value, size_t size)
{
    // The field is looked up by name in the object's own class. A name the class lacks is skipped
    // without an error, so renaming a managed field leaves it at its default value.
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    // A plain byte copy, which suits only fields without references; size has to equal the managed
    // field's size, or neighbouring fields are overwritten.
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value, size);
}
// Stores an object reference. The garbage collector has to learn of references written into heap
// objects, which a memcpy would hide from it, so strings and arrays go through here rather than
// through SetObjectField.
void SetObjectReferenceField(MonoObject* object, const char* name, void* reference)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    if (field != nullptr)
        gMonoFunctions.mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) +
                                                          scripting_field_get_offset(field),
                                                      static_cast<MonoObject*>(reference));
}

// Builds one managed description per input, in the order of the material's input list. The
// descriptions are copies: later changes to the inputs do not show in an array already returned.
MonoArray* ProceduralMaterial_GetProceduralPropertyDescriptions(MonoObject* self)
{
    const std::vector<SubstanceInput>& inputs = Self(self).GetData().inputs;
    MonoClass* klass = GetScriptApiCommonClass(&CommonScriptingClasses::proceduralPropertyDescription);
    // The slots hold references, hence the pointer-sized elements. A material without inputs
    // yields an empty array, not null.
    MonoArray* result = scripting_array_new(klass, sizeof(MonoObject*), uint32_t(inputs.size()));
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const SubstanceInput& input = inputs[i];
        MonoObject* description = scripting_object_new(klass);
        SetObjectReferenceField(description, "name", scripting_string_new(input.name));
        SetObjectReferenceField(description, "label", scripting_string_new(input.label));
        SetObjectReferenceField(description, "group", scripting_string_new(input.group));
        // This is the input's type, not the internalType that presets record. The local copy fixes
        // the width at four bytes for the field copy.
        const int32_t type = input.type;
        SetObjectField(description, "type", &type, sizeof(type));
        // A managed bool field is one byte, so the flag test is reduced to exactly 0 or 1 in a
        // uint8_t before it is copied.
        const uint8_t hasRange = (input.flags & kSubstanceInputRanged) != 0 ? 1 : 0;
        SetObjectField(description, "hasRange", &hasRange, sizeof(hasRange));
        // The limits are filled in even when hasRange is 0, so a script has to check hasRange
        // before relying on them.
        SetObjectField(description, "minimum", &input.minimum, sizeof(float));
        SetObjectField(description, "maximum", &input.maximum, sizeof(float));
        SetObjectField(description, "step", &input.step, sizeof(float));
        // Only the texts of the enumeration items are passed on, in list order; the rest of each
        // item stays native. An input without items gets the array made from an empty list.
        std::vector<std::string> options;
        for (const SubstanceEnumItem& item : input.enumValues)
            options.push_back(item.text);
        SetObjectReferenceField(description, "enumOptions", StringVectorToScriptingArray(options));
        SetObjectReferenceField(description, "componentLabels",
                                StringVectorToScriptingArray(input.componentLabels));
        // The description is stored after its fields are filled, through the array helper because
        // the element is a reference.
        scripting_array_set_object(result, uint32_t(i), description);
    }
    return result;
}
// Answers whether an input of that name exists. Like the other yes-or-no calls here it returns an
// explicit 1 or 0, the two values a managed bool expects.
ManagedBool ProceduralMaterial_HasProceduralProperty(MonoObject* self, MonoString* name)
{
    return Self(self).HasProceduralProperty(Name(name)) ? 1 : 0;
}
ManagedBool ProceduralMaterial_GetProceduralBoolean(MonoObject* self, MonoString* name)
{
    return Self(self).GetProceduralBoolean(Name(name)) ? 1 : 0;
}
ManagedBool ProceduralMaterial_IsProceduralPropertyVisible(MonoObject* self, MonoString* name)
{
    return Self(self).IsProceduralPropertyVisible(Name(name)) ? 1 : 0;
}
// Any non-zero byte from the managed side counts as true, so the native method receives a proper
// bool.
void ProceduralMaterial_SetProceduralBoolean(MonoObject* self, MonoString* name, ManagedBool value)
{
    Self(self).SetProceduralBoolean(Name(name), value != 0);
}
float ProceduralMaterial_GetProceduralFloat(MonoObject* self, MonoString* name)
{
    return Self(self).GetProceduralFloat(Name(name));
}
void ProceduralMaterial_SetProceduralFloat(MonoObject* self, MonoString* name, float value)
{
    Self(self).SetProceduralFloat(Name(name), value);
}
// Vectors and colours travel as four floats.
struct Float4
{
    // Four consecutive floats without padding, 16 bytes in all, matching managed vector and colour
    // structs of four floats. Adding or reordering members would break the calls that use it.
    float value[4];
};
// Also serves GetProceduralColor, since the native colour getter only forwards to the vector
// getter. The struct is returned by value.
Float4 ProceduralMaterial_GetProceduralVector(MonoObject* self, MonoString* name)
{
    // Zeroed first, so components that the native getter leaves untouched read as 0.
    Float4 result{};
    Self(self).GetProceduralVector(Name(name), result.value);
    return result;
}
// Also serves the colour setter. The value arrives by address, unlike the getter's result, which
// is why both setters are bound under INTERNAL_CALL_ names.
void ProceduralMaterial_SetProceduralVector(MonoObject* self, MonoString* name, const Float4* value)
{
    Self(self).SetProceduralVector(Name(name), value->value);
}
int32_t ProceduralMaterial_GetProceduralEnum(MonoObject* self, MonoString* name)
{
    return Self(self).GetProceduralEnum(Name(name));
}
void ProceduralMaterial_SetProceduralEnum(MonoObject* self, MonoString* name, int32_t index)
{
    Self(self).SetProceduralEnum(Name(name), index);
}
// Returns the texture currently assigned to an input, as its managed wrapper. The textures the
// material generates come from GetGeneratedTexture instead.
MonoObject* ProceduralMaterial_GetProceduralTexture(MonoObject* self, MonoString* name)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetProceduralTexture(Name(name)));
}
// Unwraps the managed texture to a native Texture2D, the one texture class the native setter
// accepts.
void ProceduralMaterial_SetProceduralTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    Self(self).SetProceduralTexture(Name(name), ScriptingObjectOf<Texture2D>(texture));
}
ManagedBool ProceduralMaterial_IsProceduralPropertyCached(MonoObject* self, MonoString* name)
{
    return Self(self).IsProceduralPropertyCached(Name(name)) ? 1 : 0;
}
void ProceduralMaterial_CacheProceduralProperty(MonoObject* self, MonoString* name, ManagedBool value)
{
    Self(self).CacheProceduralProperty(Name(name), value != 0);
}
void ProceduralMaterial_ClearCache(MonoObject* self)
{
    Self(self).ClearCache();
}
int32_t ProceduralMaterial_get_cacheSize(MonoObject* self)
{
    return Self(self).GetCacheSize();
}
void ProceduralMaterial_set_cacheSize(MonoObject* self, int32_t size)
{
    Self(self).SetCacheSize(size);
}
// The native getter and setter only read and store the number; neither converts it nor checks its
// range.
int32_t ProceduralMaterial_get_animationUpdateRate(MonoObject* self)
{
    return Self(self).GetAnimationUpdateRate();
}
void ProceduralMaterial_set_animationUpdateRate(MonoObject* self, int32_t rate)
{
    Self(self).SetAnimationUpdateRate(rate);
}
void ProceduralMaterial_RebuildTextures(MonoObject* self)
{
    Self(self).RebuildTextures();
}
void ProceduralMaterial_RebuildTexturesImmediately(MonoObject* self)
{
    Self(self).RebuildTexturesImmediately();
}
// True while the material's pending build count is not zero, so it stays true until every counted
// request has ended.
ManagedBool ProceduralMaterial_get_isProcessing(MonoObject* self)
{
    return Self(self).IsProcessing() ? 1 : 0;
}
// Takes no object because it addresses the shared system, not one material. Without a system there
// is nothing to stop and the call does nothing.
void ProceduralMaterial_StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopRebuilds();
}
ManagedBool ProceduralMaterial_get_isCachedDataAvailable(MonoObject* self)
{
    return Self(self).IsCachedDataAvailable() ? 1 : 0;
}
ManagedBool ProceduralMaterial_get_isLoadTimeGenerated(MonoObject* self)
{
    return Self(self).IsLoadTimeGenerated() ? 1 : 0;
}
// Writes the same field that get_loadingBehavior reads: true stores 1 and false stores 0. Whatever
// other behaviour was set before is lost, so passing false does not restore it.
void ProceduralMaterial_set_isLoadTimeGenerated(MonoObject* self, ManagedBool generated)
{
    Self(self).SetLoadTimeGenerated(generated != 0);
}
int32_t ProceduralMaterial_get_loadingBehavior(MonoObject* self)
{
    return Self(self).GetLoadingBehavior();
}
// Reads 0 when no system exists, so a script cannot tell that case from a stored usage of 0.
int32_t ProceduralMaterial_get_substanceProcessorUsage()
{
    const SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetProcessorUsage() : 0;
}
void ProceduralMaterial_set_substanceProcessorUsage(int32_t usage)
{
    // Without a system the value is dropped; it is not kept for a system created later.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}
MonoString* ProceduralMaterial_get_preset(MonoObject* self)
{
    return scripting_string_new(Self(self).GetPreset());
}
void ProceduralMaterial_set_preset(MonoObject* self, MonoString* preset)
{
    // The native result is not passed on. Text whose first line lacks the expected format version
    // changes nothing, and the script is not told.
    Self(self).SetPreset(scripting_cpp_string_for(preset));
}
// Lists the material's outputs in their stored order, one slot for each entry.
MonoArray* ProceduralMaterial_GetGeneratedTextures(MonoObject* self)
{
    std::vector<PPtr<ProceduralTexture>>& textures = Self(self).GetTextures();
    // The elements are typed as the base Texture class, so the managed side receives a Texture
    // array that holds procedural textures.
    MonoArray* result = scripting_array_new(scripting_class_for_class_id(Texture::GetClassIDStatic()),
                                            sizeof(MonoObject*), uint32_t(textures.size()));
    for (size_t i = 0; i < textures.size(); ++i)
    {
        // The assignment resolves the stored reference to an object. An entry that resolves to
        // none keeps its slot as null, so indices still match the material's own list.
        ProceduralTexture* texture = textures[i];
        scripting_array_set_object(result, uint32_t(i),
                                   texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr);
    }
    return result;
}
// Looks among the generated outputs, not the inputs; a name without a match gives null.
MonoObject* ProceduralMaterial_GetGeneratedTexture(MonoObject* self, MonoString* name)
{
    ProceduralTexture* texture = Self(self).GetGeneratedTexture(Name(name));
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
ManagedBool ProceduralMaterial_get_isReadable(MonoObject* self)
{
    return Self(self).IsReadable() ? 1 : 0;
}
void ProceduralMaterial_set_isReadable(MonoObject* self, ManagedBool readable)
{
    Self(self).SetReadable(readable != 0);
}

// The counterpart of Self for the ProceduralTexture calls that follow.
ProceduralTexture& SelfTexture(MonoObject* self)
{
    return ScriptingSelf<ProceduralTexture>(self);
}
int32_t ProceduralTexture_GetProceduralOutputType(MonoObject* self)
{
    return SelfTexture(self).GetProceduralOutputType();
}
// Gives the material the texture belongs to, or null when the texture has none.
MonoObject* ProceduralTexture_GetProceduralMaterial(MonoObject* self)
{
    ProceduralMaterial* material = SelfTexture(self).GetProceduralMaterial();
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}
ManagedBool ProceduralTexture_get_hasAlpha(MonoObject* self)
{
    return SelfTexture(self).GetHasAlpha() ? 1 : 0;
}
ManagedBool ProceduralTexture_HasBeenGenerated(MonoObject* self)
{
    return SelfTexture(self).HasBeenGenerated() ? 1 : 0;
}
int32_t ProceduralTexture_get_format(MonoObject* self)
{
    return int32_t(SelfTexture(self).GetFormat());
}
// Width times height colours (each at least 1); they stay zero when the pixels cannot be read.
MonoArray* ProceduralTexture_GetPixels32(MonoObject* self)
{
    std::vector<uint8_t> rgba;
    SelfTexture(self).GetPixels32(rgba);
    // The buffer holds four bytes per pixel, so a texture of 8 by 4 pixels gives 128 bytes and 32
    // colours.
    const uint32_t count = uint32_t(rgba.size() / 4);
    // The element size of 4 has to agree with the byte count copied below, since the colours are
    // copied as one block.
    MonoArray* result =
        scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::color32), 4, count);
    // An empty array has no element 0 to take the address of, so the copy is skipped for it.
    if (count > 0)
        std::memcpy(scripting_array_element_ptr(result, 0, 4), rgba.data(), size_t(count) * 4);
    return result;
}

// The prefix and the name are joined as adjacent string literals, so the argument has to be a
// literal: ClearCache becomes "ZelvaEngine.ProceduralMaterial::ClearCache".
#define PROCEDURAL(name) "ZelvaEngine.ProceduralMaterial::" name
#define PROCEDURAL_TEXTURE(name) "ZelvaEngine.ProceduralTexture::" name
// Each X entry pairs a full managed method name with the function that serves it. Names are plain
// strings, so the compiler cannot notice a misspelt one or a signature that differs from the
// managed declaration. The colour entries reuse the vector functions, and get_isSupported is
// answered by a constant without touching a material. A new call needs its function above and an
// entry here.
#define PROCEDURAL_BINDINGS(X)                                                                               \
    X(PROCEDURAL("GetProceduralPropertyDescriptions"), ProceduralMaterial_GetProceduralPropertyDescriptions) \
    X(PROCEDURAL("HasProceduralProperty"), ProceduralMaterial_HasProceduralProperty)                         \
    X(PROCEDURAL("GetProceduralBoolean"), ProceduralMaterial_GetProceduralBoolean)                           \
    X(PROCEDURAL("IsProceduralPropertyVisible"), ProceduralMaterial_IsProceduralPropertyVisible)             \
    X(PROCEDURAL("SetProceduralBoolean"), ProceduralMaterial_SetProceduralBoolean)                           \
    X(PROCEDURAL("GetProceduralFloat"), ProceduralMaterial_GetProceduralFloat)                               \
    X(PROCEDURAL("SetProceduralFloat"), ProceduralMaterial_SetProceduralFloat)                               \
    X(PROCEDURAL("GetProceduralVector"), ProceduralMaterial_GetProceduralVector)                             \
    X(PROCEDURAL("INTERNAL_CALL_SetProceduralVector"), ProceduralMaterial_SetProceduralVector)               \
    X(PROCEDURAL("GetProceduralColor"), ProceduralMaterial_GetProceduralVector)                              \
    X(PROCEDURAL("INTERNAL_CALL_SetProceduralColor"), ProceduralMaterial_SetProceduralVector)                \
    X(PROCEDURAL("GetProceduralEnum"), ProceduralMaterial_GetProceduralEnum)                                 \
    X(PROCEDURAL("SetProceduralEnum"), ProceduralMaterial_SetProceduralEnum)                                 \
    X(PROCEDURAL("GetProceduralTexture"), ProceduralMaterial_GetProceduralTexture)                           \
    X(PROCEDURAL("SetProceduralTexture"), ProceduralMaterial_SetProceduralTexture)                           \
    X(PROCEDURAL("IsProceduralPropertyCached"), ProceduralMaterial_IsProceduralPropertyCached)               \
    X(PROCEDURAL("CacheProceduralProperty"), ProceduralMaterial_CacheProceduralProperty)                     \
    X(PROCEDURAL("ClearCache"), ProceduralMaterial_ClearCache)                                               \
    X(PROCEDURAL("get_cacheSize"), ProceduralMaterial_get_cacheSize)                                         \
    X(PROCEDURAL("set_cacheSize"), ProceduralMaterial_set_cacheSize)                                         \
    X(PROCEDURAL("get_animationUpdateRate"), ProceduralMaterial_get_animationUpdateRate)                     \
    X(PROCEDURAL("set_animationUpdateRate"), ProceduralMaterial_set_animationUpdateRate)                     \
    X(PROCEDURAL("RebuildTextures"), ProceduralMaterial_RebuildTextures)                                     \
    X(PROCEDURAL("RebuildTexturesImmediately"), ProceduralMaterial_RebuildTexturesImmediately)               \
    X(PROCEDURAL("get_isProcessing"), ProceduralMaterial_get_isProcessing)                                   \
    X(PROCEDURAL("StopRebuilds"), ProceduralMaterial_StopRebuilds)                                           \
    X(PROCEDURAL("get_isCachedDataAvailable"), ProceduralMaterial_get_isCachedDataAvailable)                 \
    X(PROCEDURAL("get_isLoadTimeGenerated"), ProceduralMaterial_get_isLoadTimeGenerated)                     \
    X(PROCEDURAL("set_isLoadTimeGenerated"), ProceduralMaterial_set_isLoadTimeGenerated)                     \
    X(PROCEDURAL("get_loadingBehavior"), ProceduralMaterial_get_loadingBehavior)                             \
    X(PROCEDURAL("get_isSupported"), ScriptingConstant::True)                                                \
    X(PROCEDURAL("get_substanceProcessorUsage"), ProceduralMaterial_get_substanceProcessorUsage)             \
    X(PROCEDURAL("set_substanceProcessorUsage"), ProceduralMaterial_set_substanceProcessorUsage)             \
    X(PROCEDURAL("get_preset"), ProceduralMaterial_get_preset)                                               \
    X(PROCEDURAL("set_preset"), ProceduralMaterial_set_preset)                                               \
    X(PROCEDURAL("GetGeneratedTextures"), ProceduralMaterial_GetGeneratedTextures)                           \
    X(PROCEDURAL("GetGeneratedTexture"), ProceduralMaterial_GetGeneratedTexture)                             \
    X(PROCEDURAL("get_isReadable"), ProceduralMaterial_get_isReadable)                                       \
    X(PROCEDURAL("set_isReadable"), ProceduralMaterial_set_isReadable)                                       \
    X(PROCEDURAL_TEXTURE("GetProceduralOutputType"), ProceduralTexture_GetProceduralOutputType)              \
    X(PROCEDURAL_TEXTURE("GetProceduralMaterial"), ProceduralTexture_GetProceduralMaterial)                  \
    X(PROCEDURAL_TEXTURE("get_hasAlpha"), ProceduralTexture_get_hasAlpha)                                    \
    X(PROCEDURAL_TEXTURE("HasBeenGenerated"), ProceduralTexture_HasBeenGenerated)                            \
    X(PROCEDURAL_TEXTURE("get_format"), ProceduralTexture_get_format)                                        \
    X(PROCEDURAL_TEXTURE("GetPixels32"), ProceduralTexture_GetPixels32)

// Expands the list into the table; it sits inside the unnamed namespace with the functions it
// refers to.
ZELVA_DEFINE_BINDING_TABLE(kProceduralBindings, PROCEDURAL_BINDINGS)
} // namespace

// Stands outside the unnamed namespace so that other code can reach the table through it, while
// the table and its functions stay local.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetProceduralMaterialBindingTable, kProceduralBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddProceduralBindingTables,
                                 {kCoreTableProceduralMaterial, 0, &GetProceduralMaterialBindingTable})
