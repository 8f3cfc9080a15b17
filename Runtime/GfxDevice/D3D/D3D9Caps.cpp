/*
 * Answers what a Direct3D 9 adapter can do, using only the Direct3D object and no device, and
 * keeps the answers in the engine's record and one process-wide section. FillCapsD3D9 drives the
 * rest: it reads the raw caps, describes the adapter, probes texture and render target formats,
 * applies the vendor workarounds and logs the result. That order matters, because the probing
 * steps read the raw caps and the workarounds read the shader version, the RESZ answer and the
 * video memory. InitializeD3D9 has to come first, since the object, adapter index and adapter
 * format are taken from it.
 */
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace d3d;

namespace
{
// Overwritten in place by each FillCapsD3D9, so references handed out by GetD3D9Caps stay valid
// while their contents change.
D3D9CapsSection gSection;
// Null until a query is installed; DescribeAdapterD3D9 then falls back to a fixed size.
D3D9VideoMemoryQuery gVideoMemoryQuery = nullptr;

// PCI vendor identifiers, compared with the VendorId the adapter reports.
constexpr std::uint32_t kNVIDIA = 0x10de;
constexpr std::uint32_t kATI = 0x1002;
// The last driver (6.14.10.9147) whose full-screen antialiasing breaks on pre-shader-3 parts.
constexpr std::uint32_t kBuggyDriverHigh = 0x6000E;
// The version is compared as two 32-bit halves of two 16-bit fields each: 0x6000E is 6 and 14,
// 0xA23BB is 10 and 9147.
constexpr std::uint32_t kBuggyDriverLow = 0xA23BB;

// A fixed-size text field of the identifier as a string, cut at its last character.
std::string TextOf(const char* field, size_t capacity)
{
    // Stops one short of the capacity, so a field without a terminator is not read past its end:
    // four characters "abcd" in a field of 4 give "abc".
    size_t length = 0;
    while (length + 1 < capacity && field[length] != 0)
        ++length;
    return std::string(field, length);
}

// Holds the four arguments that stay the same for a whole fill, so a question needs just usage,
// resource type and format. The object is borrowed: no reference is taken, and it must outlive the
// probe.
class FormatProbe
{
public:
    FormatProbe(IDirect3D9* object, std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat)
        : m_Object(object), m_Adapter(adapter), m_Type(type), m_AdapterFormat(adapterFormat)
    {
    }
    bool operator()(std::uint32_t usage, D3DRESOURCETYPE resource, D3DFORMAT format) const
    {
        // A null object or an unknown format answers false without a call, so a table entry with
        // no Direct3D 9 format simply counts as unsupported.
        return m_Object != nullptr && format != D3DFMT_UNKNOWN &&
               SUCCEEDED(
                   m_Object->CheckDeviceFormat(m_Adapter, m_Type, m_AdapterFormat, usage, resource, format));
    }

private:
    IDirect3D9* m_Object;
    std::uint32_t m_Adapter;
    D3DDEVTYPE m_Type;
    D3DFORMAT m_AdapterFormat;
};
} // namespace

D3D9CapsSection& GetD3D9Caps()
{
    return gSection;
}

// Must be called before FillCapsD3D9 to have an effect on that fill; null goes back to the fixed
// size.
void SetD3D9VideoMemoryQuery(D3D9VideoMemoryQuery query)
{
    gVideoMemoryQuery = query;
}

namespace
{
// The adapter's names, driver version and video memory, written to the log.
void DescribeAdapterD3D9(GraphicsCaps& caps, IDirect3D9* object, std::uint32_t adapter, D3DDEVTYPE type,
                         const D3DADAPTER_IDENTIFIER9& identifier, D3D9CapsSection& section)
{
    const std::string driver = TextOf(identifier.Driver, sizeof(identifier.Driver));
    const std::string description = TextOf(identifier.Description, sizeof(identifier.Description));

    caps.rendererString = type == D3DDEVTYPE_REF ? "REF on " + description : description;
    caps.vendorString = GetD3DVendorString(identifier.VendorId);
    // The 64-bit version holds four 16-bit fields, highest first: the halves 0x0006000E and
    // 0x000A23BB print as 6.14.10.9147.
    const std::uint32_t versionHigh =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(identifier.DriverVersion) >> 32);
    const std::uint32_t versionLow = static_cast<std::uint32_t>(identifier.DriverVersion);
    // Room for the longest driver name (511 characters), a space and four numbers of up to five
    // digits with their dots; snprintf would cut anything longer.
    char driverVersion[600];
    std::snprintf(driverVersion, sizeof(driverVersion), "%s %i.%i.%i.%i", driver.c_str(),
                  static_cast<int>(versionHigh >> 16), static_cast<int>(versionHigh & 0xffff),
                  static_cast<int>(versionLow >> 16), static_cast<int>(versionLow & 0xffff));
    caps.driverVersionString = driverVersion;
    caps.extraString = driverVersion;
    caps.fixedVersionString = std::string("Direct3D 9.0c [") + driverVersion + "]";
    caps.vendorID = static_cast<int>(identifier.VendorId);
    caps.rendererID = static_cast<int>(identifier.DeviceId);

    // Stays in the log line unless the reference branch or the installed query puts another name
    // here.
    const char* memoryMethod = "fallback";
    if (type == D3DDEVTYPE_REF)
    {
        // The reference device runs in software, so the monitor's adapter is not asked and a fixed
        // size is reported.
        caps.videoMemoryMB = 128.0f;
        memoryMethod = "reference";
    }
    else if (gVideoMemoryQuery != nullptr && object != nullptr)
        caps.videoMemoryMB =
            static_cast<float>(gVideoMemoryQuery(object->GetAdapterMonitor(adapter), &memoryMethod));
    else
        caps.videoMemoryMB = 64.0f;
    // Direct3D 9 puts pixel centres on whole coordinates while texel centres lie at halves, so
    // exact texel-to-pixel drawing needs a shift of half a texel.
    section.halfTexelOffset = true;

    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:     %i MB (via %s)\n", static_cast<int>(caps.videoMemoryMB), memoryMethod);
}

// Presentation, vertex and texture caps.
void FillTextureCapsD3D9(GraphicsCaps& caps, D3D9CapsSection& section, const FormatProbe& supported)
{
    const D3DCAPS9& d3dCaps = section.caps;
    const std::uint32_t intervals = d3dCaps.PresentationIntervals;
    // Two needs both interval bits: ONE and TWO give 2, ONE alone gives 1, and TWO without ONE
    // gives 0.
    caps.maxVSyncCount =
        (intervals & D3DPRESENT_INTERVAL_TWO) != 0 && (intervals & D3DPRESENT_INTERVAL_ONE) != 0 ? 2
        : (intervals & D3DPRESENT_INTERVAL_ONE) != 0                                             ? 1
                                                                                                 : 0;
    // Both the two- and the four-component half formats must be there, otherwise half floats count
    // as missing altogether.
    caps.hasVertexHalfFloats =
        (d3dCaps.DeclTypes & D3DDTCAPS_FLOAT16_2) != 0 && (d3dCaps.DeclTypes & D3DDTCAPS_FLOAT16_4) != 0;
    // A Direct3D 9 vertex colour lies in memory as blue, green, red, alpha.
    caps.usesOtherColorByteOrder = true;
    // Bits follow the channel order, vertex being bit 0: 2 (normal) + 4 (colour) + 128 (tangent) =
    // 134.
    caps.defaultStreamChannelMask = 134; // normal, colour, tangent
    // The smaller side is taken, so a square texture of this size fits: 8192 by 4096 gives 4096.
    const int maxSize = static_cast<int>(std::min(d3dCaps.MaxTextureWidth, d3dCaps.MaxTextureHeight));
    caps.maxTextureSize = maxSize;
    caps.maxRenderTextureSize = maxSize;
    caps.maxCubeMapSize = maxSize;
    caps.supports3DTextures = (d3dCaps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    caps.maxTexUnits = 16;
    // Follows the texture count but stops at 8: 16 simultaneous textures still give 8 coordinate
    // sets.
    caps.maxTexCoords = static_cast<int>(std::min<std::uint32_t>(d3dCaps.MaxSimultaneousTextures, 8));
    caps.maxTexImageUnits = static_cast<int>(d3dCaps.MaxSimultaneousTextures);
    // Shader model 3 alone is not enough: the device must also be able to sample a format in the
    // vertex shader, and R16F is the one asked about.
    section.vertexTextures = d3dCaps.VertexShaderVersion >= D3DVS_VERSION(3, 0) &&
                             supported(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R16F);
    caps.hasAnisoFilter = (d3dCaps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    caps.maxAnisoLevel = caps.hasAnisoFilter ? static_cast<int>(d3dCaps.MaxAnisotropy) : 1;
    caps.hasMipLevelBias = (d3dCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;

    // One answer goes into both records under the same table index, so the two lists must keep the
    // same entry order.
    for (int entry = 0; entry < kD3D9TextureFormatEntryCount; ++entry)
    {
        const bool ok = supported(0, D3DRTYPE_TEXTURE, GetD3D9TextureFormat(entry));
        section.textureFormats[entry] = ok;
        caps.supportsTextureFormat[entry] = ok;
    }
    caps.hasDXTCompression = supported(0, D3DRTYPE_TEXTURE, D3DFMT_DXT1) &&
                             supported(0, D3DRTYPE_TEXTURE, D3DFMT_DXT3) &&
                             supported(0, D3DRTYPE_TEXTURE, D3DFMT_DXT5);
    caps.hasS3TC = caps.hasDXTCompression;
    section.a8 = supported(0, D3DRTYPE_TEXTURE, D3DFMT_A8);
    section.l8 = supported(0, D3DRTYPE_TEXTURE, D3DFMT_L8);
    section.a8l8 = supported(0, D3DRTYPE_TEXTURE, D3DFMT_A8L8);
    section.l16 = supported(0, D3DRTYPE_TEXTURE, D3DFMT_L16);

    const std::uint32_t textureCaps = d3dCaps.TextureCaps;
    // Without the POW2 bit any size works (2). With it, the conditional bit allows other sizes
    // under restrictions (1), and without that bit sizes must be powers of two (0).
    caps.npotSupport = (textureCaps & D3DPTEXTURECAPS_POW2) == 0                 ? 2
                       : (textureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0 ? 1
                                                                                 : 0;
    caps.npotImageEffectSupport = caps.npotSupport;
}

// Blending, render target, stencil and depth texture caps.
void FillRenderTargetCapsD3D9(GraphicsCaps& caps, D3D9CapsSection& section, const FormatProbe& supported)
{
    const D3DCAPS9& d3dCaps = section.caps;
    // One flag covers the whole sRGB path: the render target must convert on write and every
    // texture format in the list below on read. A single refusal turns it off and ends the
    // queries.
    bool sRGB = supported(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
    for (int entry : {3, 4, 5, 8, 10, 11, 12})
        sRGB = sRGB && supported(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, GetD3D9TextureFormat(entry));
    caps.SRGBFrameBufferSupport = sRGB;
    caps.supportsInstancing = false;
    caps.hasBlendSrcColor = (d3dCaps.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR) != 0 &&
                            (d3dCaps.DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR) != 0;
    caps.hasSeparateAlphaBlend = (d3dCaps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    caps.hasBlendSubtract = (d3dCaps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
    // Direct3D 9 reports subtract, minimum and maximum through the same blend operation bit.
    caps.hasBlendMinMax = caps.hasBlendSubtract;
    caps.hasAutoMipMapGeneration = (d3dCaps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;

    // Formats 3 and 7 are derived further down from other answers, and 9 is left as the record had
    // it.
    for (int format = 0; format < 22; ++format)
        if (format != 3 && format != 7 && format != 9)
            caps.supportsRenderTextureFormat[format] =
                supported(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, GetD3D9RenderTextureFormat(format));
    // Copies the answer for format 0, so it has to follow the loop.
    caps.supportsRenderTextureFormat[7] = caps.supportsRenderTextureFormat[0];
    caps.supportsRenderTextures = caps.supportsRenderTextureFormat[0];
    caps.hasRenderToTexture = caps.supportsRenderTextures;
    caps.supportsRenderToCubemap = caps.supportsRenderTextureFormat[0];
    section.twoSidedStencil = (d3dCaps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
    caps.supportsStencil = true;
    caps.hasStencil = true;
    caps.hasPackedDepthStencil = true;
    // At least one target is reported even if the caps say 0. Without blending after the pixel
    // shader the count falls to one: 4 targets without that bit give 1.
    int targets = static_cast<int>(std::clamp<std::uint32_t>(d3dCaps.NumSimultaneousRTs, 1, 8));
    if ((d3dCaps.PrimitiveMiscCaps & D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING) == 0)
        targets = 1;
    caps.supportedRenderTargetCount = targets;
    section.mrtIndependentBitDepths = (d3dCaps.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS) != 0;

    // DF16 and INTZ are driver extensions for depth buffers that shaders can sample, so they are
    // asked about as depth-stencil textures.
    section.df16 = supported(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF16);
    section.intz = supported(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ);
    // Can only switch format 1 on; when both are missing, the answer from the loop stands.
    if (section.df16 || section.intz)
        caps.supportsRenderTextureFormat[1] = true;
    // These two are asked about as render target surfaces, not as textures.
    section.nullFormat = supported(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_NULL);
    section.resz = supported(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_RESZ);
    caps.supportsNativeDepthTexture = section.df16 || section.intz;
    caps.hasDepthTexture = caps.supportsNativeDepthTexture;
    section.depthStencilTexture = section.intz;
    // A D16 depth buffer usable as a texture is taken as the sign of hardware shadow maps.
    const bool shadows = supported(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16);
    caps.supportsNativeShadowMap = shadows;
    caps.hasNativeShadowMap = shadows;
    caps.supportsRenderTextureFormat[3] = caps.supportsRenderTextures && shadows;
    caps.supportsMultisampling = true;
}
} // namespace

void FillCapsD3D9(GraphicsCaps& caps)
{
    IDirect3D9* object = GetD3D9Object();
    const std::uint32_t adapter = GetD3D9AdapterIndex();
    const D3DDEVTYPE type = GetD3D9DeviceType();
    D3D9CapsSection& section = gSection;
    // Starts from a blank section because the workarounds only ever set fullscreenAABroken;
    // without this a second fill would inherit it.
    section = D3D9CapsSection();

    D3DADAPTER_IDENTIFIER9 identifier{};
    if (object != nullptr)
    {
        // The results are not tested: both structures begin zeroed, so a failed query reads as no
        // caps and vendor 0, which matches no workaround.
        object->GetDeviceCaps(adapter, type, &section.caps);
        object->GetAdapterIdentifier(adapter, 0, &identifier);
    }
    const D3DCAPS9& d3dCaps = section.caps;
    DescribeAdapterD3D9(caps, object, adapter, type, identifier, section);

    const FormatProbe supported(object, adapter, type, GetD3D9AdapterFormat());
    FillTextureCapsD3D9(caps, section, supported);
    FillRenderTargetCapsD3D9(caps, section, supported);

    // Comes after the probes because it takes capabilities back, and before the log line so that
    // the log shows the final values.
    ApplyVendorWorkaroundsD3D9(caps, identifier.VendorId, identifier.DriverVersion);

    // Holds both limits at or below the texture limit, whatever the earlier steps left in them.
    caps.maxCubeMapSize = std::min(caps.maxCubeMapSize, caps.maxTextureSize);
    caps.maxRenderTextureSize = std::min(caps.maxRenderTextureSize, caps.maxTextureSize);
    // Versions are packed with the major number above the minor, so a plain comparison orders
    // them: 2.0 gives 20, 3.0 gives 30.
    caps.shaderCaps = d3dCaps.PixelShaderVersion >= D3DPS_VERSION(3, 0) ? 30 : 20;
    caps.d3d9VertexShaderVersion = d3dCaps.VertexShaderVersion;
    caps.d3d9PixelShaderVersion = d3dCaps.PixelShaderVersion;

    printf_console(
        "    Caps:     Shader=%i DepthRT=%i NativeDepth=%i NativeShadow=%i DF16=%i INTZ=%i NULL=%i "
        "RESZ=%i SlowINTZ=%i\n",
        caps.shaderCaps, caps.supportsRenderTextureFormat[1] ? 1 : 0, caps.supportsNativeDepthTexture ? 1 : 0,
        caps.supportsNativeShadowMap ? 1 : 0, section.df16 ? 1 : 0, section.intz ? 1 : 0,
        section.nullFormat ? 1 : 0, section.resz ? 1 : 0, section.slowINTZ ? 1 : 0);
}

// Works on the shared section, not on a parameter, so the raw caps and the RESZ answer must
// already be there.
void ApplyVendorWorkaroundsD3D9(GraphicsCaps& caps, std::uint32_t vendorId, std::int64_t driverVersion)
{
    D3D9CapsSection& section = gSection;
    section.slowINTZ = false;
    if (vendorId == kNVIDIA && section.caps.PixelShaderVersion < D3DPS_VERSION(3, 0))
    {
        printf_console("D3D: disabling render to cubemap on pre-GeForce6\n");
        caps.supportsRenderToCubemap = false;
        printf_console("D3D: disabling shadows on pre-GeForce6\n");
        caps.supportsNativeShadowMap = false;
        caps.hasNativeShadowMap = false;
        caps.supportsNativeDepthTexture = false;
        caps.supportsRenderTextureFormat[1] = false;
        const std::uint32_t high =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(driverVersion) >> 32);
        const std::uint32_t low = static_cast<std::uint32_t>(driverVersion);
        // The low half counts only when the high halves are equal: 6.14.10.9147 matches,
        // 6.14.10.9148 does not, and 6.13 matches whatever follows.
        if (high < kBuggyDriverHigh || (high == kBuggyDriverHigh && low <= kBuggyDriverLow))
        {
            printf_console("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n");
            // Read when presentation parameters are filled in: a full-screen request is then
            // lowered to one sample.
            section.fullscreenAABroken = true;
        }
    }
    if (vendorId == kATI && section.resz)
        section.slowINTZ = true;
    // Raises small or zero answers, so later memory estimates start from at least 32.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("D3D: VRAM amount suspiciously low (less than 32MB)\n");
        caps.videoMemoryMB = 32.0f;
    }
}
