// Texture formats and uploads of the Direct3D 11 texture registry: 2D and cube levels go
// through cached staging textures and CopySubresourceRegion (the destination needs no CPU
// access); 3D textures and sub-rectangles use UpdateSubresource.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureUploadDecision.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace d3d;

namespace
{
// Ordinals compared with the d3d11FeatureLevel of the graphics caps. They are not the
// D3D_FEATURE_LEVEL constants of the native API, so the two must not be mixed.
const int kUploadLevel9_1 = 0;
const int kUploadLevel10_0 = 3;
// Upload flag: a texture a GDI surface can be made of.
const std::uint32_t kUploadGDICompatible = 1u << 2;

// GetUploadFormat indexes this table with the engine format itself, so row n must describe format
// n and rows cannot be reordered or dropped. The second column is the linear format and the third
// the sRGB one. DXGI_FORMAT_UNKNOWN in the third makes SelectUploadColumn fall back to the linear
// format.
const D3D11UploadFormat kUploadFormats[22] = {
    {0, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},
    {1, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM},
    {2, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {3, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {4, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {5, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {6, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {7, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {8, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {9, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
    {10, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
    {11, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
    {12, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
    {13, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {14, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
    {15, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {16, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {17, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {18, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {19, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {20, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {21, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM},
};
// Replaces row 1 below level 10_0. Because its format is RGBA8, UploadLevelThroughStaging widens
// the one-byte alpha texels to RGBA32 while it fills the staging texture.
const D3D11UploadFormat kAlpha8Below10 = {1, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM};
// Replaces row 9 at level 9_1. The 16-bit texels then go through ConvertToRGBA32, which keeps the
// high byte of each as a grey value.
const D3D11UploadFormat kR16At9_1 = {9, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM};
// Returned for formats outside the table, so callers can dereference the result of GetUploadFormat
// without a null test.
const D3D11UploadFormat kUnknownUpload = {22, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};

// Bytes of one mip level of one face or slice as it lies in the source data. The upload loops add
// these sizes up to find where the next level starts, so the result must agree with the layout of
// the data.
size_t LevelSize(int width, int height, int format)
{
    return CalculateImageSize(width, height, format);
}

// The shader resource view and the registered record of a texture made here.
TextureRecordD3D11* RegisterCreated(TexturesD3D11& textures, TextureID id, ID3D11Texture2D* texture,
                                    const D3D11_SHADER_RESOURCE_VIEW_DESC& viewDesc, const char* viewFailure,
                                    const std::string& viewName)
{
    // The view stays null when the texture could not be created or the view fails. The
    // registration below is made in either case, with whatever exists.
    ID3D11ShaderResourceView* view = nullptr;
    if (texture != nullptr)
    {
        const HRESULT result = GetD3D11Device()->CreateShaderResourceView(texture, &viewDesc, &view);
        if (FAILED(result))
        {
            // viewFailure is used as the format string, so each caller's text must take the
            // texture id first and then the result code, as %i and %x.
            printf_console(viewFailure, id, static_cast<unsigned>(result));
            view = nullptr;
        }
        SetD3D11DebugName(view, viewName);
    }
    return textures.RegisterUploadedTexture(id, texture, view);
}
} // namespace

// Relies on the block formats having consecutive values from DXT1 to DXT5; rows 10 to 12 of the
// upload table are the BC1, BC2 and BC3 formats.
bool IsD3DBlockFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// GDI can share a Direct3D 11 texture only when its channels are in BGRA order. The sRGB or linear
// kind is preserved, and a format that is not RGBA8 comes back unchanged.
DXGI_FORMAT SwapToBGRAFormat(DXGI_FORMAT format)
{
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM)
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    return format;
}

// Colour spaces 1 and 2 ask for the sRGB column; other values take the linear one. With colour
// space 1, row 10 gives BC1_UNORM_SRGB, while row 15 has no sRGB counterpart and gives R16_FLOAT.
DXGI_FORMAT SelectUploadColumn(const D3D11UploadFormat& row, int colorSpace)
{
    const bool sRGB = colorSpace == 1 || colorSpace == 2;
    return sRGB && row.sRGB != DXGI_FORMAT_UNKNOWN ? row.sRGB : row.linear;
}

// Fills the caps that the shared decision needs from the current device and passes the question
// on. usageMode is a reference, so a value changed by the decision is the one the caller later
// hands to each level's conversion.
TextureUploadDecision DecideD3DUpload(int format, int& usageMode, int colorSpace)
{
    TextureUploadCaps caps;
    caps.hasS3TC = GetGraphicsCaps().hasS3TC;
    caps.fixedFunctionTextureUnits = GetGraphicsCaps().maxTexUnits;
    return DecideUploadFormat(format, usageMode, colorSpace, caps);
}

// The feature-level exceptions are tested before the table is read, since they override rows 1 and
// 9. The result points to a constant of this file and is not null.
const D3D11UploadFormat* GetUploadFormat(int format)
{
    const int level = GetGraphicsCaps().d3d11FeatureLevel;
    if (format == kTexFormatAlpha8 && level < kUploadLevel10_0)
        return &kAlpha8Below10;
    if (format == kTexFormatR16 && level == kUploadLevel9_1)
        return &kR16At9_1;
    // The table is indexed directly, so this test also guards the array bounds. Format 0 is
    // refused too, although it has a row that keeps the indices aligned.
    if (format < 1 || format > 21)
    {
        printf_console("Invalid argument passed to GetUploadFormat. Returning unknown\n");
        return &kUnknownUpload;
    }
    return &kUploadFormats[format];
}

// Takes a DXGI format number. The ranges are sorted by their last value and the first one that
// reaches the format wins: 28 (R8G8B8A8_UNORM) passes 0, 4, 8 and 22 and stops at 47, giving 32
// bits. BC1_UNORM, 71, stops at 72 and gives 4. Negative numbers and those above 99 give 0.
int DXGIFormatBitsPerPixel(int format)
{
    struct Range
    {
        int last, bits;
    };
    static const Range kRanges[] = {{0, 0},  {4, 128}, {8, 96},  {22, 64}, {47, 32}, {59, 16},
                                    {65, 8}, {66, 1},  {69, 32}, {72, 4},  {78, 8},  {81, 4},
                                    {84, 8}, {86, 16}, {93, 32}, {99, 8}};
    if (format < 0)
        return 0;
    for (const Range& range : kRanges)
        if (format <= range.last)
            return range.bits;
    return 0;
}

// Source rows are tightly packed, while destination rows start destinationPitch bytes apart, so
// the target may be mapped memory with padded rows. The source length is not known here: callers
// must check it first and provide height rows of at least width * 4 bytes.
void ConvertToRGBA32(const std::uint8_t* source, std::uint8_t* destination, int width, int height,
                     int destinationPitch, int sourceFormat)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    if (sourceFormat == kTexFormatR16)
    {
        for (int y = 0; y < height; ++y)
        {
            const std::uint8_t* row = source + static_cast<size_t>(y) * width * 2;
            std::uint8_t* out = destination + static_cast<size_t>(y) * destinationPitch;
            for (int x = 0; x < width; ++x)
            {
                // A value of 0xABCD is stored as CD AB, so the texel becomes grey 0xAB with full
                // alpha.
                const std::uint8_t value = row[2 * x + 1]; // the high byte of a little-endian value
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = value;
                out[4 * x + 3] = 255;
            }
        }
        return;
    }
    if (sourceFormat == kTexFormatRGB565 || sourceFormat == kTexFormatARGB4444 ||
        sourceFormat == kTexFormatRGBA4444)
    {
        // Little-endian 16-bit texels, each channel widened by repeating its top bits.
        for (int y = 0; y < height; ++y)
        {
            const std::uint8_t* row = source + static_cast<size_t>(y) * width * 2;
            std::uint8_t* out = destination + static_cast<size_t>(y) * destinationPitch;
            for (int x = 0; x < width; ++x)
            {
                const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
                std::uint8_t* p = out + 4 * x;
                if (sourceFormat == kTexFormatRGB565)
                {
                    // Repeating the top bits makes full intensity reach 255 where a plain shift
                    // would stop at 248: red 31 gives 248 | 7 = 255, and red 16 gives 128 | 4 =
                    // 132. Green has six bits, hence its different shifts.
                    const unsigned r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
                    p[0] = std::uint8_t((r << 3) | (r >> 2));
                    p[1] = std::uint8_t((g << 2) | (g >> 4));
                    p[2] = std::uint8_t((b << 3) | (b >> 2));
                    p[3] = 255;
                    continue;
                }
                // The two 4-bit layouts differ in where alpha sits. The value 0xF123 read alpha
                // first is a=15, r=1, g=2, b=3; read alpha last it is r=15, g=1, b=2, a=3.
                const bool alphaFirst = sourceFormat == kTexFormatARGB4444;
                const unsigned a = alphaFirst ? v >> 12 : v & 15u;
                const unsigned r = alphaFirst ? (v >> 8) & 15u : v >> 12;
                const unsigned g = alphaFirst ? (v >> 4) & 15u : (v >> 8) & 15u;
                const unsigned b = alphaFirst ? v & 15u : (v >> 4) & 15u;
                // Multiplying by 17 puts the four bits in both halves of the byte, so 0 stays 0, 1
                // becomes 17 and 15 becomes 255.
                p[0] = std::uint8_t(r * 17u);
                p[1] = std::uint8_t(g * 17u);
                p[2] = std::uint8_t(b * 17u);
                p[3] = std::uint8_t(a * 17u);
            }
        }
        return;
    }
    // The remaining formats are left to the image blit. The cast only satisfies the constructor,
    // since this image is used as the source of the blit.
    ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, sourceFormat), sourceFormat,
                        const_cast<std::uint8_t*>(source));
    ImageReference to(width, height, destinationPitch, kTexFormatRGBA32, destination);
    to.BlitImage(from);
}

// Looks in the cache without creating anything; null means there is no such texture. The format is
// a DXGI number and the size is that of the staging texture's top level, which can be larger than
// the uploaded level.
ID3D11Texture2D* TexturesD3D11::FindStagingTexture(int width, int height, int format, int mips) const
{
    // Must stay identical to the key built in UploadLevelThroughStaging: width in bits 0-15,
    // height from 16, format from 32 and mip count from 48. A 256x128 texture of format 28 with
    // one mip has the key 0x0001001C00800100. Direct3D 11 limits 2D textures to 16384 texels a
    // side, so the fields do not overlap.
    const std::uint64_t key = (static_cast<std::uint64_t>(mips) << 48) |
                              (static_cast<std::uint64_t>(format) << 32) |
                              (static_cast<std::uint64_t>(height) << 16) | static_cast<std::uint64_t>(width);
    auto found = m_Staging.find(key);
    return found != m_Staging.end() ? found->second : nullptr;
}

// Writes one level into a cached staging texture and queues a copy into the given subresource of
// the destination. The level is decompressed, converted or copied raw according to the source
// format and the staging format. dataSize counts the bytes from data to the end of the whole
// source, not just this level.
void TexturesD3D11::UploadLevelThroughStaging(const std::uint8_t* data, size_t dataSize, int format,
                                              int width, int height, bool decompress,
                                              ID3D11Texture2D* destination, DXGI_FORMAT dxgiFormat,
                                              int usageMode, int colorSpace, bool gdi, unsigned subresource)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr || destination == nullptr)
        return;
    // The destination of a GDI upload was created in BGRA order, and the copy needs both textures
    // in the same format family. This comes before the cache key and the conversion choice, which
    // both depend on the swapped format.
    if (gdi)
        dxgiFormat = SwapToBGRAFormat(dxgiFormat);
    int stagingWidth = width, stagingHeight = height, stagingMips = 1;
    if (decompress)
    {
        // Decompression produces whole 4x4 blocks, so small levels need room for at least one. A
        // 2x1 level uses a 4x4 staging texture, and the box at the final copy cuts it back to 2x1.
        stagingWidth = std::max(stagingWidth, 4);
        stagingHeight = std::max(stagingHeight, 4);
    }
    else if (IsD3DBlockFormat(format))
        while (stagingWidth < 4 || stagingHeight < 4)
        {
            // A block-compressed texture needs a top level of whole blocks, yet the smallest
            // levels are below 4 texels. Doubling both sides and adding a mip makes the last mip
            // exactly the wanted level: 1x1 becomes a 4x4 texture with 3 mips, and 8x2 becomes
            // 16x4 with 2.
            stagingWidth *= 2;
            stagingHeight *= 2;
            ++stagingMips;
        }
    // Built from the staging size, not the level size, so different levels can share one texture,
    // such as decompressed levels of 1x1 and 2x2.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(stagingMips) << 48) | (static_cast<std::uint64_t>(dxgiFormat) << 32) |
        (static_cast<std::uint64_t>(stagingHeight) << 16) | static_cast<std::uint64_t>(stagingWidth);
    ID3D11Texture2D* staging = nullptr;
    auto found = m_Staging.find(key);
    if (found != m_Staging.end())
        staging = found->second;
    else
    {
        const HRESULT result = CreateD3D11StagingTexture(stagingWidth, stagingHeight, stagingMips, dxgiFormat,
                                                         D3D11_CPU_ACCESS_WRITE, &staging);
        if (FAILED(result))
        {
            printf_console("d3d11: failed to create staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width,
                           height, static_cast<int>(dxgiFormat), static_cast<unsigned>(result));
            return;
        }
        SetD3D11DebugName(
            staging, Format("Staging-Texture2D-%dx%d-fmt%d", width, height, static_cast<int>(dxgiFormat)));
        // Entered only after a successful creation, so a failure is not remembered and the next
        // upload of this kind tries again.
        m_Staging.emplace(key, staging);
    }
    // The level is written to the last mip. That is mip 0 except for small block levels, where the
    // loop above added larger mips over it.
    const UINT last = static_cast<UINT>(stagingMips - 1);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Mapping a staging texture for writing waits until the GPU has finished with it. This lets
    // one cached texture serve successive levels without overwriting data that an earlier queued
    // copy has still to read.
    const HRESULT mapResult = context->Map(staging, last, D3D11_MAP_WRITE, 0, &mapped);
    if (FAILED(mapResult))
    {
        printf_console("d3d11: failed to map staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height,
                       static_cast<int>(dxgiFormat), static_cast<unsigned>(mapResult));
        return;
    }
    std::uint8_t* target = static_cast<std::uint8_t*>(mapped.pData);
    // Shifting back undoes the doubling: a 2x2 block level in a 4x4 texture with 2 mips gives 4 >>
    // 1 = 2.
    const int levelWidth = std::max(stagingWidth >> last, 1);
    const int levelHeight = std::max(stagingHeight >> last, 1);
    const size_t rowBytes = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, format));
    // Formats that the image converter may handle. The excluded ones, among them the block formats
    // and the table's float rows, fall through to the raw copy unless an earlier branch takes
    // them.
    const bool plainFormat = !IsD3DBlockFormat(format) && format != kTexFormatR16 &&
                             !(format >= 15 && format <= 17) && format != 6 &&
                             !(format >= 18 && format <= 20) && format != 23;
    if (decompress)
    {
        std::vector<std::uint8_t> temporary;
        int temporaryPitch = 0;
        if (DecompressForUpload(width, height, format, data, dataSize, temporary, temporaryPitch, usageMode,
                                colorSpace, 0))
        {
            // The decompressed image has its sides rounded up to multiples of 4, with 4 as the
            // least: a side of 5 gives 8 and a side of 1 gives 4.
            ImageReference from(std::max(4, (width + 3) & ~3), std::max(4, (height + 3) & ~3), temporaryPitch,
                                kTexFormatRGBA32, temporary.data());
            ImageReference to(levelWidth, levelHeight, static_cast<int>(mapped.RowPitch), kTexFormatRGBA32,
                              target);
            to.BlitImage(from);
        }
    }
    else if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM &&
             (format == kTexFormatR16 || format == kTexFormatRGB565 || format == kTexFormatARGB4444 ||
              format == kTexFormatRGBA4444))
    {
        // Each format of this branch has two bytes a texel. ConvertToRGBA32 cannot check the
        // length, so it is done here.
        if (dataSize >= static_cast<size_t>(width) * height * 2)
            ConvertToRGBA32(data, target, width, height, static_cast<int>(mapped.RowPitch), format);
    }
    else if (plainFormat)
    {
        // The engine format that matches the staging memory. When the staging format is neither
        // RGBA8 nor BGRA8 the texels keep their source format, as alpha textures do in an A8
        // texture.
        int destinationFormat = format;
        if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM)
            destinationFormat = kTexFormatRGBA32;
        else if (dxgiFormat == DXGI_FORMAT_B8G8R8A8_UNORM)
            destinationFormat = kTexFormatBGRA32;
        if (dataSize >= rowBytes * static_cast<size_t>(height))
        {
            ImageReference from(width, height, static_cast<int>(rowBytes), format,
                                const_cast<std::uint8_t*>(data));
            ImageReference to(levelWidth, levelHeight, static_cast<int>(mapped.RowPitch), destinationFormat,
                              target);
            // A false result means that no conversion was made, and the plain blit then brings the
            // texels into the destination format.
            if (!ConvertForUpload(from, to, destinationFormat, usageMode, colorSpace, width, height))
                to.BlitImage(from);
        }
    }
    else
    {
        // For block formats a row is a row of blocks, not of texels. A 16x16 DXT1 level has 128
        // bytes in 16 / 4 = 4 rows of 32 bytes. A 2x2 level is raised to 4 texel rows first, so it
        // counts as one block row instead of none.
        const size_t size = LevelSize(width, height, format);
        size_t rows = static_cast<size_t>(std::max(stagingHeight >> last, IsD3DBlockFormat(format) ? 4 : 1));
        if (IsD3DBlockFormat(format))
            rows /= 4;
        // Every byte read lies in the level's data and every byte written in the mapped level.
        if (rows > 0 && size <= dataSize && size / rows <= mapped.RowPitch &&
            (rows - 1) * mapped.RowPitch + size / rows <= mapped.DepthPitch)
        {
            // The driver may pad mapped rows. A single copy is right only when the pitch equals
            // the packed row; with rows of 200 bytes and a pitch of 256, each row is copied alone
            // and its last 56 bytes are left untouched.
            if (size == rows * mapped.RowPitch)
                std::memcpy(target, data, size);
            else
                for (size_t row = 0; row < rows; ++row)
                    std::memcpy(target + row * mapped.RowPitch, data + row * (size / rows), size / rows);
        }
    }
    // The staging texture must be unmapped before the copy, because Direct3D 11 cannot copy from a
    // resource that is still mapped.
    context->Unmap(staging, last);
    if (decompress)
    {
        // The staging texture can be larger than the level here, so the copy is limited to the
        // level's own size. The other path needs no box, since its last mip has exactly that size.
        D3D11_BOX box;
        box.right = static_cast<UINT>(width);
        box.bottom = static_cast<UINT>(height);
        context->CopySubresourceRegion(destination, subresource, 0, 0, 0, staging, last, &box);
    }
    else
        context->CopySubresourceRegion(destination, subresource, 0, 0, 0, staging, last, nullptr);
}

// The first upload of an id creates the texture, its view and its record; later uploads reuse them
// and only copy levels. Size, mip count, format and flags therefore have to match those of the
// first call. Levels lie one after another in data, largest first.
void TexturesD3D11::UploadTexture2D(TextureID id, int dimension, const std::uint8_t* data, int dataSize,
                                    int width, int height, int format, int mipCount,
                                    std::uint32_t uploadFlags, int usageMode, int colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    const TextureUploadDecision decision = DecideD3DUpload(format, usageMode, colorSpace);
    // The row describes the texture, while format goes on describing the source bytes. They part
    // when the data is decompressed: the texture is then RGBA8, but offsets and sizes still follow
    // the compressed format.
    const D3D11UploadFormat& row = *GetUploadFormat(decision.decompress ? kTexFormatRGBA32 : format);
    const bool gdi = (uploadFlags & kUploadGDICompatible) != 0;
    TextureRecordD3D11* record = FindTextureRecordD3D11(id);
    ID3D11Texture2D* texture = record != nullptr ? record->texture : nullptr;
    // The test is on the record, not on its texture, so an id that is registered without a texture
    // is not created again and the upload ends at the null test below.
    if (record == nullptr)
    {
        const DXGI_FORMAT column = SelectUploadColumn(row, colorSpace);
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = static_cast<UINT>(mipCount);
        desc.Format = gdi ? SwapToBGRAFormat(column) : column;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        // Direct3D 11 accepts the GDI-compatible flag only on a BGRA texture that can also be a
        // render target, so the format, this bind flag and the misc flag must change together.
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (gdi ? D3D11_BIND_RENDER_TARGET : 0);
        desc.MiscFlags = gdi ? D3D11_RESOURCE_MISC_GDI_COMPATIBLE : 0;
        ID3D11Device* device = GetD3D11Device();
        const HRESULT result = device != nullptr ? device->CreateTexture2D(&desc, nullptr, &texture) : E_FAIL;
        if (FAILED(result))
        {
            printf_console("d3d11: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", id,
                           width, height, mipCount, static_cast<int>(column), static_cast<unsigned>(result));
            texture = nullptr;
        }
        SetD3D11DebugName(texture, Format("Texture2D-%d-%dx%d", id, width, height));
        D3D11_SHADER_RESOURCE_VIEW_DESC view;
        view.Format = desc.Format;
        view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        view.MipLevels = desc.MipLevels;
        RegisterCreated(*this, id, texture, view, "d3d11: failed to create 2D texture view id=%i [%x]\n",
                        Format("Texture2D-SRV-%d-%dx%d", id, width, height));
    }
    // Without data the texture is still created and registered, only its contents are left unset.
    if (texture == nullptr || data == nullptr)
        return;
    // For a 4x4 RGBA32 texture with three levels the sizes are 64, 16 and 4 bytes, read from
    // offsets 0, 64 and 80.
    size_t offset = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t size = LevelSize(width, height, format);
        // A level past the end of the data is not read.
        if (dataSize < 0 || offset + size > static_cast<size_t>(dataSize))
            break;
        // The staging format is the linear one even when the texture is sRGB. Both belong to the
        // same format family, so the copy moves the bytes unchanged, and one cached staging
        // texture serves both kinds.
        UploadLevelThroughStaging(data + offset, static_cast<size_t>(dataSize) - offset, format, width,
                                  height, decision.decompress, texture, row.linear, usageMode, colorSpace,
                                  gdi, static_cast<unsigned>(level));
        offset += size;
        // Each side halves on its own and stops at 1, so 8x2 continues as 4x1, 2x1 and 1x1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

// Data holds six faces that start faceDataSize bytes apart, each with its levels from the largest
// down. Levels too large for the device are left out, so the texture can be smaller than the size
// asked for.
void TexturesD3D11::UploadTextureCube(TextureID id, const std::uint8_t* data, int dataSize, int faceDataSize,
                                      int size, int format, int mipCount, std::uint32_t, int colorSpace)
{
    if (size <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    // Cube maps receive no usage mode; the variable exists because the decision takes it by
    // reference.
    int usageMode = 0;
    const TextureUploadDecision decision = DecideD3DUpload(format, usageMode, colorSpace);
    const D3D11UploadFormat& row = *GetUploadFormat(decision.decompress ? kTexFormatRGBA32 : format);
    const int maxSize = GetGraphicsCaps().maxCubeMapSize;
    const int requested = size;
    size_t skipped = 0;
    // Drops top levels until the size fits. With a limit of 2048, a 4096 cube of 13 levels becomes
    // a 2048 cube of 12, and skipped holds the bytes of the 4096 level of one face.
    while (size > maxSize && mipCount > 0)
    {
        skipped += LevelSize(size, size, format);
        size /= 2;
        --mipCount;
    }
    // Reached when the levels ran out before the size fitted, as with an oversized cube that has a
    // single level. The message reports the size first asked for, because size has been halved by
    // now.
    if (mipCount <= 0 || size <= 0)
    {
        ErrorString(
            Format(
                "Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported "
                "by hardware: %d\n\tCubemap size: %d\nPossible solutions include enabling mip mapping on "
                "the cubemap or reducing cubemap resolution.",
                maxSize, requested)
                .c_str());
        return;
    }
    TextureRecordD3D11* record = FindTextureRecordD3D11(id);
    ID3D11Texture2D* texture = record != nullptr ? record->texture : nullptr;
    if (record == nullptr)
    {
        const DXGI_FORMAT column = SelectUploadColumn(row, colorSpace);
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = desc.Height = static_cast<UINT>(size);
        desc.MipLevels = static_cast<UINT>(mipCount);
        // A cube map is an array of six 2D textures; the misc flag below is what lets the view
        // present them to shaders as one cube.
        desc.ArraySize = 6;
        desc.Format = column;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
        ID3D11Device* device = GetD3D11Device();
        const HRESULT result = device != nullptr ? device->CreateTexture2D(&desc, nullptr, &texture) : E_FAIL;
        if (FAILED(result))
        {
            printf_console("d3d11: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", id,
                           size, mipCount, static_cast<int>(column), static_cast<unsigned>(result));
            texture = nullptr;
        }
        SetD3D11DebugName(texture, Format("TextureCube-%d-%dx%d", id, size, size));
        D3D11_SHADER_RESOURCE_VIEW_DESC view;
        view.Format = column;
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        view.MipLevels = desc.MipLevels;
        RegisterCreated(*this, id, texture, view, "d3d11: failed to create Cube texture view id=%i [%x]\n",
                        Format("TextureCube-SRV-%d-%d", id, size));
    }
    if (texture == nullptr || data == nullptr || dataSize < 0 || faceDataSize < 0)
        return;
    for (int face = 0; face < 6; ++face)
    {
        // The skipped bytes are added for each face, because each face's data begins with its own
        // copy of the dropped levels.
        size_t offset = static_cast<size_t>(face) * static_cast<size_t>(faceDataSize) + skipped;
        int levelSize = size;
        for (int level = 0; level < mipCount; ++level)
        {
            const size_t bytes = LevelSize(levelSize, levelSize, format);
            // Ends this face only; the next one computes its offset afresh. The limit is the end
            // of the whole data, not the end of the face.
            if (offset + bytes > static_cast<size_t>(dataSize))
                break;
            // Subresources are numbered through all levels of a face before the next face. With 12
            // levels, level 3 of face 2 is 2 * 12 + 3 = 27. The reduced mipCount must be used, as
            // the texture was created with it.
            UploadLevelThroughStaging(data + offset, static_cast<size_t>(dataSize) - offset, format,
                                      levelSize, levelSize, decision.decompress, texture, row.linear,
                                      usageMode, colorSpace, false,
                                      static_cast<unsigned>(face * mipCount + level));
            offset += bytes;
            levelSize = std::max(levelSize / 2, 1);
        }
    }
}

// Creates the volume on the first upload and then writes each level with all its slices in one
// call. There is no colour space parameter, so texture and view take the linear format, and block
// data is not decompressed.
void TexturesD3D11::UploadTexture3D(TextureID id, const std::uint8_t* data, int dataSize, int width,
                                    int height, int depth, int format, int mipCount, std::uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    const D3D11UploadFormat& row = *GetUploadFormat(format);
    TextureRecordD3D11* record = FindTextureRecordD3D11(id);
    ID3D11Texture3D* texture = record != nullptr ? record->texture : nullptr;
    if (record == nullptr)
    {
        D3D11_TEXTURE3D_DESC desc;
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.Depth = static_cast<UINT>(depth);
        desc.MipLevels = static_cast<UINT>(mipCount);
        desc.Format = row.linear;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Device* device = GetD3D11Device();
        const HRESULT result = device != nullptr ? device->CreateTexture3D(&desc, nullptr, &texture) : E_FAIL;
        if (FAILED(result))
        {
            printf_console("d3d11: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", id,
                           width, height, depth, mipCount, static_cast<int>(row.linear),
                           static_cast<unsigned>(result));
            texture = nullptr;
        }
        SetD3D11DebugName(texture, Format("Texture3D-%d-%dx%dx%d", id, width, height, depth));
        D3D11_SHADER_RESOURCE_VIEW_DESC view;
        view.Format = row.linear;
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        view.MipLevels = desc.MipLevels;
        RegisterCreated(*this, id, texture, view, "d3d11: failed to create 3D texture view id=%i [%x]\n",
                        Format("Texture3D-SRV-%d-%dx%dx%d", id, width, height, depth));
    }
    ID3D11DeviceContext* context = GetD3D11Context();
    if (texture == nullptr || data == nullptr || context == nullptr || dataSize < 0)
        return;
    // Decided by the texture's format, not the source's, so 24-bit and 16-bit sources are widened,
    // and data already in RGBA32 takes the same path.
    const bool convert = row.linear == DXGI_FORMAT_R8G8B8A8_UNORM;
    std::vector<std::uint8_t> buffer;
    // Sized once for the largest level. Smaller levels fill only its beginning, so the buffer is
    // not resized in the loop.
    if (convert)
        buffer.resize(static_cast<size_t>(width) * height * depth * 4);
    size_t offset = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t sliceBytes = LevelSize(width, height, format);
        // A level is sent only when all its slices lie in the data; otherwise it and the smaller
        // ones keep what they held.
        if (offset + sliceBytes * depth > static_cast<size_t>(dataSize))
            break;
        const std::uint8_t* source = data + offset;
        UINT pitch = static_cast<UINT>(GetRowBytesFromWidthAndFormat(width, format));
        if (convert)
        {
            // Converted slices are packed without gaps, width * height * 4 bytes apart. This has
            // to agree with the row and slice pitches given to UpdateSubresource below.
            for (int slice = 0; slice < depth; ++slice)
                ConvertToRGBA32(data + offset + slice * sliceBytes,
                                buffer.data() + static_cast<size_t>(slice) * width * height * 4, width,
                                height, width * 4, format);
            source = buffer.data();
            pitch = static_cast<UINT>(width * 4);
        }
        // The null box updates the whole level. The call has taken its copy of the data when it
        // returns, so the buffer can be refilled for the next level.
        context->UpdateSubresource(texture, static_cast<UINT>(level), nullptr, source, pitch,
                                   pitch * static_cast<UINT>(height));
        offset += sliceBytes * depth;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Depth halves with the other sides, unlike the layers of an array: 8x8x4 is followed by
        // 4x4x2, 2x2x1 and 1x1x1.
        depth = std::max(depth / 2, 1);
    }
}

// Replaces a rectangle of one level in a texture that already exists; an unknown id is ignored.
// The source holds only the rectangle, with tightly packed rows. The mip level serves directly as
// the subresource index, which holds for a texture without array slices.
void TexturesD3D11::UploadTextureSubData2D(TextureID id, const std::uint8_t* data, int dataSize, int mipLevel,
                                           int x, int y, int width, int height, int format, int)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    TextureRecordD3D11* record = FindTextureRecordD3D11(id);
    // Negative positions must be refused before the casts below, which would turn them into huge
    // unsigned coordinates.
    if (context == nullptr || record == nullptr || record->texture == nullptr || data == nullptr ||
        width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    D3D11_BOX box;
    box.left = static_cast<UINT>(x);
    box.top = static_cast<UINT>(y);
    // Right and bottom are exclusive: x = 8 with a width of 4 gives right = 12 and covers texels 8
    // to 11.
    box.right = static_cast<UINT>(x + width);
    box.bottom = static_cast<UINT>(y + height);
    const D3D11UploadFormat& row = *GetUploadFormat(format);
    const size_t rowBytes = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, format));
    // The update is all or nothing: when the data is shorter than the whole rectangle, the texture
    // is left as it was.
    if (dataSize < 0 || rowBytes * static_cast<size_t>(height) > static_cast<size_t>(dataSize))
        return;
    // An RGBA8 texture needs four bytes a texel whatever the source has, so the rectangle is
    // converted into a temporary buffer first. Other formats are sent as they are, with the
    // source's own row size as the pitch.
    if (row.linear == DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        std::vector<std::uint8_t> converted(static_cast<size_t>(width) * height * 4);
        ConvertToRGBA32(data, converted.data(), width, height, width * 4, format);
        context->UpdateSubresource(record->texture, static_cast<UINT>(mipLevel), &box, converted.data(),
                                   static_cast<UINT>(width * 4), 0);
    }
    else
        context->UpdateSubresource(record->texture, static_cast<UINT>(mipLevel), &box, data,
                                   static_cast<UINT>(rowBytes), 0);
}
