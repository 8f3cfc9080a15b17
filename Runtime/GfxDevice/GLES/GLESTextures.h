#pragma once
// Texture storage rules of the core/ES back end: the GL type and format of an internal
// format, the smallest mip edge of the block formats, level counts of immutable storage,
// which engine formats are decompressed or converted before upload, and the storage
// allocation and level-by-level upload over the call layer.

#include <cstddef>
#include <cstdint>

class GLESApi;
struct GraphicsCaps;

// GL pixel type and pixel format for an internal format; 0 for one the table lacks.
uint32_t GLESPixelTypeOf(uint32_t internalFormat, uint32_t halfFloatType);
uint32_t GLESPixelFormatOf(uint32_t internalFormat);
// The internal format given to glTexImage*: the unsized format on ES 2.0 (GL_BGRA8_EXT
// becomes GL_RGBA there without texture storage), the sized one elsewhere.
uint32_t GLESImageInternalFormat(uint32_t internalFormat, bool es2, bool textureStorage);
// The smallest edge a level of the format may have in texture storage.
int GLESSmallestMipEdge(uint32_t internalFormat, int dimension);
// floor(log2(largest edge)) + 1.
int GLESFullMipCount(int width, int height, int depth);
// The levels texture storage gets for `mipCount` asked levels: the levels below the
// format's smallest edge are left out (at least 1).
int GLESStorageLevelCount(uint32_t internalFormat, int dimension, int depth, int mipCount);
// Whether texture storage may hold the internal format on this device.
bool GLESFormatUsesTextureStorage(uint32_t internalFormat, uint32_t formatFlags, const GraphicsCaps& caps);

// True (after one console warning) when the engine format is compressed and the device
// cannot sample it.
bool GLESNeedsDecompression(int format, const GraphicsCaps& caps);
// The engine format actually uploaded for `format`.
int GLESUploadFormat(int format, const GraphicsCaps& caps);

// Storage of the bound texture of `dimension`: immutable when available for the format,
// else every level with the image functions (the mip chain generated). Returns the levels.
int GLESAllocateTextureStorage(GLESApi& api, int dimension, uint32_t internalFormat, int width, int height,
                               int depth, bool mipChain, int samples);
// Immutable storage of the bound texture; a texture whose storage is already immutable is
// not reallocated. Returns the level count.
int GLESAllocateImmutableStorage(GLESApi& api, int dimension, uint32_t internalFormat, int width, int height,
                                 int depth, int mipCount);

// Uploads every level of every face of a texture bound on the active unit: 2D (one face),
// cube (six faces, `faceStride` bytes apart) or 3D. Compressed data the device lacks is
// decompressed into RGBA32, other unsupported formats converted; reads stay within
// `dataSize`. Returns the bytes uploaded.
size_t GLESUploadTexture(GLESApi& api, const GraphicsCaps& caps, int dimension, int format,
                         const uint8_t* data, size_t dataSize, int width, int height, int depth, int mipCount,
                         int colorSpace, size_t faceStride);
// A rectangle of one level of the 2D texture `texture`.
void GLESUploadTextureRect(GLESApi& api, const GraphicsCaps& caps, uint32_t texture, int format,
                           const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                           int height, int colorSpace);
