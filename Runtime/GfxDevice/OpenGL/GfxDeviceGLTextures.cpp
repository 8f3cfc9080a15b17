// The legacy OpenGL device's textures: records in the texture-id map, unit bindings, sampler
// settings and 2D uploads with their mip chains.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/TextureUploadDecision.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Rows 0 and 21 are empty.
const GLTextureFormatInfo kGLLegacyTextureFormats[22] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
    {GL_RGBA32F_ARB, GL_SRGB_ALPHA, GL_RGBA, GL_FLOAT},
    {GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGB8, GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {GL_ALPHA16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    {GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F_ARB, GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F_ARB, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
    {0, 0, 0, 0},
};

// Dimensions 1, 3 and 4 have their own targets; the remaining values, unknown ones included, are
// treated as 2D.
GLenum GLTextureTarget(int dimension)
{
    switch (dimension)
    {
    case 1:
        return GL_TEXTURE_1D;
    case 3:
        return GL_TEXTURE_3D;
    case 4:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return GL_TEXTURE_2D;
    }
}

// The id map stores integers, and this device stores the address of a heap-allocated
// GLTextureRecord in them. Null means that there is no map or that the id has no record yet.
GLTextureRecord* FindGLTexture(TextureID texture)
{
    TextureIdMap* map = TextureIdMap::Get();
    return map != nullptr ? reinterpret_cast<GLTextureRecord*>(map->QueryNativeTexture(texture)) : nullptr;
}

// Upload flag: allocate every level instead of updating it in place.
constexpr uint32_t kGLUploadAllocateLevels = 2;
// Engine format of an uncompressed RGBA32 upload.
constexpr int kGLUploadFormatRGBA32 = 4;
} // namespace

// Gives the table row for a format, or zeros when it is out of range. Compressed rows have
// internal formats but a zero transfer format, so testing linearInternal accepts them while
// testing format rejects them; the callers rely on that difference.
GLTextureFormatInfo GetGLTextureFormatInfo(int format)
{
    return format >= 0 && format < int(std::size(kGLLegacyTextureFormats)) ? kGLLegacyTextureFormats[format]
                                                                           : GLTextureFormatInfo{0, 0, 0, 0};
}

// Finds the record of an id or makes one with a fresh GL name and no storage. The dimension counts
// only at creation: an existing record keeps its own, whatever is passed. The map's entry owns the
// record until DeleteTexture or UnregisterNativeTexture frees it.
GLTextureRecord* GfxDeviceGL::GetOrCreateGLTexture(TextureID texture, TextureDimension dimension)
{
    if (GLTextureRecord* record = FindGLTexture(texture))
        return record;
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return nullptr;
    auto* record = new GLTextureRecord();
    m_GL.GenTextures(1, &record->name);
    record->dimension = int(dimension);
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    return record;
}

// Binds through a cache of the name last bound on each unit, which stays correct only if texture
// binds go through here. Units outside the array are ignored.
void GfxDeviceGL::BindTextureOnUnit(int unit, const GLTextureRecord& record)
{
    if (unit < 0 || unit >= int(std::size(m_TextureUnits)))
        return;
    // The active unit is switched even when the texture is already bound there, because callers go
    // on to issue parameter and upload calls that act on the active unit.
    if (unit != m_ActiveTextureUnit)
    {
        m_GL.ActiveTexture(GL_TEXTURE0_ARB + unit);
        m_ActiveTextureUnit = unit;
    }
    if (m_TextureUnits[unit] != int(record.name))
    {
        m_GL.BindTexture(GLTextureTarget(record.dimension), record.name);
        m_TextureUnits[unit] = int(record.name);
    }
}

void GfxDeviceGL::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    if (textures == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GLTextureRecord* record = FindGLTexture(textures[i].textureID);
        // An id without a usable record is skipped, so its unit keeps the texture it had before.
        if (record != nullptr && record->name != 0)
            BindTextureOnUnit(textures[i].nameIndex, *record);
    }
}

// Writes filter, wrap, anisotropy and bias into the texture object, where they last until the next
// call. It may create the record, so parameters can arrive before the first upload.
void GfxDeviceGL::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode,
                                   int wrapMode, int anisoLevel, float mipBias, bool hasMipMap,
                                   TextureColorSpace)
{
    GLTextureRecord* record = GetOrCreateGLTexture(texture, dimension);
    if (record == nullptr)
        return;
    BindTextureOnUnit(0, *record);
    // The target comes from the record, not from the argument, because a GL texture keeps the
    // target it was first bound to.
    const GLenum target = GLTextureTarget(record->dimension);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter && target != GL_TEXTURE_3D)
        m_GL.TexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, caps.maxAnisoLevel));
    const GLint wrap = wrapMode == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    m_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    m_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    // Only volume and cube textures are addressed by a third coordinate, so R is set just for
    // them.
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        m_GL.TexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    if (!hasMipMap && filterMode == 2)
        filterMode = 1;
    // With mips, mode 0 gives nearest within and between levels, mode 1 linear within a level and
    // nearest between, and mode 2 linear in both. Without mips the minification filter equals the
    // magnification one, since a mipmapped filter could leave the texture incomplete.
    const GLint magnification = filterMode == 0 ? GL_NEAREST : GL_LINEAR;
    static const GLint kMipFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                        GL_LINEAR_MIPMAP_LINEAR};
    m_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    m_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER,
                       hasMipMap ? kMipFilters[std::clamp(filterMode, 0, 2)] : magnification);
    if (GetGraphicsCapsGL().hasMipLevelBias)
        m_GL.TexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    // These two exact bias values act as switches for depth comparison: the negative one turns it
    // off and the positive one on. Other biases leave the compare mode as it was.
    if (mipBias == -1337.0f)
        m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    else if (mipBias == 1337.0f)
        m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
}

// Wraps a GL texture made elsewhere in a record, so the rest of the device can use it by id. An id
// that already has a record keeps it, and the call does nothing.
void GfxDeviceGL::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr || FindGLTexture(texture) != nullptr)
        return;
    auto* record = new GLTextureRecord();
    record->name = GLuint(nativeTexture);
    record->dimension = int(dimension);
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
}

// Frees the record and leaves the GL texture alive, the counterpart to RegisterNativeTexture.
// DeleteTexture is the one that deletes the GL object too.
void GfxDeviceGL::UnregisterNativeTexture(TextureID texture)
{
    GLTextureRecord* record = FindGLTexture(texture);
    if (record == nullptr)
        return;
    // Finding a record proves that the map exists, so Get needs no null test here.
    TextureIdMap::Get()->RemoveTexture(texture);
    delete record;
}

void GfxDeviceGL::DeleteTexture(TextureID texture)
{
    GLTextureRecord* record = FindGLTexture(texture);
    if (record == nullptr)
        return;
    m_SparseTextures.erase(texture);
    m_GL.DeleteTextures(1, &record->name);
    // GL unbinds a deleted texture and may hand its name out again. If the cache kept the old
    // number, BindTextureOnUnit would take a new texture with that name as already bound and skip
    // the call.
    for (int& unit : m_TextureUnits)
        if (unit == int(record->name))
            unit = -1;
    TextureIdMap::Get()->RemoveTexture(texture);
    delete record;
}

// The result is the GL name carried in a pointer-sized value, not an address to dereference. It
// has the form that RegisterNativeTexture accepts.
void* GfxDeviceGL::GetNativeTexturePointer(TextureID texture)
{
    const GLTextureRecord* record = FindGLTexture(texture);
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}

// Uploads a 2D texture level by level from one packed buffer. DecideUploadFormat settles once
// whether the data goes up as it is or is decompressed to RGBA32; each level is then prepared,
// uploaded by allocation or in place, and the source pointer moves on by the size in the original
// format.
void GfxDeviceGL::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                  int dataSize, int width, int height, TextureFormat format, int mipCount,
                                  uint32_t uploadFlags, TextureUsageMode usageMode,
                                  TextureColorSpace colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (data == nullptr || width <= 0 || height <= 0 || mipCount <= 0)
        return;
    TextureUploadCaps uploadCaps;
    uploadCaps.hasS3TC = GetGraphicsCaps().hasS3TC;
    uploadCaps.fixedFunctionTextureUnits = GetGraphicsCaps().maxTexUnits;
    int usage = usageMode;
    const TextureUploadDecision decision = DecideUploadFormat(format, usage, colorSpace, uploadCaps);
    // From here on two formats are in play: format describes the caller's bytes, and uploadFormat
    // describes what GL receives. Mixing them up would give wrong offsets or image sizes.
    const int uploadFormat = decision.decompress ? kGLUploadFormatRGBA32 : format;
    const bool compressed = IsCompressedTextureFormat(uploadFormat);
    const GLTextureFormatInfo info = GetGLTextureFormatInfo(uploadFormat);
    if (info.linearInternal == 0)
    {
        // No row of the format table: nothing the driver could take.
        ErrorString(Format("Texture format %d cannot be uploaded to OpenGL", uploadFormat).c_str());
        return;
    }
    // Formats without an sRGB variant repeat a linear one in that column of the table, so asking
    // for sRGB leaves them unchanged.
    const GLenum internal = (colorSpace == 1 || colorSpace == 2) ? info.srgbInternal : info.linearInternal;

    GLTextureRecord* record = GetOrCreateGLTexture(texture, dimension);
    if (record == nullptr)
        return;
    // glGenTextures only reserves a name, and glIsTexture stays false until its first bind. The
    // test therefore has to come before BindTextureOnUnit; afterwards a new texture would look
    // like an existing one with levels to update.
    if (!m_GL.IsTexture(record->name))
        uploadFlags |= kGLUploadAllocateLevels;
    BindTextureOnUnit(0, *record);
    m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to the levels supplied. With a mipCount of 1 the maximum is level 0, so the
    // texture is complete without a chain.
    m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Source rows are packed without padding. GL's default alignment of 4 would read a row of
    // three RGB pixels, 9 bytes, as 12 and skew the image.
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const uint8_t* source = data;
    // A negative dataSize counts as empty, so the first level then fails the length check.
    const uint8_t* end = data + std::max(dataSize, 0);
    int levelWidth = width, levelHeight = height;
    std::vector<uint8_t> temporary;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t sourceSize = CalculateImageSize(levelWidth, levelHeight, format);
        // Stops before reading past the buffer. Levels uploaded so far stay in the texture.
        if (source + sourceSize > end)
        {
            ErrorString("Texture data is shorter than its mip levels");
            break;
        }
        const uint8_t* levelData = source;
        int rowPixels = 0;
        if (decision.decompress)
        {
            int rowBytes = 0;
            // The decoder is given all the bytes that remain, not just this level's, and a failure
            // ends the upload at this level.
            if (!DecompressForUpload(levelWidth, levelHeight, format, source, size_t(end - source), temporary,
                                     rowBytes, usage, colorSpace, level))
                break;
            levelData = temporary.data();
            // The decompressed image is at least one 4 x 4 block: its rows are that wide.
            rowPixels = rowBytes / 4;
        }
        else if (uploadFormat != format || usage != 0)
        {
            // A nonzero usage has the pixels rewritten into a scratch buffer of this level's size,
            // and GL then reads from that buffer.
            temporary.assign(CalculateImageSize(levelWidth, levelHeight, uploadFormat), 0);
            ImageReference from(levelWidth, levelHeight, int(CalculateImageSize(levelWidth, 1, format)),
                                format, const_cast<uint8_t*>(source));
            ImageReference to(levelWidth, levelHeight, int(CalculateImageSize(levelWidth, 1, uploadFormat)),
                              uploadFormat, temporary.data());
            ConvertForUpload(from, to, uploadFormat, usage, colorSpace, levelWidth, levelHeight);
            levelData = temporary.data();
        }
        uint32_t flags = uploadFlags;
        // Compressed levels smaller than one 4 x 4 block are specified whole instead of updated in
        // place. For an 8 x 8 texture, levels 8 and 4 follow the caller's flag, while 2 and 1 are
        // reallocated.
        if (compressed && (levelWidth < 4 || levelHeight < 4))
            flags |= kGLUploadAllocateLevels;
        // A 2 x 2 level decompressed from one block has 16-byte rows, so rowPixels is 4 while
        // levelWidth is 2. Without the row length GL would take its second row from the unused
        // half of the first.
        if (rowPixels != 0 && rowPixels != levelWidth)
            m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
        const GLsizei imageSize = GLsizei(CalculateImageSize(levelWidth, levelHeight, uploadFormat));
        if (flags & kGLUploadAllocateLevels)
        {
            if (compressed)
                m_GL.CompressedTexImage2D(GL_TEXTURE_2D, level, internal, levelWidth, levelHeight, 0,
                                          imageSize, levelData);
            else
                m_GL.TexImage2D(GL_TEXTURE_2D, level, GLint(internal), levelWidth, levelHeight, 0,
                                info.format, info.type, levelData);
        }
        else if (compressed)
            m_GL.CompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, levelWidth, levelHeight, internal,
                                         imageSize, levelData);
        else
            m_GL.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, levelWidth, levelHeight, info.format, info.type,
                               levelData);
        // Back to 0, meaning rows as wide as the image; otherwise the next level would be read
        // with this one's stride.
        if (rowPixels != 0 && rowPixels != levelWidth)
            m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        source += sourceSize;
        // Halves with a floor of 1, so an 8 x 2 texture goes through 4 x 1, 2 x 1 and 1 x 1.
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
}

// Overwrites a rectangle of one existing level. The pixels go to GL without conversion, so they
// must already be in the given format and tightly packed, with width times height of them present.
// The level must have been allocated earlier.
void GfxDeviceGL::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int, int mipLevel, int x,
                                         int y, int width, int height, TextureFormat format,
                                         TextureColorSpace)
{
    const GLTextureRecord* record = FindGLTexture(texture);
    if (record == nullptr || record->name == 0 || data == nullptr)
        return;
    const GLTextureFormatInfo info = GetGLTextureFormatInfo(format);
    // The transfer format is zero for unknown formats and for compressed rows alike, so
    // block-compressed data is turned away here.
    if (info.format == 0)
        return;
    BindTextureOnUnit(0, *record);
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_GL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, info.format, info.type, data);
}

// Reserves a texture whose pages get memory later through UploadSparseTextureTile. The tile size
// goes back to the caller; on failure the returned info keeps its initial values and no sparse
// entry exists, so later tile uploads for this id do nothing.
SparseTextureInfo GfxDeviceGL::CreateSparseTexture(TextureID texture, int width, int height,
                                                   TextureFormat format, int mipCount,
                                                   TextureColorSpace colorSpace)
{
    SparseTextureInfo tiles;
    // The old entry goes first, so a failed attempt cannot leave tile sizes from an earlier
    // texture behind.
    m_SparseTextures.erase(texture);
    GLTextureRecord* record = GetOrCreateGLTexture(texture, kTexDim2D);
    if (record == nullptr)
        return tiles;
    BindTextureOnUnit(0, *record);
    if (format == 1)
    {
        ErrorString("Sparse textures on OpenGL can't use Alpha8 format");
        return tiles;
    }
    const GLTextureFormatInfo info = GetGLTextureFormatInfo(format);
    if (info.format == 0 || width <= 0 || height <= 0 || mipCount <= 0)
        return tiles;
    const GLenum internal = (colorSpace == 1 || colorSpace == 2) ? info.srgbInternal : info.linearInternal;
    // Starting from 1 covers a query that writes nothing, and the clamp below keeps the modulo
    // from dividing by zero.
    GLint tileWidth = 1, tileHeight = 1;
    m_GL.GetInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    m_GL.GetInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    tileWidth = std::max(tileWidth, 1);
    tileHeight = std::max(tileHeight, 1);
    // The base level must consist of whole pages. With 128-texel pages a width of 1024 passes,
    // while 1000 leaves 104 over and is refused.
    if (width % tileWidth != 0 || height % tileHeight != 0)
    {
        ErrorString(
            Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                   "%ix%i; trying to create texture of size %ix%i",
                   tileWidth, tileHeight, width, height)
                .c_str());
        return tiles;
    }
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Has to be set before glTexStorage2D, which makes the texture immutable and fixes whether it
    // is sparse.
    m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    m_GL.TexStorage2D(GL_TEXTURE_2D, mipCount, internal, width, height);
    GLint sparseLevels = 0;
    // The driver can answer this once storage exists. Levels from this number up form the tail:
    // with 4 sparse levels on a 1024-wide texture, the tail starts at level 4, which is 64 wide.
    m_GL.GetTexParameteriv(GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    // The mip tail (levels smaller than a tile) is committed at once.
    if (sparseLevels < mipCount)
        m_GL.TexPageCommitment(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, std::max(1, width >> sparseLevels),
                               std::max(1, height >> sparseLevels), 1, GL_TRUE);
    m_SparseTextures[texture] = {width, height, tileWidth, tileHeight, sparseLevels, info.format, info.type};
    tiles.tileWidth = tileWidth;
    tiles.tileHeight = tileHeight;
    return tiles;
}

// Fills one tile, or gives its memory back when data is null. Tile coordinates count whole pages
// and become texel offsets through the sizes saved by CreateSparseTexture.
void GfxDeviceGL::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip,
                                          const uint8_t* data, int, int)
{
    auto found = m_SparseTextures.find(texture);
    const GLTextureRecord* record = FindGLTexture(texture);
    if (found == m_SparseTextures.end() || record == nullptr || tileX < 0 || tileY < 0 || mip < 0)
        return;
    const SparseRecord& sparse = found->second;
    BindTextureOnUnit(0, *record);
    const int x = tileX * sparse.tileWidth, y = tileY * sparse.tileHeight;
    if (data == nullptr)
    {
        // Tail levels share memory committed at creation, so releasing a single tile there is
        // ignored.
        if (mip < sparse.sparseLevels)
            m_GL.TexPageCommitment(GL_TEXTURE_2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1,
                                   GL_FALSE);
        return;
    }
    // Pages need memory before the upload, because GL discards writes to uncommitted ones.
    if (mip < sparse.sparseLevels)
        m_GL.TexPageCommitment(GL_TEXTURE_2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, GL_TRUE);
    // Levels of the tail can be smaller than a tile. With 128-texel tiles and a width of 512,
    // level 3 is 64 wide, so 64 texels are written instead of 128.
    const int width = std::min(sparse.tileWidth, std::max(1, sparse.width >> mip));
    const int height = std::min(sparse.tileHeight, std::max(1, sparse.height >> mip));
    m_GL.TexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, sparse.format, sparse.type, data);
}

// Uploads six faces, each with its own mip chain, from blocks spaced faceDataSize bytes apart.
// Every level is allocated anew, with no in-place path as in UploadTexture2D, and usage is fixed
// at 0, so decompression is the one conversion that can occur.
void GfxDeviceGL::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                    int size, TextureFormat format, int mipCount, uint32_t,
                                    TextureColorSpace colorSpace)
{
    if (data == nullptr || size <= 0 || mipCount <= 0 || faceDataSize <= 0 || dataSize < 6 * faceDataSize)
        return;
    TextureUploadCaps uploadCaps;
    uploadCaps.hasS3TC = GetGraphicsCaps().hasS3TC;
    uploadCaps.fixedFunctionTextureUnits = GetGraphicsCaps().maxTexUnits;
    int usage = 0;
    const TextureUploadDecision decision = DecideUploadFormat(format, usage, colorSpace, uploadCaps);
    const int uploadFormat = decision.decompress ? kGLUploadFormatRGBA32 : format;
    const bool compressed = IsCompressedTextureFormat(uploadFormat);
    const GLTextureFormatInfo info = GetGLTextureFormatInfo(uploadFormat);
    if (info.linearInternal == 0)
    {
        ErrorString(Format("Texture format %d cannot be uploaded to OpenGL", uploadFormat).c_str());
        return;
    }
    const GLenum internal = (colorSpace == 1 || colorSpace == 2) ? info.srgbInternal : info.linearInternal;
    GLTextureRecord* record = GetOrCreateGLTexture(texture, kTexDimCube);
    if (record == nullptr)
        return;
    BindTextureOnUnit(0, *record);
    m_GL.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    m_GL.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> temporary;
    for (int face = 0; face < 6; ++face)
    {
        // The start is computed from the face index, so a face whose chain ends early does not
        // shift the next. With 84 bytes per face, face 2 starts at byte 168 and goes to the
        // positive Y target.
        const uint8_t* source = data + size_t(face) * size_t(faceDataSize);
        const uint8_t* end = source + faceDataSize;
        int levelSize = size;
        for (int level = 0; level < mipCount; ++level)
        {
            const size_t sourceSize = CalculateImageSize(levelSize, levelSize, format);
            // A short block ends this face's chain without an error message, and the loop carries
            // on with the next face.
            if (source + sourceSize > end)
                break;
            const uint8_t* levelData = source;
            int rowPixels = 0;
            if (decision.decompress)
            {
                int rowBytes = 0;
                if (!DecompressForUpload(levelSize, levelSize, format, source, size_t(end - source),
                                         temporary, rowBytes, usage, colorSpace, level))
                    break;
                levelData = temporary.data();
                // Decompressed pixels are RGBA32 at 4 bytes each, so this is the row width in
                // pixels, which may exceed a level smaller than a block.
                rowPixels = rowBytes / 4;
            }
            if (rowPixels != 0 && rowPixels != levelSize)
                m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
            if (compressed)
                m_GL.CompressedTexImage2D(target, level, internal, levelSize, levelSize, 0,
                                          GLsizei(CalculateImageSize(levelSize, levelSize, uploadFormat)),
                                          levelData);
            else
                m_GL.TexImage2D(target, level, GLint(internal), levelSize, levelSize, 0, info.format,
                                info.type, levelData);
            if (rowPixels != 0 && rowPixels != levelSize)
                m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            source += sourceSize;
            levelSize = std::max(levelSize / 2, 1);
        }
    }
}

// Uploads a volume with its mip chain, each level stored as consecutive slices. There is no
// decompression or colour space handling: the linear internal format is used, and formats without
// a transfer format, compressed ones among them, are refused.
void GfxDeviceGL::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                  int depth, TextureFormat format, int mipCount, uint32_t)
{
    if (!GetGraphicsCaps().supports3DTextures || data == nullptr || width <= 0 || height <= 0 || depth <= 0 ||
        mipCount <= 0)
        return;
    const GLTextureFormatInfo info = GetGLTextureFormatInfo(format);
    if (info.format == 0)
    {
        ErrorString(Format("Texture format %d cannot be uploaded to OpenGL", format).c_str());
        return;
    }
    GLTextureRecord* record = GetOrCreateGLTexture(texture, kTexDim3D);
    if (record == nullptr)
        return;
    BindTextureOnUnit(0, *record);
    m_GL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    m_GL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* source = data;
    const uint8_t* end = data + std::max(dataSize, 0);
    for (int level = 0; level < mipCount; ++level)
    {
        // A level is depth slices of one image each. A 4 x 4 x 4 RGBA32 volume takes 256 bytes,
        // then 32 for 2 x 2 x 2 and 4 for the last texel.
        const size_t levelBytes = size_t(depth) * CalculateImageSize(width, height, format);
        if (source + levelBytes > end)
        {
            ErrorString("Texture data is shorter than its mip levels");
            break;
        }
        m_GL.TexImage3D(GL_TEXTURE_3D, level, GLint(info.linearInternal), width, height, depth, 0,
                        info.format, info.type, source);
        source += levelBytes;
        // The parameters themselves serve as the current level's size. Depth halves along with
        // width and height, so the number of slices shrinks from level to level too.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        depth = std::max(depth / 2, 1);
    }
}
