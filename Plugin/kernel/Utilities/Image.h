#pragma once
// Identifies an image and decodes it to raw 8-bit pixels: stb_image for PNG, JPEG and BMP, our
// BPG reader for BPG. Sources are streams or memory; pixels go to a stream, to memory or to a
// caller's ImageOutputBuffer. Images whose width x height x 4 bytes do not fit a 32-bit signed
// size are refused before any pixel memory is taken. Nothing here logs; no shared state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nbprv
{
class IStream;

namespace Util
{
enum ImageFormat : int32_t
{
    ImageFormatUnknown = 0,
    ImageFormatPNG = 1,
    ImageFormatJPEG = 2,
    ImageFormatReserved = 3, // never reported
    ImageFormatBMP = 4,
    ImageFormatBPG = 5,
};

struct ImageInfo
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;        // as stored: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int32_t horizontalDensity = 0; // a PNG's pHYs values (pixels per unit), else 0
    int32_t verticalDensity = 0;
    int32_t pixelCount = 0; // width x height
    int32_t byteSize = 0;   // components x pixelCount
};
static_assert(sizeof(ImageInfo) == 32, "eight 32-bit fields");

// The pixel sink a caller supplies.
class ImageOutputBuffer
{
public:
    virtual ~ImageOutputBuffer() = default;
    virtual size_t GetSize() = 0;
    // Holds at least size bytes afterwards; never shrinks.
    virtual void Resize(size_t size) = 0;
    // The first byte; null when empty.
    virtual unsigned char* GetData() = 0;
};

// Keeps the bytes in a vector of its caller.
template <typename T> class ImageVectorOutputBuffer : public ImageOutputBuffer
{
public:
    explicit ImageVectorOutputBuffer(std::vector<T>& vector) : m_Vector(vector) {}
    size_t GetSize() override { return m_Vector.size() * sizeof(T); }
    void Resize(size_t size) override
    {
        if (size > GetSize())
            m_Vector.resize((size + sizeof(T) - 1) / sizeof(T));
    }
    unsigned char* GetData() override
    {
        return m_Vector.empty() ? nullptr : reinterpret_cast<unsigned char*>(m_Vector.data());
    }

private:
    std::vector<T>& m_Vector;
};

bool ProbeImage(std::shared_ptr<IStream> source, ImageInfo& info);
bool ProbeImage(const void* data, size_t size, ImageInfo& info);

// components: channels wanted in the output (1-4), or 0 for the image's own. info describes
// the image as stored. A BPG picture is produced as RGB or RGBA only: a request for 1 or 2
// channels gets 3.
bool DecodeImage(std::shared_ptr<IStream> source, std::shared_ptr<IStream> destination, ImageInfo& info,
                 int components);
bool DecodeImage(std::shared_ptr<IStream> source, void* destination, size_t destinationSize, ImageInfo& info,
                 int components);
bool DecodeImage(std::shared_ptr<IStream> source, ImageOutputBuffer* destination, ImageInfo& info,
                 int components);
bool DecodeImage(const void* data, size_t size, std::shared_ptr<IStream> destination, ImageInfo& info,
                 int components);
bool DecodeImage(const void* data, size_t size, void* destination, size_t destinationSize, ImageInfo& info,
                 int components);
bool DecodeImage(const void* data, size_t size, ImageOutputBuffer* destination, ImageInfo& info,
                 int components);

// Exchanges the first and third byte of each pixel for 3 or 4 components and returns
// width x height; other component counts change nothing and return 0.
int SwapRedBlue(unsigned char* pixels, int width, int height, int components);
} // namespace Util
} // namespace nbprv
