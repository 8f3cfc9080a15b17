// Internal calls of ZelvaEngine.MaterialPropertyBlock. The managed block owns one reference
// to a native record (a property block and its reference count) held in its pointer field;
// a null or released record raises the null-reference exception "GetRef".

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"

#include <atomic>
#include <new>

namespace
{
// Keeps the count beside the block, so both are allocated and freed together and the managed
// object needs just one pointer.
struct ScriptPropertyBlockRecord
{
    MaterialPropertyBlock block{kMemRenderer};
    // Starts at 1 for the managed object that creates the record; DestroyBlock gives that
    // reference back.
    std::atomic<int32_t> references{1};
};

// Returns null both for a null managed object and for one whose pointer field is null, so callers
// need a single test.
ScriptPropertyBlockRecord* BlockRecordOf(MonoObject* self)
{
    return self != nullptr ? static_cast<ScriptPropertyBlockRecord*>(GetNativePointerOfManaged(self))
                           : nullptr;
}
// Used by the calls that need a block. The code relies on the raise not returning, because the
// record is dereferenced right after it.
MaterialPropertyBlock& SelfBlock(MonoObject* self)
{
    ScriptPropertyBlockRecord* record = BlockRecordOf(self);
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return record->block;
}
// Wraps an id that the managed side has already looked up; no name string is handled here.
ShaderLab::FastPropertyName BlockPropertyName(int32_t id)
{
    ShaderLab::FastPropertyName name;
    name.index = id;
    return name;
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    // If the allocation fails, null is stored instead of an exception crossing into managed code.
    // The next call that needs the block then raises "GetRef".
    SetNativePointerOfManaged(self, new (std::nothrow) ScriptPropertyBlockRecord());
}
// Drops the managed object's reference; the field is left for the managed side to clear.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ScriptPropertyBlockRecord* record = BlockRecordOf(self);
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // With 2 the record lives on for its other holder. The atomic step lets only one caller see
    // the 1.
    if (record != nullptr && record->references.fetch_sub(1) == 1)
        delete record;
}
ManagedBool MaterialPropertyBlock_get_isEmpty(MonoObject* self)
{
    return SelfBlock(self).IsEmpty() ? 1 : 0;
}
void MaterialPropertyBlock_SetFloat(MonoObject* self, int32_t name, float value)
{
    // The Set calls go through the Replace methods: setting a name twice keeps one record, and a
    // stored record of another shape is left as it was.
    SelfBlock(self).ReplacePropertyFloat(BlockPropertyName(name), value);
}
void MaterialPropertyBlock_SetVector(MonoObject* self, int32_t name, const Vector4f* value)
{
    SelfBlock(self).ReplacePropertyVector(BlockPropertyName(name), *value);
}
void MaterialPropertyBlock_SetColor(MonoObject* self, int32_t name, const ColorRGBAf* value)
{
    SelfBlock(self).ReplacePropertyColor(BlockPropertyName(name), *value);
}
void MaterialPropertyBlock_SetMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    SelfBlock(self).ReplacePropertyMatrix(BlockPropertyName(name), *value);
}
// An invalid texture is logged before the record is looked at.
Texture* BlockTextureArgument(MonoObject* texture, const char* message)
{
    Texture* native = ScriptingObjectOf<Texture>(texture);
    if (native == nullptr)
        ErrorString(message);
    return native;
}
void MaterialPropertyBlock_SetTexture(MonoObject* self, int32_t name, MonoObject* texture)
{
    // When the texture is invalid the block is not touched, so a null `self` is not raised in that
    // case either. The block stores the texture's ID and dimension, not a reference to the
    // texture.
    if (Texture* native = BlockTextureArgument(texture, "Invalid argument for SetTexture()"))
        SelfBlock(self).ReplacePropertyTexture(BlockPropertyName(name), native->GetDimension(),
                                               native->GetTextureID());
}
// The Add calls append without looking for the name. If it is already present with the same shape,
// the earlier value is still the one the getters return.
void MaterialPropertyBlock_AddFloat(MonoObject* self, int32_t name, float value)
{
    // Passing the address of the parameter works because AddProperty copies the float before it
    // returns.
    SelfBlock(self).AddProperty(BlockPropertyName(name), &value, 1, 1, 1);
}
void MaterialPropertyBlock_AddVector(MonoObject* self, int32_t name, const Vector4f* value)
{
    // Reads four floats starting at x, so it depends on the vector's components lying next to each
    // other.
    SelfBlock(self).AddProperty(BlockPropertyName(name), &value->x, 1, 4, 1);
}
void MaterialPropertyBlock_AddColor(MonoObject* self, int32_t name, const ColorRGBAf* value)
{
    // Goes through AddPropertyColor and not straight to AddProperty, because the colour may need
    // converting to linear space first.
    SelfBlock(self).AddPropertyColor(BlockPropertyName(name), *value);
}
void MaterialPropertyBlock_AddMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    SelfBlock(self).AddProperty(BlockPropertyName(name), value->GetPtr(), 4, 4, 1);
}
void MaterialPropertyBlock_AddTexture(MonoObject* self, int32_t name, MonoObject* texture)
{
    if (Texture* native = BlockTextureArgument(texture, "Invalid argument for AddTexture()"))
        SelfBlock(self).AddPropertyTexture(BlockPropertyName(name), native->GetDimension(),
                                           native->GetTextureID());
}
// A missing name and a stored 0 both return 0, so a script cannot tell them apart by this call.
float MaterialPropertyBlock_GetFloat(MonoObject* self, int32_t name)
{
    const float* value = SelfBlock(self).FindFloat(BlockPropertyName(name));
    return value != nullptr ? *value : 0.0f;
}
// Also finds a colour, since that has the same 1x4 shape, and returns it as stored: in a linear
// project these are the linear values.
Vector4f MaterialPropertyBlock_GetVector(MonoObject* self, int32_t name)
{
    const float* value = SelfBlock(self).FindVector(BlockPropertyName(name));
    return value != nullptr ? Vector4f(value[0], value[1], value[2], value[3])
                            : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}
Matrix4x4f MaterialPropertyBlock_GetMatrix(MonoObject* self, int32_t name)
{
    const float* value = SelfBlock(self).FindMatrix(BlockPropertyName(name));
    // A missing matrix gives identity, not zeros, unlike the float and vector getters.
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (value != nullptr)
        for (int i = 0; i < 16; ++i)
            matrix.GetPtr()[i] = value[i];
    return matrix;
}
// Gives null in three cases: the ID is 0, no texture is found for the ID, or the wrapper call
// itself yields null.
MonoObject* MaterialPropertyBlock_GetTexture(MonoObject* self, int32_t name)
{
    const TextureID id = SelfBlock(self).FindTexture(BlockPropertyName(name));
    if (id == 0)
        return nullptr;
    // The block does not keep textures alive, so a stored ID may no longer lead to one; that is
    // why the result is tested.
    Texture* texture = Texture::FindTextureByID(id);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
// Empties the block but keeps the native record and its count, so the managed object can go on
// using the same pointer.
void MaterialPropertyBlock_Clear(MonoObject* self)
{
    SelfBlock(self).Clear();
}

// Adjacent string literals are joined, so BLOCK("Clear") becomes
// "ZelvaEngine.MaterialPropertyBlock::Clear".
#define BLOCK(name) "ZelvaEngine.MaterialPropertyBlock::" name
// Pairs each managed method name with its native function. The strings must match the managed
// declarations exactly. Here the INTERNAL_CALL_ names belong to the functions that take a vector,
// colour or matrix through a pointer. A new binding needs a line here as well as its function.
#define PROPERTY_BLOCK_BINDINGS(X)                                                                           \
    X(BLOCK("InitBlock"), MaterialPropertyBlock_InitBlock)                                                   \
    X(BLOCK("DestroyBlock"), MaterialPropertyBlock_DestroyBlock)                                             \
    X(BLOCK("get_isEmpty"), MaterialPropertyBlock_get_isEmpty)                                               \
    X(BLOCK("SetFloat"), MaterialPropertyBlock_SetFloat)                                                     \
    X(BLOCK("INTERNAL_CALL_SetVector"), MaterialPropertyBlock_SetVector)                                     \
    X(BLOCK("INTERNAL_CALL_SetColor"), MaterialPropertyBlock_SetColor)                                       \
    X(BLOCK("INTERNAL_CALL_SetMatrix"), MaterialPropertyBlock_SetMatrix)                                     \
    X(BLOCK("SetTexture"), MaterialPropertyBlock_SetTexture)                                                 \
    X(BLOCK("AddFloat"), MaterialPropertyBlock_AddFloat)                                                     \
    X(BLOCK("INTERNAL_CALL_AddVector"), MaterialPropertyBlock_AddVector)                                     \
    X(BLOCK("INTERNAL_CALL_AddColor"), MaterialPropertyBlock_AddColor)                                       \
    X(BLOCK("INTERNAL_CALL_AddMatrix"), MaterialPropertyBlock_AddMatrix)                                     \
    X(BLOCK("AddTexture"), MaterialPropertyBlock_AddTexture)                                                 \
    X(BLOCK("GetFloat"), MaterialPropertyBlock_GetFloat)                                                     \
    X(BLOCK("GetVector"), MaterialPropertyBlock_GetVector)                                                   \
    X(BLOCK("GetMatrix"), MaterialPropertyBlock_GetMatrix)                                                   \
    X(BLOCK("GetTexture"), MaterialPropertyBlock_GetTexture)                                                 \
    X(BLOCK("Clear"), MaterialPropertyBlock_Clear)

ZELVA_DEFINE_BINDING_TABLE(kPropertyBlockBindings, PROPERTY_BLOCK_BINDINGS)
} // namespace

// For native callers that take a block from script. Unlike SelfBlock it returns null instead of
// raising, so the caller decides what a missing block means. The pointer leads into the record and
// adds no reference, so it must not outlive that record.
MaterialPropertyBlock* GetScriptPropertyBlockForWriting(MonoObject* block)
{
    ScriptPropertyBlockRecord* record = BlockRecordOf(block);
    return record != nullptr ? &record->block : nullptr;
}
// The same look-up with a const result, for callers that only read the block.
const MaterialPropertyBlock* GetScriptPropertyBlock(MonoObject* block)
{
    return GetScriptPropertyBlockForWriting(block);
}

// The table sits in the unnamed namespace, so other code reaches it through this getter, whose
// address is also what the registration below passes on.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetMaterialPropertyBlockBindingTable, kPropertyBlockBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddPropertyBlockBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceMaterialPropertyBlock,
                                  &GetMaterialPropertyBlockBindingTable})
