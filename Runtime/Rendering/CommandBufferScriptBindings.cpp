// Internal calls of ZelvaEngine.Rendering.CommandBuffer: a managed buffer holds one reference
// to a native command buffer in its record field and records commands into it; a missing
// record raises "GetRef".

#include "Runtime/Rendering/RenderingScriptBindings.h"

#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"

#include <cstdint>
#include <string>

// Gives null both for a null managed object and for one whose record field was cleared by
// ReleaseBuffer. It raises nothing, so the caller decides what a missing buffer means.
RenderingCommandBuffer* GetScriptCommandBuffer(MonoObject* buffer)
{
    return buffer != nullptr ? static_cast<RenderingCommandBuffer*>(GetNativePointerOfManaged(buffer))
                             : nullptr;
}

namespace
{
// Used by the calls that can't work without a record. The raise has to leave this function,
// because the line after it dereferences the pointer.
RenderingCommandBuffer& SelfCommandBuffer(MonoObject* self)
{
    RenderingCommandBuffer* buffer = GetScriptCommandBuffer(self);
    if (buffer == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *buffer;
}
// The lookup result goes on unchecked: no binding here tests the material, so what to do about a
// null one is left to the recording method.
Zelva::Material* CommandMaterialOf(MonoObject* material)
{
    return ScriptingObjectOf<Zelva::Material>(material);
}

// Meant to run once per managed object: the field is overwritten without looking at what it held.
// The reference that comes with the new buffer is the one ReleaseBuffer gives back.
void CommandBuffer_InitBuffer(MonoObject* self)
{
    SetNativePointerOfManaged(self, new RenderingCommandBuffer());
}
// Reads the field directly instead of through SelfCommandBuffer, so a second release, or one
// without a prior InitBuffer, returns quietly and raises nothing.
void CommandBuffer_ReleaseBuffer(MonoObject* self)
{
    RenderingCommandBuffer* buffer = GetScriptCommandBuffer(self);
    if (buffer == nullptr)
        return;
    // The field is cleared before the reference is dropped, so the managed object never points at
    // a buffer that Release may have destroyed. Later calls on it then raise "GetRef".
    SetNativePointerOfManaged(self, nullptr);
    buffer->Release();
}
MonoString* CommandBuffer_get_name(MonoObject* self)
{
    const std::string& name = SelfCommandBuffer(self).GetName();
    return scripting_string_new_len(name.data(), static_cast<uint32_t>(name.size()));
}
void CommandBuffer_set_name(MonoObject* self, MonoString* name)
{
    // The text is converted before self is looked up, so the conversion runs even when the record
    // turns out to be missing.
    const std::string text = scripting_cpp_string_for(name);
    SelfCommandBuffer(self).SetName(text);
}
int32_t CommandBuffer_get_sizeInBytes(MonoObject* self)
{
    // The native size is narrowed to the signed 32-bit value this call returns.
    return static_cast<int32_t>(SelfCommandBuffer(self).GetSizeInBytes());
}
void CommandBuffer_Clear(MonoObject* self)
{
    SelfCommandBuffer(self).Clear();
}
// The matrix arrives by address and is read at once, so it must not be null. Mesh and material are
// passed on as looked up, with no check or message here.
void CommandBuffer_DrawMesh(MonoObject* self, MonoObject* mesh, const Matrix4x4f* matrix,
                            MonoObject* material, int32_t subMesh, int32_t pass, MonoObject* properties)
{
    SelfCommandBuffer(self).DrawMesh(ScriptingObjectOf<Mesh>(mesh), *matrix, CommandMaterialOf(material),
                                     subMesh, pass, GetScriptPropertyBlock(properties));
}
void CommandBuffer_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t subMesh,
                                int32_t pass)
{
    RenderingCommandBuffer& buffer = SelfCommandBuffer(self);
    Renderer* native = ScriptingObjectOf<Renderer>(renderer);
    // The renderer is handed over both as a pointer and as an instance ID. A null renderer is not
    // rejected here: it is passed on as null with ID 0.
    buffer.DrawRenderer(native, native != nullptr ? native->GetInstanceID() : 0, CommandMaterialOf(material),
                        subMesh, pass);
}
void CommandBuffer_DrawProcedural(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material,
                                  int32_t pass, int32_t topology, int32_t vertexCount, int32_t instanceCount,
                                  MonoObject* properties)
{
    // Topology and both counts are passed on as given; no range is checked at this level.
    SelfCommandBuffer(self).DrawProcedural(*matrix, CommandMaterialOf(material), pass, topology, vertexCount,
                                           instanceCount, GetScriptPropertyBlock(properties));
}
void CommandBuffer_DrawProceduralIndirect(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material,
                                          int32_t pass, int32_t topology, MonoObject* argsBuffer,
                                          int32_t argsOffset, MonoObject* properties)
{
    // The argument buffer is resolved before self. With a null one the call logs and returns, even
    // if the command buffer's own record is missing too.
    const ComputeBuffer* args = GetScriptComputeBuffer(argsBuffer);
    if (args == nullptr)
    {
        ErrorString("CommandBuffer.DrawProceduralIndirect with null buffer");
        return;
    }
    // The argument buffer is passed by its ID, not by pointer. The offset becomes unsigned without
    // a check, so -4 would arrive as 4294967292.
    SelfCommandBuffer(self).DrawProceduralIndirect(*matrix, CommandMaterialOf(material), pass, topology,
                                                   args->GetBufferID(), static_cast<uint32_t>(argsOffset),
                                                   GetScriptPropertyBlock(properties));
}
void CommandBuffer_SetRenderTarget_Single(MonoObject* self, const RenderTargetIdentifier* target, int32_t mip,
                                          int32_t face)
{
    SelfCommandBuffer(self).SetRenderTarget(*target, mip, face);
}
void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, const RenderTargetIdentifier* color,
                                            const RenderTargetIdentifier* depth, int32_t mip, int32_t face)
{
    // The single colour's address serves as an array of one, which is why the count is fixed at 1.
    SelfCommandBuffer(self).SetRenderTargets(1, color, *depth, mip, face);
}
// The colour count is checked before self.
void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* colors,
                                            const RenderTargetIdentifier* depth)
{
    const uint32_t count = scripting_array_length_safe(colors);
    // Zero is refused along with too many, so element 0 exists by the time its address is taken
    // below.
    if (count < 1 || count > kMaxCommandBufferColorTargets)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    // The managed array is read in place as consecutive native identifiers. The managed struct
    // must therefore keep the same size and field layout as RenderTargetIdentifier; a change on
    // one side only would shift each element after the first.
    const RenderTargetIdentifier* identifiers = reinterpret_cast<const RenderTargetIdentifier*>(
        scripting_array_element_ptr(colors, 0, sizeof(RenderTargetIdentifier)));
    // This form has no mip or face arguments, so mip 0 and face -1 are passed for it.
    SelfCommandBuffer(self).SetRenderTargets(static_cast<int>(count), identifiers, *depth, 0, -1);
}
void CommandBuffer_Blit_Texture(MonoObject* self, MonoObject* source,
                                const RenderTargetIdentifier* destination, MonoObject* material, int32_t pass)
{
    RenderingCommandBuffer& buffer = SelfCommandBuffer(self);
    // The source texture is turned into an identifier made from its instance ID, after which this
    // is the same recording call as the identifier form below.
    buffer.Blit(RenderTargetIdentifier::FromTexture(Scripting::GetInstanceIDFromScriptingWrapper(source)),
                *destination, CommandMaterialOf(material), pass);
}
void CommandBuffer_Blit_Identifier(MonoObject* self, const RenderTargetIdentifier* source,
                                   const RenderTargetIdentifier* destination, MonoObject* material,
                                   int32_t pass)
{
    SelfCommandBuffer(self).Blit(*source, *destination, CommandMaterialOf(material), pass);
}
// Depth bits become a depth kind: none, 16-bit, or 24-bit with stencil.
void CommandBuffer_GetTemporaryRT(MonoObject* self, int32_t nameID, int32_t width, int32_t height,
                                  int32_t depthBits, int32_t filter, int32_t format, int32_t readWrite,
                                  int32_t antiAliasing)
{
    // For example, -1 and 0 give 0, 1 to 16 give 1, and anything above 16, such as 24 or 32, gives
    // 2.
    const int depthKind = depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    // The native order differs from the managed one: format and depth kind come before the filter.
    // All are integers, so a swapped pair would still compile.
    SelfCommandBuffer(self).GetTemporaryRT(nameID, width, height, format, depthKind, filter, readWrite,
                                           antiAliasing);
}
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int32_t nameID)
{
    // The name ID is the key here, so it has to be the one passed to GetTemporaryRT.
    SelfCommandBuffer(self).ReleaseTemporaryRT(nameID);
}
void CommandBuffer_ClearRenderTarget(MonoObject* self, ManagedBool clearDepth, ManagedBool clearColor,
                                     const ColorRGBAf* color, float depth)
{
    RenderingCommandBuffer& buffer = SelfCommandBuffer(self);
    // Colour sets bit 0 and depth sets bits 1 and 2 together, so both give 7 and depth alone gives
    // 6. With neither, the command is still recorded with flags 0.
    uint32_t flags = 0;
    if (clearColor != 0)
        flags |= 1;
    if (clearDepth != 0)
        flags |= 6;
    buffer.ClearRenderTarget(flags, *color, depth, 0);
}
void CommandBuffer_SetGlobalFloat(MonoObject* self, int32_t nameID, float value)
{
    SelfCommandBuffer(self).SetGlobalFloat(nameID, value);
}
// Vectors and colours: four floats.
void CommandBuffer_SetGlobalVector(MonoObject* self, int32_t nameID, const Vector4f* value)
{
    // The table registers this function for SetGlobalColor as well. A colour's four floats are
    // read as a vector and get no colour space conversion here.
    SelfCommandBuffer(self).SetGlobalVector(nameID, *value);
}
void CommandBuffer_SetGlobalMatrix(MonoObject* self, int32_t nameID, const Matrix4x4f* value)
{
    SelfCommandBuffer(self).SetGlobalMatrix(nameID, *value);
}
void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int32_t nameID,
                                         const RenderTargetIdentifier* texture)
{
    // The texture comes as an identifier, the same type the render target calls take, rather than
    // as a texture object.
    SelfCommandBuffer(self).SetGlobalTexture(nameID, *texture);
}
void CommandBuffer_IssuePluginEventInternal(MonoObject* self, void* callback, int32_t eventID)
{
    // The cast checks nothing: the pointer must really be the address of a function with the
    // GfxPluginRenderEventFunc signature.
    SelfCommandBuffer(self).IssuePluginEvent(reinterpret_cast<GfxPluginRenderEventFunc>(callback), eventID);
}

// Relies on the joining of adjacent string literals, so the argument must itself be a literal.
#define COMMAND_BUFFER(name) "ZelvaEngine.Rendering.CommandBuffer::" name
// Each row pairs the full managed name with its native function. The name has to match the managed
// declaration exactly, including the INTERNAL_CALL_ prefix where there is one. To add a call,
// write the function above and one row here; a function without a row is not in the table.
#define COMMAND_BUFFER_BINDINGS(X)                                                                           \
    X(COMMAND_BUFFER("InitBuffer"), CommandBuffer_InitBuffer)                                                \
    X(COMMAND_BUFFER("ReleaseBuffer"), CommandBuffer_ReleaseBuffer)                                          \
    X(COMMAND_BUFFER("get_name"), CommandBuffer_get_name)                                                    \
    X(COMMAND_BUFFER("set_name"), CommandBuffer_set_name)                                                    \
    X(COMMAND_BUFFER("get_sizeInBytes"), CommandBuffer_get_sizeInBytes)                                      \
    X(COMMAND_BUFFER("Clear"), CommandBuffer_Clear)                                                          \
    X(COMMAND_BUFFER("INTERNAL_CALL_DrawMesh"), CommandBuffer_DrawMesh)                                      \
    X(COMMAND_BUFFER("DrawRenderer"), CommandBuffer_DrawRenderer)                                            \
    X(COMMAND_BUFFER("INTERNAL_CALL_DrawProcedural"), CommandBuffer_DrawProcedural)                          \
    X(COMMAND_BUFFER("INTERNAL_CALL_DrawProceduralIndirect"), CommandBuffer_DrawProceduralIndirect)          \
    X(COMMAND_BUFFER("SetRenderTarget_Single"), CommandBuffer_SetRenderTarget_Single)                        \
    X(COMMAND_BUFFER("SetRenderTarget_ColDepth"), CommandBuffer_SetRenderTarget_ColDepth)                    \
    X(COMMAND_BUFFER("SetRenderTarget_Multiple"), CommandBuffer_SetRenderTarget_Multiple)                    \
    X(COMMAND_BUFFER("Blit_Texture"), CommandBuffer_Blit_Texture)                                            \
    X(COMMAND_BUFFER("Blit_Identifier"), CommandBuffer_Blit_Identifier)                                      \
    X(COMMAND_BUFFER("GetTemporaryRT"), CommandBuffer_GetTemporaryRT)                                        \
    X(COMMAND_BUFFER("ReleaseTemporaryRT"), CommandBuffer_ReleaseTemporaryRT)                                \
    X(COMMAND_BUFFER("INTERNAL_CALL_ClearRenderTarget"), CommandBuffer_ClearRenderTarget)                    \
    X(COMMAND_BUFFER("SetGlobalFloat"), CommandBuffer_SetGlobalFloat)                                        \
    X(COMMAND_BUFFER("INTERNAL_CALL_SetGlobalVector"), CommandBuffer_SetGlobalVector)                        \
    X(COMMAND_BUFFER("INTERNAL_CALL_SetGlobalColor"), CommandBuffer_SetGlobalVector)                         \
    X(COMMAND_BUFFER("INTERNAL_CALL_SetGlobalMatrix"), CommandBuffer_SetGlobalMatrix)                        \
    X(COMMAND_BUFFER("SetGlobalTexture_Impl"), CommandBuffer_SetGlobalTexture_Impl)                          \
    X(COMMAND_BUFFER("IssuePluginEventInternal"), CommandBuffer_IssuePluginEventInternal)

// Expands the list once into the table, inside the unnamed namespace because the row functions are
// visible only there.
ZELVA_DEFINE_BINDING_TABLE(kCommandBufferBindings, COMMAND_BUFFER_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCommandBufferBindingTable, kCommandBufferBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddCommandBufferBindingTables,
                                 {kCoreTableCommandBuffer, 0, &GetCommandBufferBindingTable})
