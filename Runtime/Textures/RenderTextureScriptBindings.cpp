// Internal calls of ZelvaEngine.RenderTexture: script-made and temporary render textures,
// their description before creation, their device surfaces and the active render target.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Textures/ScriptingPropertyName.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TexturesScriptBindings.h"

#include <cstdint>

namespace
{
// Requested depth bits to a depth buffer format and back.
DepthBufferFormat DepthFormatForBits(int32_t bits)
{
    // Zero and negative requests mean no depth buffer.
    if (bits <= 0)
        return kDepthFormatNone;
    // Two formats cover every positive request: 8 gives 16 bits, 17 gives 24, and 32 is cut to 24.
    return bits <= 16 ? kDepthFormat16 : kDepthFormat24;
}
int32_t BitsForDepthFormat(DepthBufferFormat format)
{
    // Formats other than these two, kDepthFormatNone among them, read as 0 bits.
    switch (format)
    {
    case kDepthFormat16:
        return 16;
    case kDepthFormat24:
        return 24;
    default:
        return 0;
    }
}
bool IsPowerOfTwoOrZero(int value)
{
    // The sign test comes first, so value - 1 cannot overflow. 256 & 255 is 0 and passes, 100 & 99
    // is 96 and fails, and 0 passes as well.
    return value >= 0 && (value & (value - 1)) == 0;
}
MonoObject* WrapperFor(RenderTexture* texture)
{
    // A null texture becomes a null object for the script, which is how get_active reports the
    // screen.
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

// Gives the managed object self its native texture. The wrapper is connected after Reset and
// before AwakeFromLoad, so the awake step already runs on a reset object that has its wrapper.
void RenderTexture_Internal_CreateRenderTexture(MonoObject* self)
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    texture->SetCreatedFromScript(true);
    texture->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
// Only the depth request is translated here; the size, format, readWrite and antiAliasing values
// go to the pool as given. The script hands the texture back through ReleaseTemporary, which
// returns it to the same pool.
MonoObject* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format,
                                       int32_t readWrite, int32_t antiAliasing)
{
    // Flags 2: made from script, so a new texture waits for its first use on the device.
    return WrapperFor(GetTempRenderTexturePool()->GetTempBuffer(width, height, DepthFormatForBits(depthBits),
                                                                static_cast<RenderTextureFormat>(format), 2,
                                                                readWrite, antiAliasing));
}
void RenderTexture_ReleaseTemporary(MonoObject* texture)
{
    // ScriptingObjectOf can give null, so releasing a null or dead texture does nothing.
    RenderTexture* native = ScriptingObjectOf<RenderTexture>(texture);
    if (native != nullptr)
        GetTempRenderTexturePool()->ReleaseTempBuffer(native);
}
int32_t RenderTexture_Internal_GetWidth(MonoObject* self)
{
    // ScriptingSelf gives a reference, used without a null test here and in the accessors below;
    // ScriptingObjectOf, by contrast, gives a pointer that has to be tested or passed on.
    return ScriptingSelf<RenderTexture>(self).GetWidth();
}
void RenderTexture_Internal_SetWidth(MonoObject* self, int32_t width)
{
    ScriptingSelf<RenderTexture>(self).SetWidth(width);
}
int32_t RenderTexture_Internal_GetHeight(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetHeight();
}
void RenderTexture_Internal_SetHeight(MonoObject* self, int32_t height)
{
    ScriptingSelf<RenderTexture>(self).SetHeight(height);
}
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, ManagedBool sRGB)
{
    // Managed booleans arrive as numbers: the setters compare with 0, so any nonzero value counts
    // as true, and the getters answer exactly 1 or 0.
    ScriptingSelf<RenderTexture>(self).SetSRGBReadWrite(sRGB != 0);
}
int32_t RenderTexture_get_depth(MonoObject* self)
{
    // Answers from the stored format, not from the number a script once asked for: a texture in
    // the 24-bit format reads 24 even if 32 was requested.
    return BitsForDepthFormat(ScriptingSelf<RenderTexture>(self).GetDepthFormat());
}
void RenderTexture_set_depth(MonoObject* self, int32_t bits)
{
    // Bit counts between the supported sizes are mapped, not refused; 0 or less asks for no depth
    // buffer.
    ScriptingSelf<RenderTexture>(self).SetDepthFormat(DepthFormatForBits(bits));
}
ManagedBool RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    const RenderTexture& texture = ScriptingSelf<RenderTexture>(self);
    // Both sides must pass: 512 by 256 gives 1, 512 by 300 gives 0. A size of 0 counts as a power
    // of two.
    return IsPowerOfTwoOrZero(texture.GetWidth()) && IsPowerOfTwoOrZero(texture.GetHeight()) ? 1 : 0;
}
// Power-of-two-ness follows from the size alone.
void RenderTexture_set_isPowerOfTwo(MonoObject* self, ManagedBool)
{
    // The value is ignored; looking up self is all that this setter does.
    ScriptingSelf<RenderTexture>(self);
}
ManagedBool RenderTexture_get_sRGB(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetSRGBReadWrite() ? 1 : 0;
}
int32_t RenderTexture_get_format(MonoObject* self)
{
    // The enum travels as its plain number, the same one that set_format and GetTemporary take.
    return static_cast<int32_t>(ScriptingSelf<RenderTexture>(self).GetColorFormat());
}
void RenderTexture_set_format(MonoObject* self, int32_t format)
{
    ScriptingSelf<RenderTexture>(self).SetColorFormat(static_cast<RenderTextureFormat>(format));
}
ManagedBool RenderTexture_get_useMipMap(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetMipMap() ? 1 : 0;
}
void RenderTexture_set_useMipMap(MonoObject* self, ManagedBool mipMap)
{
    ScriptingSelf<RenderTexture>(self).SetMipMap(mipMap != 0);
}
ManagedBool RenderTexture_get_generateMips(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetGenerateMips() ? 1 : 0;
}
void RenderTexture_set_generateMips(MonoObject* self, ManagedBool generate)
{
    ScriptingSelf<RenderTexture>(self).SetGenerateMips(generate != 0);
}
ManagedBool RenderTexture_get_isCubemap(MonoObject* self)
{
    // isCubemap and isVolume are two views of one dimension value, so at most one of them is 1;
    // both are 0 for a plain 2D texture.
    return ScriptingSelf<RenderTexture>(self).GetDimension() == kTexDimCube ? 1 : 0;
}
// Clearing either shape flag makes the texture plain 2D, whatever it was.
void RenderTexture_set_isCubemap(MonoObject* self, ManagedBool cube)
{
    ScriptingSelf<RenderTexture>(self).SetDimension(cube != 0 ? kTexDimCube : kTexDim2D);
}
ManagedBool RenderTexture_get_isVolume(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetDimension() == kTexDim3D ? 1 : 0;
}
void RenderTexture_set_isVolume(MonoObject* self, ManagedBool volume)
{
    // Asking for a volume replaces a cube shape, and the reverse. A 3D texture can be described
    // here, but RenderTexture::SetActive refuses it as a render target.
    ScriptingSelf<RenderTexture>(self).SetDimension(volume != 0 ? kTexDim3D : kTexDim2D);
}
int32_t RenderTexture_get_volumeDepth(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetVolumeDepth();
}
void RenderTexture_set_volumeDepth(MonoObject* self, int32_t depth)
{
    ScriptingSelf<RenderTexture>(self).SetVolumeDepth(depth);
}
int32_t RenderTexture_get_antiAliasing(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetAntiAliasing();
}
void RenderTexture_set_antiAliasing(MonoObject* self, int32_t samples)
{
    // A count above 1 matters when the texture stops being bound: SetActive then resolves it, if
    // it has a valid resolved surface.
    ScriptingSelf<RenderTexture>(self).SetAntiAliasing(samples);
}
ManagedBool RenderTexture_get_enableRandomWrite(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).GetEnableRandomWrite() ? 1 : 0;
}
void RenderTexture_set_enableRandomWrite(MonoObject* self, ManagedBool enable)
{
    ScriptingSelf<RenderTexture>(self).SetEnableRandomWrite(enable != 0);
}
ManagedBool RenderTexture_Create(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).Create() ? 1 : 0;
}
void RenderTexture_Release(MonoObject* self)
{
    ScriptingSelf<RenderTexture>(self).Release();
}
ManagedBool RenderTexture_IsCreated(MonoObject* self)
{
    return ScriptingSelf<RenderTexture>(self).IsCreated() ? 1 : 0;
}
void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self)
{
    ScriptingSelf<RenderTexture>(self).DiscardContents();
}
void RenderTexture_DiscardContents(MonoObject* self, ManagedBool color, ManagedBool depth)
{
    ScriptingSelf<RenderTexture>(self).DiscardContents(color != 0, depth != 0);
}
void RenderTexture_MarkRestoreExpected(MonoObject* self)
{
    ScriptingSelf<RenderTexture>(self).MarkRestoreExpected();
}
// A null or dead texture writes two zeros and does not raise.
void WriteRenderBuffer(MonoObject* self, ManagedRenderBuffer* buffer, bool color)
{
    // Written before the lookup so that the early return leaves a defined result. A zero ID is
    // what CheckScriptBuffer reads as the screen.
    buffer->renderTextureInstanceID = 0;
    buffer->surface = nullptr;
    RenderTexture* texture = ScriptingObjectOf<RenderTexture>(self);
    if (texture == nullptr)
        return;
    buffer->renderTextureInstanceID = texture->GetInstanceID();
    // A buffer needs a surface to point at, so asking for one creates a texture that has none yet.
    if (!texture->IsCreated())
        texture->Create();
    // A raw pointer, good only as long as the texture keeps this surface. CheckScriptBuffer
    // compares it with the texture's current surface at bind time, and an old one that no longer
    // matches leads to the screen.
    buffer->surface =
        color ? texture->GetColorSurfaceHandle().object : texture->GetDepthSurfaceHandle().object;
}
void RenderTexture_GetColorBuffer(MonoObject* self, ManagedRenderBuffer* buffer)
{
    // The ID is the same for both buffers; only the pointer tells colour from depth, so the bind
    // calls must be told which one they get.
    WriteRenderBuffer(self, buffer, true);
}
void RenderTexture_GetDepthBuffer(MonoObject* self, ManagedRenderBuffer* buffer)
{
    WriteRenderBuffer(self, buffer, false);
}
void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* name)
{
    ScriptingSelf<RenderTexture>(self).SetGlobalProperty(ScriptingStringToPropertyName(ICallString{name}));
}
MonoObject* RenderTexture_get_active()
{
    // Entry 0 of the active record: the first one when several targets are bound, and null for the
    // screen.
    return WrapperFor(RenderTexture::GetActive());
}
void RenderTexture_set_active(MonoObject* texture)
{
    // A null or dead texture selects the screen. The arguments are mip 0, face -1 and no flags, so
    // the viewport is reset to the new target. The bool result is dropped: a refused 3D texture
    // leaves the old target bound, and get_active shows it.
    RenderTexture::SetActive(ScriptingObjectOf<RenderTexture>(texture), 0, -1, 0);
}
ManagedBool RenderTexture_get_enabled()
{
    return RenderTexture::IsEnabled() ? 1 : 0;
}
void RenderTexture_set_enabled(ManagedBool enabled)
{
    // The activation code reads this switch at bind time and uses the screen while it is off.
    RenderTexture::SetEnabled(enabled != 0);
}
// None of the player's devices samples with a half-texel offset, so the offset is zero.
void RenderTexture_Internal_GetTexelOffset(MonoObject*, Vector2f* offset)
{
    *offset = Vector2f(0.0f, 0.0f);
}
ManagedBool RenderTexture_SupportsStencil(MonoObject* texture)
{
    return RenderTexture::RenderTextureSupportsStencil(ScriptingObjectOf<RenderTexture>(texture)) ? 1 : 0;
}

// Joins adjacent string literals, so name has to be a literal: RT("get_depth") gives
// "ZelvaEngine.RenderTexture::get_depth".
#define RT(name) "ZelvaEngine.RenderTexture::" name
// The one list of script names and their functions; a new internal call is added as a row here.
// Each row but the last must end in a backslash, or the macro stops there. The name must match the
// managed declaration exactly, and several differ from the function's: "INTERNAL_CALL_Create"
// leads to RenderTexture_Create.
#define RENDER_TEXTURE_BINDINGS(X)                                                                           \
    X(RT("Internal_CreateRenderTexture"), RenderTexture_Internal_CreateRenderTexture)                        \
    X(RT("GetTemporary"), RenderTexture_GetTemporary)                                                        \
    X(RT("ReleaseTemporary"), RenderTexture_ReleaseTemporary)                                                \
    X(RT("Internal_GetWidth"), RenderTexture_Internal_GetWidth)                                              \
    X(RT("Internal_SetWidth"), RenderTexture_Internal_SetWidth)                                              \
    X(RT("Internal_GetHeight"), RenderTexture_Internal_GetHeight)                                            \
    X(RT("Internal_SetHeight"), RenderTexture_Internal_SetHeight)                                            \
    X(RT("Internal_SetSRGBReadWrite"), RenderTexture_Internal_SetSRGBReadWrite)                              \
    X(RT("get_depth"), RenderTexture_get_depth)                                                              \
    X(RT("set_depth"), RenderTexture_set_depth)                                                              \
    X(RT("get_isPowerOfTwo"), RenderTexture_get_isPowerOfTwo)                                                \
    X(RT("set_isPowerOfTwo"), RenderTexture_set_isPowerOfTwo)                                                \
    X(RT("get_sRGB"), RenderTexture_get_sRGB)                                                                \
    X(RT("get_format"), RenderTexture_get_format)                                                            \
    X(RT("set_format"), RenderTexture_set_format)                                                            \
    X(RT("get_useMipMap"), RenderTexture_get_useMipMap)                                                      \
    X(RT("set_useMipMap"), RenderTexture_set_useMipMap)                                                      \
    X(RT("get_generateMips"), RenderTexture_get_generateMips)                                                \
    X(RT("set_generateMips"), RenderTexture_set_generateMips)                                                \
    X(RT("get_isCubemap"), RenderTexture_get_isCubemap)                                                      \
    X(RT("set_isCubemap"), RenderTexture_set_isCubemap)                                                      \
    X(RT("get_isVolume"), RenderTexture_get_isVolume)                                                        \
    X(RT("set_isVolume"), RenderTexture_set_isVolume)                                                        \
    X(RT("get_volumeDepth"), RenderTexture_get_volumeDepth)                                                  \
    X(RT("set_volumeDepth"), RenderTexture_set_volumeDepth)                                                  \
    X(RT("get_antiAliasing"), RenderTexture_get_antiAliasing)                                                \
    X(RT("set_antiAliasing"), RenderTexture_set_antiAliasing)                                                \
    X(RT("get_enableRandomWrite"), RenderTexture_get_enableRandomWrite)                                      \
    X(RT("set_enableRandomWrite"), RenderTexture_set_enableRandomWrite)                                      \
    X(RT("INTERNAL_CALL_Create"), RenderTexture_Create)                                                      \
    X(RT("INTERNAL_CALL_Release"), RenderTexture_Release)                                                    \
    X(RT("INTERNAL_CALL_IsCreated"), RenderTexture_IsCreated)                                                \
    X(RT("INTERNAL_CALL_DiscardContents"), RenderTexture_INTERNAL_CALL_DiscardContents)                      \
    X(RT("DiscardContents"), RenderTexture_DiscardContents)                                                  \
    X(RT("INTERNAL_CALL_MarkRestoreExpected"), RenderTexture_MarkRestoreExpected)                            \
    X(RT("GetColorBuffer"), RenderTexture_GetColorBuffer)                                                    \
    X(RT("GetDepthBuffer"), RenderTexture_GetDepthBuffer)                                                    \
    X(RT("SetGlobalShaderProperty"), RenderTexture_SetGlobalShaderProperty)                                  \
    X(RT("get_active"), RenderTexture_get_active)                                                            \
    X(RT("set_active"), RenderTexture_set_active)                                                            \
    X(RT("get_enabled"), RenderTexture_get_enabled)                                                          \
    X(RT("set_enabled"), RenderTexture_set_enabled)                                                          \
    X(RT("Internal_GetTexelOffset"), RenderTexture_Internal_GetTexelOffset)                                  \
    X(RT("SupportsStencil"), RenderTexture_SupportsStencil)

// Builds the table from the list. The unnamed namespace keeps it private to this file, so other
// code reaches it through the getter below.
ZELVA_DEFINE_BINDING_TABLE(kRenderTextureBindings, RENDER_TEXTURE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetRenderTextureBindingTable, kRenderTextureBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddRenderTextureBindingTables,
                                 {kCoreTableTexture, kTexturePlaceRenderTexture,
                                  &GetRenderTextureBindingTable})
