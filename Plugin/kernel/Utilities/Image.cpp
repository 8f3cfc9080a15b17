/*
 * Reads image headers and decodes pixels through one small I/O interface, so the same code serves
 * streams, memory blocks and growing buffers. Each public overload checks its pointers, wraps
 * source and destination in an adapter on the stack, and calls Probe or Decode. Both try stb_image
 * first, accepting its result only for three known signatures, and turn to the BPG reader
 * otherwise. Sources are rewound between attempts, so an image must begin at offset 0 of its
 * source; destinations are only written forward. The picture's size is checked before pixels are
 * decoded, and the later 32-bit arithmetic relies on that check.
 */
#include "Plugin/kernel/Utilities/Image.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <stb/stb_image.h>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Utilities/BpgDecoder.h"

namespace nbprv
{
namespace Util
{
namespace
{
// The input/output table of the decoders: the first three in the order and with the meaning of
// stb_image's callbacks.
class ImageIo
{
public:
    virtual ~ImageIo() = default;
    // The defaults describe a source already at its end and a sink that takes nothing, so an
    // adapter overrides only what it supports.
    virtual int Read(char*, int) { return 0; }
    virtual void Skip(int) {}
    virtual bool Eof() { return true; }
    virtual void Rewind() {}
    virtual int Write(const void*, int) { return 0; }
};

// Borrows the stream; the shared_ptr parameter of the public function keeps it alive for the whole
// call.
class StreamIo : public ImageIo
{
public:
    explicit StreamIo(IStream* stream) : m_Stream(stream) {}
    int Read(char* buffer, int count) override
    {
        // A negative count has to stop here, since the cast to uint32_t would turn it into a huge
        // request.
        return count <= 0 ? 0 : static_cast<int>(m_Stream->Read(buffer, static_cast<uint32_t>(count)));
    }
    // stb_image may pass a negative count to step back over bytes it has read, hence the seek
    // relative to the current position.
    void Skip(int count) override { m_Stream->Seek(count, SeekOrigin::Current); }
    bool Eof() override { return m_Stream->IsEOF(); }
    void Rewind() override { m_Stream->Seek(0, SeekOrigin::Begin); }
    int Write(const void* buffer, int count) override
    {
        return count <= 0 ? 0 : static_cast<int>(m_Stream->Write(buffer, static_cast<uint32_t>(count)));
    }

private:
    IStream* m_Stream;
};

// Serves as source and as destination, which is why constness is cast away; a source is only ever
// read. Null data gives an empty range whatever the size. The members must stay declared in this
// order, because the end and the current position are computed from m_Begin.
class MemoryIo : public ImageIo
{
public:
    MemoryIo(const void* data, size_t size)
        : m_Begin(static_cast<uint8_t*>(const_cast<void*>(data))),
          m_End(m_Begin + (data != nullptr ? size : 0)), m_Current(m_Begin)
    {
    }
    int Read(char* buffer, int count) override
    {
        // Delivers what is left: a request for 16 bytes with 10 remaining returns 10, and 0 at the
        // end.
        const size_t n = std::min<size_t>(count > 0 ? static_cast<size_t>(count) : 0, Left());
        if (n > 0)
            std::memcpy(buffer, m_Current, n);
        m_Current += n;
        return static_cast<int>(n);
    }
    // Clamps to the block in both directions: from position 3, Skip(-5) lands on 0. The count is
    // widened to 64 bits before it is negated because -INT_MIN does not fit an int.
    void Skip(int count) override
    {
        if (count >= 0)
            m_Current += std::min<size_t>(static_cast<size_t>(count), Left());
        else
            m_Current -= std::min<size_t>(static_cast<size_t>(-static_cast<int64_t>(count)),
                                          static_cast<size_t>(m_Current - m_Begin));
    }
    bool Eof() override { return m_Current >= m_End; }
    void Rewind() override { m_Current = m_Begin; }
    int Write(const void* buffer, int count) override
    {
        // Bytes beyond the end of the block are dropped and the shorter count is returned, so the
        // block is never overrun.
        const size_t n = std::min<size_t>(count > 0 ? static_cast<size_t>(count) : 0, Left());
        if (n > 0)
            std::memcpy(m_Current, buffer, n);
        m_Current += n;
        return static_cast<int>(n);
    }

private:
    size_t Left() const { return static_cast<size_t>(m_End - m_Current); }

    uint8_t* m_Begin;
    uint8_t* m_End;
    uint8_t* m_Current;
};

// Appends behind what the caller's buffer already holds; existing content stays, and the pixels
// start at the old size.
class OutputBufferIo : public ImageIo
{
public:
    explicit OutputBufferIo(ImageOutputBuffer* buffer) : m_Buffer(buffer) {}
    int Write(const void* bytes, int count) override
    {
        if (m_Buffer == nullptr || count <= 0)
            return 0;
        const size_t old = m_Buffer->GetSize();
        m_Buffer->Resize(old + static_cast<size_t>(count));
        // Fetched only after Resize, since growing may move the storage and leave an earlier
        // pointer dangling.
        unsigned char* data = m_Buffer->GetData();
        // A buffer that did not grow takes nothing.
        if (data == nullptr || m_Buffer->GetSize() < old + static_cast<size_t>(count))
            return 0;
        std::memcpy(data + old, bytes, static_cast<size_t>(count));
        return count;
    }

private:
    ImageOutputBuffer* m_Buffer;
};

// The user pointer must have been passed as an ImageIo*, not as a pointer to a derived adapter,
// because it is cast back from void* to exactly that type.
int ReadCallback(void* user, char* buffer, int count)
{
    return static_cast<ImageIo*>(user)->Read(buffer, count);
}

void SkipCallback(void* user, int count)
{
    static_cast<ImageIo*>(user)->Skip(count);
}

int EofCallback(void* user)
{
    return static_cast<ImageIo*>(user)->Eof() ? 1 : 0;
}

const stbi_io_callbacks kCallbacks = {ReadCallback, SkipCallback, EofCallback};

// Big-endian, as PNG stores its numbers: 00 00 0B 13 gives 2835. Each byte is widened before
// shifting so that a high top byte cannot shift into the sign bit of an int.
uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Repeats short reads until count bytes have arrived or the source gives nothing more. The result
// can be below count, so callers compare it.
int ReadFully(ImageIo& io, void* buffer, int count)
{
    int total = 0;
    while (total < count)
    {
        const int n = io.Read(static_cast<char*>(buffer) + total, count - total);
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

// width x height x 4 bytes must fit the 32-bit signed byte size of ImageInfo.
bool FitsByteSize(uint64_t width, uint64_t height)
{
    // Always counts 4 bytes per pixel, so any output of 1 to 4 channels fits too. 23170 x 23170
    // needs 2147395600 bytes and passes; 23171 x 23171 needs 2147580964 and is refused.
    return width > 0 && height > 0 && width * height * 4 <= static_cast<uint64_t>(INT32_MAX);
}

// Multiplies in 32 bits without a check of its own; callers must have had FitsByteSize accept the
// dimensions.
void Fill(ImageInfo& info, int32_t format, uint32_t width, uint32_t height, int32_t components,
          int32_t horizontalDensity, int32_t verticalDensity)
{
    info.format = format;
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.components = components;
    info.horizontalDensity = horizontalDensity;
    info.verticalDensity = verticalDensity;
    info.pixelCount = info.width * info.height;
    info.byteSize = info.components * info.pixelCount;
}

// The pHYs values of a PNG whose chunks follow at the current position (just after the
// signature); they stand before the first IDAT.
void ReadPngDensities(ImageIo& io, int32_t& horizontal, int32_t& vertical)
{
    // Cleared first, so each early return below reports "no density".
    horizontal = vertical = 0;
    // The limit ends the walk through a file made of endless small chunks.
    for (int chunk = 0; chunk < 4096; ++chunk)
    {
        // A chunk starts with a 4-byte data length and a 4-byte type; the length covers neither
        // these 8 bytes nor the CRC.
        uint8_t head[8];
        if (ReadFully(io, head, 8) != 8)
            return;
        const uint32_t length = Be32(head);
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0)
            return;
        if (std::memcmp(head + 4, "pHYs", 4) == 0)
        {
            uint8_t body[9];
            // The body is two 4-byte densities and a unit byte; the unit is read but not reported,
            // so the numbers alone do not say whether they are per metre.
            if (length < 9 || ReadFully(io, body, 9) != 9)
                return;
            // Dropping the top bit keeps the value non-negative in the signed field.
            horizontal = static_cast<int32_t>(Be32(body) & 0x7FFFFFFFu);
            vertical = static_cast<int32_t>(Be32(body + 4) & 0x7FFFFFFFu);
            return;
        }
        // Keeps length + 4 within an int for the Skip below.
        if (length > static_cast<uint32_t>(INT_MAX - 4))
            return;
        io.Skip(static_cast<int>(length) + 4); // the data and the CRC
    }
}

// stb_image's view of the image, limited to PNG, JPEG and BMP; the source is left at its start.
bool ProbeStb(ImageIo& io, ImageInfo& info)
{
    io.Rewind();
    int width = 0, height = 0, components = 0;
    // Parses headers only; no pixels are decoded here.
    const int known = stbi_info_from_callbacks(&kCallbacks, &io, &width, &height, &components);
    io.Rewind();
    // A negative dimension becomes 0, which FitsByteSize refuses, instead of a huge unsigned
    // number.
    if (!known ||
        !FitsByteSize(static_cast<uint64_t>(std::max(width, 0)), static_cast<uint64_t>(std::max(height, 0))))
        return false;
    // stb_image recognises further formats, so the signature is read separately to admit just the
    // three supported ones and to name the format.
    uint8_t signature[8] = {};
    const int n = ReadFully(io, signature, 8);
    int32_t format;
    int32_t horizontal = 0, vertical = 0;
    if (n == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0)
    {
        format = ImageFormatPNG;
        // The 8 signature bytes have just been consumed, which puts the source exactly at the
        // first chunk, as the density reader expects.
        ReadPngDensities(io, horizontal, vertical);
    }
    else if (n >= 2 && signature[0] == 0xFF && signature[1] == 0xD8)
        format = ImageFormatJPEG;
    else if (n >= 2 && signature[0] == 'B' && signature[1] == 'M')
        format = ImageFormatBMP;
    else
        format = ImageFormatUnknown;
    io.Rewind();
    // Refused before Fill, so info stays untouched whenever this function returns false.
    if (format == ImageFormatUnknown)
        return false;
    Fill(info, format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), components, horizontal,
         vertical);
    return true;
}

void FillBpg(ImageInfo& info, const Internal::BpgInfo& bpg)
{
    Fill(info, ImageFormatBPG, bpg.width, bpg.height, bpg.hasAlpha ? 4 : 3, 0, 0);
}

bool Probe(ImageIo& io, ImageInfo& info)
{
    if (ProbeStb(io, info))
        return true;
    io.Rewind();
    uint8_t header[16];
    const int n = ReadFully(io, header, 16);
    if (n > 0)
        io.Rewind();
    Internal::BpgInfo bpg;
    // The 16-byte minimum means that a shorter source is never taken for BPG.
    if (n != 16 || !Internal::BpgGetInfo(header, 16, bpg) || !FitsByteSize(bpg.width, bpg.height))
        return false;
    FillBpg(info, bpg);
    return true;
}

// Collects the whole source in memory, because the decoder takes the file as one block, then
// writes the picture row by row. info is filled as soon as the header is known, so it may be set
// even when a later step fails; only a true result makes it meaningful.
bool DecodeBpg(ImageIo& source, ImageIo& destination, ImageInfo& info, int components)
{
    source.Rewind();
    std::vector<uint8_t> buffer;
    bool headerRead = false;
    constexpr size_t kChunk = 65536;
    while (!source.Eof())
    {
        const size_t old = buffer.size();
        // Grows by a full chunk, then trims to what arrived: a first read of 1000 bytes takes the
        // size from 0 to 65536 and back to 1000.
        buffer.resize(old + kChunk);
        const int n = source.Read(reinterpret_cast<char*>(buffer.data() + old), static_cast<int>(kChunk));
        buffer.resize(old + static_cast<size_t>(std::max(n, 0)));
        // Runs once, as soon as 16 bytes are in, so a source that is no BPG is given up without
        // reading the rest.
        if (!headerRead && buffer.size() >= 16)
        {
            Internal::BpgInfo bpg;
            // Too large a picture is refused before its pixels are decoded.
            if (!Internal::BpgGetInfo(buffer.data(), 16, bpg) || !FitsByteSize(bpg.width, bpg.height))
                return false;
            FillBpg(info, bpg);
            headerRead = true;
        }
        if (n <= 0)
            break; // a source that delivers nothing and never ends
    }
    if (buffer.empty() || !headerRead)
        return false;
    Internal::BpgDecoder decoder;
    if (!decoder.Decode(buffer.data(), buffer.size()))
        return false;
    // With 0 the picture's own count of 3 or 4 is used; requests for 1, 2 or 3 all end as 3, and 4
    // stays 4.
    int channels = components >= 1 ? components : info.components;
    if (channels < 3)
        channels = 3; // BPG pictures come as RGB or RGBA only
    if (!decoder.Start(channels == 4 ? 4 : 3))
        return false;
    // One row fits an int, as the size check allowed 4 bytes for each pixel of the whole picture.
    const size_t rowSize = static_cast<size_t>(info.width) * static_cast<size_t>(channels);
    std::vector<uint8_t> row(rowSize);
    for (int32_t y = 0; y < info.height; ++y)
    {
        // A failure here ends the decoding with the earlier rows already written to the
        // destination.
        if (!decoder.GetLine(row.data()))
            return false;
        destination.Write(row.data(), static_cast<int>(rowSize));
    }
    return true;
}

// The probe comes first because it enforces the size limit before stb_image allocates pixels. If
// the probe, the decoding or the write fails, the BPG path gets its turn; it rewinds the source
// and rejects other formats by their header.
bool Decode(ImageIo& source, ImageIo& destination, ImageInfo& info, int components)
{
    if (components < 0 || components > 4)
        return false;
    // Kept apart from the caller's info, which is filled only once decoded pixels with matching
    // dimensions exist.
    ImageInfo probed;
    if (ProbeStb(source, probed))
    {
        int width = 0, height = 0, stored = 0;
        stbi_uc* pixels =
            stbi_load_from_callbacks(&kCallbacks, &source, &width, &height, &stored, components);
        if (pixels != nullptr)
        {
            // The size limit was checked on the probed dimensions, so the decoded ones must be the
            // same for it to hold.
            bool ok = width == probed.width && height == probed.height;
            if (ok)
            {
                info = probed;
                info.components = stored;
                // Describes the stored image, not the output: a 100 x 50 RGB file decoded to 4
                // channels reports 15000 bytes while 20000 are written.
                info.byteSize = info.components * info.pixelCount;
                const int64_t n = int64_t{info.pixelCount} * (components > 0 ? components : info.components);
                // The order matters: the range test guards the cast to int, and a destination that
                // takes fewer bytes counts as a failure.
                ok = n <= INT_MAX && destination.Write(pixels, static_cast<int>(n)) == n;
            }
            // The pixels belong to stb_image's allocator and are released whether or not the write
            // succeeded.
            stbi_image_free(pixels);
            if (ok)
                return true;
        }
    }
    return DecodeBpg(source, destination, info, components);
}
} // namespace

bool ProbeImage(std::shared_ptr<IStream> source, ImageInfo& info)
{
    if (!source)
        return false;
    StreamIo io(source.get());
    return Probe(io, info);
}

// Null data needs no check here: MemoryIo treats it as empty, and the probe then returns false.
bool ProbeImage(const void* data, size_t size, ImageInfo& info)
{
    MemoryIo io(data, size);
    return Probe(io, info);
}

// Pixels are written from the destination stream's current position, and it is not rewound
// afterwards.
bool DecodeImage(std::shared_ptr<IStream> source, std::shared_ptr<IStream> destination, ImageInfo& info,
                 int components)
{
    if (!source || !destination)
        return false;
    StreamIo in(source.get());
    StreamIo out(destination.get());
    return Decode(in, out, info, components);
}

// The block must hold width x height x output channels. With components 1, a 100 x 50 PNG takes
// 5000 bytes but a BPG picture 15000, since it is written with 3 channels.
bool DecodeImage(std::shared_ptr<IStream> source, void* destination, size_t destinationSize, ImageInfo& info,
                 int components)
{
    if (!source || destination == nullptr)
        return false;
    StreamIo in(source.get());
    MemoryIo out(destination, destinationSize);
    return Decode(in, out, info, components);
}

bool DecodeImage(std::shared_ptr<IStream> source, ImageOutputBuffer* destination, ImageInfo& info,
                 int components)
{
    if (!source || destination == nullptr)
        return false;
    StreamIo in(source.get());
    OutputBufferIo out(destination);
    return Decode(in, out, info, components);
}

bool DecodeImage(const void* data, size_t size, std::shared_ptr<IStream> destination, ImageInfo& info,
                 int components)
{
    if (!destination)
        return false;
    MemoryIo in(data, size);
    StreamIo out(destination.get());
    return Decode(in, out, info, components);
}

bool DecodeImage(const void* data, size_t size, void* destination, size_t destinationSize, ImageInfo& info,
                 int components)
{
    if (destination == nullptr)
        return false;
    MemoryIo in(data, size);
    MemoryIo out(destination, destinationSize);
    return Decode(in, out, info, components);
}

// Like the stream version, this adds the pixels after any bytes the buffer already contains.
bool DecodeImage(const void* data, size_t size, ImageOutputBuffer* destination, ImageInfo& info,
                 int components)
{
    if (destination == nullptr)
        return false;
    MemoryIo in(data, size);
    OutputBufferIo out(destination);
    return Decode(in, out, info, components);
}

// Works in place on tightly packed rows, with no padding between them. The bytes 10 20 30 become
// 30 20 10, and a fourth byte, such as alpha, stays where it is.
int SwapRedBlue(unsigned char* pixels, int width, int height, int components)
{
    if (pixels == nullptr || (components != 3 && components != 4) || width <= 0 || height <= 0)
        return 0;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char* pixel = pixels + i * static_cast<size_t>(components);
        std::swap(pixel[0], pixel[2]);
    }
    return width * height;
}
} // namespace Util
} // namespace nbprv
