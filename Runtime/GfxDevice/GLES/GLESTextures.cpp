/*
 * Decides how an engine texture format is stored in GL and moves its pixels there. The upload path
 * first settles the format that reaches GL (unchanged, converted pixel by pixel, or decompressed),
 * then allocates immutable storage when device and format allow it, and then walks faces and
 * levels, reusing one scratch buffer. The allocation path starts from a GL internal format instead
 * and derives the pixel type and format itself. Allocation and the full upload act on the texture
 * currently bound to the target, so the caller binds it first.
 */
#include "Runtime/GfxDevice/GLES/GLESTextures.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t kETC1 = GL_ETC1_RGB8_VALUE;

// Works on raw engine format numbers. A new block format has to be added here, or the upload code
// takes it for plain pixels and does not decompress it.
bool IsCompressedEngineFormat(int format)
{
    return (format >= 10 && format <= 12) || format == 28 || format == 29 || (format >= 30 && format <= 36) ||
           (format >= 41 && format <= 59);
}

// Smallest width or height a level of an engine format may have.
int EngineFormatMinimumSize(int format)
{
    // The PVRTC tests must come before the general one, since formats 30 to 33 also count as
    // compressed and would get 4.
    if (format == 30 || format == 31)
        return 16; // PVRTC 2 bits per pixel
    if (format == 32 || format == 33)
        return 8; // PVRTC 4 bits per pixel
    if (IsCompressedEngineFormat(format))
        return 4;
    return 1;
}

uint32_t TextureTarget(GLESApi& api, int dimension)
{
    return api.Translate().Target(dimension == 3 ? 3 : dimension == 4 ? 4 : 2);
}
} // namespace

// Expects a sized format: plain GL_RGB or GL_RGBA is not listed and gives 0. The half-float type
// is passed in because ES 2.0 uses GL_HALF_FLOAT_OES, whose value differs from the GL_HALF_FLOAT
// of later versions.
uint32_t GLESPixelTypeOf(uint32_t f, uint32_t halfFloatType)
{
    switch (f)
    {
    case GL_ALPHA:
    case GL_ALPHA8:
    case GL_RGB8:
    case GL_SRGB_EXT_VALUE:
    case GL_SRGB8:
    case GL_RGBA8:
    case GL_SRGB_ALPHA_EXT_VALUE:
    case GL_SRGB8_ALPHA8:
    case GL_BGRA8_EXT_VALUE:
    case GL_R8:
    case GL_DEPTH_COMPONENT24:
        return GL_UNSIGNED_BYTE;
    case GL_RGBA4:
        return GL_UNSIGNED_SHORT_4_4_4_4;
    case GL_RGB5_A1:
        return GL_UNSIGNED_SHORT_5_5_5_1;
    case GL_RGB10_A2:
        return GL_UNSIGNED_INT_2_10_10_10_REV;
    case GL_RGB565:
        return GL_UNSIGNED_SHORT_5_6_5;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV_VALUE:
    case GL_R16:
        return GL_UNSIGNED_SHORT;
    case GL_R16F:
    case GL_RG16F:
    case GL_RGBA16F:
        return halfFloatType;
    case GL_R32F:
    case GL_RG32F:
    case GL_RGBA32F:
        return GL_FLOAT;
    case GL_R32I:
    case GL_RG32I:
    case GL_RGBA32I:
        return GL_INT;
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
        return GL_UNSIGNED_INT_24_8;
    case GL_R11F_G11F_B10F:
        return GL_UNSIGNED_INT_10F_11F_11F_REV;
    default:
        return 0;
    }
}

// Both this result and that of GLESPixelTypeOf go into the same glTexImage call, so a format added
// to one switch is needed in the other. Integer formats need the _INTEGER names, as GL rejects
// GL_RED or GL_RGBA for an integer texture.
uint32_t GLESPixelFormatOf(uint32_t f)
{
    switch (f)
    {
    case GL_ALPHA:
    case GL_ALPHA8:
        return GL_ALPHA;
    case GL_RGB8:
    case GL_SRGB_EXT_VALUE:
    case GL_SRGB8:
    case GL_RGB565:
    case GL_R11F_G11F_B10F:
        return GL_RGB;
    case GL_RGBA8:
    case GL_SRGB_ALPHA_EXT_VALUE:
    case GL_SRGB8_ALPHA8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGB10_A2:
    case GL_RGBA16F:
    case GL_RGBA32F:
        return GL_RGBA;
    case GL_BGRA8_EXT_VALUE:
        return GL_BGRA;
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F:
        return GL_RED;
    case GL_RG16F:
    case GL_RG32F:
        return GL_RG;
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV_VALUE:
        return GL_DEPTH_COMPONENT;
    case GL_R32I:
        return GL_RED_INTEGER;
    case GL_RG32I:
        return GL_RG_INTEGER;
    case GL_RGBA32I:
        return GL_RGBA_INTEGER;
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
        return GL_DEPTH_STENCIL;
    default:
        return 0;
    }
}

uint32_t GLESImageInternalFormat(uint32_t internalFormat, bool es2, bool textureStorage)
{
    if (!es2)
        return internalFormat;
    if (internalFormat == GL_BGRA8_EXT_VALUE && !textureStorage)
        return GL_RGBA;
    // ES 2.0 wants the internal format of glTexImage2D to equal the pixel format, so GL_RGB565
    // becomes GL_RGB and the type alone carries the 5-6-5 layout. A format missing from the table,
    // such as a compressed one, is handed back unchanged.
    const uint32_t unsized = GLESPixelFormatOf(internalFormat);
    return unsized != 0 ? unsized : internalFormat;
}

// The edge is in texels and feeds GLESStorageLevelCount. Four-bit PVRTC gets 8 only for dimension
// 2; other dimensions, cube maps included, get 16.
int GLESSmallestMipEdge(uint32_t f, int dimension)
{
    switch (f)
    {
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_VALUE:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_VALUE:
        return dimension == 2 ? 8 : 16;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_VALUE:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_VALUE:
        return 16;
    case kETC1:
    case GL_COMPRESSED_R11_EAC:
    case GL_COMPRESSED_SIGNED_R11_EAC:
    case GL_COMPRESSED_RG11_EAC:
    case GL_COMPRESSED_SIGNED_RG11_EAC:
    case GL_COMPRESSED_RGB8_ETC2:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_RGBA8_ETC2_EAC:
        return 4;
    default:
        return 1;
    }
}

int GLESFullMipCount(int width, int height, int depth)
{
    // The 1 in the list keeps the result at 1 or more for zero or negative sizes. For 300 x 200
    // the largest edge runs 300, 150, 75, 37, 18, 9, 4, 2, 1, which gives 9 levels.
    int largest = std::max({width, height, std::max(depth, 1), 1});
    int count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

int GLESStorageLevelCount(uint32_t internalFormat, int dimension, int depth, int mipCount)
{
    if (mipCount <= 1)
        return std::max(mipCount, 1);
    const int edge = GLESSmallestMipEdge(internalFormat, dimension);
    // The number of levels smaller than the edge is the full chain of an edge-sized image minus
    // its top level. For 2D four-bit PVRTC the edge is 8 and its chain 8, 4, 2, 1, so 3 levels go:
    // a 256 x 256 image asking for 9 levels gets 6 and ends at 8 x 8.
    const int below = GLESFullMipCount(edge, edge, dimension == 3 ? depth : 1) - 1;
    return std::max(mipCount - below, 1);
}

bool GLESFormatUsesTextureStorage(uint32_t internalFormat, uint32_t formatFlags, const GraphicsCaps& caps)
{
    if (!caps.gles.textureStorage || (formatFlags & kGLTextureFlagImmutable) == 0)
        return false;
    if ((internalFormat == GL_ALPHA || internalFormat == GL_ALPHA8) && !caps.gles.es2TextureStorage)
        return false;
    return true;
}

bool GLESNeedsDecompression(int format, const GraphicsCaps& caps)
{
    // The range tests stand before the array read, so the support table is not indexed out of
    // bounds. An uncompressed format returns false even if unsupported; replacing it is left to
    // GLESUploadFormat.
    if (!IsCompressedEngineFormat(format) || format < 0 || format >= kGraphicsCapsTextureFormatCount ||
        caps.supportsTextureFormat[format])
        return false;
    if (format >= 30 && format <= 33)
        printf_console("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format >= 10 && format <= 12)
        printf_console("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == 34)
        printf_console("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format >= 45 && format <= 47)
        printf_console("WARNING: ETC2 texture format is not supported, decompressing texture\n");
    else if (format == 35 || format == 36)
        printf_console("WARNING: ATC texture format is not supported, decompressing texture\n");
    else
        printf_console("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n",
                       format);
    return true;
}

int GLESUploadFormat(int format, const GraphicsCaps& caps)
{
    // The same condition as in GLESNeedsDecompression but without the console warning.
    // GLESUploadTexture tests decompression first, so this branch matters to callers such as
    // GLESUploadTextureRect that ask directly.
    if (IsCompressedEngineFormat(format) && format < kGraphicsCapsTextureFormatCount &&
        !caps.supportsTextureFormat[format])
        return kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatAlpha8:
        // Desktop core contexts have no GL_ALPHA textures, and without swizzle mode 2 a red
        // texture cannot be read as alpha, so alpha is widened to four channels there.
        return !caps.isES && caps.gles.textureSwizzleMode != 2 ? kTexFormatRGBA32 : format;
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    case kTexFormatARGB32:
        return kTexFormatRGBA32;
    case 6:
        return caps.supportsTextureFormat[6] ? 6 : kTexFormatRGBA32;
    case kTexFormatBGR24:
        return kTexFormatRGB24;
    case kTexFormatBGRA32:
        return caps.supportsTextureFormat[14] ? format : kTexFormatRGBA32;
    default:
        return format;
    }
}

int GLESAllocateImmutableStorage(GLESApi& api, int dimension, uint32_t internalFormat, int width, int height,
                                 int depth, int mipCount)
{
    const int count = GLESStorageLevelCount(internalFormat, dimension, depth, mipCount);
    const uint32_t target = TextureTarget(api, dimension);
    GLint immutable = 0;
    GLES_API_CALL(api, glGetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC, target, GL_TEXTURE_IMMUTABLE_FORMAT,
             &immutable);
    // Immutable storage cannot be specified a second time; GL raises an error. The count returned
    // here is worked out from the arguments, so a repeated upload must pass the same size, format
    // and level count as the first.
    if (immutable == 1)
        return count;
    if (dimension == 3)
        GLES_API_CALL(api, glTexStorage3D, PFNGLTEXSTORAGE3DPROC, target, count, internalFormat, width, height,
                 depth);
    else
        GLES_API_CALL(api, glTexStorage2D, PFNGLTEXSTORAGE2DPROC, target, count, internalFormat, width, height);
    // Levels dropped by GLESStorageLevelCount do not exist, so the sampling range ends at the last
    // allocated one: 6 levels give a maximum level of 5.
    if (GetGraphicsCaps().hasMipMaxLevel)
        GLES_API_CALL(api, glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_MAX_LEVEL, count - 1);
    return count;
}

int GLESAllocateTextureStorage(GLESApi& api, int dimension, uint32_t internalFormat, int width, int height,
                               int depth, bool mipChain, int samples)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int mips = mipChain ? GLESFullMipCount(width, height, depth) : 1;
    // Multisampled 2D textures skip this path because glTexStorage2D takes no sample count.
    if (caps.gles.textureStorage &&
        GLESFormatUsesTextureStorage(internalFormat, kGLTextureFlagImmutable, caps) &&
        !(dimension == 2 && samples > 1 && caps.gles.multisampleTextures))
        return GLESAllocateImmutableStorage(api, dimension, internalFormat, width, height, depth, mips);

    uint32_t type = GLESPixelTypeOf(internalFormat, caps.gles.halfFloatType);
    uint32_t format = GLESPixelFormatOf(internalFormat);
    uint32_t imageFormat = GLESImageInternalFormat(internalFormat, caps.isES2, caps.gles.textureStorage);
    // Native BGRA overrides the derived formats. The three-way choice mirrors entry 14 of the
    // table built by GLESTranslate::Init, and the two have to be changed together.
    if (caps.gles.textureSwizzleMode == 1 && internalFormat == GL_BGRA8_EXT_VALUE)
    {
        format = GL_BGRA;
        imageFormat = caps.isGLCore ? GL_RGBA8 : caps.gles.textureStorage ? GL_BGRA8_EXT_VALUE : GL_BGRA;
    }
    const uint32_t target = TextureTarget(api, dimension);
    if (dimension == 4)
    {
        for (int face = 0; face < 6; ++face)
            GLES_API_CALL(api, glTexImage2D, PFNGLTEXIMAGE2DPROC, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0,
                     GLint(imageFormat), width, height, 0, format, type, nullptr);
    }
    else if (dimension == 3)
        GLES_API_CALL(api, glTexImage3D, PFNGLTEXIMAGE3DPROC, target, 0, GLint(imageFormat), width, height, depth,
                 0, format, type, nullptr);
    else if (samples > 1 && caps.gles.multisampleTextures)
        GLES_API_CALL(api, glTexStorage2DMultisample, PFNGLTEXSTORAGE2DMULTISAMPLEPROC, GL_TEXTURE_2D_MULTISAMPLE,
                 samples, internalFormat, width, height, GL_TRUE);
    else
        GLES_API_CALL(api, glTexImage2D, PFNGLTEXIMAGE2DPROC, target, 0, GLint(imageFormat), width, height, 0,
                 format, type, nullptr);
    // The image calls specify only level 0. Generating the mipmaps makes the other levels exist,
    // which a mipmapped minification filter needs for the texture to be complete.
    if (mipChain)
        GLES_API_CALL(api, glGenerateMipmap, PFNGLGENERATEMIPMAPPROC, target);
    return mips;
}

size_t GLESUploadTexture(GLESApi& api, const GraphicsCaps& caps, int dimension, int format,
                         const uint8_t* data, size_t dataSize, int width, int height, int depth, int mipCount,
                         int colorSpace, size_t faceStride)
{
    if (data == nullptr || width <= 0 || height <= 0 || format <= 0 || format >= kTexFormatCount)
        return 0;
    depth = dimension == 3 ? std::max(depth, 1) : 1;
    mipCount = std::max(mipCount, 1);
    if (caps.gles.textureSwizzleMode == 2 && (format == 1 || format == 8 || format == 9 || format == 14))
        api.SetTextureSwizzle(dimension, int(api.Translate().TextureFormat(format).swizzleKind));
    const bool srgb = colorSpace == 1 || colorSpace == 2;
    const bool decompress = GLESNeedsDecompression(format, caps);
    const int uploadFormat = decompress ? kTexFormatRGBA32 : GLESUploadFormat(format, caps);
    const bool convert = !decompress && uploadFormat != format;
    const GLTextureFormatEntry& entry = api.Translate().TextureFormat(uploadFormat);
    const uint32_t internalFormat = srgb ? entry.srgbFormat : entry.linearFormat;
    int levels = mipCount;
    // Storage may hold fewer levels than the data has. The loop below still steps through the
    // remaining source levels, but hands only those below `levels` to GL.
    if (GLESFormatUsesTextureStorage(internalFormat, entry.flags, caps))
        levels = std::min(levels, GLESAllocateImmutableStorage(api, dimension, internalFormat, width, height,
                                                               depth, mipCount));

    std::vector<uint8_t> buffer;
    if (decompress || convert)
    {
        const int minimum = EngineFormatMinimumSize(uploadFormat);
        // Block-aligned room: a decompressed level covers whole 4 x 4 blocks.
        const int w = std::max((width + 3) & ~3, minimum), h = std::max((height + 3) & ~3, minimum);
        // One buffer sized for level 0 serves the smaller levels of every face too. A width of 5
        // rounds up to 8, and a width of 2 to 4.
        buffer.resize(CalculateImageSize(w, h, uploadFormat) * size_t(depth));
    }
    const int faces = dimension == 4 ? 6 : 1;
    size_t uploaded = 0;
    size_t faceStart = 0;
    for (int face = 0; face < faces; ++face)
    {
        const uint32_t target = dimension == 4   ? uint32_t(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                : dimension == 3 ? uint32_t(GL_TEXTURE_3D)
                                                 : uint32_t(GL_TEXTURE_2D);
        size_t offset = faceStart;
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = std::max(depth >> level, 1);
            const size_t sourceSize = CalculateImageSize(w, h, format) * size_t(d);
            if (sourceSize == 0 || offset + sourceSize > dataSize)
                break; // never read past the data handed in
            const uint8_t* source = data + offset;
            const void* pixels = source;
            if (decompress)
            {
                // The decoder writes whole blocks: a level 5 pixels wide gets rows of 8 pixels or
                // 32 bytes, and a row length of 8 makes GL skip the 3 padding pixels.
                const int rowBytes = std::max((w + 3) & ~3, 4) * 4;
                // After a failed decode the buffer may still hold the previous level, so it is
                // cleared and the level becomes zeros instead.
                if (!DecompressImage(w, h, format, source, sourceSize, buffer.data(), rowBytes))
                    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
                // The decoded image is block-aligned: upload it at its padded pitch.
                GLES_API_CALL(api, glPixelStorei, PFNGLPIXELSTOREIPROC, GL_UNPACK_ROW_LENGTH, rowBytes / 4);
                pixels = buffer.data();
            }
            else if (convert)
            {
                const int sourceBpp = GetConvertibleBytesPerPixel(format);
                const int destinationBpp = GetConvertibleBytesPerPixel(uploadFormat);
                if (sourceBpp > 0 && destinationBpp > 0)
                {
                    // Slices of a 3D level lie one after the other, so they are treated as a
                    // single image h * d rows tall and converted in one blit.
                    ImageReference from(w, h * d, w * sourceBpp, format, const_cast<uint8_t*>(source));
                    ImageReference to(w, h * d, w * destinationBpp, uploadFormat, buffer.data());
                    to.BlitImage(from);
                }
                pixels = buffer.data();
            }
            if (level < levels)
                api.UploadTextureImage(target, dimension, level, uploadFormat, srgb, w, h, d, pixels);
            // Row length is context-wide unpack state; left set, it would skew later uploads from
            // tightly packed memory.
            if (decompress)
                GLES_API_CALL(api, glPixelStorei, PFNGLPIXELSTOREIPROC, GL_UNPACK_ROW_LENGTH, 0);
            uploaded += size_t(d) * CalculateImageSize(w, h, uploadFormat);
            offset += sourceSize;
        }
        // Each face starts at a multiple of faceStride, so a face whose level loop ended early
        // does not shift the ones after it.
        faceStart += faceStride;
    }
    return uploaded;
}

void GLESUploadTextureRect(GLESApi& api, const GraphicsCaps& caps, uint32_t texture, int format,
                           const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                           int height, int colorSpace)
{
    if (data == nullptr || width <= 0 || height <= 0 || format <= 0 || format >= kTexFormatCount)
        return;
    const size_t size = CalculateImageSize(width, height, format);
    if (size == 0 || size > dataSize)
        return;
    (void)colorSpace;
    const int uploadFormat = GLESUploadFormat(format, caps);
    if (uploadFormat == format)
    {
        api.UploadTextureSubImage(texture, GL_TEXTURE_2D, 2, mipLevel, format, x, y, width, height, data);
        return;
    }
    const int sourceBpp = GetConvertibleBytesPerPixel(format);
    const int destinationBpp = GetConvertibleBytesPerPixel(uploadFormat);
    // A format that reports no pixel size cannot be blitted, so the call leaves the texture as it
    // was.
    if (sourceBpp == 0 || destinationBpp == 0)
        return;
    std::vector<uint8_t> buffer(size_t(width) * size_t(height) * size_t(destinationBpp));
    ImageReference from(width, height, width * sourceBpp, format, const_cast<uint8_t*>(data));
    ImageReference to(width, height, width * destinationBpp, uploadFormat, buffer.data());
    to.BlitImage(from);
    api.UploadTextureSubImage(texture, GL_TEXTURE_2D, 2, mipLevel, uploadFormat, x, y, width, height,
                              buffer.data());
}
