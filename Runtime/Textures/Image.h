#pragma once
// Images over the device's non-owning ImageReference view: the operations the texture code
// asks of pixel rectangles (blits with scaling and conversion, clipping, flipping,
// clearing, mip-chain generation) and Image, the view that owns its storage. Every pixel
// conversion goes through the blitter; a view carries pixels only for the formats the
// blitter knows (IsValidImageFormat).

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Textures/Blitter.h"

// The blitter's view of an image (no data for formats the blitter does not know).
BlitterImage ToBlitterImage(const ImageReference& image);
// Whether the view holds pixels of an image format.
bool HasImagePixels(const ImageReference& image);

// Copies source into destination: mode 0 the overlapping top-left area, 1 point-sampled and
// 2 bilinear scaling to the destination size; any other mode resamples (BlitImageResampled).
// Formats convert in every mode.
void BlitImage(const ImageReference& destination, const ImageReference& source, int mode);
// High-quality resampling with format conversion through the intermediate format of the two
// formats (temporaries of the source and/or destination size as needed). Formats without a
// resampler layout (565, half floats, others) are left unchanged.
void BlitImageResampled(const ImageReference& source, const ImageReference& destination);
// The format resampling works in: the first of Alpha8, RGB24, BGR24, RGBA32, BGRA32,
// ARGB32, RGBFloat, ARGBFloat, RGBAFloat that either format is; else ARGB32 for ARGB4444,
// RGBA32 for RGBA4444, RGB565 for RGB565; else 0.
int GetResampleIntermediateFormat(int sourceFormat, int destinationFormat);
// Resamples between two images of one resamplable format (Mitchell filter on shrinking
// axes, cubic B-spline otherwise, clamped edges); false when it cannot.
bool ResampleImage(const ImageReference& source, const ImageReference& destination, bool sRGB);
// Unscaled copy with the source's top-left corner at (x, y), clipped to the destination.
void BlitImageAt(const ImageReference& destination, int x, int y, const ImageReference& source);
// The view of a rectangle, clamped to the image (edges computed in 64 bits); no data when
// the rectangle is empty or the image has none.
ImageReference ClipImage(const ImageReference& image, int x, int y, int width, int height);
void FlipImageY(const ImageReference& image);
// clearMode bit 0 writes the colour channels, bit 1 alpha.
void ClearImage(const ImageReference& image, const ColorRGBA32& color, int clearMode);
// Fills the right columns and the bottom rows outside usedWidth x usedHeight with copies of
// the last used column and row.
void PadImageEdges(const ImageReference& image, int usedWidth, int usedHeight);
// Fills in the mip chain behind the first level of `data` (2D levels bilinear, volume
// slices averaged in pairs).
void CreateMipMap(uint8_t* data, int width, int height, int depth, int format);

// An image owning 16-byte aligned storage of height x rowBytes plus the format's padding.
// A geometry whose storage does not fit in 32 bits gets no data.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Sets the geometry; keeps the storage when it is large enough (exactSize: exactly as
    // large), else reallocates. Pixels are not preserved.
    void ResizeStorage(int width, int height, int format, bool exactSize);
    // A copy of source (same size and format).
    void SetImage(const ImageReference& source, bool exactSize);
    // Converts the pixels into a new geometry with the blit mode.
    void ReformatImage(int width, int height, int format, int blitMode);

private:
    static uint8_t* Allocate(int width, int height, int format, int& rowBytes);
    void Adopt(int width, int height, int rowBytes, int format, uint8_t* storage);
    uint8_t* m_Storage = nullptr;
};
