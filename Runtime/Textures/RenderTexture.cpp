/*
 * Keeps the settings of a render texture and turns them into device surfaces on demand. Setters
 * change plain fields while no surface exists; Create checks them, may shrink the size, picks a
 * sample count, makes the surfaces and registers the texture IDs, and Release undoes the surfaces
 * while the settings stay for a later Create. Textures join a global linked list when they awake
 * and leave it in the main-thread clean-up, which lets ReleaseAll reach them. The memory total,
 * the on/off switch, the capabilities and the camera hooks are shared file state without any
 * locking.
 */
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>

namespace
{
RenderTextureDeviceCaps s_RenderTextureDeviceCaps;
RenderTextureCameraHooks s_RenderTextureCameraHooks;
// Head of a doubly linked list threaded through m_LivePrev and m_LiveNext of the textures
// themselves; it holds awakened textures whether or not their surfaces exist.
RenderTexture* s_RenderTextureLiveHead = nullptr;
bool s_RenderTexturesEnabled = true;
// Changed only by Create and DestroySurfaces, both times by the texture's m_RegisteredMemory.
int64_t s_RenderTextureMemoryTotal = 0;
int s_RenderTextureGrabCount = 0;

// Indexed directly by the format value, so the entries must stay in the order of the format
// numbers: entry 2 (ARGBHalf) is 8 bytes.
const int kRenderTextureFormatBytes[kRTFormatCount] = {4,  4, 8, 4, 2, 2, 2,  4, 4, 8, 8,
                                                       16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};

bool IsRenderTexturePowerOfTwo(int value)
{
    // Clearing the lowest set bit leaves 0 for a power of two: 256 & 255 is 0, while 96 & 95 is
    // 64. Zero passes as well, so callers that need a real size test for it first.
    return value >= 0 && (value & (value - 1)) == 0;
}

void RegisterRenderTextureClass()
{
    RenderTexture::RegisterClass();
}

// The constructor of the static object declared with this type registers the class callback during
// static initialisation, so no explicit call is needed.
struct RenderTextureClassHooks
{
    RenderTextureClassHooks()
    {
        RegisterInitializeClassCallback(RenderTexture::GetClassIDStatic(), &RegisterRenderTextureClass,
                                        nullptr, nullptr, nullptr);
    }
} s_RenderTextureClassHooks;

// The hook runs while the surface still exists, because it receives the raw pointer and cameras
// may still refer to it. The reset afterwards matters too: IsCreated looks at nothing but the
// handles.
void DestroyRenderTextureSurface(RenderSurfaceHandle& handle)
{
    if (!handle.IsValid())
        return;
    if (s_RenderTextureCameraHooks.surfaceWillBeDestroyed != nullptr)
        s_RenderTextureCameraHooks.surfaceWillBeDestroyed(handle.object);
    GetGfxDevice().DestroyRenderSurface(handle);
    handle.Reset();
}
} // namespace

RenderTextureDeviceCaps& GetRenderTextureDeviceCaps()
{
    return s_RenderTextureDeviceCaps;
}

void SetRenderTextureCameraHooks(const RenderTextureCameraHooks& hooks)
{
    s_RenderTextureCameraHooks = hooks;
}

const RenderTextureCameraHooks& GetRenderTextureCameraHooks()
{
    return s_RenderTextureCameraHooks;
}

int GetRenderTextureFormatBytes(RenderTextureFormat format)
{
    return format >= 0 && format < kRTFormatCount ? kRenderTextureFormatBytes[format] : 4;
}

RenderTextureFormat ResolveRenderTextureFormat(RenderTextureFormat format)
{
    if (format == kRTFormatDefault)
        return GetGfxDevice().GetDefaultRTFormat();
    if (format == kRTFormatDefaultHDR)
        return GetGfxDevice().GetDefaultHDRRTFormat();
    return format;
}

int64_t GetRenderTextureMemorySize(int width, int height, int volumeDepth, RenderTextureFormat format,
                                   DepthBufferFormat depthFormat, TextureDimension dimension, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t bytes = GetRenderTextureFormatBytes(format);
    // With native depth or shadow maps the image lives in the depth surface and the colour surface
    // is only a never-used placeholder, so colour counts as 0 bytes.
    if ((format == kRTFormatDepth && caps.supportsNativeDepthTexture) ||
        (format == kRTFormatShadowMap && caps.supportsNativeShadowMap))
        bytes = 0;
    // Widening before the multiplication keeps large sizes from overflowing: 16384 x 16384 at 8
    // bytes is 2^31, one more than a 32-bit int holds.
    int64_t color = int64_t(width) * bytes * int64_t(height);
    if (dimension == kTexDim3D)
        color *= volumeDepth;
    else if (dimension == kTexDimCube)
        color *= 6;
    // The smaller levels add 1/4 + 1/16 + ..., about a third. For 256 x 256 ARGB32 that is 262144
    // + 87381 = 349525 bytes; a 24-bit depth buffer, counted at 4 bytes per pixel, brings the
    // result to 611669.
    if (mipMap && s_RenderTextureDeviceCaps.supportsRenderTextureMipMaps)
        color += color / 3;
    const int depthBytes = depthFormat == kDepthFormat16 ? 2 : depthFormat == kDepthFormat24 ? 4 : 0;
    return color + int64_t(width) * depthBytes * int64_t(height);
}

int ChooseAntiAliasingSamples(RenderTextureFormat deviceFormat, int samples, bool sRGB,
                              DepthBufferFormat depthFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsMultisampling)
        return 1;
    // A format outside the table gets an empty mask, which sends the loop below down to one sample
    // instead of reading past the array.
    const uint32_t colorMask = deviceFormat >= 0 && deviceFormat < kRTFormatCount
                                   ? caps.colorSampleCountMask[sRGB ? 1 : 0][deviceFormat]
                                   : 0;
    const uint32_t depthMask = depthFormat >= 0 && depthFormat < kGraphicsCapsDepthFormatCount
                                   ? caps.depthSampleCountMask[depthFormat]
                                   : 0;
    // Bit n of a mask stands for n samples. With a request for 8 and bits 2 and 4 set in both
    // masks, bit 8 fails, the count halves to 4, and 4 is returned. Colour and depth must agree
    // because both surfaces are made with the same count.
    while (samples > 1)
    {
        const uint32_t bit = 1u << samples;
        if ((colorMask & bit) != 0 && (depthMask & bit) != 0)
            break;
        samples /= 2;
    }
    return std::max(samples, 1);
}

// The secondary ID is reserved for the object's whole life, not per Create; it is used only when
// the depth buffer can be sampled next to the colour.
RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_SecondaryTexID(GfxDevice::CreateTextureID())
{
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    // The only clean-up that may run outside the main thread: the secondary ID goes back.
    if (IsGfxDevice())
        GetGfxDevice().FreeTextureID(m_SecondaryTexID);
}

// Returns true when the caller must give up. The setters ask before they touch a field, so the
// settings keep describing the surfaces that exist.
bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

// Refreshes what is derived from the size, and so follows each change of width, height or mip
// flag. A zero side leaves the texel size alone, which avoids a division by zero, and the mip
// count is then 1.
void RenderTexture::OnUpdateExtents(bool mips)
{
    m_MipCount = 1;
    if (m_Width != 0 && m_Height != 0)
    {
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
        if (mips)
            m_MipCount = CalculateMipMapCount3D(m_Width, m_Height, 1);
    }
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    if (format < kDepthFormatNone || format > kDepthFormat24)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    // The default format is replaced at once by the device's concrete one, before the range check.
    // The HDR default is stored as it is and resolved in Create.
    if (format == kRTFormatDefault)
        format = GetGfxDevice().GetDefaultRTFormat();
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (IsDepthRTFormat(format) || m_VRUsage)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(TextureDimension dimension)
{
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_VolumeDepth = depth;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // The supported flag depends on the dimension at this moment, so the dimension should be set
    // first. Create asks again before it makes the surfaces.
    m_MipMap = GetSupportedMipMapFlag(mipMap);
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    // Manual mip generation and a depth buffer exclude each other on a mipmapped texture; the
    // request is turned into automatic generation with a warning. The test sees only the mip flag
    // and depth format set so far.
    if (m_MipMap && m_DepthFormat != kDepthFormatNone && !generate)
    {
        ZELVA_LOG_AT("Mipmapped RenderTextures with manual mip generation can't have depth buffer",
                     kLogModeWarning, GetInstanceID());
        generate = true;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    // The flag is kept only in active colour space 1 and for a colour format other than the
    // device's default HDR one. It is judged against the present format and not revised by
    // SetColorFormat, so the format comes first.
    m_SRGB = sRGB && GetActiveColorSpace() == 1 && m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

void RenderTexture::SetVR(bool vr)
{
    if (RefuseWhenCreated("Setting VR mode of already created render texture is not supported!"))
        return;
    m_VRUsage = vr;
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (RefuseWhenCreated("Setting random write mode of already created render texture is not supported!"))
        return;
    m_EnableRandomWrite = enable;
}

bool RenderTexture::GetIsPowerOfTwo() const
{
    return IsRenderTexturePowerOfTwo(m_Width) && IsRenderTexturePowerOfTwo(m_Height);
}

// Can only turn a request off, never on: each missing capability gives false, otherwise the
// caller's wish is passed through.
bool RenderTexture::GetSupportedMipMapFlag(bool mipMap) const
{
    const RenderTextureDeviceCaps& caps = s_RenderTextureDeviceCaps;
    if (!caps.supportsRenderTextureMipMaps)
        return false;
    if (m_Dimension == kTexDimCube && caps.noMipMappedCubeRenderTextures)
        return false;
    if (m_Dimension == kTexDim3D && caps.noMipMappedVolumeRenderTextures)
        return false;
    return mipMap;
}

// The checks before any surface is made; a size the device refuses is halved (power-of-two sizes only) until
// it takes it.
bool RenderTexture::CheckCreateSettings(int id)
{
    // This comes first because the power-of-two test below accepts 0.
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Dimension == kTexDimCube && (!GetIsPowerOfTwo() || m_Width != m_Height))
    {
        ErrorStringObject(
            "RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The reduced size is written back to the members and stays, even if a later check fails. For
    // example, 4096 x 1024 is tried next as 2048 x 512. No side goes below 4, so 16 x 4 becomes 8
    // x 4, then 4 x 4, and the unchanged size ends the loop. A square stays square, which keeps
    // the cube rule above intact.
    while (!device.IsRenderTargetConfigSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        if (!GetIsPowerOfTwo())
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            ErrorStringObject("RenderTexture.Create failed: maxRenderTextureSize is too small", id);
            return false;
        }
        const int width = std::max(m_Width / 2, 4), height = std::max(m_Height / 2, 4);
        if (width == m_Width && height == m_Height)
        {
            // Halving no longer changes the size: the device refuses even the smallest one.
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        m_Width = width;
        m_Height = height;
    }
    const bool pot = GetIsPowerOfTwo();
    const bool formatValid = m_ColorFormat >= 0 && m_ColorFormat < kRTFormatCount;
    // The range test must come before the table lookup, since the format is used as an index.
    if (!formatValid || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorStringObject("RenderTexture.Create failed: format unsupported.", id);
        return false;
    }
    if (!pot && caps.npotRenderTextureSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    // A cube needs a real colour format: depth and shadow map formats are refused here even where
    // cubes can be rendered to.
    if (m_Dimension == kTexDimCube && (!caps.supportsRenderToCubemap || IsDepthRTFormat(m_ColorFormat)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDim3D && !(caps.supports3DTextures && caps.supports3DRenderTextures))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    return true;
}

// The colour (and resolve) and depth surfaces; the caller checks the handles.
void RenderTexture::CreateSurfaces(bool nativeDepth, bool mips, int samples, RenderTextureFormat deviceFormat)
{
    GfxDevice& device = GetGfxDevice();
    const RenderTextureDeviceCaps& rtCaps = s_RenderTextureDeviceCaps;
    TextureID colorID = 0, resolveID = 0, depthID = 0;
    // Decides which surface carries m_TexID, the ID the texture is sampled through. Single-sampled
    // native depth gives it to the depth surface. Otherwise the colour surface gets it if it is
    // single-sampled or the device resolves by itself; with 4 samples and no automatic resolve,
    // the colour surface gets 0 and the resolve surface gets m_TexID.
    if (nativeDepth)
    {
        depthID = samples == 1 ? m_TexID : 0;
        m_HasSampledDepthTexture = false;
    }
    else
    {
        if (samples == 1 || rtCaps.multisampleAutoResolve)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
        // Depth can be sampled beside colour only for a single-sampled 2D texture with a depth
        // buffer, and only if the device offers this and has not disabled it. The flag is computed
        // anew at each creation; Create and ApplySettings rely on it to handle the secondary ID.
        m_HasSampledDepthTexture = m_Dimension == kTexDim2D && m_DepthFormat != kDepthFormatNone &&
                                   samples == 1 && rtCaps.supportsSampledDepthWithColor &&
                                   !rtCaps.disableSampledDepthWithColor;
        depthID = m_HasSampledDepthTexture ? m_SecondaryTexID : 0;
    }

    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= kSurfaceCreateRandomWrite;
    // The colour surface is made even for native depth, marked as never used, because Create
    // accepts the texture only when both the colour and the depth handle are valid.
    if ((colorID == 0 && samples == 1) || nativeDepth)
        colorFlags |= kSurfaceCreateNeverUsed;
    if (m_VRUsage)
        colorFlags |= kSurfaceCreateVR;
    m_ColorHandle = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth,
                                                    m_Dimension, deviceFormat, colorFlags);
    // The resolve target has one sample but otherwise the same size, format and flags as the
    // colour surface, so that ResolveAntiAliasedSurface can copy between them.
    if (samples > 1 && !rtCaps.multisampleAutoResolve)
        m_ResolvedColorHandle = device.CreateRenderColorSurface(
            resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, deviceFormat, colorFlags);
    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= kSurfaceCreateShadowmap;
    if (m_SampleOnlyDepth)
        depthFlags |= kSurfaceCreateNoDepth;
    // A texture without depth still gets a depth surface, flagged as never used, for the same
    // reason as the colour placeholder.
    if (depthID == 0 && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceCreateNeverUsed;
    m_DepthHandle = device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension,
                                                    m_DepthFormat, depthFlags);
}

// Safe to call repeatedly: an existing texture returns true without new checks. The order matters,
// since the checks may shrink the size and the later steps fix the depth format, mips and sample
// count that the surfaces are made with.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    if (IsCreated())
        return true;
    const int id = GetInstanceID();
    if (!CheckCreateSettings(id))
        return false;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool pot = GetIsPowerOfTwo();
    const bool nativeDepth = (m_ColorFormat == kRTFormatDepth && caps.supportsNativeDepthTexture) ||
                             (m_ColorFormat == kRTFormatShadowMap && caps.supportsNativeShadowMap);
    // Native depth has nowhere else to store its image. The change comes before the sample count
    // is chosen and the memory is computed, because both depend on the depth format.
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        ZELVA_LOG_AT("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                     "Changing to a 16 bit depth buffer.",
                     kLogModeWarning, id);
        m_DepthFormat = kDepthFormat16;
    }
    // Evaluated after the checks, so it sees the final size. Only this local value drops mips;
    // m_MipMap keeps the setting.
    bool mips = GetSupportedMipMapFlag(m_MipMap) && pot;
    const RenderTextureFormat deviceFormat = ResolveRenderTextureFormat(m_ColorFormat);
    int samples = std::clamp(m_AntiAliasing, 1, 8);
    samples = ChooseAntiAliasingSamples(deviceFormat, samples, m_SRGB, m_DepthFormat);
    // Mips and multisampling are not combined. A 2D texture that gets 4 samples loses its mips,
    // while a cube or volume texture keeps its mips and falls back to 1 sample.
    if (m_Dimension == kTexDim2D)
    {
        if (samples > 1)
            mips = false;
    }
    else
        samples = 1;
    CreateSurfaces(nativeDepth, mips, samples, deviceFormat);
    // One surface may exist while the other failed. DestroySurfaces removes whichever is valid,
    // and as m_RegisteredMemory is still 0 here, the memory total does not change.
    if (!m_ColorHandle.IsValid() || !m_DepthHandle.IsValid())
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        DestroySurfaces();
        return false;
    }

    // The amount is remembered so that DestroySurfaces later subtracts exactly what was added,
    // even if a recomputation would then give another number.
    m_RegisteredMemory = GetRuntimeMemorySize();
    s_RenderTextureMemoryTotal += m_RegisteredMemory;
    RegisterTextureID(m_TexID, this);
    if (m_HasSampledDepthTexture)
        RegisterTextureID(m_SecondaryTexID, this);
    if (m_CreatedFromScript)
    {
        device.SetRenderSurfaceFlags(m_ColorHandle, 2, ~3u);
        device.SetRenderSurfaceFlags(m_DepthHandle, 2, ~3u);
    }
    device.SetRenderSurfaceName(m_ColorHandle.object, GetName());
    device.SetRenderSurfaceName(m_DepthHandle.object, GetName());
    SetStoredColorSpaceNoDirtyNoApply(m_SRGB ? 1 : 0);
    // Repeated with the final mip decision, so that texel size and mip count match the surfaces
    // even when the size was halved or multisampling dropped the mips.
    OnUpdateExtents(mips);
    ApplySettings();
    return true;
}

// An active texture is reported but still released. The active record is cleared first, so it does
// not go on naming a texture without surfaces; no other target is bound here.
void RenderTexture::Release()
{
    if (GetActive() == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!",
                          GetInstanceID());
        ClearActiveRecord();
    }
    DestroySurfaces();
}

// Also the clean-up of a failed Create. Unlike Release it does not look at the active record, and
// a second call does nothing.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    FlushHeldDraws(); // held draws may target these surfaces
    s_RenderTextureMemoryTotal -= m_RegisteredMemory;
    m_RegisteredMemory = 0;
    DestroyRenderTextureSurface(m_ColorHandle);
    DestroyRenderTextureSurface(m_ResolvedColorHandle);
    DestroyRenderTextureSurface(m_DepthHandle);
}

void RenderTexture::DiscardContents()
{
    DiscardContents(true, true);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (IsCreated())
        DiscardRenderTextureSurfaces(this, color, depth);
}

// For the back buffer the resolve handle keeps its default state and is skipped by the validity
// test. A multisampled texture discards both its colour and its resolve surface.
void RenderTexture::DiscardRenderTextureSurfaces(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colorSurface, resolved, depthSurface;
    if (texture == nullptr)
    {
        colorSurface = device.GetBackBufferColorSurface();
        depthSurface = device.GetBackBufferDepthSurface();
    }
    else
    {
        colorSurface = texture->m_ColorHandle;
        resolved = texture->m_ResolvedColorHandle;
        depthSurface = texture->m_DepthHandle;
    }
    if (color)
    {
        if (colorSurface.IsValid())
            device.DiscardContents(colorSurface);
        if (resolved.IsValid())
            device.DiscardContents(resolved);
    }
    if (depth && depthSurface.IsValid())
        device.DiscardContents(depthSurface);
}

void RenderTexture::MarkRestoreExpected()
{
    // The device interface has no restore expectation to mark: no back end of this build
    // keeps tile memory whose restore could be skipped.
}

// Does nothing without a separate resolve surface, as with one sample or on a device that resolves
// automatically.
void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolvedColorHandle.IsValid())
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

namespace
{
GlobalTexturePropertySetter s_GlobalTexturePropertySetter = nullptr;
}

void SetGlobalTexturePropertySetter(GlobalTexturePropertySetter setter)
{
    s_GlobalTexturePropertySetter = setter;
}

ShaderLab::TexEnv* RenderTexture::SetGlobalProperty(const ShaderLab::FastPropertyName& name)
{
    return s_GlobalTexturePropertySetter != nullptr ? s_GlobalTexturePropertySetter(name, *this) : nullptr;
}

// Creates the surfaces on first use. If that fails the target is invalid, and the method returns
// without grabbing or counting.
void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceHandle target = m_AntiAliasing < 2 ? m_ColorHandle : m_ResolvedColorHandle;
    if (!target.IsValid())
        return;
    // A negative origin is clipped and the extent shrinks with it: x = -10 with width 100 becomes
    // x = 0 with width 90. The texture's own size then caps the copied area.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(target, m_DepthHandle, x, y, width, height);
    ++s_RenderTextureGrabCount;
}

void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (GetGraphicsCaps().usesBottomUpRenderTextures)
        return;
    // Starting from the magnitude makes repeated calls harmless: at height 256 the value is always
    // +1/256 or -1/256. OnUpdateExtents sets it positive again, so a negative sign has to be
    // reapplied after a size change.
    const float magnitude = std::abs(m_TexelSizeY);
    m_TexelSizeY = positive ? magnitude : -magnitude;
}

void RenderTexture::ApplySettings()
{
    // Settings change without a device too (the anisotropy limits of the quality settings):
    // they are kept, and the device takes them when the texture is made on it.
    const GfxDeviceRenderer renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    const bool glesFamily = renderer == 8 || renderer == 11 || renderer == 17;
    const RenderTextureDeviceCaps& rtCaps = s_RenderTextureDeviceCaps;
    // The stored filter mode itself is lowered, not just the value sent to the device, and it is
    // not raised again here. The same goes for the anisotropy below.
    if (glesFamily && ((IsHalfRTFormat(m_ColorFormat) && !rtCaps.halfRenderTextureFiltering) ||
                       (IsFloatRTFormat(m_ColorFormat) && !rtCaps.floatRenderTextureFiltering)))
        m_TextureSettings.m_FilterMode = 0;
    if (IsDepthRTFormat(m_ColorFormat) || m_HasSampledDepthTexture || m_VRUsage)
        m_TextureSettings.m_Aniso = 0;
    // The texture's own colour space counts only while the active one is 1; otherwise 0 is
    // applied.
    const TextureColorSpace colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, m_Dimension, HasMipMap(), colorSpace, false);
    // The sampled depth has a texture ID of its own, so it needs the same settings applied
    // separately.
    if (m_HasSampledDepthTexture)
        m_TextureSettings.Apply(m_SecondaryTexID, m_Dimension, HasMipMap(), colorSpace, false);
}

// Loaded fields bypass the setters, so they are brought into range here. The order counts: the
// size is clamped and a cube made square before the power-of-two test that decides the wrap mode.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    // The format later serves as a table index, so an unknown value falls back to ARGB32, and an
    // unknown depth format to 24 bits.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount)
        m_ColorFormat = kRTFormatARGB32;
    if (m_DepthFormat < kDepthFormatNone || m_DepthFormat > kDepthFormat24)
        m_DepthFormat = kDepthFormat24;
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // CheckCreateSettings refuses a cube whose sides differ; the width wins.
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    if ((!GetIsPowerOfTwo() && m_TextureSettings.m_WrapMode == 0) || IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    // Linking ignores a texture that is already in the list, so awakening again is harmless.
    LinkLive();
    OnUpdateExtents(m_MipMap);
}

// Must run before the destructor, which only hands back the secondary ID. Surfaces go first, and
// unlinking keeps ReleaseAll from reaching a dead object through the list.
void RenderTexture::MainThreadCleanup()
{
    Release();
    UnlinkLive();
    UnregisterTextureID(m_SecondaryTexID);
    Texture::MainThreadCleanup();
}

// Computed from the settings, so it gives the same figure before and after Create, whereas the
// registered memory is 0 without surfaces. At 256 x 256, ARGB32, 24-bit depth and no mips, one
// sample takes 524288 bytes and 4 samples take 2097152.
int64_t RenderTexture::GetRuntimeMemorySize() const
{
    return GetRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                      m_Dimension, m_MipMap) *
           m_AntiAliasing;
}

void RenderTexture::LinkLive()
{
    if (m_Linked)
        return;
    m_LivePrev = nullptr;
    m_LiveNext = s_RenderTextureLiveHead;
    if (s_RenderTextureLiveHead != nullptr)
        s_RenderTextureLiveHead->m_LivePrev = this;
    s_RenderTextureLiveHead = this;
    m_Linked = true;
}

void RenderTexture::UnlinkLive()
{
    if (!m_Linked)
        return;
    // A linked texture without a predecessor is the head, so the head moves on instead.
    if (m_LivePrev != nullptr)
        m_LivePrev->m_LiveNext = m_LiveNext;
    else
        s_RenderTextureLiveHead = m_LiveNext;
    if (m_LiveNext != nullptr)
        m_LiveNext->m_LivePrev = m_LivePrev;
    m_LivePrev = m_LiveNext = nullptr;
    m_Linked = false;
}

bool RenderTexture::IsEnabled()
{
    return GetGraphicsCaps().supportsRenderTextures && s_RenderTexturesEnabled;
}

// Disabling releases the surfaces but leaves the textures in the live list. Enabling does not
// rebuild them; each needs a new Create.
void RenderTexture::SetEnabled(bool enable)
{
    if (!enable)
        ReleaseAll();
    s_RenderTexturesEnabled = enable;
}

void RenderTexture::ReleaseAll()
{
    if (!IsGfxDevice())
        return;
    // The screen is selected first, so that Release does not find one of the textures active and
    // report it.
    SetActive(nullptr, 0, -1, 0);
    // Release leaves the list links alone, so reading m_LiveNext after it is valid.
    for (RenderTexture* texture = s_RenderTextureLiveHead; texture != nullptr; texture = texture->m_LiveNext)
        texture->Release();
}

// Walks the whole list, and counts textures without surfaces too.
int RenderTexture::GetLiveRenderTextureCount()
{
    int count = 0;
    for (RenderTexture* texture = s_RenderTextureLiveHead; texture != nullptr; texture = texture->m_LiveNext)
        ++count;
    return count;
}

RenderTexture* RenderTexture::GetCreatedRenderTexture(RenderTexture* texture)
{
    if (!IsEnabled() || texture == nullptr)
        return nullptr;
    return texture->Create() ? texture : nullptr;
}

bool RenderTexture::RenderTextureSupportsStencil(RenderTexture* texture)
{
    if (!GetGraphicsCaps().supportsStencil)
        return false;
    // Answered from the depth setting, so the texture need not be created: 24-bit depth brings
    // stencil, 16-bit and none do not. Null asks about the back buffer.
    if (texture != nullptr)
        return texture->m_DepthFormat > kDepthFormat16;
    RenderSurfaceHandle depth = GetGfxDevice().GetBackBufferDepthSurface();
    return depth.IsValid() && depth.object->format > kDepthFormat16;
}

int RenderTexture::GetGrabCount()
{
    return s_RenderTextureGrabCount;
}

int64_t RenderTexture::GetTotalRenderTextureMemory()
{
    return s_RenderTextureMemoryTotal;
}

// One function serves reading and writing, so the order of these calls is the field order of the
// streamed data and must not change casually. Dimension, volume depth, VR and random write are not
// stored. AwakeFromLoad repairs bad values afterwards.
template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Pads after the three bool fields so that the settings block starts aligned; readers and
    // writers must both do it.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

// The template body is only in this source file, so each transfer type used elsewhere needs its
// instantiation here.
template void RenderTexture::Transfer(StreamedBinaryWrite<1>&);
template void RenderTexture::Transfer(StreamedBinaryWrite<0>&);
template void RenderTexture::Transfer(StreamedBinaryRead<1>&);
template void RenderTexture::Transfer(StreamedBinaryRead<0>&);
template void RenderTexture::Transfer(SafeBinaryRead&);
template void RenderTexture::Transfer(ProxyTransfer&);
template void RenderTexture::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
