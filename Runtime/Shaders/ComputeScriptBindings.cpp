// Internal calls of ZelvaEngine.ComputeShader and ComputeBuffer: kernel look-up, parameters,
// resource bindings and dispatch, and buffers of device memory a managed ComputeBuffer owns
// through its record field ("GetRef" when it has none).

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/ScriptingPropertyName.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"

#include <cstdint>
#include <new>

// Yields null both for a null managed object and for one whose record field is empty.
// DestroyBuffer and CopyCount accept that null; calls that need a record go through
// SelfComputeBuffer, which raises instead.
ComputeBuffer* GetScriptComputeBuffer(MonoObject* buffer)
{
    return buffer != nullptr ? static_cast<ComputeBuffer*>(GetNativePointerOfManaged(buffer)) : nullptr;
}

namespace
{
ComputeBuffer& SelfComputeBuffer(MonoObject* self)
{
    ComputeBuffer* record = GetScriptComputeBuffer(self);
    // The raise must not return, since the record is dereferenced right after it.
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *record;
}
ShaderLab::FastPropertyName ComputeParamName(MonoString* name)
{
    return ScriptingStringToPropertyName(ICallString{name});
}

// Gives -1 when the running variant has no kernel of that name; the range checks in SetTexture,
// SetBuffer and Dispatch turn that index away.
int32_t ComputeShader_FindKernel(MonoObject* self, MonoString* name)
{
    const ShaderLab::FastPropertyName id = ComputeParamName(name);
    return ScriptingSelf<ComputeShader>(self).FindKernel(id);
}
// SetFloat and SetInt: the value's four bytes.
void ComputeShader_SetFloat(MonoObject* self, MonoString* name, int32_t bits)
{
    const ShaderLab::FastPropertyName id = ComputeParamName(name);
    ScriptingSelf<ComputeShader>(self).SetValueParam(id, sizeof(bits), &bits);
}
void ComputeShader_SetVector(MonoObject* self, MonoString* name, const Vector4f* value)
{
    const ShaderLab::FastPropertyName id = ComputeParamName(name);
    ScriptingSelf<ComputeShader>(self).SetValueParam(id, sizeof(Vector4f), value);
}
// SetFloats and SetInts: four bytes per element, none for a null array.
void ComputeShader_SetValues(MonoObject* self, MonoString* name, MonoArray* values)
{
    const ShaderLab::FastPropertyName id = ComputeParamName(name);
    // A null array counts as length 0. There is no element 0 to point at then, so a null pointer
    // goes with the size 0; 3 values give 12 bytes.
    const uint32_t count = scripting_array_length_safe(values);
    ScriptingSelf<ComputeShader>(self).SetValueParam(
        id, count * 4u, count > 0 ? scripting_array_element_ptr(values, 0, 4) : nullptr);
}
void ComputeShader_SetTexture(MonoObject* self, int32_t kernel, MonoString* name, MonoObject* texture)
{
    const ShaderLab::FastPropertyName id = ComputeParamName(name);
    Texture& native = ScriptingSelf<Texture>(texture);
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    // The sign has to be tested before the cast below, which would turn -1 into 4294967295. While
    // the kernel count is 0, every index is turned away.
    if (kernel < 0 || kernel >= shader.GetKernelCount())
        return;
    shader.SetTextureParam(static_cast<unsigned>(kernel), id, native.GetTextureID(), native.GetDimension());
}
void ComputeShader_SetBuffer(MonoObject* self, int32_t kernel, MonoString* name, MonoObject* buffer)
{
    const ShaderLab::FastPropertyName id = ComputeParamName(name);
    // A buffer without a record raises here even when the kernel index is out of range and the
    // call would have done nothing.
    const ComputeBuffer& record = SelfComputeBuffer(buffer);
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    if (kernel < 0 || kernel >= shader.GetKernelCount())
        return;
    shader.SetBufferParam(static_cast<unsigned>(kernel), id, record.GetBufferID());
}
void ComputeShader_Dispatch(MonoObject* self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    ComputeShader& shader = ScriptingSelf<ComputeShader>(self);
    // Tested before the kernel index, so an unsupported platform reports the error even for a bad
    // index, while a supported one ignores such an index silently.
    if (!GetGraphicsCaps().supportsComputeShaders)
    {
        ErrorString("Platform does not support compute shaders");
        return;
    }
    if (kernel < 0 || kernel >= shader.GetKernelCount())
        return;
    shader.DispatchComputeShader(static_cast<unsigned>(kernel), static_cast<unsigned>(x),
                                 static_cast<unsigned>(y), static_cast<unsigned>(z));
}

void ComputeBuffer_InitBuffer(MonoObject* self, int32_t count, int32_t stride, int32_t type)
{
    // The managed object owns the record from here until DestroyBuffer. A refused shape, such as a
    // count of -1, still leaves a record, with ID 0, whose data copies do nothing. A failed
    // allocation stores null, and calls that need the record then raise.
    SetNativePointerOfManaged(self,
                              new (std::nothrow) ComputeBuffer(count, stride, static_cast<uint32_t>(type)));
}
// The record field is cleared by the managed side.
void ComputeBuffer_DestroyBuffer(MonoObject* self)
{
    // Deleting null does nothing, so an object without a record may be destroyed. Otherwise the
    // destructor gives up the device buffer and its ID and leaves the live list.
    delete GetScriptComputeBuffer(self);
}
int32_t ComputeBuffer_get_count(MonoObject* self)
{
    return SelfComputeBuffer(self).GetCount();
}
int32_t ComputeBuffer_get_stride(MonoObject* self)
{
    return SelfComputeBuffer(self).GetStride();
}
// Whole elements only: the smaller of the buffer and the array, rounded down to the stride.
void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int32_t elementSize)
{
    ComputeBuffer& buffer = SelfComputeBuffer(self);
    const uint32_t length = scripting_array_length_safe(data);
    // An empty array has no element 0 to point at. A negative element size would become a huge
    // size_t, leaving only the buffer's size to limit the copy, which could run past the array.
    if (length == 0 || elementSize <= 0)
        return;
    // Both factors are widened before they are multiplied, so a 64-bit size_t holds the full
    // product. For a buffer of 10 elements of 12 bytes and an array of 25 floats, the smaller size
    // is 100 bytes and 96 are copied, 8 whole elements.
    buffer.SetData(scripting_array_element_ptr(data, 0, elementSize), size_t(length) * size_t(elementSize));
}
void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int32_t elementSize)
{
    ComputeBuffer& buffer = SelfComputeBuffer(self);
    const uint32_t length = scripting_array_length_safe(data);
    if (length == 0 || elementSize <= 0)
        return;
    // The array's own size bounds the copy, so the read-back stays inside it. With buffer ID 0
    // nothing is written and the array keeps its values.
    buffer.GetData(scripting_array_element_ptr(data, 0, elementSize), size_t(length) * size_t(elementSize));
}
void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t offset)
{
    // Null objects and objects without a record reach the native CopyCount as null and end the
    // call there, with no exception.
    ComputeBuffer::CopyCount(GetScriptComputeBuffer(source), GetScriptComputeBuffer(destination),
                             static_cast<uint32_t>(offset));
}

#define COMPUTE_SHADER(name) "ZelvaEngine.ComputeShader::" name
#define COMPUTE_BUFFER(name) "ZelvaEngine.ComputeBuffer::" name
// Adjacent literals join, so COMPUTE_SHADER("Dispatch") reads
// "ZelvaEngine.ComputeShader::Dispatch". Some names share a function because only the bytes
// matter, so a change to ComputeShader_SetFloat also reaches SetInt.
#define COMPUTE_BINDINGS(X)                                                                                  \
    X(COMPUTE_SHADER("FindKernel"), ComputeShader_FindKernel)                                                \
    X(COMPUTE_SHADER("SetFloat"), ComputeShader_SetFloat)                                                    \
    X(COMPUTE_SHADER("SetInt"), ComputeShader_SetFloat)                                                      \
    X(COMPUTE_SHADER("INTERNAL_CALL_SetVector"), ComputeShader_SetVector)                                    \
    X(COMPUTE_SHADER("Internal_SetFloats"), ComputeShader_SetValues)                                         \
    X(COMPUTE_SHADER("Internal_SetInts"), ComputeShader_SetValues)                                           \
    X(COMPUTE_SHADER("SetTexture"), ComputeShader_SetTexture)                                                \
    X(COMPUTE_SHADER("SetBuffer"), ComputeShader_SetBuffer)                                                  \
    X(COMPUTE_SHADER("Dispatch"), ComputeShader_Dispatch)                                                    \
    X(COMPUTE_BUFFER("InitBuffer"), ComputeBuffer_InitBuffer)                                                \
    X(COMPUTE_BUFFER("DestroyBuffer"), ComputeBuffer_DestroyBuffer)                                          \
    X(COMPUTE_BUFFER("get_count"), ComputeBuffer_get_count)                                                  \
    X(COMPUTE_BUFFER("get_stride"), ComputeBuffer_get_stride)                                                \
    X(COMPUTE_BUFFER("InternalSetData"), ComputeBuffer_InternalSetData)                                      \
    X(COMPUTE_BUFFER("InternalGetData"), ComputeBuffer_InternalGetData)                                      \
    X(COMPUTE_BUFFER("CopyCount"), ComputeBuffer_CopyCount)

ZELVA_DEFINE_BINDING_TABLE(kComputeBindings, COMPUTE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetComputeBindingTable, kComputeBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddComputeBindingTables, {kCoreTableCompute, 0, &GetComputeBindingTable})
