/*
 * Checks the kernel's image probing, decoding and red/blue swapping against image files built in
 * memory. PNG, JPEG and BMP inputs come straight from stb_image_write. BPG inputs take a longer
 * path: planes of known pixels go through the x265 command-line encoder, its stream is split into
 * units, the sequence header is condensed, and the pieces are wrapped into a BPG file. One pixel
 * formula feeds both the encoder and the expected result, so lossless pictures are compared byte
 * for byte. The BPG fixture encodes once per suite, and its tests work on their own copies of the
 * result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include <stb/stb_image_write.h>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"
#include "Plugin/kernel/Utilities/BpgDecoder.h"
#include "Plugin/kernel/Utilities/Image.h"

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using nbprv::Util::ImageInfo;

// Owns a fresh directory for its lifetime; the directory and whatever was written into it go away
// with the object.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/nbimageXXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // With an error_code, remove_all reports a failed removal there instead of throwing a
        // filesystem error, which would end the process if it left a destructor.
        std::error_code ignored;
        fs::remove_all(m_Path, ignored);
    }
    const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};

// A file that cannot be opened reads as an empty vector, the same value EncodeHevc returns for a
// failed run.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The write callback for stb_image_write. The library may deliver one image in several pieces, so
// it appends to the Bytes behind context and never replaces them.
void AppendTo(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Rows are tightly packed: the last argument of the writer is the stride, width * components bytes
// with no padding.
Bytes Png(int width, int height, int components, const Bytes& pixels)
{
    Bytes out;
    stbi_write_png_to_func(AppendTo, &out, width, height, components, pixels.data(), width * components);
    return out;
}

void PutBe32(Bytes& out, uint32_t value)
{
    // Most significant byte first, as PNG stores its integers: 2835 (0x0B13) becomes 00 00 0B 13.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The PNG with a pHYs chunk inserted after IHDR (signature 8 bytes, IHDR 25).
Bytes WithPhys(const Bytes& png, uint32_t x, uint32_t y, uint8_t unit)
{
    Bytes chunk;
    // The length field counts the data alone: 4 + 4 bytes of density and 1 of unit.
    PutBe32(chunk, 9);
    // The checksum covers the chunk's type and data but not its length, so the place where the
    // type starts is remembered.
    const size_t typeAt = chunk.size();
    chunk.insert(chunk.end(), {'p', 'H', 'Y', 's'});
    PutBe32(chunk, x);
    PutBe32(chunk, y);
    chunk.push_back(unit);
    PutBe32(chunk,
            static_cast<uint32_t>(crc32(0, chunk.data() + typeAt, static_cast<uInt>(chunk.size() - typeAt))));
    // 8 + 25 = 33 bytes stay in front. The chunk has to come before the image data, and right
    // after IHDR meets that for any PNG written here.
    Bytes out(png.begin(), png.begin() + 33);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// Interleaved samples that differ between neighbours and channels. Sums past 255 wrap: x = 4, y =
// 2, c = 2 gives 160 + 140 + 180 = 480, stored as 224.
Bytes Pattern(int width, int height, int components)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels.push_back(static_cast<uint8_t>(x * 40 + y * 70 + c * 90));
    return pixels;
}

std::shared_ptr<nbprv::IStream> StreamOf(const Bytes& bytes)
{
    return nbprv::MemoryStream::Create(bytes.data(), static_cast<uint32_t>(bytes.size()), false, true,
                                       "image");
}

TEST(ImageTest, PngProbeGivesItsDensities)
{
    const Bytes plain = Png(5, 3, 3, Pattern(5, 3, 3));
    const Bytes phys = WithPhys(plain, 2835, 2835, 1);
    const Bytes uneven = WithPhys(Png(2, 7, 4, Pattern(2, 7, 4)), 100, 300, 0);
    struct Case
    {
        const char* what;
        Bytes bytes;
        ImageInfo expected;
    };
    // The initialisers follow the field order of ImageInfo: format, width, height, components, two
    // densities, pixel count, byte size. For 5 x 3 RGB that is 15 pixels and 45 bytes. Densities
    // are expected as the file states them, even 100/300 with an unknown unit.
    const Case cases[] = {
        {"pHYs 2835 per metre", phys, {1, 5, 3, 3, 2835, 2835, 15, 45}},
        {"no pHYs", plain, {1, 5, 3, 3, 0, 0, 15, 45}},
        {"RGBA, unknown unit", uneven, {1, 2, 7, 4, 100, 300, 14, 56}},
    };
    for (const Case& c : cases)
    {
        // The memory and the stream overload must give the same answer for the same bytes.
        for (const bool stream : {false, true})
        {
            ImageInfo info;
            ASSERT_TRUE(stream ? nbprv::Util::ProbeImage(StreamOf(c.bytes), info)
                               : nbprv::Util::ProbeImage(c.bytes.data(), c.bytes.size(), info))
                << c.what;
            // Comparing the whole struct also catches a wrong pixel count or byte size, which the
            // message does not print.
            EXPECT_EQ(std::memcmp(&info, &c.expected, sizeof(ImageInfo)), 0)
                << c.what << ": " << info.format << " " << info.width << "x" << info.height << " "
                << info.components << " " << info.horizontalDensity << "/" << info.verticalDensity;
        }
    }
}

TEST(ImageTest, JpegBmpAndUnsupportedFormats)
{
    // JPEG is lossy, so this test compares what probing reports and leaves the pixels alone.
    Bytes colourJpeg, bmp;
    stbi_write_jpg_to_func(AppendTo, &colourJpeg, 8, 8, 3, Pattern(8, 8, 3).data(), 90);
    stbi_write_bmp_to_func(AppendTo, &bmp, 4, 2, 3, Pattern(4, 2, 3).data());
    struct Case
    {
        const char* what;
        Bytes bytes;
        int format;
        int components;
    };
    // The format numbers expected in this suite are 1 for PNG, 2 for JPEG, 4 for BMP and 5 for
    // BPG.
    for (const Case& c : {Case{"colour JPEG", colourJpeg, 2, 3}, Case{"24-bit BMP", bmp, 4, 3}})
    {
        ImageInfo info;
        ASSERT_TRUE(nbprv::Util::ProbeImage(c.bytes.data(), c.bytes.size(), info)) << c.what;
        EXPECT_EQ(info.format, c.format) << c.what;
        EXPECT_EQ(info.components, c.components) << c.what;
        EXPECT_EQ(info.horizontalDensity, 0) << c.what;
        EXPECT_EQ(info.byteSize, info.components * info.width * info.height) << c.what;
    }

    // A GIF is an image stb_image knows but this kernel does not accept; an empty source is
    // nothing.
    const Bytes gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                       0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                       0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                       0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // Capturing starts before the refused calls, so the last check can show that refusing an input
    // writes nothing to the log.
    nbtest::LogCapture log;
    ImageInfo info;
    EXPECT_FALSE(nbprv::Util::ProbeImage(gif.data(), gif.size(), info));
    EXPECT_FALSE(nbprv::Util::ProbeImage(nullptr, 0, info));
    EXPECT_FALSE(nbprv::Util::ProbeImage(StreamOf({}), info));
    std::vector<uint8_t> pixels;
    nbprv::Util::ImageVectorOutputBuffer<uint8_t> sink(pixels);
    EXPECT_FALSE(nbprv::Util::DecodeImage(gif.data(), gif.size(), &sink, info, 0));
    // A refused image must leave the output buffer as it was, here empty.
    EXPECT_TRUE(pixels.empty());
    EXPECT_TRUE(log.Records().empty());
}

TEST(ImageTest, DecodingRgbPngWithFourComponents)
{
    const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const Bytes png = Png(2, 2, 3, rgb);
    // The source has no alpha, so every fourth byte is expected to be 255.
    const Bytes expected = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};

    // Into a stream.
    auto destination = nbprv::MemoryStream::Create();
    ImageInfo info;
    ASSERT_TRUE(nbprv::Util::DecodeImage(StreamOf(png), destination, info, 4));
    EXPECT_EQ(destination->GetLength(), 16u);
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(destination->GetBuffer()),
                    static_cast<const uint8_t*>(destination->GetBuffer()) + 16),
              expected);
    // The info describes the file and not the output: three components and 2 * 2 * 3 = 12 bytes,
    // although 16 bytes were written.
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.byteSize, 12);
    EXPECT_EQ(info.pixelCount, 4);
    EXPECT_EQ(info.format, 1);

    // Into memory and into an output buffer that already holds bytes (they are appended to).
    Bytes memory(16, 0);
    ImageInfo memoryInfo;
    ASSERT_TRUE(
        nbprv::Util::DecodeImage(png.data(), png.size(), memory.data(), memory.size(), memoryInfo, 4));
    EXPECT_EQ(memory, expected);
    // The leading 7 must survive, which proves that decoding appends. A component count of 0 keeps
    // the three channels of the file.
    std::vector<uint8_t> vector = {7};
    nbprv::Util::ImageVectorOutputBuffer<uint8_t> sink(vector);
    ASSERT_TRUE(nbprv::Util::DecodeImage(StreamOf(png), &sink, info, 0));
    EXPECT_EQ(vector, (Bytes{7, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));

    // A memory destination smaller than the pixels fails.
    Bytes small(15, 0);
    // Four channels need 2 * 2 * 4 = 16 bytes, so 15 is the largest size that still has to be
    // refused.
    EXPECT_FALSE(nbprv::Util::DecodeImage(png.data(), png.size(), small.data(), small.size(), info, 4));
    // Grey output and bad component counts.
    Bytes grey(4, 0);
    // One byte per pixel fits exactly. Only success is checked here, not the grey values.
    EXPECT_TRUE(nbprv::Util::DecodeImage(png.data(), png.size(), grey.data(), grey.size(), info, 1));
    EXPECT_FALSE(nbprv::Util::DecodeImage(png.data(), png.size(), memory.data(), memory.size(), info, 5));
    EXPECT_FALSE(nbprv::Util::DecodeImage(png.data(), png.size(), memory.data(), memory.size(), info, -1));
}

TEST(ImageTest, SwapRedBlue)
{
    Bytes pixels = {10, 20, 30, 40, 1, 2, 3, 4};
    // The result is the number of pixels swapped, 2 * 1. The fourth byte of a pixel, 40 and 4
    // here, stays in place.
    EXPECT_EQ(nbprv::Util::SwapRedBlue(pixels.data(), 2, 1, 4), 2);
    EXPECT_EQ(pixels, (Bytes{30, 20, 10, 40, 3, 2, 1, 4}));
    Bytes rgb = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(nbprv::Util::SwapRedBlue(rgb.data(), 1, 2, 3), 2);
    EXPECT_EQ(rgb, (Bytes{3, 2, 1, 6, 5, 4}));
    // Two components have no red and blue to exchange: the result is 0 and the bytes are
    // untouched.
    Bytes grey = {1, 2};
    EXPECT_EQ(nbprv::Util::SwapRedBlue(grey.data(), 1, 1, 2), 0);
    EXPECT_EQ(grey, (Bytes{1, 2}));
}

TEST(ImageTest, OversizedImagesFailBeforeDecoding)
{
    // A PNG header claiming 40000 x 40000 pixels: 6.4 GB of RGBA.
    Bytes png = Png(1, 1, 3, {1, 2, 3});
    const uint32_t side = 40000;
    for (int i = 0; i < 4; ++i)
    {
        // The width lies at offset 16, after the signature (8), the chunk length (4) and the type
        // (4); the height follows at 20. 40000 is 0x9C40, stored as 00 00 9C 40.
        png[16 + i] = static_cast<uint8_t>(side >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(side >> (24 - 8 * i));
    }
    // The changed header needs a new checksum, so that a refusal cannot stem from a mismatch. It
    // covers 17 bytes from offset 12, 4 of type and 13 of data, and is stored right behind them at
    // 29.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    // A BPG header of 23171 x 23171 pixels: 4 x 536,895,241 bytes, one row past 2^31 - 1.
    const Bytes bpg = {'B', 'P', 'G', 0xFB, 0x70, 0x10, 0x81, 0xB5, 0x03, 0x81, 0xB5, 0x03, 0, 0, 0, 0, 0, 0};
    nbtest::LogCapture log;
    for (const Bytes& bytes : {png, bpg})
    {
        ImageInfo info;
        EXPECT_FALSE(nbprv::Util::ProbeImage(bytes.data(), bytes.size(), info));
        std::vector<uint8_t> pixels;
        nbprv::Util::ImageVectorOutputBuffer<uint8_t> sink(pixels);
        EXPECT_FALSE(nbprv::Util::DecodeImage(bytes.data(), bytes.size(), &sink, info, 4));
        EXPECT_TRUE(pixels.empty());
    }
    // Reads the header by itself to confirm that it states the intended size. The width bytes 81
    // B5 03 carry seven bits each: 1 * 16384 + 53 * 128 + 3 = 23171.
    nbprv::Internal::BpgInfo header;
    ASSERT_TRUE(nbprv::Internal::BpgGetInfo(bpg.data(), 16, header));
    EXPECT_EQ(header.width, 23171u);
    EXPECT_EQ(header.height, 23171u);
    EXPECT_TRUE(log.Records().empty());
}

// ---- BPG fixtures: HEVC streams encoded by x265 at test time, wrapped by a small writer ----

class BitReader
{
public:
    // Keeps a reference, so the data must outlive the reader.
    explicit BitReader(const Bytes& data) : m_Data(data) {}
    // Takes bits from the top of each byte downwards. Past the end, at() throws, so a stream that
    // is too short fails the test instead of yielding stray values. For counts over 32 only the
    // last 32 bits remain in the result.
    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++m_Position)
            value = (value << 1) | ((m_Data.at(m_Position / 8) >> (7 - m_Position % 8)) & 1u);
        return value;
    }
    // Reads an unsigned Exp-Golomb code: the leading zeros tell how many bits follow the first 1.
    // For 00101 there are two zeros, then 01, giving 4 - 1 + 1 = 4.
    uint32_t Ue()
    {
        int zeros = 0;
        // This loop also consumes the 1 that ends the zeros, so the next read starts at the
        // suffix.
        while (Bits(1) == 0)
            ++zeros;
        return (1u << zeros) - 1 + Bits(zeros);
    }

private:
    const Bytes& m_Data;
    size_t m_Position = 0;
};

// The counterpart of BitReader, with the same bit order.
class BitWriter
{
public:
    // A byte reaches the output only once it has eight bits; until then its bits wait in
    // m_Current.
    void Bits(int count, uint32_t value)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            m_Current = static_cast<uint8_t>((m_Current << 1) | ((value >> i) & 1u));
            if (++m_Count == 8)
            {
                bytes.push_back(m_Current);
                m_Count = 0;
            }
        }
    }
    // Writes value + 1 in binary behind one zero fewer than it has digits. The value 4 becomes 5,
    // binary 101, and goes out as 00101.
    void Ue(uint32_t value)
    {
        const uint32_t coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        Bits(length, 0);
        Bits(length + 1, coded);
    }
    // Fills the last byte with zero bits and does nothing on a byte boundary. Without it the final
    // partial byte would be missing from the output.
    void Align()
    {
        while (m_Count != 0)
            Bits(1, 0);
    }
    Bytes bytes;

private:
    uint8_t m_Current = 0;
    int m_Count = 0;
};

// Cuts an HEVC byte stream at its 00 00 01 start codes and returns the units without them. An
// empty stream gives no units.
std::vector<Bytes> SplitAnnexB(const Bytes& stream)
{
    std::vector<Bytes> units;
    size_t i = 0;
    while (i + 3 <= stream.size())
    {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
        {
            size_t j = i + 3;
            while (j + 3 <= stream.size() && !(stream[j] == 0 && stream[j + 1] == 0 && stream[j + 2] == 1))
                ++j;
            // No further start code was found, so the last unit runs to the end of the stream.
            if (j + 3 > stream.size())
                j = stream.size();
            size_t end = j;
            // Zeros before the next start code are not part of the unit; they include the first
            // byte of a four-byte start code 00 00 00 01. An HEVC unit never ends in a zero byte,
            // so nothing of it is lost.
            while (end > i + 3 && stream[end - 1] == 0)
                --end;
            units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(i + 3),
                               stream.begin() + static_cast<std::ptrdiff_t>(end));
            // Continues on the start code that ended this unit, or at the end of the stream, which
            // ends the loop.
            i = j;
        }
        else
        {
            ++i;
        }
    }
    return units;
}

// The type is the six bits after the top bit of the first byte: 0x42 gives 33, a sequence
// parameter set. The unit must not be empty.
int UnitType(const Bytes& unit)
{
    return (unit[0] >> 1) & 0x3F;
}

// The compact header of a BPG picture from x265's sequence parameter set.
Bytes CompactHeader(const Bytes& spsUnit)
{
    Bytes rbsp;
    // Starts behind the two-byte unit header.
    for (size_t i = 2; i < spsUnit.size(); ++i)
    {
        // In 00 00 03 the 3 is stuffing that keeps start codes out of the payload, and it would
        // shift every later field. The bound of 4 makes sure both zeros belong to the payload.
        if (i >= 4 && spsUnit[i] == 3 && spsUnit[i - 1] == 0 && spsUnit[i - 2] == 0)
            continue;
        rbsp.push_back(spsUnit[i]);
    }
    // The fields have no fixed offsets, so each one has to be read in order, even if its value is
    // dropped, to reach the block sizes further down.
    BitReader in(rbsp);
    in.Bits(4);
    // More sub-layers would add fields to the profile part and to the ordering part below, and the
    // fixed reads would land on the wrong bits.
    EXPECT_EQ(in.Bits(3), 0u); // one sub-layer
    in.Bits(1);
    in.Bits(96); // profile, tier and level
    in.Ue();     // id
    // Only chroma format 3 (4:4:4) is followed by the flag for separately coded colour planes.
    if (in.Ue() == 3)
        in.Bits(1);
    in.Ue();
    in.Ue();
    // The cropping window: its four offsets are present only when this flag is set.
    if (in.Bits(1))
    {
        for (int i = 0; i < 4; ++i)
            in.Ue();
    }
    in.Ue();
    in.Ue();
    in.Ue();
    in.Bits(1);
    in.Ue();
    in.Ue();
    in.Ue();
    // Declarators in one declaration are initialised from left to right, so the four reads happen
    // in stream order. As arguments of one call they would have no such guarantee.
    const uint32_t minCb = in.Ue(), diffCb = in.Ue(), minTb = in.Ue(), diffTb = in.Ue();
    in.Ue(); // inter depth
    const uint32_t intraDepth = in.Ue();
    // Scaling lists, like PCM below, would bring extra fields that this walk does not read, so the
    // test reports it if either is on.
    EXPECT_EQ(in.Bits(1), 0u); // no scaling lists
    in.Bits(1);
    const uint32_t sao = in.Bits(1);
    EXPECT_EQ(in.Bits(1), 0u); // no PCM

    BitWriter header;
    header.Ue(minCb);
    header.Ue(diffCb);
    header.Ue(minTb);
    header.Ue(diffTb);
    header.Ue(intraDepth);
    header.Bits(1, sao);
    header.Bits(1, 0); // PCM
    header.Bits(1, 0); // strong intra smoothing: x265 runs with it off
    header.Bits(1, 0); // no extensions
    // WriteBpg stores the header's length in bytes, so it has to end on a byte boundary.
    header.Align();
    return header.bytes;
}

// Writes seven bits per byte, highest group first, with the top bit set on all but the last: 300 =
// 2 * 128 + 44 becomes 82 2C. Zero still takes one byte. Five groups hold any 32-bit value, and
// the limit keeps the shift below 32.
void PutUe7(Bytes& out, uint32_t value)
{
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0)
        ++groups;
    for (int g = groups - 1; g >= 0; --g)
        out.push_back(static_cast<uint8_t>(((value >> (7 * g)) & 0x7F) | (g > 0 ? 0x80 : 0)));
}

// What WriteBpg needs for one file. The HEVC members are raw encoder output with start codes, and
// the other fields must agree with how those streams were encoded.
struct BpgPicture
{
    int width = 0;
    int height = 0;
    int pixelFormat = 3; // 4:4:4
    int colorSpace = 1;  // RGB
    bool limitedRange = false;
    Bytes colorHevc;
    Bytes alphaHevc; // empty: no alpha plane
    // Takes effect only together with an alpha plane.
    bool premultiplied = false;
};

// A BPG file: header, compact sequence headers (alpha first), then the remaining units, the
// alpha plane's on layer 1.
Bytes WriteBpg(const BpgPicture& picture)
{
    const bool alpha = !picture.alphaHevc.empty();
    // Collected apart because all compact headers precede all units in the file, while the
    // encoder's stream mixes them.
    Bytes headers;
    Bytes data;
    const auto add = [&](const Bytes& hevc, int layer)
    {
        // Takes a copy of each unit, since the layer is written into it below.
        for (Bytes unit : SplitAnnexB(hevc))
        {
            const int type = UnitType(unit);
            if (type == 33)
            {
                const Bytes compact = CompactHeader(unit);
                PutUe7(headers, static_cast<uint32_t>(compact.size()));
                headers.insert(headers.end(), compact.begin(), compact.end());
            }
            if (type == 32 || type == 33 || type == 39 || type == 40)
                continue; // parameter sets rebuilt by the reader; no SEI
            // The upper five bits of the second byte hold the low bits of the layer number; the
            // lower three are kept. On layer 1, 0x01 becomes 0x09.
            unit[1] = static_cast<uint8_t>((unit[1] & 0x07) | (layer << 3));
            data.insert(data.end(), {0, 0, 0, 1});
            data.insert(data.end(), unit.begin(), unit.end());
        }
    };
    // Alpha goes first because the compact headers carry no label: their order tells which plane
    // they describe.
    if (alpha)
        add(picture.alphaHevc, 1);
    add(picture.colorHevc, 0);

    Bytes out = {'B', 'P', 'G', 0xFB};
    // The pixel format fills the top three bits and 0x10 announces alpha: 4:4:4 with alpha gives
    // 0x60 | 0x10 = 0x70.
    out.push_back(static_cast<uint8_t>((picture.pixelFormat << 5) | (alpha ? 0x10 : 0) | 0)); // 8 bits
    out.push_back(static_cast<uint8_t>((picture.colorSpace << 4) |
                                       (alpha && picture.premultiplied ? 0x04 : 0) |
                                       (picture.limitedRange ? 0x02 : 0)));
    PutUe7(out, static_cast<uint32_t>(picture.width));
    PutUe7(out, static_cast<uint32_t>(picture.height));
    // This length counts the compact headers as well as the units.
    PutUe7(out, static_cast<uint32_t>(headers.size() + data.size()));
    out.insert(out.end(), headers.begin(), headers.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Lossless HEVC of planar 8-bit samples ("i444", "i420" or "i400").
Bytes EncodeHevc(const TempFolder& folder, const std::string& name, const Bytes& planes, int width,
                 int height, const char* colorSpace)
{
    // The name has to be unique within the folder, or a later encode overwrites the files of an
    // earlier one.
    const fs::path input = folder.Path() / (name + ".yuv");
    const fs::path output = folder.Path() / (name + ".hevc");
    WriteFile(input, planes);
    // Lossless coding is what allows exact pixel comparison. Strong intra smoothing must stay off
    // because CompactHeader writes it as off without reading it from the stream.
    const std::string command =
        "x265 --input '" + input.string() + "' --input-res " + std::to_string(width) + "x" +
        std::to_string(height) + " --input-csp " + colorSpace +
        " --fps 1 --frames 1 --lossless --no-info --no-sao --no-strong-intra-smoothing"
        " --ctu 16 --min-cu-size 8 --log-level error -o '" +
        output.string() + "' >/dev/null 2>&1";
    // A missing encoder and a failed run both end here as an empty result, which callers have to
    // check.
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadFile(output);
}

struct Rgba
{
    uint8_t r, g, b, a;
};

// The single source of the test picture, used for the encoder input and for the expected pixels.
// Colour sums wrap at 256: red at (20, 17) is 220 + 51 = 271, stored as 15. Alpha falls no lower
// than 41 within 21 x 18.
Rgba PixelAt(int x, int y)
{
    return {static_cast<uint8_t>(x * 11 + y * 3), static_cast<uint8_t>(200 - x * 5 + y * 7),
            static_cast<uint8_t>((x * y * 13) & 0xFF), static_cast<uint8_t>(255 - x * 9 - y * 2)};
}

// Shares one encoded picture with alpha among the BPG tests.
class BpgImageTest : public ::testing::Test
{
protected:
    // Neither side is a multiple of the 8-sample minimum block, so the coded picture is larger
    // than the visible one and the decoder has to crop it.
    static constexpr int kWidth = 21;
    static constexpr int kHeight = 18;

    // x265 runs once for the whole suite.
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        Bytes colour, alpha;
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                {
                    const Rgba p = PixelAt(x, y);
                    // RGB colour space: green in the luma plane, then blue, then red.
                    colour.push_back(plane == 0 ? p.g : plane == 1 ? p.b : p.r);
                }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                alpha.push_back(PixelAt(x, y).a);
        s_Picture.width = kWidth;
        s_Picture.height = kHeight;
        s_Picture.colorHevc = EncodeHevc(*s_Folder, "colour", colour, kWidth, kHeight, "i444");
        s_Picture.alphaHevc = EncodeHevc(*s_Folder, "alpha", alpha, kWidth, kHeight, "i400");
        s_File = WriteBpg(s_Picture);
    }

    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }

    // A failed assertion here keeps the test body from running, so a missing encoder shows up as
    // this message and not as decoding errors.
    void SetUp() override
    {
        ASSERT_FALSE(s_Picture.colorHevc.empty()) << "x265 did not encode the colour planes";
        ASSERT_FALSE(s_Picture.alphaHevc.empty()) << "x265 did not encode the alpha plane";
        // Tests get their own copies to change, and the shared originals stay intact for the next
        // test.
        m_Picture = s_Picture;
        m_File = s_File;
    }

    static Bytes Expected(int channels)
    {
        Bytes out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Rgba p = PixelAt(x, y);
                out.insert(out.end(), {p.r, p.g, p.b});
                if (channels == 4)
                    out.push_back(p.a);
            }
        return out;
    }

    // A pointer, so that the directory is created in the suite's set-up and removed in its
    // tear-down rather than with the program's static objects.
    static TempFolder* s_Folder;
    static BpgPicture s_Picture;
    static Bytes s_File;
    BpgPicture m_Picture;
    Bytes m_File;
};

TempFolder* BpgImageTest::s_Folder = nullptr;
BpgPicture BpgImageTest::s_Picture;
Bytes BpgImageTest::s_File;

TEST_F(BpgImageTest, PictureWithAlphaProbesAndDecodesToExactPixels)
{
    ImageInfo info;
    ASSERT_TRUE(nbprv::Util::ProbeImage(StreamOf(m_File), info));
    // Format 5, four components, no densities, 21 * 18 = 378 pixels and 1512 bytes.
    const ImageInfo expected = {5, kWidth, kHeight, 4, 0, 0, kWidth * kHeight, 4 * kWidth * kHeight};
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);

    std::vector<uint8_t> pixels;
    nbprv::Util::ImageVectorOutputBuffer<uint8_t> sink(pixels);
    ImageInfo decoded;
    ASSERT_TRUE(nbprv::Util::DecodeImage(m_File.data(), m_File.size(), &sink, decoded, 0));
    EXPECT_EQ(std::memcmp(&decoded, &expected, sizeof(decoded)), 0);
    ASSERT_EQ(pixels.size(), size_t{4} * kWidth * kHeight);
    EXPECT_EQ(pixels, Expected(4));

    // Three channels drop the alpha; one or two are served as three.
    for (const int components : {3, 1, 2})
    {
        // Each count starts with a new stream, whose length must come to 378 * 3 = 1134 bytes even
        // when one or two channels were asked for.
        auto destination = nbprv::MemoryStream::Create();
        ASSERT_TRUE(nbprv::Util::DecodeImage(StreamOf(m_File), destination, decoded, components))
            << components;
        const auto* bytes = static_cast<const uint8_t*>(destination->GetBuffer());
        EXPECT_EQ(Bytes(bytes, bytes + destination->GetLength()), Expected(3)) << components;
    }
}

TEST_F(BpgImageTest, PictureWithoutAlphaIsRgb)
{
    BpgPicture opaque = m_Picture;
    opaque.alphaHevc.clear();
    const Bytes file = WriteBpg(opaque);
    ImageInfo info;
    ASSERT_TRUE(nbprv::Util::ProbeImage(file.data(), file.size(), info));
    EXPECT_EQ(info.components, 3);
    Bytes pixels(size_t{4} * kWidth * kHeight, 0);
    ASSERT_TRUE(nbprv::Util::DecodeImage(file.data(), file.size(), pixels.data(), pixels.size(), info, 4));
    Bytes expected = Expected(4);
    // Every fourth byte from index 3 is an alpha value; asking for four channels of an opaque
    // picture must fill it with 255.
    for (size_t i = 3; i < expected.size(); i += 4)
        expected[i] = 255;
    EXPECT_EQ(pixels, expected);
}

TEST_F(BpgImageTest, YCbCrPictureWithSubsampledChroma)
{
    // 2 x 2 blocks of one colour, so 4:2:0 loses nothing but the rounding of the conversion.
    const int width = 22, height = 18;
    Bytes luma, cb, cr;
    std::vector<Rgba> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Dividing and multiplying by 2 rounds down to the block's first column and row: x = 5
            // takes the colour of x = 4.
            const Rgba p = PixelAt(x / 2 * 2, y / 2 * 2);
            rgb.push_back(p);
            luma.push_back(static_cast<uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b)));
        }
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
        {
            // One chroma sample serves a 2 x 2 block, so 22 x 18 pixels give 11 x 9 samples per
            // plane.
            const Rgba p = rgb[static_cast<size_t>(y * width + x)];
            // Full-range conversion: 1.772 is 2 * (1 - 0.114) and 1.402 is 2 * (1 - 0.299), and
            // 128 stands for no colour.
            const double yValue = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
            cb.push_back(
                static_cast<uint8_t>(std::clamp(std::lround((p.b - yValue) / 1.772 + 128), 0L, 255L)));
            cr.push_back(
                static_cast<uint8_t>(std::clamp(std::lround((p.r - yValue) / 1.402 + 128), 0L, 255L)));
        }
    Bytes planes = luma;
    planes.insert(planes.end(), cb.begin(), cb.end());
    planes.insert(planes.end(), cr.begin(), cr.end());
    BpgPicture picture;
    picture.width = width;
    picture.height = height;
    // Format 1 is 4:2:0 and colour space 0 is YCbCr; both have to match the i420 planes handed to
    // the encoder.
    picture.pixelFormat = 1;
    picture.colorSpace = 0;
    picture.colorHevc = EncodeHevc(*s_Folder, "ycbcr", planes, width, height, "i420");
    ASSERT_FALSE(picture.colorHevc.empty());
    const Bytes file = WriteBpg(picture);

    Bytes pixels(size_t{3} * width * height, 0);
    ImageInfo info;
    ASSERT_TRUE(nbprv::Util::DecodeImage(file.data(), file.size(), pixels.data(), pixels.size(), info, 0));
    EXPECT_EQ(info.components, 3);
    // Keeps the largest error over all pixels and channels, so a bad conversion gives one failure
    // with its size instead of hundreds.
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
    {
        const uint8_t want[3] = {rgb[i].r, rgb[i].g, rgb[i].b};
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(pixels[i * 3 + c] - want[c]));
    }
    // Clamped chroma can move saturated colours a little further; the pattern has none.
    EXPECT_LE(worst, 3);
}

TEST_F(BpgImageTest, TruncatedAndDamagedFilesFail)
{
    nbtest::LogCapture log;
    // Every cut: header, compact headers, parameter sets and slice data.
    for (size_t length = 0; length < m_File.size(); length += (length < 64 ? 1 : 29))
    {
        // Lengths go up one by one to 64, where the headers lie, then in steps of 29 (64, 93,
        // 122). They stay below the full size, so each cut lacks at least one byte.
        const Bytes cut(m_File.begin(), m_File.begin() + static_cast<std::ptrdiff_t>(length));
        std::vector<uint8_t> pixels;
        nbprv::Util::ImageVectorOutputBuffer<uint8_t> sink(pixels);
        ImageInfo info;
        EXPECT_FALSE(nbprv::Util::DecodeImage(cut.data(), cut.size(), &sink, info, 0)) << "cut at " << length;
    }
    // Damaged header fields and data.
    struct Case
    {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets point into the fixed header. 0xF0 >> 5 is format 7, the low four bits of 0x77 give 7
    // + 8 = 15 bits, and 0x90 >> 4 is colour space 9. Byte 6 holds the width, 21, in a single
    // group.
    const Case cases[] = {
        {"signature", 3, 0xFA},    {"pixel format 7", 4, 0xF0},
        {"bit depth 15", 4, 0x77}, {"colour space 9", 5, 0x90},
        {"width 0", 6, 0x00},      {"width with a leading zero group", 6, 0x80},
    };
    for (const Case& c : cases)
    {
        // Damages a new copy each time, so that a case differs from the good file in one byte
        // only.
        Bytes damaged = m_File;
        damaged[c.at] = c.value;
        Bytes pixels(size_t{4} * kWidth * kHeight, 0);
        ImageInfo info;
        EXPECT_FALSE(
            nbprv::Util::DecodeImage(damaged.data(), damaged.size(), pixels.data(), pixels.size(), info, 4))
            << c.what;
    }
    // Slice data flipped: refused, or at worst decoded to some picture; never a crash.
    for (size_t at = m_File.size() / 2; at < m_File.size(); at += 41)
    {
        Bytes damaged = m_File;
        // Inverts all eight bits, so the byte is certain to change.
        damaged[at] ^= 0xFF;
        Bytes pixels(size_t{4} * kWidth * kHeight, 0);
        ImageInfo info;
        // The result is dropped on purpose because both outcomes are allowed; the log check below
        // still covers these calls.
        nbprv::Util::DecodeImage(damaged.data(), damaged.size(), pixels.data(), pixels.size(), info, 4);
    }
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(BpgImageTest, ParserRebuildsParameterSetsAndSplitsLayers)
{
    nbprv::Internal::BpgParsedFile parsed;
    ASSERT_TRUE(nbprv::Internal::BpgParseFile(m_File.data(), m_File.size(), parsed));
    EXPECT_TRUE(parsed.info.hasAlpha);
    EXPECT_EQ(parsed.info.pixelFormat, 3);
    EXPECT_EQ(parsed.info.colorSpace, 1);
    ASSERT_GE(parsed.colorUnits.size(), 4u); // VPS, SPS, PPS, slice
    ASSERT_GE(parsed.alphaUnits.size(), 4u);
    // Parameter sets come in the order in which they refer to each other: the sequence set names
    // the video set, and the picture set names the sequence set.
    EXPECT_EQ(UnitType(parsed.colorUnits[0]), 32);
    EXPECT_EQ(UnitType(parsed.colorUnits[1]), 33);
    EXPECT_EQ(UnitType(parsed.colorUnits[2]), 34);
    // WriteBpg stored these units on layer 1, so the parser must have rewritten the second byte of
    // each.
    for (const auto& unit : parsed.alphaUnits)
        EXPECT_EQ(unit[1] >> 3, 0) << "alpha units go to the decoder on layer 0";

    // A picture that announces alpha without its header and units is malformed.
    const Bytes colourOnly = [&]
    {
        // Starts from a well-formed opaque file, so the alpha flag set below is the only thing
        // wrong with it.
        BpgPicture opaque = m_Picture;
        opaque.alphaHevc.clear();
        Bytes bytes = WriteBpg(opaque);
        bytes[4] |= 0x10; // announces alpha, has neither its header nor its units
        return bytes;
    }();
    EXPECT_FALSE(nbprv::Internal::BpgParseFile(colourOnly.data(), colourOnly.size(), parsed));
}
} // namespace
