/*
 * Keeps a cube map as a 2D texture with six square images, and adds mipmap building, upload, seam
 * removal and serialization on top of the base class. Pixel changes are made in the CPU copy,
 * which is unshared first; the device sees them at the next upload. Seam removal reads each mip
 * level into float buffers, blends them across the twelve cube edges with the tables below, and
 * writes them back. Crunched data is unpacked into a temporary DXT buffer during upload, and the
 * stored block stays crunched.
 */
#include "Runtime/Textures/Cubemap.h"

#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageAccess.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void RegisterCubemapClass()
{
    Cubemap::RegisterClass();
}

// The constructor of the static object runs during static initialisation, so the class callback is
// registered without an explicit call from elsewhere.
struct CubemapClassHooks
{
    CubemapClassHooks()
    {
        RegisterInitializeClassCallback(Cubemap::GetClassIDStatic(), &RegisterCubemapClass, nullptr, nullptr,
                                        nullptr);
    }
} s_CubemapClassHooks;

// A power of two has a single bit set, so 64 & 63 is 0 while 96 & 95 is 64. Zero would pass that
// test too, hence value > 0.
bool IsCubemapPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The four-segment curves of stored colour space 2.
float CubemapCurveToLinear(float x)
{
    if (x < 0.0f)
        return 0.0f;
    // The segments join without a step: 0.25 maps to 0.0625, 0.375 to 0.125, 0.75 to 0.5 and 1 to
    // 1. CubemapCurveFromLinear switches at exactly those results, so a change here needs the
    // matching change there.
    if (x < 0.25f)
        return x * 0.25f;
    if (x < 0.375f)
        return (x - 0.25f) * 0.5f + 0.0625f;
    if (x < 0.75f)
        return x - 0.375f + 0.125f;
    if (x < 1.0f)
        return (x - 0.75f) * 2.0f + 0.5f;
    return std::pow(x, 2.2f);
}

// Undoes CubemapCurveToLinear for values from 0 up: 0.5 becomes 0.25 there, and 0.25 - 0.125 +
// 0.375 gives 0.5 again here. Negative input is 0 in both directions, so it doesn't survive a
// round trip.
float CubemapCurveFromLinear(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.0625f)
        return x * 4.0f;
    if (x < 0.125f)
        return (x - 0.0625f) * 2.0f + 0.25f;
    if (x < 0.5f)
        return x - 0.125f + 0.375f;
    if (x < 1.0f)
        return (x - 0.5f) * 0.5f + 0.75f;
    return std::pow(x, 1.0f / 2.2f);
}

// Cube corner numbers of each face's TL, TR, BL and BR texels.
const int kCubeCornerOfFace[6][4] = {{7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7},
                                     {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0}};
// The neighbour (face, side) of each face side: left 0, right 1, top 2, bottom 3.
const int kCubeEdgeNeighbour[6][4][2] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}}, {{5, 1}, {4, 0}, {2, 0}, {3, 0}}, {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}}, {{1, 1}, {0, 0}, {2, 3}, {3, 2}}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};
// The edges in processing order, as (face, side).
const int kCubeEdgeOrder[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                   {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3}};

// Texel j of a side is the start plus j times (dx, dy); adding k times (ix, iy) moves k texels
// away from the border into the face.
struct CubeEdgeWalk
{
    int x, y;   // start texel
    int dx, dy; // step along the side
    int ix, iy; // step inward
};

// Plain walks run downwards or to the right. Reversed ones begin at the far end and keep the same
// inward step. A side other than 0, 1 or 2 is taken as the bottom.
CubeEdgeWalk CubeSideWalk(int side, int n, bool reversed)
{
    const int last = n - 1;
    switch (side)
    {
    case 0:
        return reversed ? CubeEdgeWalk{0, last, 0, -1, 1, 0} : CubeEdgeWalk{0, 0, 0, 1, 1, 0};
    case 1:
        return reversed ? CubeEdgeWalk{last, last, 0, -1, -1, 0} : CubeEdgeWalk{last, 0, 0, 1, -1, 0};
    case 2:
        return reversed ? CubeEdgeWalk{last, 0, -1, 0, 0, 1} : CubeEdgeWalk{0, 0, 1, 0, 0, 1};
    default:
        return reversed ? CubeEdgeWalk{last, last, -1, 0, 0, -1} : CubeEdgeWalk{0, last, 1, 0, 0, -1};
    }
}

float* CubeTexel(float* face, int n, int channels, int x, int y)
{
    return face + (size_t(y) * size_t(n) + size_t(x)) * size_t(channels);
}

// The weight is 1 at t = 1 and 0 at t = 0. Types 1 and 3 are linear, the others follow a
// smoothstep: t = 0.25 gives 0.25 or 2.5 * 0.0625 = 0.15625.
double CubeEdgeWeight(int fixupType, double t)
{
    return (fixupType == 1 || fixupType == 3) ? t : (3.0 - 2.0 * t) * t * t;
}
} // namespace

// Works in place on six tightly packed faces of interleaved floats, and changes nothing if one of
// them is null. Corners are settled before edges, since a corner belongs to three faces and an
// edge pass only sees two.
void FixupCubeEdges(float* const faces[6], int side, int channels, int fixupType, int fixupWidth)
{
    if (fixupType == 0 || fixupWidth == 0 || side < 1 || channels < 1)
        return;
    for (int f = 0; f < 6; ++f)
        if (faces[f] == nullptr)
            return;
    // The only texel of a 1 x 1 face touches all of its corners, so the six faces share one mean.
    // This stands before the type test below, so types from 5 up get it as well.
    if (side == 1)
    {
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int f = 0; f < 6; ++f)
                sum += faces[f][c];
            const float mean = sum / 6.0f;
            for (int f = 0; f < 6; ++f)
                faces[f][c] = mean;
        }
        return;
    }
    if (fixupType >= 5)
        return;
    const int n = side;
    const int cornerX[4] = {0, n - 1, 0, n - 1};
    const int cornerY[4] = {0, 0, n - 1, n - 1};
    for (int corner = 0; corner < 8; ++corner)
    {
        float* texels[3] = {};
        int found = 0;
        for (int f = 0; f < 6 && found < 3; ++f)
            for (int k = 0; k < 4 && found < 3; ++k)
                if (kCubeCornerOfFace[f][k] == corner)
                    texels[found++] = CubeTexel(faces[f], n, channels, cornerX[k], cornerY[k]);
        if (found != 3)
            continue;
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f + texels[0][c];
            sum = sum + texels[1][c];
            sum = sum + texels[2][c];
            const float mean = sum * 0.33333334f;
            for (float* texel : texels)
                texel[c] = mean;
        }
    }
    // With n = 2 each texel is a corner and is already done.
    if (n <= 2)
        return;
    // Half a face at most, so blends from opposite sides can't overlap. For n = 8 and a width of 6
    // the depth is 4, and k runs from 1 to 3.
    const int depth = std::min(n / 2, fixupWidth);
    for (const auto& edge : kCubeEdgeOrder)
    {
        const int face = edge[0], faceSide = edge[1];
        const int otherFace = kCubeEdgeNeighbour[face][faceSide][0];
        const int otherSide = kCubeEdgeNeighbour[face][faceSide][1];
        // The two faces may number their shared border in opposite directions. The top of face 0
        // runs from corner 7 to 6, but its neighbour, the right side of face 2, runs from 6 to 7;
        // sides 2 + 1 = 3, so the second walk is reversed. With n = 4 and j = 1, texel (1, 0) then
        // meets (3, 2).
        const bool reversed = faceSide == otherSide || faceSide + otherSide == 3;
        const CubeEdgeWalk a = CubeSideWalk(faceSide, n, false);
        const CubeEdgeWalk b = CubeSideWalk(otherSide, n, reversed);
        // Both ends are left out, because they hold the corner means.
        for (int j = 1; j <= n - 2; ++j)
        {
            const int ax = a.x + j * a.dx, ay = a.y + j * a.dy;
            const int bx = b.x + j * b.dx, by = b.y + j * b.dy;
            float* e = CubeTexel(faces[face], n, channels, ax, ay);
            float* g = CubeTexel(faces[otherFace], n, channels, bx, by);
            for (int c = 0; c < channels; ++c)
            {
                const double average = (double(e[c]) + double(g[c])) * 0.5;
                // Both differences must be taken before the border texels are overwritten. With e
                // = 1 and g = 0 the average is 0.5, deltaE is 0.5 and deltaG is -0.5, so the inner
                // texels of one face sink while those of the other rise.
                const double deltaE = double(e[c]) - average;
                const double deltaG = double(g[c]) - average;
                e[c] = float(average);
                g[c] = float(average);
                for (int k = 1; k < depth; ++k)
                {
                    const double t = double(depth - k) / double(depth);
                    const double w = CubeEdgeWeight(fixupType, t);
                    float* innerE = CubeTexel(faces[face], n, channels, ax + k * a.ix, ay + k * a.iy);
                    float* innerG = CubeTexel(faces[otherFace], n, channels, bx + k * b.ix, by + k * b.iy);
                    // Types 3 and 4 pull an inner texel towards the border average itself, which
                    // flattens detail near the edge. The others shift it by a share of the
                    // border's own change, so differences between neighbouring texels largely
                    // remain.
                    const bool recompute = fixupType == 3 || fixupType == 4;
                    const double dE = recompute ? double(innerE[c]) - average : deltaE;
                    const double dG = recompute ? double(innerG[c]) - average : deltaG;
                    innerE[c] = float(double(innerE[c]) - w * dE);
                    innerG[c] = float(double(innerG[c]) - w * dG);
                }
            }
        }
    }
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(6) {}

Cubemap::~Cubemap() = default;

// The imageCount argument is ignored and 6 is passed on. Both checks come before the base call, so
// a refused size leaves the texture as it was; 64 x 32 passes the first check and fails the
// second.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount,
                          int mipCount, intptr_t nativeTexture)
{
    if (!IsCubemapPowerOfTwo(width) || !IsCubemapPowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, 6, mipCount, nativeTexture);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    TextureDataBlock* block = GetTextureData();
    if (block == nullptr || block->GetImageCount() != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    // Fetched again because unsharing may have put another block in place of the one checked
    // above.
    block = GetTextureData();
    for (int face = 0; face < 6; ++face)
        CreateMipMap(block->GetImageData(face), block->GetWidth(), block->GetWidth(), 1, block->GetFormat());
}

void Cubemap::UploadTexture(bool dontUseSubImage)
{
    // Only reports the mismatch; the upload still goes on.
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != 6)
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    UnshareTextureData();
    TextureDataBlock* block = GetTextureData();
    if (block == nullptr || !IsGfxDevice())
        return;
    // The product is formed in 64 bits and capped at the bytes the block holds, so the device
    // isn't told of more data than there is.
    int totalSize = int(std::min<int64_t>(int64_t(block->GetImageSize()) * 6, int64_t(block->GetDataSize())));
    int faceSize = block->GetImageSize();
    TextureFormat format = block->GetFormat();
    const uint8_t* data = block->GetData();
    uint8_t* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        int size = 0;
        TextureFormat unpacked = format;
        decrunched = DecompressCrunchedTexture(format, data, totalSize, GetGLWidth(), GetGLHeight(),
                                               CountMipmaps(), 6, size, unpacked);
        if (decrunched == nullptr)
        {
            ErrorStringObject("Decrunching failed.", GetInstanceID());
            return;
        }
        // From here on the unpacked buffer stands in for the block's data, so size, face size and
        // format have to change with it.
        data = decrunched;
        totalSize = size;
        faceSize = size / 6;
        format = unpacked;
    }
    GfxDevice& device = GetGfxDevice();
    block->Acquire();
    // The first upload, or a caller that rules out sub-image updates, sets the additional flag
    // bit; m_IsUploaded below makes later calls go without it.
    const uint32_t flags = (dontUseSubImage || !m_IsUploaded) ? 3u : 1u;
    FlushHeldDraws();
    device.UploadTextureCube(m_TexID, data, totalSize, faceSize, GetGLWidth(), format, CountMipmaps(), flags,
                             GetActiveTextureColorSpace());
    // Hands back the reference taken by Acquire above. The failed-decrunch exit comes before
    // Acquire, so it has nothing to release.
    device.ReleaseSharedTextureData(block);
    Texture::RegisterTextureID(m_TexID, this);
    // Set on each upload ahead of ApplySettings, so a wrap mode chosen earlier doesn't last.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_IsUploaded = true;
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
    if (decrunched != nullptr)
        free_alloc_internal(decrunched, kMemTempAlloc);
}

// Blends the seams of each mip level in the CPU copy; nothing is uploaded here. Without mipmaps,
// or with a width of 0, the pixels stay as they are.
void Cubemap::FixupEdgesSeamless(int fixupWidth)
{
    UnshareTextureData();
    if (!HasMipMap() || fixupWidth == 0)
        return;
    const int side = GetDataWidth();
    if (side <= 0)
        return;
    float* faces[6] = {};
    // Sized for level 0 with four floats per texel, 1 MiB per face at side 256. Smaller levels
    // reuse the buffers, packed at their own side length.
    const size_t bytes = size_t(side) * size_t(side) * 4 * sizeof(float);
    for (int f = 0; f < 6; ++f)
    {
        faces[f] = static_cast<float*>(malloc_internal(
            bytes, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (faces[f] == nullptr)
        {
            ErrorStringObject("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation",
                              GetInstanceID());
            // Frees just the faces allocated before the one that failed.
            for (int g = 0; g < f; ++g)
                free_alloc_internal(faces[g], kMemDefault);
            return;
        }
    }
    const TextureColorSpace space = GetStoredColorSpace();
    const int levels = CountMipmaps();
    for (int mip = 0, levelSide = side; mip < levels; ++mip, levelSide = std::max(levelSide / 2, 1))
    {
        ImageReference references[6];
        bool drawable = true;
        for (int f = 0; f < 6 && drawable; ++f)
            drawable = GetWriteImageReference(&references[f], f, mip);
        if (!drawable)
        {
            // Nothing of this level is blended or written back.
            ErrorStringObject("Can't draw into cubemap", GetInstanceID());
            continue;
        }
        for (int f = 0; f < 6; ++f)
        {
            const ImageReference& image = references[f];
            for (int y = 0; y < levelSide; ++y)
                for (int x = 0; x < levelSide; ++x)
                {
                    ColorRGBAf color =
                        GetImagePixel(image.GetImageData(), image.GetWidth(), image.GetHeight(),
                                      image.GetFormat(), kImageWrapClamp, x, y);
                    // Averages are taken on linear values. In space 2, stored 0.5 and 1 become
                    // 0.25 and 1; their mean 0.625 is stored as 0.8125, where averaging the stored
                    // values would give 0.75.
                    if (space == 1)
                        color = GammaToLinearSpace(color);
                    else if (space == 2)
                        color = ColorRGBAf(CubemapCurveToLinear(color.r), CubemapCurveToLinear(color.g),
                                           CubemapCurveToLinear(color.b), color.a);
                    std::memcpy(CubeTexel(faces[f], levelSide, 4, x, y), color.GetPtr(), 4 * sizeof(float));
                }
        }
        // The same width serves each level and is capped inside. From side 8 with a width of 3,
        // the depth is 3, then 2 at side 4; side 2 gets corners only and side 1 the mean of six.
        FixupCubeEdges(faces, levelSide, 4, 2, fixupWidth);
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < levelSide; ++y)
                for (int x = 0; x < levelSide; ++x)
                {
                    const float* texel = CubeTexel(faces[f], levelSide, 4, x, y);
                    ColorRGBAf color(texel[0], texel[1], texel[2], texel[3]);
                    if (space == 1)
                        color = ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g),
                                           LinearToGammaSpace(color.b), color.a);
                    else if (space == 2)
                        color = ColorRGBAf(CubemapCurveFromLinear(color.r), CubemapCurveFromLinear(color.g),
                                           CubemapCurveFromLinear(color.b), color.a);
                    SetImagePixel(references[f], x, y, kImageWrapClamp, color);
                }
    }
    for (float* face : faces)
        free_alloc_internal(face, kMemDefault);
}

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    // The base fields go first and the source textures after them. Reading and writing share this
    // function, so its order is the data layout, and reordering it would break existing
    // unversioned binary data.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

// The template's body is in this source file, so each transfer type used elsewhere has to be
// instantiated here or linking fails.
template void Cubemap::Transfer(StreamedBinaryWrite<1>&);
template void Cubemap::Transfer(StreamedBinaryWrite<0>&);
template void Cubemap::Transfer(StreamedBinaryRead<1>&);
template void Cubemap::Transfer(StreamedBinaryRead<0>&);
template void Cubemap::Transfer(SafeBinaryRead&);
template void Cubemap::Transfer(ProxyTransfer&);
template void Cubemap::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

// ---------------------------------------------------------------------------------------
// Crunched data

uint8_t* DecompressCrunchedTexture(TextureFormat format, const uint8_t* data, int dataSize, int width,
                                   int height, int mipCount, int imageCount, int& outSize,
                                   TextureFormat& outFormat)
{
    // Both outputs are set before the first exit, so outSize is 0 whenever null is returned. A
    // returned buffer belongs to the caller, who frees it with kMemTempAlloc as UploadTexture
    // does.
    outFormat = format;
    outSize = 0;
    if (data == nullptr || dataSize <= 0 || width <= 0 || height <= 0 || imageCount <= 0 || imageCount > 6)
    {
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    crunchkit::TextureInfo info = {};
    info.structSize = 36;
    if (!crunchkit::GetTextureInfo(data, uint32_t(dataSize), info))
    {
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    if (info.format == 0)
        outFormat = kTexFormatDXT1;
    else if (info.format == 1)
        outFormat = kTexFormatDXT3;
    else if (info.format == 2)
        outFormat = kTexFormatDXT5;
    const int64_t imageSize = CalculateImageFullMipMapSize(width, height, outFormat);
    const int64_t total = imageSize * imageCount;
    // outSize is an int, so a total beyond its range is refused before anything is allocated.
    if (imageSize <= 0 || total > 0x7FFFFFFF)
    {
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(malloc_internal(
        size_t(total), 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // Unpacking starts only if the buffer exists, so a null context covers both failures and the
    // branch below frees whatever was obtained.
    crunchkit::Context* context =
        buffer != nullptr ? crunchkit::UnpackBegin(data, uint32_t(dataSize)) : nullptr;
    if (context == nullptr)
    {
        if (buffer != nullptr)
            free_alloc_internal(buffer, kMemTempAlloc);
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    const uint32_t blockBytes = crunchkit::GetBytesPerDXTBlock(info.format);
    // Images follow one another, each with its full mip chain. For 8 x 8 DXT1 the levels take 32,
    // 8, 8 and 8 bytes, 56 per image, so level 1 of image 2 starts at 2 * 56 + 32 = 144.
    size_t levelOffset = 0;
    int levelWidth = width, levelHeight = height;
    for (int level = 0; level < mipCount; ++level)
    {
        void* destinations[6] = {};
        for (int image = 0; image < imageCount; ++image)
            destinations[image] = buffer + size_t(image) * size_t(imageSize) + levelOffset;
        // Counted in whole blocks: a level 2 pixels wide still has a row of one block.
        const uint32_t pitch = uint32_t((levelWidth + 3) / 4) * blockBytes;
        const size_t levelSize = CalculateImageSize(levelWidth, levelHeight, outFormat);
        // The size test runs before UnpackLevel, so a level can't spill into the next image's
        // share. One call fills this level for all the images.
        if (!crunchkit::IsContextValid(context) || level >= 16 ||
            levelOffset + levelSize > size_t(imageSize) ||
            !crunchkit::UnpackLevel(context, destinations, uint32_t(imageCount), uint32_t(levelSize), pitch,
                                    uint32_t(level)))
        {
            ErrorString("Failed unpacking crunch mip level.");
            crunchkit::UnpackEnd(context);
            free_alloc_internal(buffer, kMemTempAlloc);
            return nullptr;
        }
        levelOffset += levelSize;
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
    // Checked once more because the loop tests the context only before a level, not after the last
    // one. Each exit from here ends the context as well.
    if (!crunchkit::IsContextValid(context))
    {
        ErrorString("Failed crunch end.");
        crunchkit::UnpackEnd(context);
        free_alloc_internal(buffer, kMemTempAlloc);
        return nullptr;
    }
    crunchkit::UnpackEnd(context);
    outSize = int(total);
    return buffer;
}
