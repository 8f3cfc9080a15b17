// Internal calls of ZelvaEngine.Shader, Material, ShaderVariantCollection and its nested
// ShaderVariant: shaders by name, global shader state, material properties, keywords and
// tags, interpolation, immediate-mode passes, script-made materials and variant collections.

#include "Runtime/Rendering/RenderingScriptBindings.h"
#include "Runtime/Rendering/PerObjectLighting.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/ScriptingPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A script's pass set-up runs outside any camera's render: it takes the quality level as it
// stands (null without quality settings).
const QualitySetting* CurrentQualityLevel()
{
    const QualitySettings* settings = GetQualitySettings();
    // The pointer refers to the settings' own record, so it is meant for use at once and not for
    // keeping.
    return settings != nullptr ? &settings->GetCurrent() : nullptr;
}

// Gives native code its own UTF-8 copy of a managed string. Callers that add .c_str() pass a
// pointer into a temporary, which lives only until the end of that full expression: the callee may
// read it during the call, but a pointer kept longer would dangle.
std::string ScriptText(MonoString* text)
{
    return ICallString{text}.AsUTF8();
}

// Wraps an index that a script already holds, with no lookup by name. An ID of -1 therefore stays
// -1, and the write bindings have to test it with NamesAProperty first.
ShaderLab::FastPropertyName PropertyID(int32_t id)
{
    ShaderLab::FastPropertyName name;
    name.index = id;
    return name;
}
// A null property name converts to -1, which names no property: writes to it are dropped so
// that no sheet gains an entry without a name (reads of it then find nothing).
bool NamesAProperty(int32_t id)
{
    return id != -1;
}

// Reduces a managed buffer to the ID of its native ComputeBuffer, with 0 for a wrapper that has no
// native object. The static_cast checks no type at run time, so the object passed in has to be a
// buffer wrapper.
ComputeBufferID BufferHandle(MonoObject* buffer)
{
    const ComputeBuffer* record = static_cast<const ComputeBuffer*>(GetNativePointerOfManaged(buffer));
    return record != nullptr ? record->GetBufferID() : 0;
}

// Copies the texts in array order and keeps duplicates; a length of 0 gives an empty vector. The
// vector owns its strings, so it no longer depends on the managed array. Elements are taken as
// strings without a type check, so the managed declaration has to be a string array.
std::vector<std::string> StringArrayToVector(MonoArray* array)
{
    std::vector<std::string> strings;
    const uint32_t count = scripting_array_length_safe(array);
    for (uint32_t i = 0; i < count; ++i)
        strings.push_back(ScriptText(reinterpret_cast<MonoString*>(scripting_array_get_object(array, i))));
    return strings;
}

// Shader
MonoObject* Shader_Find(MonoString* name)
{
    // While there is no script mapper, the script gets null and no exception.
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? Scripting::ScriptingWrapperFor(mapper->FindShader(ScriptText(name))) : nullptr;
}
// Asks the built-in resource manager for a resource of class Shader with this name; the script
// mapper used by Shader_Find is not consulted.
MonoObject* Shader_FindBuiltin(MonoString* name)
{
    return Scripting::ScriptingWrapperFor(
        GetBuiltinResourceManager().GetResource(Shader::GetClassIDStatic(), ScriptText(name).c_str()));
}
// ScriptingSelf is used where a live object is required, as it raises for a null or dead wrapper,
// while ScriptingObjectOf is used where the code can go on with a null pointer. Yes/no answers
// cross to managed code as a ManagedBool of 1 or 0, here and in the bindings below.
ManagedBool Shader_get_isSupported(MonoObject* self)
{
    return ScriptingSelf<Shader>(self).IsSupported() ? 1 : 0;
}
// Changes the global keyword set, which is the same one that Material_SetPass hands to the
// material. A keyword enabled here therefore counts for the next pass a script sets, without any
// material being touched.
void Shader_EnableKeyword(MonoString* keyword)
{
    GetGlobalPassKeywords().Enable(FindOrCreateShaderKeyword(ScriptText(keyword).c_str()));
}
void Shader_DisableKeyword(MonoString* keyword)
{
    GetGlobalPassKeywords().Disable(FindOrCreateShaderKeyword(ScriptText(keyword).c_str()));
}
// Uses the same find-or-create lookup as the two calls above, so that all three agree on which
// keyword a text stands for.
ManagedBool Shader_IsKeywordEnabled(MonoString* keyword)
{
    return GetGlobalPassKeywords().IsEnabled(FindOrCreateShaderKeyword(ScriptText(keyword).c_str())) ? 1 : 0;
}
int32_t Shader_get_maximumLOD(MonoObject* self)
{
    return ScriptingSelf<Shader>(self).GetMaximumLOD();
}
void Shader_set_maximumLOD(MonoObject* self, int32_t lod)
{
    Shader& shader = ScriptingSelf<Shader>(self);
    // An unchanged value is not written, so whatever SetMaximumLOD sets off runs only on a real
    // change.
    if (shader.GetMaximumLOD() != lod)
        shader.SetMaximumLOD(lod);
}
int32_t Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}
// Skips equal values like the setter for a single shader, but the limit is static: it belongs to
// no particular Shader object, so there is no wrapper to resolve and nothing to raise for.
void Shader_set_globalMaximumLOD(int32_t lod)
{
    if (Shader::GetGlobalMaximumLOD() != lod)
        Shader::SetGlobalMaximumLOD(lod);
}
int32_t Shader_get_renderQueue(MonoObject* self)
{
    return ScriptingSelf<Shader>(self).GetRenderQueue();
}
int32_t Shader_get_disableBatching(MonoObject* self)
{
    // The answer comes from the parsed ShaderLab form, which a live Shader may lack; such a shader
    // reports 0.
    const ShaderLab::ParsedShader* parsed = ScriptingSelf<Shader>(self).GetShaderLabShader();
    return parsed != nullptr ? parsed->GetDisableBatching() : 0;
}
// The global setters share one pattern: drop an ID of -1, fetch the global sheet, and write only
// if there is one. Without a sheet the value is lost, not held back for later. The colour is
// stored as a plain vector in the order r, g, b, a, with no colour conversion at this point.
void Shader_SetGlobalColor(int32_t id, const ColorRGBAf* color)
{
    if (!NamesAProperty(id))
        return;
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetVector(id, Vector4f(color->r, color->g, color->b, color->a));
}
void Shader_SetGlobalFloat(int32_t id, float value)
{
    if (!NamesAProperty(id))
        return;
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetFloat(id, value);
}
// The texture goes through ScriptingObjectOf, so a script may pass null and the sheet is then
// given a null pointer under this ID instead of the call raising.
void Shader_SetGlobalTexture(int32_t id, MonoObject* texture)
{
    if (!NamesAProperty(id))
        return;
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetTexture(id, ScriptingObjectOf<Texture>(texture));
}
void Shader_SetGlobalMatrix(int32_t id, const Matrix4x4f* matrix)
{
    if (!NamesAProperty(id))
        return;
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetMatrix(id, *matrix);
}
// Takes a name where the other global setters take an ID, so the conversion happens here and a
// null name is dropped by the same test. The sheet receives the buffer's ID, not the buffer
// object, and 0 when the wrapper has no native buffer.
void Shader_SetGlobalBuffer(MonoString* name, MonoObject* buffer)
{
    const ShaderLab::FastPropertyName id = ScriptingStringToPropertyName(ICallString{name});
    if (!NamesAProperty(id.index))
        return;
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetBuffer(id.index, static_cast<uint32_t>(BufferHandle(buffer)));
}
// Produces the number that the id parameters of the other bindings expect, so a script can convert
// a name once and reuse the result. A null name gives -1, which the setters then ignore.
int32_t Shader_PropertyToID(MonoString* name)
{
    return ScriptingStringToPropertyName(ICallString{name}).index;
}
void Shader_WarmupAllShaders()
{
    WarmupAllShaders();
}

// Material
MonoObject* Material_get_shader(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<Zelva::Material>(self).GetShader());
}
void Material_set_shader(MonoObject* self, MonoObject* shader)
{
    // Only the material has to be alive. The shader may arrive as null and is passed on to
    // SetShader in that form.
    ScriptingSelf<Zelva::Material>(self).SetShader(ScriptingObjectOf<Shader>(shader));
}
void Material_SetColor(MonoObject* self, int32_t id, const ColorRGBAf* color)
{
    // The material is resolved before the ID is tested, so a null or dead material raises even
    // when the property name is void. Testing the ID first would hide that error. The other
    // property setters of Material keep this order.
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    if (NamesAProperty(id))
        material.SetColor(PropertyID(id), *color);
}
ColorRGBAf Material_GetColor(MonoObject* self, int32_t id)
{
    return ScriptingSelf<Zelva::Material>(self).GetColor(PropertyID(id));
}
void Material_SetTexture(MonoObject* self, int32_t id, MonoObject* texture)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    if (NamesAProperty(id))
        material.SetTexture(PropertyID(id), ScriptingObjectOf<Texture>(texture));
}
MonoObject* Material_GetTexture(MonoObject* self, int32_t id)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<Zelva::Material>(self).GetTexture(PropertyID(id)));
}
// Whether the material has a texture property of that name, live or saved.
bool HasTextureProperty(Zelva::Material& material, ShaderLab::FastPropertyName name)
{
    // The live sheet may be absent, in which case only the saved properties can answer. The two
    // are addressed differently: the sheet by the bare index, the saved map by the whole name
    // object.
    const ShaderLab::PropertySheet* sheet = material.GetProperties();
    return (sheet != nullptr && sheet->GetTexEnv(name.index) != nullptr) ||
           material.GetSavedProperties().m_TexEnvs.count(name) != 0;
}
// A name that is not a texture property of the material reads as the zero vector.
void Material_GetTextureOffset(MonoObject* self, MonoString* name, Vector2f* output)
{
    // The vector goes back through output, not as a return value. GetTextureOffset is only asked
    // about names that passed HasTextureProperty, so its own answer for an unknown name never
    // reaches the script.
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    const ShaderLab::FastPropertyName id = ScriptingStringToPropertyName(ICallString{name});
    *output = HasTextureProperty(material, id) ? material.GetTextureOffset(id) : Vector2f(0.0f, 0.0f);
}
// For an unknown name the scale is (0, 0) and not the neutral (1, 1), so a script that multiplies
// by the result gets zero.
void Material_GetTextureScale(MonoObject* self, MonoString* name, Vector2f* output)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    const ShaderLab::FastPropertyName id = ScriptingStringToPropertyName(ICallString{name});
    *output = HasTextureProperty(material, id) ? material.GetTextureScale(id) : Vector2f(0.0f, 0.0f);
}
// Unlike the getter, this tests only that the name is not null. An offset for a texture the
// material does not have is still passed on to the material.
void Material_SetTextureOffset(MonoObject* self, MonoString* name, const Vector2f* offset)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    const ShaderLab::FastPropertyName id = ScriptingStringToPropertyName(ICallString{name});
    if (NamesAProperty(id.index))
        material.SetTextureOffset(id, *offset);
}
// Follows the same steps as the offset setter: resolve the material, convert the name, drop -1,
// then write.
void Material_SetTextureScale(MonoObject* self, MonoString* name, const Vector2f* scale)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    const ShaderLab::FastPropertyName id = ScriptingStringToPropertyName(ICallString{name});
    if (NamesAProperty(id.index))
        material.SetTextureScale(id, *scale);
}
void Material_SetMatrix(MonoObject* self, int32_t id, const Matrix4x4f* matrix)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    if (NamesAProperty(id))
        material.SetMatrix(PropertyID(id), *matrix);
}
// A matrix the material lacks reads as the zero matrix.
Matrix4x4f Material_GetMatrix(MonoObject* self, int32_t id)
{
    const ShaderLab::PropertySheet* sheet = ScriptingSelf<Zelva::Material>(self).GetProperties();
    Matrix4x4f value;
    // The null test comes first, so GetMatrix is never called through a missing sheet, and the
    // zeroing covers both a missing sheet and a missing entry. Only the live sheet is read here,
    // whereas HasTextureProperty looks at the saved properties too.
    if (sheet == nullptr || !sheet->GetMatrix(id, value))
        std::memset(value.m_Data, 0, sizeof(value.m_Data));
    return value;
}
void Material_SetFloat(MonoObject* self, int32_t id, float value)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    if (NamesAProperty(id))
        material.SetFloat(PropertyID(id), value);
}
float Material_GetFloat(MonoObject* self, int32_t id)
{
    return ScriptingSelf<Zelva::Material>(self).GetFloat(PropertyID(id));
}
// Takes the property by name, like Shader_SetGlobalBuffer, and gives the material the buffer's ID.
// A null buffer is no reason to skip the write: whatever BufferHandle returns for it is stored
// under the name.
void Material_SetBuffer(MonoObject* self, MonoString* name, MonoObject* buffer)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    const ShaderLab::FastPropertyName id = ScriptingStringToPropertyName(ICallString{name});
    if (NamesAProperty(id.index))
        material.SetComputeBuffer(id, BufferHandle(buffer));
}
ManagedBool Material_HasProperty(MonoObject* self, int32_t id)
{
    return ScriptingSelf<Zelva::Material>(self).HasProperty(PropertyID(id)) ? 1 : 0;
}
MonoString* Material_GetTag(MonoObject* self, MonoString* tag, ManagedBool searchFallbacks,
                            MonoString* defaultValue)
{
    // The flag is inverted on the way in: a script's searchFallbacks of 1 arrives as false and 0
    // arrives as true. Passing it straight through would swap the two behaviours. The result is
    // handed back as a new managed string.
    return scripting_string_new(ScriptingSelf<Zelva::Material>(self).GetTag(
        ScriptText(tag), searchFallbacks == 0, ScriptText(defaultValue)));
}
void Material_SetOverrideTag(MonoObject* self, MonoString* tag, MonoString* value)
{
    ScriptingSelf<Zelva::Material>(self).SetOverrideTag(ScriptText(tag), ScriptText(value));
}
// Null or dead wrappers raise in the order start, end, this.
void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    // Three separate statements fix this order. Folded into the arguments of a single call, the
    // order of evaluation would be unspecified, and so would the wrapper that raises first.
    Zelva::Material& from = ScriptingSelf<Zelva::Material>(start);
    Zelva::Material& to = ScriptingSelf<Zelva::Material>(end);
    Zelva::Material& destination = ScriptingSelf<Zelva::Material>(self);
    // A script may name the destination as start or end as well, so target can be the same sheet
    // as a or b.
    const ShaderLab::PropertySheet* a = from.GetProperties();
    const ShaderLab::PropertySheet* b = to.GetProperties();
    ShaderLab::PropertySheet* target = destination.GetWritableProperties();
    // If one of the three sheets is missing, nothing is blended and the script gets no message.
    if (a == nullptr || b == nullptr || target == nullptr)
        return;
    // Keeps the factor within 0 to 1, so the blend never runs past either end: 1.5 becomes 1 and
    // -0.2 becomes 0.
    target->LerpProperties(*a, *b, std::min(std::max(t, 0.0f), 1.0f));
}
int32_t Material_get_passCount(MonoObject* self)
{
    return ScriptingSelf<Zelva::Material>(self).GetPassCount();
}
// Makes one pass of the material current for immediate-mode drawing and tells the script whether
// that worked. The steps build on each other: the range check guards the pass lookup, the pass
// options may refuse the pass before any state is set, and only then is the pass applied and its
// channels remembered.
ManagedBool Material_SetPass(MonoObject* self, int32_t pass)
{
    Zelva::Material& material = ScriptingSelf<Zelva::Material>(self);
    const int passCount = material.GetPassCount();
    // With a pass count of 2, passes 0 and 1 go on, while -1 and 2 are reported. A material
    // without passes refuses every number.
    if (pass < 0 || pass >= passCount)
    {
        char message[512];
        // snprintf cuts the text to the buffer and still terminates it, so a long material name
        // shortens the message instead of writing past its 512 bytes.
        std::snprintf(message, sizeof(message),
                      "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.",
                      pass, material.GetName(), passCount);
        // The problem is logged and not thrown, so the script carries on and sees only the false
        // result.
        ErrorString(message);
        return 0;
    }
    // The cast gives null when the material has no object of class Shader. The option check is
    // then skipped, and 0 is recorded as the shader ID further down.
    Shader* shader = dynamic_zelva_object_cast<Shader>(material.GetShader());
    // A pass whose options the current quality level does not satisfy ends the call here, without
    // a message. SetPassSlow has not run yet, and the channels remembered from an earlier call
    // stay as they were.
    if (shader != nullptr)
        if (const ShaderLab::Pass* shaderPass = shader->GetPass(pass);
            shaderPass != nullptr && !PassOptionsSatisfied(*shaderPass, CurrentQualityLevel()))
            return 0;
    // Values written by the Shader_SetGlobal bindings reach the pass through this sheet, so a
    // script has to set them before it sets the pass.
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const ChannelAssigns* channels = material.SetPassSlow(pass, context, GetGlobalPassKeywords(), 0, true);
    // Runs for a null result too, so a pass that could not be set replaces the earlier record
    // instead of leaving channels that belong to another pass.
    Shader::RememberImmediateChannels(shader != nullptr ? shader->GetInstanceID() : 0, channels);
    return channels != nullptr ? 1 : 0;
}
// Reports the actual queue, while the setter below stores a custom one, so the number read back
// need not be the one last written.
int32_t Material_get_renderQueue(MonoObject* self)
{
    return ScriptingSelf<Zelva::Material>(self).GetActualRenderQueue();
}
void Material_set_renderQueue(MonoObject* self, int32_t queue)
{
    ScriptingSelf<Zelva::Material>(self).SetCustomRenderQueue(queue);
}
void Material_CreateWithString(MonoObject* self, MonoString* source)
{
    // The wrapper has no native object yet, so self is not resolved with ScriptingSelf, which
    // would raise. If no material results, the wrapper stays unconnected, and later calls that
    // resolve it raise.
    if (Zelva::Material* material = Zelva::Material::CreateMaterialFromString(ScriptText(source), 0))
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
void Material_CreateWithShader(MonoObject* self, MonoObject* shader)
{
    // The shader is resolved before anything is created, so a null or dead one raises without
    // leaving a native material that no wrapper refers to.
    Shader& source = ScriptingSelf<Shader>(shader);
    if (Zelva::Material* material = Zelva::Material::CreateMaterial(&source, 0))
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
// Chooses the CreateMaterial overload that takes a material. The rule is the same as for a shader:
// resolve the source first, and connect the wrapper only to a material that was really made.
void Material_CreateWithMaterial(MonoObject* self, MonoObject* other)
{
    Zelva::Material& source = ScriptingSelf<Zelva::Material>(other);
    if (Zelva::Material* material = Zelva::Material::CreateMaterial(source, 0))
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* other)
{
    // ScriptingObjectOf lets a null source be answered with a log message instead of an exception.
    // The source is tested before self is resolved, so when both are null only the message
    // appears.
    Zelva::Material* source = ScriptingObjectOf<Zelva::Material>(other);
    if (source == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    ScriptingSelf<Zelva::Material>(self).CopyPropertiesFromMaterial(*source);
}
// The keyword goes to the material as text, whereas the global calls on Shader look up a keyword
// object first. This does not touch the global set.
void Material_EnableKeyword(MonoObject* self, MonoString* keyword)
{
    ScriptingSelf<Zelva::Material>(self).EnableKeyword(ScriptText(keyword));
}
void Material_DisableKeyword(MonoObject* self, MonoString* keyword)
{
    ScriptingSelf<Zelva::Material>(self).DisableKeyword(ScriptText(keyword));
}
ManagedBool Material_IsKeywordEnabled(MonoObject* self, MonoString* keyword)
{
    return ScriptingSelf<Zelva::Material>(self).IsKeywordEnabled(ScriptText(keyword)) ? 1 : 0;
}
MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    // The script receives an array built from a local list, so editing its elements changes
    // nothing in the material until the array is assigned back through the setter.
    std::vector<std::string> names;
    ScriptingSelf<Zelva::Material>(self).GetShaderKeywordNames(names);
    return StringVectorToScriptingArray(names);
}
// Hands over the names in array order, with duplicates left in; any sorting or merging is up to
// the material.
void Material_set_shaderKeywords(MonoObject* self, MonoArray* keywords)
{
    ScriptingSelf<Zelva::Material>(self).SetShaderKeywordNames(StringArrayToVector(keywords));
}
int32_t Material_get_globalIlluminationFlags(MonoObject* self)
{
    // Scripts see the flags as a signed number, while the setter casts them back to unsigned. The
    // bit pattern survives both ways, so flags with the top bit set simply look negative in a
    // script.
    return static_cast<int32_t>(ScriptingSelf<Zelva::Material>(self).GetGlobalIlluminationFlags());
}
void Material_set_globalIlluminationFlags(MonoObject* self, int32_t flags)
{
    ScriptingSelf<Zelva::Material>(self).SetGlobalIlluminationFlags(static_cast<uint32_t>(flags));
}

// ShaderVariantCollection
void ShaderVariantCollection_Internal_Create(MonoObject* self)
{
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(Object::Produce(
        ShaderVariantCollection::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // On failure the wrapper stays unconnected, and later calls on it raise.
    if (collection == nullptr)
        return;
    // The order matters: Reset gives the new object its default state before a script can reach it
    // through the wrapper, and AwakeFromLoad comes last, when both the state and the wrapper are
    // in place.
    collection->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, collection);
    collection->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
int32_t ShaderVariantCollection_get_shaderCount(MonoObject* self)
{
    return ScriptingSelf<ShaderVariantCollection>(self).GetShaderCount();
}
int32_t ShaderVariantCollection_get_variantCount(MonoObject* self)
{
    return ScriptingSelf<ShaderVariantCollection>(self).GetVariantCount();
}
// One variant operation of the collection on (shader, pass type, keyword set).
template <typename Operation>
ManagedBool VariantOperation(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords,
                             Operation operation)
{
    // The collection is resolved in a statement of its own, so a null or dead one raises before
    // the keyword array is converted.
    ShaderVariantCollection& collection = ScriptingSelf<ShaderVariantCollection>(self);
    // The shader may be null here and is passed to the operation as it is, leaving the answer to
    // the collection. The keyword set is a temporary that lives until the operation returns, which
    // suffices for the const reference the lambdas take.
    return operation(collection, ScriptingObjectOf<Shader>(shader), passType,
                     KeywordArrayToKeywordSet(StringArrayToVector(keywords)))
               ? 1
               : 0;
}
ManagedBool ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int32_t passType,
                                                MonoArray* keywords)
{
    // The lambda only picks the method; the arguments and the result are converted in
    // VariantOperation. The script sees Add's own answer.
    return VariantOperation(self, shader, passType, keywords,
                            [](ShaderVariantCollection& c, Shader* s, int p, const ShaderKeywordSet& k)
                            { return c.Add(s, p, k); });
}
ManagedBool ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int32_t passType,
                                                   MonoArray* keywords)
{
    // Builds its key in the same way as adding does, so the same shader, pass type and keywords
    // name the same variant in both calls.
    return VariantOperation(self, shader, passType, keywords,
                            [](ShaderVariantCollection& c, Shader* s, int p, const ShaderKeywordSet& k)
                            { return c.Remove(s, p, k); });
}
ManagedBool ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType,
                                                     MonoArray* keywords)
{
    return VariantOperation(self, shader, passType, keywords,
                            [](ShaderVariantCollection& c, Shader* s, int p, const ShaderKeywordSet& k)
                            { return c.Contains(s, p, k); });
}
void ShaderVariantCollection_Clear(MonoObject* self)
{
    ScriptingSelf<ShaderVariantCollection>(self).Clear();
}
ManagedBool ShaderVariantCollection_get_isWarmedUp(MonoObject* self)
{
    return ScriptingSelf<ShaderVariantCollection>(self).IsWarmedUp() ? 1 : 0;
}
// Concerns this one collection, while Shader_WarmupAllShaders takes no object and raises for none.
void ShaderVariantCollection_WarmUp(MonoObject* self)
{
    ScriptingSelf<ShaderVariantCollection>(self).WarmUp();
}

// Joins adjacent string literals, so SHADER("Find") becomes "ZelvaEngine.Shader::Find". The
// argument has to be a literal; a variable would not compile.
#define SHADER(name) "ZelvaEngine.Shader::" name
#define MATERIAL(name) "ZelvaEngine.Material::" name
#define COLLECTION(name) "ZelvaEngine.ShaderVariantCollection::" name
// Each row pairs the full managed name with the function that serves it, and X decides what a row
// turns into. Rows are matched by text, so a renamed managed method needs its row changed too, and
// a new binding needs both a function above and a row here. Rows are joined by backslashes before
// comments are removed, so a line comment inside the list would swallow all rows after it.
#define SHADER_MATERIAL_BINDINGS(X)                                                                          \
    X(SHADER("Find"), Shader_Find)                                                                           \
    X(SHADER("FindBuiltin"), Shader_FindBuiltin)                                                             \
    X(SHADER("get_isSupported"), Shader_get_isSupported)                                                     \
    X(SHADER("EnableKeyword"), Shader_EnableKeyword)                                                         \
    X(SHADER("DisableKeyword"), Shader_DisableKeyword)                                                       \
    X(SHADER("IsKeywordEnabled"), Shader_IsKeywordEnabled)                                                   \
    X(SHADER("get_maximumLOD"), Shader_get_maximumLOD)                                                       \
    X(SHADER("set_maximumLOD"), Shader_set_maximumLOD)                                                       \
    X(SHADER("get_globalMaximumLOD"), Shader_get_globalMaximumLOD)                                           \
    X(SHADER("set_globalMaximumLOD"), Shader_set_globalMaximumLOD)                                           \
    X(SHADER("get_renderQueue"), Shader_get_renderQueue)                                                     \
    X(SHADER("get_disableBatching"), Shader_get_disableBatching)                                             \
    X(SHADER("INTERNAL_CALL_SetGlobalColor"), Shader_SetGlobalColor)                                         \
    X(SHADER("SetGlobalFloat"), Shader_SetGlobalFloat)                                                       \
    X(SHADER("SetGlobalTexture"), Shader_SetGlobalTexture)                                                   \
    X(SHADER("INTERNAL_CALL_SetGlobalMatrix"), Shader_SetGlobalMatrix)                                       \
    X(SHADER("SetGlobalTexGenMode"), ScriptingConstant::Nothing)                                             \
    X(SHADER("SetGlobalTextureMatrixName"), ScriptingConstant::Nothing)                                      \
    X(SHADER("SetGlobalBuffer"), Shader_SetGlobalBuffer)                                                     \
    X(SHADER("PropertyToID"), Shader_PropertyToID)                                                           \
    X(SHADER("WarmupAllShaders"), Shader_WarmupAllShaders)                                                   \
    X(MATERIAL("get_shader"), Material_get_shader)                                                           \
    X(MATERIAL("set_shader"), Material_set_shader)                                                           \
    X(MATERIAL("INTERNAL_CALL_SetColor"), Material_SetColor)                                                 \
    X(MATERIAL("GetColor"), Material_GetColor)                                                               \
    X(MATERIAL("SetTexture"), Material_SetTexture)                                                           \
    X(MATERIAL("GetTexture"), Material_GetTexture)                                                           \
    X(MATERIAL("Internal_GetTextureOffset"), Material_GetTextureOffset)                                      \
    X(MATERIAL("Internal_GetTextureScale"), Material_GetTextureScale)                                        \
    X(MATERIAL("INTERNAL_CALL_SetTextureOffset"), Material_SetTextureOffset)                                 \
    X(MATERIAL("INTERNAL_CALL_SetTextureScale"), Material_SetTextureScale)                                   \
    X(MATERIAL("INTERNAL_CALL_SetMatrix"), Material_SetMatrix)                                               \
    X(MATERIAL("GetMatrix"), Material_GetMatrix)                                                             \
    X(MATERIAL("SetFloat"), Material_SetFloat)                                                               \
    X(MATERIAL("GetFloat"), Material_GetFloat)                                                               \
    X(MATERIAL("SetBuffer"), Material_SetBuffer)                                                             \
    X(MATERIAL("HasProperty"), Material_HasProperty)                                                         \
    X(MATERIAL("GetTag"), Material_GetTag)                                                                   \
    X(MATERIAL("SetOverrideTag"), Material_SetOverrideTag)                                                   \
    X(MATERIAL("Lerp"), Material_Lerp)                                                                       \
    X(MATERIAL("get_passCount"), Material_get_passCount)                                                     \
    X(MATERIAL("SetPass"), Material_SetPass)                                                                 \
    X(MATERIAL("get_renderQueue"), Material_get_renderQueue)                                                 \
    X(MATERIAL("set_renderQueue"), Material_set_renderQueue)                                                 \
    X(MATERIAL("Internal_CreateWithString"), Material_CreateWithString)                                      \
    X(MATERIAL("Internal_CreateWithShader"), Material_CreateWithShader)                                      \
    X(MATERIAL("Internal_CreateWithMaterial"), Material_CreateWithMaterial)                                  \
    X(MATERIAL("CopyPropertiesFromMaterial"), Material_CopyPropertiesFromMaterial)                           \
    X(MATERIAL("EnableKeyword"), Material_EnableKeyword)                                                     \
    X(MATERIAL("DisableKeyword"), Material_DisableKeyword)                                                   \
    X(MATERIAL("IsKeywordEnabled"), Material_IsKeywordEnabled)                                               \
    X(MATERIAL("get_shaderKeywords"), Material_get_shaderKeywords)                                           \
    X(MATERIAL("set_shaderKeywords"), Material_set_shaderKeywords)                                           \
    X(MATERIAL("get_globalIlluminationFlags"), Material_get_globalIlluminationFlags)                         \
    X(MATERIAL("set_globalIlluminationFlags"), Material_set_globalIlluminationFlags)                         \
    X("ZelvaEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",                            \
      ScriptingConstant::Nothing)                                                                            \
    X(COLLECTION("Internal_Create"), ShaderVariantCollection_Internal_Create)                                \
    X(COLLECTION("get_shaderCount"), ShaderVariantCollection_get_shaderCount)                                \
    X(COLLECTION("get_variantCount"), ShaderVariantCollection_get_variantCount)                              \
    X(COLLECTION("AddInternal"), ShaderVariantCollection_AddInternal)                                        \
    X(COLLECTION("RemoveInternal"), ShaderVariantCollection_RemoveInternal)                                  \
    X(COLLECTION("ContainsInternal"), ShaderVariantCollection_ContainsInternal)                              \
    X(COLLECTION("Clear"), ShaderVariantCollection_Clear)                                                    \
    X(COLLECTION("get_isWarmedUp"), ShaderVariantCollection_get_isWarmedUp)                                  \
    X(COLLECTION("WarmUp"), ShaderVariantCollection_WarmUp)

// Stays in the unnamed namespace together with the functions it lists, so none of these names can
// clash with those of other sources.
ZELVA_DEFINE_BINDING_TABLE(kShaderMaterialBindings, SHADER_MATERIAL_BINDINGS)
} // namespace

// Placed outside the unnamed namespace so that other sources can link to the getter. The adder
// below registers its address under kCoreTableShader.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetShaderMaterialBindingTable, kShaderMaterialBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddShaderMaterialBindingTables,
                                 {kCoreTableShader, 0, &GetShaderMaterialBindingTable})
