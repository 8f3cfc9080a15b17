#pragma once
// Sound files made in memory for the kit's tests: WAV of any shape (also broken ones) and a
// short Ogg Vorbis stream encoded with libvorbisenc; an output clock that moves a block an update.

#include "Platform/AudioKit/AudioKit.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest
{
// While it lives, the clock of the no-sound output (and of the WAV writer) moves one block of
// `blockFrames` frames at `rate` on each reading, and each update reads it once: an update then
// mixes exactly one block, however slow the machine. (A hundredth of a frame more a step keeps
// the rounding from losing a block; it adds up to one only after 25,600 updates.) On the steady
// clock an update mixes the blocks the time since the last holds, so a test that reads one
// block per update would find its samples shifted or missing.
struct BlockPerUpdateClock
{
    BlockPerUpdateClock(unsigned int blockFrames, int rate)
    {
        s_Now = 0.0;
        s_Step = (double(blockFrames) + 0.01) / double(rate);
        AudioKit::SetWavClock(&Read);
    }
    ~BlockPerUpdateClock() { AudioKit::SetWavClock(nullptr); }
    BlockPerUpdateClock(const BlockPerUpdateClock&) = delete;
    BlockPerUpdateClock& operator=(const BlockPerUpdateClock&) = delete;
    static double Read()
    {
        const double now = s_Now;
        s_Now += s_Step;
        return now;
    }
    static inline double s_Now = 0.0;
    static inline double s_Step = 0.0;
};

inline void Put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
inline void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    Put(out, &value, 2);
}
inline void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put(out, &value, 4);
}

struct WavShape
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    int blockAlignOverride = -1;
    int dataSizeOverride = -1; // the data chunk's stated size
};

// A WAV file with the given sample bytes.
inline std::vector<uint8_t> MakeWav(const WavShape& shape, const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> out;
    Put(out, "RIFF", 4);
    Put32(out, 0); // patched below
    Put(out, "WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, shape.tag);
    Put16(out, shape.channels);
    Put32(out, shape.rate);
    const uint16_t align = shape.blockAlignOverride >= 0 ? uint16_t(shape.blockAlignOverride)
                                                         : uint16_t(shape.channels * (shape.bits / 8));
    Put32(out, shape.rate * align);
    Put16(out, align);
    Put16(out, shape.bits);
    Put(out, "data", 4);
    Put32(out, shape.dataSizeOverride >= 0 ? uint32_t(shape.dataSizeOverride) : uint32_t(samples.size()));
    Put(out, samples.data(), samples.size());
    const uint32_t riff = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    return out;
}

inline std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// `frames` frames of a sine at `hertz`, amplitude 0.5, as Ogg Vorbis.
inline std::vector<uint8_t> MakeOggSine(int channels, int rate, int frames, float hertz)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.5f) != 0)
        return out;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Appends the pages the stream has ready (all of them when flushing).
    auto pages = [&](bool flush)
    {
        while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0)
        {
            Put(out, page.header, size_t(page.header_len));
            Put(out, page.body, size_t(page.body_len));
        }
    };
    pages(true);
    float** buffer = vorbis_analysis_buffer(&dsp, frames);
    for (int f = 0; f < frames; ++f)
        for (int ch = 0; ch < channels; ++ch)
            buffer[ch][f] = 0.5f * std::sin(2.0f * 3.14159265f * hertz * float(f) / float(rate));
    vorbis_analysis_wrote(&dsp, frames);
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
        {
            ogg_stream_packetin(&stream, &packet);
            pages(false);
        }
    }
    pages(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
} // namespace audiotest
