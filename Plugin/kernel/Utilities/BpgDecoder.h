#pragma once
// Reader of BPG still pictures: our own parser of the BPG container feeding the HEVC decoder
// libde265. A BPG file keeps a compact header in place of the HEVC parameter sets; the parser
// rebuilds the video and sequence parameter sets from it and passes them, with the picture
// parameter set and slices found in the file (Annex B byte stream), to the decoder. An alpha
// plane is a second, monochrome HEVC picture whose units carry layer id 1.
//
// Output is 8-bit RGB or RGBA, one row at a time. Only the first picture of an animation is
// decoded; CMYK files are recognised but not decoded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nbprv
{
namespace Internal
{
struct BpgInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    int pixelFormat = 0; // 0 grey, 1 and 4 4:2:0, 2 and 5 4:2:2, 3 4:4:4
    int colorSpace = 0;  // 0 YCbCr BT.601, 1 RGB, 2 YCgCo, 3 BT.709, 4 and 5 BT.2020
    int bitDepth = 8;
    bool hasAlpha = false;
    bool premultipliedAlpha = false;
    bool cmyk = false;
    bool limitedRange = false;
    bool animation = false;
    bool hasExtensions = false;
};

// The fixed header: signature, formats, width and height. size may be as small as the header
// (16 bytes hold it for every width and height below 2^28). False when it is not a BPG header or
// its values are invalid.
bool BpgGetInfo(const uint8_t* data, size_t size, BpgInfo& info);

// The file taken apart: the header, and for the colour picture and the alpha plane the HEVC
// units to decode, the rebuilt video and sequence parameter sets first (each unit without a
// start code, emulation-prevention bytes in place, alpha units moved to layer 0).
struct BpgParsedFile
{
    BpgInfo info;
    std::vector<std::vector<uint8_t>> colorUnits;
    std::vector<std::vector<uint8_t>> alphaUnits;
};

// False when any part is malformed or truncated, or when width x height x 4 bytes exceed
// 2^31 - 1.
bool BpgParseFile(const uint8_t* data, size_t size, BpgParsedFile& out);

// One decoded plane at 8 bits per sample.
struct BpgPlane
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> samples;
};

class BpgDecoder
{
public:
    BpgDecoder();
    ~BpgDecoder();
    BpgDecoder(const BpgDecoder&) = delete;
    BpgDecoder& operator=(const BpgDecoder&) = delete;

    // Parses the whole file and decodes its picture (and alpha plane). False on any malformed
    // part, an image whose width x height x 4 bytes exceed 2^31 - 1, or a decoder failure.
    bool Decode(const uint8_t* data, size_t size);
    const BpgInfo& GetInfo() const { return m_Info; }

    // Starts row output with 3 (RGB) or 4 (RGBA) channels; false before a successful Decode.
    bool Start(int channels);
    // Writes the next row, width x channels bytes; false after the last row.
    bool GetLine(uint8_t* row);

private:
    bool ConvertRow(uint32_t y, uint8_t* row) const;

    BpgInfo m_Info;
    BpgPlane m_Planes[4]; // Y, Cb, Cr, alpha
    int m_Channels = 0;
    uint32_t m_NextRow = 0;
    bool m_Decoded = false;
};
} // namespace Internal
} // namespace nbprv
