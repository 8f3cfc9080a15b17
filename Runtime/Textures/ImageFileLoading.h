#pragma once
// Loading PNG and JPEG file bytes into Texture2D objects. Any bytes load: data that is not
// a PNG or JPEG, or that fails to decode, or whose size is refused, gives the 8 x 8 RGB24
// placeholder (a red question mark on white) and still succeeds. A texture whose format is
// DXT gets the decoded pixels compressed to DXT5 in software when the device has DXT.

#include <cstddef>
#include <cstdint>

class Texture2D;
class ImageReference;

// compressMode 0 keeps the decoded format (ARGB32 for PNG, RGB24 for JPEG); 1 compresses
// into DXT5, 2 compresses with dithering. markNonReadable clears the readable flag and sets
// the unreloadable flag. False only when even the placeholder cannot be created; `decoded`
// (when given) tells whether the data was an image or the placeholder stands in for it.
bool LoadImageIntoTexture2D(Texture2D& texture, const uint8_t* data, size_t size, int compressMode,
                            bool markNonReadable, bool* decoded = nullptr);
// The same, then uploads: DXT formats keep their mips, other formats rebuild them.
bool LoadImageIntoTexture2DAndUpload(Texture2D& texture, const uint8_t* data, size_t size, int compressMode,
                                     bool markNonReadable, bool* decoded = nullptr);
// A new texture holding the image (compressed when its format is DXT), uploaded and awake;
// null when loading fails.
Texture2D* CreateTexture2DFromImageData(const uint8_t* data, size_t size, bool markNonReadable);

// Whether a decoded image of that size may go through the RGBA32 side buffer: both sides
// below 0xFFFFFFFD, width x height fitting 32 bits and below 2^27 (x 16 bytes fits int32).
bool IsImageSizeAllowed(int width, int height);

// The 8 x 8 RGB24 placeholder pixels (192 bytes, rows in memory order).
const uint8_t* GetImagePlaceholderPixels();
