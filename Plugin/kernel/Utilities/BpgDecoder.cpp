/*
 * Turns a BPG still image into rows of 8-bit RGB or RGBA. The parsing half checks the BPG header,
 * builds the HEVC parameter sets that the format leaves out, and sorts the picture's units into a
 * colour stream and an alpha stream. The decoding half feeds each stream to its own libde265
 * context and copies the first picture's planes, reduced to 8 bits. A caller runs Decode, then
 * Start with the channel count, then GetLine once per row; Decode clears the state the other two
 * depend on, so after a failed Decode they return false.
 */
#include "Plugin/kernel/Utilities/BpgDecoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <libde265/de265.h>

namespace nbprv
{
namespace Internal
{
namespace
{
constexpr uint8_t kMagic[4] = {'B', 'P', 'G', 0xFB};
// Unit types of the video and sequence parameter sets. BpgParseFile drops such units from the
// file's stream and puts the ones built by MakeVps and MakeSps in front instead.
constexpr int kNalVps = 32;
constexpr int kNalSps = 33;

// Bytes of the file with bounds: every read fails once the end is passed.
class ByteReader
{
public:
    // Borrows the bytes, so they must outlive the reader. m_Position never passes m_Size, which is
    // why Left and the comparison in Skip cannot wrap below zero.
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Byte(uint8_t& value)
    {
        if (m_Position >= m_Size)
            return false;
        value = m_Data[m_Position++];
        return true;
    }
    // Big-endian groups of 7 bits, the top bit telling that another follows; at most 5 bytes
    // and 32 bits.
    bool Ue7(uint32_t& value)
    {
        // Five groups of 7 bits make 35 bits, so the sum is kept in 64 bits and checked against 32
        // before it is stored. Example: 0x84 0x1D gives 4 * 128 + 29 = 541.
        uint64_t result = 0;
        for (int i = 0; i < 5; ++i)
        {
            uint8_t byte;
            if (!Byte(byte))
                return false;
            if (i == 0 && byte == 0x80)
                return false; // a leading zero group: not the shortest form
            result = (result << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
            {
                if (result > UINT32_MAX)
                    return false;
                value = static_cast<uint32_t>(result);
                return true;
            }
        }
        // Reached when the fifth byte still announces another one.
        return false;
    }
    bool Skip(size_t count)
    {
        // Compares with what is left instead of adding to the position, since a huge count could
        // wrap the addition and pass the check.
        if (count > m_Size - m_Position)
            return false;
        m_Position += count;
        return true;
    }
    size_t Position() const { return m_Position; }
    size_t Left() const { return m_Size - m_Position; }
    const uint8_t* Here() const { return m_Data + m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// Bits, most significant first, with Exp-Golomb codes; fails past the end.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : m_Data(data), m_Bits(size * 8) {}

    // Reads at most 32 bits usefully, because earlier ones would be shifted out of value. On
    // failure value holds just the bits read so far, so callers must not use it. A count of 0
    // succeeds with 0, which Ue needs for its shortest code.
    bool Bits(int count, uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i)
        {
            if (m_Position >= m_Bits)
                return false;
            const uint32_t bit = (m_Data[m_Position / 8] >> (7 - m_Position % 8)) & 1u;
            value = (value << 1) | bit;
            ++m_Position;
        }
        return true;
    }
    bool Flag(bool& value)
    {
        uint32_t bit;
        if (!Bits(1, bit))
            return false;
        value = bit != 0;
        return true;
    }
    bool Ue(uint32_t& value)
    {
        int zeros = 0;
        for (;;)
        {
            uint32_t bit;
            if (!Bits(1, bit))
                return false;
            if (bit != 0)
                break;
            // More than 31 leading zeros would stand for a number beyond 32 bits, so the code is
            // refused.
            if (++zeros > 31)
                return false;
        }
        uint32_t rest;
        if (!Bits(zeros, rest))
            return false;
        // The prefix of n zeros selects the range that begins at 2^n - 1, and the n bits after the
        // one are the offset in it. Example: 00100 has two zeros and the rest 00, giving 4 - 1 + 0
        // = 3.
        value = static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Bits;
    size_t m_Position = 0;
};

// The counterpart of BitReader: collects a payload bit by bit and wraps it as an HEVC unit.
// Trailing must run before Unit, because bits of an unfinished byte stay in m_Current and Unit
// copies just m_Bytes.
class BitWriter
{
public:
    void Bits(int count, uint32_t value)
    {
        // count must not exceed 32: shifting a 32-bit value by 32 or more is undefined. Longer
        // fields are written in several calls.
        for (int i = count - 1; i >= 0; --i)
            Bit((value >> i) & 1u);
    }
    void Flag(bool value) { Bit(value ? 1u : 0u); }
    void Ue(uint32_t value)
    {
        // Widened to 64 bits so that adding one to the largest 32-bit value does not wrap to 0.
        // Example: 3 becomes 4, binary 100, so length is 2 and the output is 00 followed by 100.
        const uint64_t coded = uint64_t{value} + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        Bits(length, 0);
        for (int i = length; i >= 0; --i)
            Bit(static_cast<uint32_t>((coded >> i) & 1u));
    }
    // rbsp_trailing_bits: a one bit, then zero bits to the byte boundary.
    void Trailing()
    {
        Bit(1);
        while (m_Count != 0)
            Bit(0);
    }
    // The unit: its two header bytes, then the payload with emulation-prevention bytes.
    std::vector<uint8_t> Unit(int type) const
    {
        // The first byte holds the type above the top bit of the layer id, the second the rest of
        // the layer id and the temporal id plus one. Type 33 thus gives 0x42 0x01: layer 0,
        // temporal id 0.
        std::vector<uint8_t> unit = {static_cast<uint8_t>(type << 1), 1};
        int zeros = 0;
        for (const uint8_t byte : m_Bytes)
        {
            // Two zero bytes followed by a value up to 3 could be taken for a start code or an
            // escape, so a 3 goes in between: 00 00 01 is stored as 00 00 03 01. The count
            // restarts after the inserted byte.
            if (zeros >= 2 && byte <= 3)
            {
                unit.push_back(3);
                zeros = 0;
            }
            unit.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return unit;
    }

private:
    void Bit(uint32_t bit)
    {
        m_Current = static_cast<uint8_t>((m_Current << 1) | bit);
        if (++m_Count == 8)
        {
            m_Bytes.push_back(m_Current);
            m_Current = 0;
            m_Count = 0;
        }
    }

    std::vector<uint8_t> m_Bytes;
    uint8_t m_Current = 0;
    int m_Count = 0;
};

// The sequence parameters a BPG header keeps.
struct HevcHeader
{
    uint32_t log2MinCb = 3;
    uint32_t log2DiffMaxMinCb = 0;
    uint32_t log2MinTb = 2;
    uint32_t log2DiffMaxMinTb = 0;
    uint32_t maxTransformDepthIntra = 0;
    bool sao = false;
    bool pcm = false;
    uint32_t pcmBitDepthLuma = 8;
    uint32_t pcmBitDepthChroma = 8;
    uint32_t log2MinPcm = 3;
    uint32_t log2DiffMaxMinPcm = 0;
    bool pcmLoopFilterDisabled = false;
    bool strongIntraSmoothing = false;
    bool extensionPresent = false;
    bool rangeExtension = false;
    uint32_t extension7Bits = 0;
    // Read and written back in the same order without being interpreted here.
    bool rangeFlags[9] = {};
};

// Reads one length-prefixed parameter block and leaves the file reader just behind it, whatever
// number of its bits were used. end bounds the block to the picture data; the position is compared
// with end first so that the subtraction cannot wrap.
bool ParseHevcHeader(ByteReader& file, size_t end, int bitDepth, HevcHeader& header)
{
    uint32_t length;
    if (!file.Ue7(length) || file.Position() > end || length > end - file.Position())
        return false;
    // The bit reader sees exactly this block, so a field running past its length fails instead of
    // reading into the next block or the picture units.
    BitReader bits(file.Here(), length);
    file.Skip(length);
    uint32_t value;
    // Checking the coded value before adding the offset keeps the sum from wrapping. The accepted
    // codes 0 to 3 mean smallest coding blocks of 8 to 64 pixels.
    if (!bits.Ue(value) || value > 3)
        return false;
    header.log2MinCb = value + 3;
    if (!bits.Ue(header.log2DiffMaxMinCb) || header.log2MinCb + header.log2DiffMaxMinCb > 6)
        return false;
    const uint32_t log2Ctb = header.log2MinCb + header.log2DiffMaxMinCb;
    if (!bits.Ue(value) || value > 3)
        return false;
    header.log2MinTb = value + 2;
    // HEVC requires the smallest transform block to be smaller than the smallest coding block;
    // equal sizes are refused too.
    if (header.log2MinTb >= header.log2MinCb)
        return false;
    if (!bits.Ue(header.log2DiffMaxMinTb) ||
        header.log2MinTb + header.log2DiffMaxMinTb > std::min(log2Ctb, 5u))
        return false;
    if (!bits.Ue(header.maxTransformDepthIntra) || header.maxTransformDepthIntra > log2Ctb - header.log2MinTb)
        return false;
    if (!bits.Flag(header.sao) || !bits.Flag(header.pcm))
        return false;
    if (header.pcm)
    {
        if (!bits.Bits(4, value))
            return false;
        header.pcmBitDepthLuma = value + 1;
        if (!bits.Bits(4, value))
            return false;
        header.pcmBitDepthChroma = value + 1;
        // The 4-bit fields can say 1 to 16 bits, but raw PCM samples may not be deeper than the
        // picture itself.
        if (header.pcmBitDepthLuma > static_cast<uint32_t>(bitDepth) ||
            header.pcmBitDepthChroma > static_cast<uint32_t>(bitDepth))
            return false;
        if (!bits.Ue(value) || value > 2)
            return false;
        header.log2MinPcm = value + 3;
        if (!bits.Ue(header.log2DiffMaxMinPcm) ||
            header.log2MinPcm + header.log2DiffMaxMinPcm > std::min(log2Ctb, 5u))
            return false;
        if (!bits.Flag(header.pcmLoopFilterDisabled))
            return false;
    }
    if (!bits.Flag(header.strongIntraSmoothing) || !bits.Flag(header.extensionPresent))
        return false;
    if (header.extensionPresent)
    {
        if (!bits.Flag(header.rangeExtension) || !bits.Bits(7, header.extension7Bits))
            return false;
        if (header.rangeExtension)
        {
            for (bool& flag : header.rangeFlags)
            {
                if (!bits.Flag(flag))
                    return false;
            }
        }
    }
    return true;
}

// Maps the header's pixel format to HEVC's chroma format: 0 grey, 1 for 4:2:0, 2 for 4:2:2, 3 for
// 4:4:4. Formats 4 and 5 have the same plane sizes as 1 and 2 and are treated alike here.
// ParseFixedHeader refuses values above 5, so for parsed files the default case means format 3.
int ChromaFormat(int pixelFormat)
{
    switch (pixelFormat)
    {
    case 0:
        return 0;
    case 1:
    case 4:
        return 1;
    case 2:
    case 5:
        return 2;
    default:
        return 3;
    }
}

// Shared by both parameter sets so that they declare the same profile and level. The fields before
// the level come to 88 bits and their order is fixed by HEVC; adding or dropping one shifts
// everything behind it.
void WriteProfileTierLevel(BitWriter& bits, int chromaFormat, int bitDepth)
{
    // Main (1) for 8-bit 4:2:0, Main 10 (2) up to 10 bits, else the range extensions (4).
    const uint32_t profile = chromaFormat == 1 && bitDepth == 8    ? 1
                             : chromaFormat == 1 && bitDepth <= 10 ? 2
                                                                   : 4;
    bits.Bits(2, 0); // profile space
    bits.Flag(false);
    bits.Bits(5, profile);
    // Flag j is the j-th bit from the top, so profile 1 sets 0x40000000 and profile 4 sets
    // 0x08000000.
    bits.Bits(32, 1u << (31 - profile)); // compatibility flags
    bits.Flag(true);                     // progressive source
    bits.Flag(false);                    // interlaced source
    bits.Flag(false);                    // non-packed constraint
    bits.Flag(true);                     // frame only
    bits.Bits(32, 0);                    // 43 reserved bits and one more
    bits.Bits(12, 0);
    // HEVC codes a level as 30 times its number: 6.2 * 30 = 186.
    bits.Bits(8, 186); // level 6.2
}

// Builds a minimal video parameter set for one layer and one sub-layer. Its id 0 is the one
// MakeSps refers to.
std::vector<uint8_t> MakeVps(int chromaFormat, int bitDepth)
{
    BitWriter bits;
    bits.Bits(4, 0); // id
    bits.Flag(true); // base layer internal
    bits.Flag(true); // base layer available
    bits.Bits(6, 0); // max layers - 1
    bits.Bits(3, 0); // max sub-layers - 1
    bits.Flag(true); // temporal id nesting
    // Reserved bits, which HEVC wants set to one.
    bits.Bits(16, 0xFFFF);
    WriteProfileTierLevel(bits, chromaFormat, bitDepth);
    bits.Flag(true); // sub-layer ordering info present
    // The three zeros mean a buffer of one picture, no reordering and no latency limit, which is
    // enough for a still picture.
    bits.Ue(0);
    bits.Ue(0);
    bits.Ue(0);
    bits.Bits(6, 0);  // max layer id
    bits.Ue(0);       // layer sets - 1
    bits.Flag(false); // timing info
    bits.Flag(false); // extension
    bits.Trailing();
    return bits.Unit(kNalVps);
}

// Rebuilds the sequence parameter set from the stored fields plus constants for what the BPG
// header does not carry. Slice data is parsed according to these fields, so a constant that
// differs from the encoder's choice would make the slices decode wrongly.
std::vector<uint8_t> MakeSps(const HevcHeader& header, int chromaFormat, int bitDepth, uint32_t width,
                             uint32_t height)
{
    const uint32_t minCb = 1u << header.log2MinCb;
    // HEVC needs the coded size to be a multiple of the smallest coding block; the surplus is cut
    // off again by the conformance window. Example with 8-pixel blocks and 4:2:0: width 541 is
    // coded as 544, the visible width rounds up to 542, and the right offset is (544 - 542) / 2 =
    // 1.
    const uint32_t codedWidth = (width + minCb - 1) / minCb * minCb;
    const uint32_t codedHeight = (height + minCb - 1) / minCb * minCb;
    const uint32_t subWidth = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
    const uint32_t subHeight = chromaFormat == 1 ? 2 : 1;
    const uint32_t visibleWidth = (width + subWidth - 1) / subWidth * subWidth;
    const uint32_t visibleHeight = (height + subHeight - 1) / subHeight * subHeight;
    // Window offsets count chroma samples, not pixels. The visible size was rounded up to whole
    // chroma samples first so that this division leaves no remainder.
    const uint32_t rightOffset = (codedWidth - visibleWidth) / subWidth;
    const uint32_t bottomOffset = (codedHeight - visibleHeight) / subHeight;

    BitWriter bits;
    bits.Bits(4, 0); // video parameter set id
    bits.Bits(3, 0); // max sub-layers - 1
    bits.Flag(true); // temporal id nesting
    WriteProfileTierLevel(bits, chromaFormat, bitDepth);
    bits.Ue(0); // id
    bits.Ue(static_cast<uint32_t>(chromaFormat));
    if (chromaFormat == 3)
        bits.Flag(false); // separate colour planes
    bits.Ue(codedWidth);
    bits.Ue(codedHeight);
    const bool window = rightOffset != 0 || bottomOffset != 0;
    bits.Flag(window);
    if (window)
    {
        // The order is left, right, top, bottom. Padding lies at the right and bottom edges, so
        // the other two are zero.
        bits.Ue(0);
        bits.Ue(rightOffset);
        bits.Ue(0);
        bits.Ue(bottomOffset);
    }
    // Luma and chroma depth, each stored less 8. The header's depth field starts at 8, so this
    // cannot go negative.
    bits.Ue(static_cast<uint32_t>(bitDepth - 8));
    bits.Ue(static_cast<uint32_t>(bitDepth - 8));
    bits.Ue(4);      // log2 max picture order count lsb - 4
    bits.Flag(true); // sub-layer ordering info present
    bits.Ue(0);
    bits.Ue(0);
    bits.Ue(0);
    bits.Ue(header.log2MinCb - 3);
    bits.Ue(header.log2DiffMaxMinCb);
    bits.Ue(header.log2MinTb - 2);
    bits.Ue(header.log2DiffMaxMinTb);
    // The BPG header keeps one transform depth, so the intra value fills the inter field as well.
    bits.Ue(header.maxTransformDepthIntra); // inter
    bits.Ue(header.maxTransformDepthIntra);
    bits.Flag(false); // scaling lists
    bits.Flag(true);  // asymmetric motion partitions
    bits.Flag(header.sao);
    bits.Flag(header.pcm);
    if (header.pcm)
    {
        bits.Bits(4, header.pcmBitDepthLuma - 1);
        bits.Bits(4, header.pcmBitDepthChroma - 1);
        bits.Ue(header.log2MinPcm - 3);
        bits.Ue(header.log2DiffMaxMinPcm);
        bits.Flag(header.pcmLoopFilterDisabled);
    }
    bits.Ue(0);       // short-term reference picture sets
    bits.Flag(false); // long-term reference pictures
    bits.Flag(false); // temporal motion vector prediction
    bits.Flag(header.strongIntraSmoothing);
    bits.Flag(false); // video usability information
    bits.Flag(header.extensionPresent);
    if (header.extensionPresent)
    {
        bits.Flag(header.rangeExtension);
        bits.Bits(7, header.extension7Bits & 0x7F);
        if (header.rangeExtension)
        {
            for (const bool flag : header.rangeFlags)
                bits.Flag(flag);
        }
    }
    bits.Trailing();
    return bits.Unit(kNalSps);
}

// Reads the part of the header up to the picture size and leaves the reader behind it. On failure
// info may be partly filled, which is why BpgGetInfo parses into a local copy.
bool ParseFixedHeader(ByteReader& reader, BpgInfo& info, bool& alpha1, bool& alpha2)
{
    uint8_t magic[4];
    for (uint8_t& byte : magic)
    {
        if (!reader.Byte(byte))
            return false;
    }
    if (std::memcmp(magic, kMagic, 4) != 0)
        return false;
    uint8_t first, second;
    if (!reader.Byte(first) || !reader.Byte(second))
        return false;
    // Three bits of pixel format, one alpha flag, four bits of depth less 8. Example: 0x32 means
    // format 1, alpha present and 10 bits.
    info.pixelFormat = first >> 5;
    alpha1 = (first & 0x10) != 0;
    info.bitDepth = (first & 0x0F) + 8;
    info.colorSpace = second >> 4;
    info.hasExtensions = (second & 0x08) != 0;
    alpha2 = (second & 0x04) != 0;
    info.limitedRange = (second & 0x02) != 0;
    info.animation = (second & 0x01) != 0;
    if (info.pixelFormat > 5 || info.bitDepth > 14 || info.colorSpace > 5)
        return false;
    // The two flags are read together: the first alone is plain alpha, both mean premultiplied
    // alpha, and the second alone marks CMYK, where the extra plane is not transparency.
    info.hasAlpha = alpha1;
    info.premultipliedAlpha = alpha1 && alpha2;
    info.cmyk = !alpha1 && alpha2;
    if (!reader.Ue7(info.width) || !reader.Ue7(info.height) || info.width == 0 || info.height == 0)
        return false;
    return true;
}

// The units of an Annex B byte stream; false when it does not begin with a start code.
bool SplitUnits(const uint8_t* data, size_t size, std::vector<std::pair<const uint8_t*, size_t>>& units)
{
    size_t i = 0;
    while (i < size && data[i] == 0)
        ++i;
    // At least two zero bytes and then a 1 are needed: 00 00 01 and 00 00 00 01 both pass.
    if (i < 2 || i >= size || data[i] != 1)
        return false;
    size_t start = i + 1;
    for (;;)
    {
        size_t next = size;
        for (size_t k = start; k + 2 < size; ++k)
        {
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
            {
                next = k;
                break;
            }
        }
        size_t end = next;
        while (end > start && data[end - 1] == 0)
            --end; // zero bytes before a start code belong to it
        if (end > start)
            units.emplace_back(data + start, end - start);
        if (next == size)
            return true;
        start = next + 3;
    }
}
} // namespace

// Reads just the header, without looking at the picture data. info is left untouched when false is
// returned.
bool BpgGetInfo(const uint8_t* data, size_t size, BpgInfo& info)
{
    if (data == nullptr)
        return false;
    ByteReader reader(data, size);
    BpgInfo parsed;
    bool alpha1 = false, alpha2 = false;
    if (!ParseFixedHeader(reader, parsed, alpha1, alpha2))
        return false;
    info = parsed;
    return true;
}

// Splits a file into two unit lists that can be decoded separately, each opening with its rebuilt
// parameter sets. On failure out may hold partial results and should be ignored.
bool BpgParseFile(const uint8_t* data, size_t size, BpgParsedFile& out)
{
    out = BpgParsedFile();
    if (data == nullptr)
        return false;
    ByteReader reader(data, size);
    bool alpha1 = false, alpha2 = false;
    BpgInfo& info = out.info;
    if (!ParseFixedHeader(reader, info, alpha1, alpha2))
        return false;
    if (uint64_t{info.width} * info.height * 4 > INT32_MAX)
        return false;
    uint32_t pictureLength;
    if (!reader.Ue7(pictureLength))
        return false;
    // Extension data is stepped over unread. The picture length was read before it but counts from
    // behind it.
    if (info.hasExtensions)
    {
        uint32_t extensionLength;
        if (!reader.Ue7(extensionLength) || !reader.Skip(extensionLength))
            return false;
    }
    if (pictureLength > reader.Left())
        return false;
    // A picture length of 0 means that the picture runs to the end of the file.
    const size_t end = reader.Position() + (pictureLength == 0 ? reader.Left() : pictureLength);

    const int chromaFormat = ChromaFormat(info.pixelFormat);
    // Either flag brings an extra plane with its own parameter block. That includes CMYK, which
    // parses here and is turned down later by Decode.
    const bool alphaPlane = alpha1 || alpha2;
    HevcHeader alphaHeader;
    HevcHeader colorHeader;
    // The extra plane's block comes before the colour block in the file, so these two calls cannot
    // be swapped.
    if (alphaPlane && !ParseHevcHeader(reader, end, info.bitDepth, alphaHeader))
        return false;
    if (!ParseHevcHeader(reader, end, info.bitDepth, colorHeader))
        return false;

    std::vector<std::pair<const uint8_t*, size_t>> units;
    if (!SplitUnits(reader.Here(), end - reader.Position(), units))
        return false;
    out.colorUnits.push_back(MakeVps(chromaFormat, info.bitDepth));
    out.colorUnits.push_back(MakeSps(colorHeader, chromaFormat, info.bitDepth, info.width, info.height));
    if (alphaPlane)
    {
        // The extra plane is a stream of its own with chroma format 0, whatever the format of the
        // colour picture.
        out.alphaUnits.push_back(MakeVps(0, info.bitDepth));
        out.alphaUnits.push_back(MakeSps(alphaHeader, 0, info.bitDepth, info.width, info.height));
    }
    bool colorData = false;
    bool alphaData = false;
    for (const auto& [unit, length] : units)
    {
        // A unit needs its two header bytes, and the top bit of the first must be zero in HEVC.
        if (length < 2 || (unit[0] & 0x80) != 0)
            return false;
        const int type = (unit[0] >> 1) & 0x3F;
        const int layer = ((unit[0] & 1) << 5) | (unit[1] >> 3);
        if (type == kNalVps || type == kNalSps)
            continue; // rebuilt from the header
        std::vector<uint8_t> copy(unit, unit + length);
        if (layer == 0)
        {
            out.colorUnits.push_back(std::move(copy));
            colorData = true;
        }
        else if (layer == 1 && alphaPlane)
        {
            // Rewrites the layer id from 1 to 0 so that the alpha units match their own parameter
            // sets and decode as an ordinary stream. The type and temporal id bits are kept: 0x28
            // 0x09 becomes 0x28 0x01.
            copy[0] &= 0xFE;
            copy[1] &= 0x07;
            out.alphaUnits.push_back(std::move(copy));
            alphaData = true;
        }
    }
    // Parameter sets alone are not enough: each expected stream must have received at least one
    // unit from the file.
    return colorData && (!alphaPlane || alphaData);
}


namespace
{
// Decodes the units and copies the first picture's planes (count of them) at 8 bits.
bool DecodeUnits(const std::vector<std::vector<uint8_t>>& units, int chromaFormat, int bitDepth,
                 uint32_t width, uint32_t height, BpgPlane* planes, int count)
{
    // From here on failures set ok and fall through instead of returning, since the context must
    // be freed at the end. The picture belongs to the context, so its planes are copied before
    // that.
    de265_decoder_context* context = de265_new_decoder();
    if (context == nullptr)
        return false;
    bool ok = true;
    for (const std::vector<uint8_t>& unit : units)
    {
        if (de265_push_NAL(context, unit.data(), static_cast<int>(unit.size()), 0, nullptr) != DE265_OK)
        {
            ok = false;
            break;
        }
    }
    const de265_image* image = nullptr;
    if (ok)
    {
        // Tells the decoder that no more input follows; without it, it could go on waiting for
        // data instead of finishing the picture.
        de265_flush_data(context);
        int more = 1;
        // Bounded: a decoder that keeps asking for more would otherwise never end the loop.
        for (int step = 0; more != 0 && image == nullptr && step < 100000; ++step)
        {
            const de265_error error = de265_decode(context, &more);
            // Waiting for input is not a failure by itself: a finished picture may still be ready,
            // so it is asked for before giving up.
            if (error != DE265_OK && error != DE265_ERROR_WAITING_FOR_INPUT_DATA)
            {
                ok = false;
                break;
            }
            image = de265_get_next_picture(context);
            if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA && image == nullptr)
                break;
        }
    }
    if (ok && image == nullptr)
        ok = false;
    // A damaged or cut stream still gives a picture, with warnings: it is refused.
    for (de265_error warning; ok && (warning = de265_get_warning(context)) != DE265_OK;)
    {
        // These two warnings concern threading, not the picture, and are let through. Each call
        // takes one warning off the decoder's list, so the loop runs until the list is empty or a
        // serious one turns up.
        if (warning != DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING &&
            warning != DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM)
            ok = false;
    }
    if (ok && (de265_get_chroma_format(image) != static_cast<de265_chroma>(chromaFormat)))
        ok = false;
    const uint32_t subWidth = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
    const uint32_t subHeight = chromaFormat == 1 ? 2 : 1;
    for (int c = 0; ok && c < count; ++c)
    {
        BpgPlane& plane = planes[c];
        // Chroma sizes round up so that the last odd column or row has a sample: width 541 gives
        // 271 chroma columns with 4:2:0.
        plane.width = c == 0 ? width : (width + subWidth - 1) / subWidth;
        plane.height = c == 0 ? height : (height + subHeight - 1) / subHeight;
        const int depth = de265_get_bits_per_pixel(image, c);
        // The depth decides whether samples take one or two bytes, so it must match the header. A
        // larger decoded plane is accepted and cropped, while a smaller one would be read past its
        // edge.
        if (depth != bitDepth || de265_get_image_width(image, c) < static_cast<int>(plane.width) ||
            de265_get_image_height(image, c) < static_cast<int>(plane.height))
        {
            ok = false;
            break;
        }
        int stride = 0;
        const uint8_t* source = de265_get_image_plane(image, c, &stride);
        if (source == nullptr)
        {
            ok = false;
            break;
        }
        plane.samples.resize(size_t{plane.width} * plane.height);
        for (uint32_t y = 0; y < plane.height; ++y)
        {
            const uint8_t* line = source + static_cast<size_t>(stride) * y;
            uint8_t* target = plane.samples.data() + size_t{plane.width} * y;
            if (depth == 8)
            {
                std::memcpy(target, line, plane.width);
            }
            else
            {
                for (uint32_t x = 0; x < plane.width; ++x)
                {
                    // Deeper samples take two bytes each, and memcpy avoids relying on their
                    // alignment. The shift drops the low bits: at 10 bits, 1023 >> 2 is 255 and
                    // 514 >> 2 is 128. The minimum keeps an out-of-range sample from wrapping in
                    // the cast.
                    uint16_t sample;
                    std::memcpy(&sample, line + 2 * x, 2);
                    target[x] = static_cast<uint8_t>(std::min<uint32_t>(sample >> (depth - 8), 255));
                }
            }
        }
    }
    de265_free_decoder(context);
    return ok;
}

uint8_t Clamp(double value)
{
    // Limits before rounding, so the cast gets 0 to 255: -3.2 becomes 0 and 254.6 becomes 255.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}
} // namespace

BpgDecoder::BpgDecoder() = default;

BpgDecoder::~BpgDecoder() = default;

// Replaces the previous picture. m_Decoded is cleared first and set last, so planes left
// half-filled by a failure cannot be read through Start and GetLine.
bool BpgDecoder::Decode(const uint8_t* data, size_t size)
{
    m_Decoded = false;
    m_Channels = 0;
    m_NextRow = 0;
    BpgParsedFile file;
    if (!BpgParseFile(data, size, file))
        return false;
    m_Info = file.info;
    // CMYK files are well-formed for the parser, but ConvertRow has no conversion for them.
    if (m_Info.cmyk)
        return false;
    const int chromaFormat = ChromaFormat(m_Info.pixelFormat);
    const int colorPlanes = chromaFormat == 0 ? 1 : 3;
    if (!DecodeUnits(file.colorUnits, chromaFormat, m_Info.bitDepth, m_Info.width, m_Info.height,
                     m_Planes, colorPlanes))
        return false;
    // Alpha goes to slot 3 even for a grey picture, where slots 1 and 2 are not filled by this
    // call; ConvertRow relies on that position.
    if (m_Info.hasAlpha &&
        !DecodeUnits(file.alphaUnits, 0, m_Info.bitDepth, m_Info.width, m_Info.height, &m_Planes[3], 1))
        return false;
    m_Decoded = true;
    return true;
}

// Chooses RGB or RGBA and rewinds to the top row. It can be called again to read the same picture
// once more, with no new decoding.
bool BpgDecoder::Start(int channels)
{
    if (!m_Decoded || (channels != 3 && channels != 4))
        return false;
    m_Channels = channels;
    m_NextRow = 0;
    return true;
}

// Hands out rows from top to bottom and returns false after the last one. row must have room for
// width * channels bytes: 541 pixels in RGB take 1623.
bool BpgDecoder::GetLine(uint8_t* row)
{
    if (m_Channels == 0 || m_NextRow >= m_Info.height || row == nullptr)
        return false;
    return ConvertRow(m_NextRow++, row);
}

// Relies on GetLine having checked the row number and on Start having set m_Channels.
bool BpgDecoder::ConvertRow(uint32_t y, uint8_t* row) const
{
    const int chromaFormat = ChromaFormat(m_Info.pixelFormat);
    const uint32_t shiftX = chromaFormat == 1 || chromaFormat == 2 ? 1 : 0;
    const uint32_t shiftY = chromaFormat == 1 ? 1 : 0;
    const BpgPlane& luma = m_Planes[0];
    const uint8_t* yLine = luma.samples.data() + size_t{luma.width} * y;
    const uint8_t* cbLine = nullptr;
    const uint8_t* crLine = nullptr;
    if (chromaFormat != 0)
    {
        // Subsampled chroma is repeated, not interpolated: with 4:2:0, rows 0 and 1 both use
        // chroma row 0, and columns 0 and 1 share a sample.
        cbLine = m_Planes[1].samples.data() + size_t{m_Planes[1].width} * (y >> shiftY);
        crLine = m_Planes[2].samples.data() + size_t{m_Planes[2].width} * (y >> shiftY);
    }
    const uint8_t* alphaLine =
        m_Info.hasAlpha ? m_Planes[3].samples.data() + size_t{m_Planes[3].width} * y : nullptr;

    // Weights of red and blue in luma; green has the remainder, 1 - kr - kb. Colour spaces 1 and 2
    // do not use them.
    double kr = 0.299, kb = 0.114; // BT.601
    if (m_Info.colorSpace == 3)
    {
        kr = 0.2126;
        kb = 0.0722;
    }
    else if (m_Info.colorSpace == 4 || m_Info.colorSpace == 5)
    {
        kr = 0.2627;
        kb = 0.0593;
    }
    // Limited range puts luma in 16 to 235 and chroma in 224 steps around 128. Luma 235 becomes
    // (235 - 16) * 255 / 219 = 255. The 8-bit constants fit because DecodeUnits has already
    // reduced the samples.
    const double lumaScale = m_Info.limitedRange ? 255.0 / 219.0 : 1.0;
    const double chromaScale = m_Info.limitedRange ? 255.0 / 224.0 : 1.0;
    const double lumaOffset = m_Info.limitedRange ? 16.0 : 0.0;

    for (uint32_t x = 0; x < m_Info.width; ++x)
    {
        uint8_t r, g, b;
        const double yValue = (yLine[x] - lumaOffset) * lumaScale;
        if (chromaFormat == 0)
        {
            r = g = b = Clamp(yValue);
        }
        else
        {
            const uint8_t cbSample = cbLine[x >> shiftX];
            const uint8_t crSample = crLine[x >> shiftX];
            if (m_Info.colorSpace == 1)
            {
                // RGB: green in the luma plane, blue and red in the chroma planes.
                g = yLine[x];
                b = cbSample;
                r = crSample;
            }
            else if (m_Info.colorSpace == 2)
            {
                // YCgCo: the first chroma plane holds the green difference, the second the orange
                // one. With luma 100, cg 20 and co 10, t is 80 and the result is red 90, green
                // 120, blue 70.
                const double cg = (cbSample - 128.0) * chromaScale;
                const double co = (crSample - 128.0) * chromaScale;
                const double t = yValue - cg;
                g = Clamp(yValue + cg);
                r = Clamp(t + co);
                b = Clamp(t - co);
            }
            else
            {
                const double cb = (cbSample - 128.0) * chromaScale;
                const double cr = (crSample - 128.0) * chromaScale;
                const double rValue = yValue + 2.0 * (1.0 - kr) * cr;
                const double bValue = yValue + 2.0 * (1.0 - kb) * cb;
                // Solves the luma equation for green, using red and blue before clamping; clamped
                // values would shift green. Example with BT.601, luma 100, cb 0 and cr 50: red is
                // 170.1, blue 100, and green (100 - 50.86 - 11.4) / 0.587, about 64.
                const double gValue = (yValue - kr * rValue - kb * bValue) / (1.0 - kr - kb);
                r = Clamp(rValue);
                g = Clamp(gValue);
                b = Clamp(bValue);
            }
        }
        uint8_t a = 255;
        if (alphaLine != nullptr)
        {
            a = alphaLine[x];
            if (m_Info.premultipliedAlpha)
            {
                // Back from premultiplied colour; fully transparent pixels keep black.
                const auto unpremultiply = [a](uint8_t c) -> uint8_t
                { return a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (c * 255u + a / 2u) / a)); };
                r = unpremultiply(r);
                g = unpremultiply(g);
                b = unpremultiply(b);
            }
        }
        uint8_t* pixel = row + static_cast<size_t>(x) * static_cast<size_t>(m_Channels);
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
        // With three channels alpha is dropped, though premultiplied colour has still been
        // converted back above.
        if (m_Channels == 4)
            pixel[3] = a;
    }
    return true;
}
} // namespace Internal
} // namespace nbprv
