/*
 * Builds an Ogg movie in memory from a description: Theora video from frames the caller draws, a
 * Vorbis test tone, or both. Header pages go into two lists so that each stream's first page
 * precedes all other pages. Video is then encoded to its end, followed by audio, and the data
 * pages of both wait in one list with a time in seconds. Sorting that list by time interleaves the
 * streams, and the result is the headers followed by the sorted pages.
 */
#include "Tools/MovieEncoder/OggMovieEncoder.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace movieencoder
{
namespace
{
// The bytes are a copy because an ogg_page only points into its stream's memory, which later calls
// on that stream reuse. endTime comes from the page's granule position and is the sort key.
struct TimedPage
{
    double endTime;
    std::vector<uint8_t> bytes;
};

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

std::vector<uint8_t> PageBytes(const ogg_page& page)
{
    std::vector<uint8_t> bytes;
    AppendPage(bytes, page);
    return bytes;
}

void AddComments(th_comment& comment, const std::vector<std::string>& comments)
{
    // The cast only satisfies the library's non-const parameter; th_comment_add copies the text.
    for (const std::string& text : comments)
        th_comment_add(&comment, const_cast<char*>(text.c_str()));
}
} // namespace

// Returns an empty vector for a bad size, rate or frame count, or when either encoder refuses its
// settings. The size and rate checks apply to a clip without video too. Zero frames is accepted
// and leaves the video with headers only.
std::vector<uint8_t> EncodeMovie(const MovieDescription& d)
{
    if (d.width <= 0 || d.height <= 0 || d.framesPerSecond <= 0 || d.frameCount < 0)
        return {};
    std::vector<uint8_t> headers;
    std::vector<uint8_t> secondaryHeaders;
    std::vector<TimedPage> pages;

    // Video.
    th_info info;
    th_info_init(&info);
    // Theora codes frames in multiples of 16, so offset plus picture is rounded up: offset 8 and
    // width 100 give (8 + 100 + 15) & ~15 = 112. The pic_ fields tell the player which part to
    // show.
    info.frame_width = uint32_t((d.offsetX + d.width + 15) & ~15);
    info.frame_height = uint32_t((d.offsetY + d.height + 15) & ~15);
    info.pic_width = uint32_t(d.width);
    info.pic_height = uint32_t(d.height);
    info.pic_x = uint32_t(d.offsetX);
    info.pic_y = uint32_t(d.offsetY);
    info.fps_numerator = uint32_t(d.framesPerSecond);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 48;
    info.keyframe_granule_shift = 6;
    // From here a null encoder means "no video"; info stays in use for the plane sizes either way.
    th_enc_ctx* encoder = d.video ? th_encode_alloc(&info) : nullptr;
    if (d.video && encoder == nullptr)
    {
        th_info_clear(&info);
        return {};
    }
    ogg_stream_state video;
    ogg_packet packet;
    ogg_page page;
    if (d.video)
    {
        ogg_stream_init(&video, 0x7e0);
        th_comment comment;
        th_comment_init(&comment);
        AddComments(comment, d.videoComments);
        bool first = true;
        // The headers must be drained before the first frame is submitted. Packets after the first
        // stay queued in the stream until the audio's first page is in the list.
        while (th_encode_flushheader(encoder, &comment, &packet) > 0)
        {
            ogg_stream_packetin(&video, &packet);
            if (first)
            {
                // The first header alone on the stream's first page.
                while (ogg_stream_flush(&video, &page) > 0)
                    AppendPage(headers, page);
                first = false;
            }
        }
        th_comment_clear(&comment);
    }

    // Audio headers next to the video's first page.
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state audio;
    const bool withAudio = d.audio;
    if (withAudio)
    {
        vorbis_info_init(&vorbisInfo);
        if (vorbis_encode_init_vbr(&vorbisInfo, d.audioChannels, d.audioRate, 0.3f) != 0)
        {
            vorbis_info_clear(&vorbisInfo);
            // The video stream was initialised only if there is an encoder, so both are released
            // under the same test.
            if (encoder != nullptr)
            {
                th_encode_free(encoder);
                ogg_stream_clear(&video);
            }
            th_info_clear(&info);
            return {};
        }
        vorbis_comment_init(&vorbisComment);
        for (const std::string& text : d.audioComments)
            vorbis_comment_add(&vorbisComment, text.c_str());
        vorbis_analysis_init(&dsp, &vorbisInfo);
        vorbis_block_init(&dsp, &block);
        // The serial number must differ from the video's, since readers tell interleaved streams
        // apart by it.
        ogg_stream_init(&audio, 0xa0d);
        ogg_packet identification, commentPacket, codebooks;
        vorbis_analysis_headerout(&dsp, &vorbisComment, &identification, &commentPacket, &codebooks);
        ogg_stream_packetin(&audio, &identification);
        while (ogg_stream_flush(&audio, &page) > 0)
            AppendPage(headers, page);
        ogg_stream_packetin(&audio, &commentPacket);
        ogg_stream_packetin(&audio, &codebooks);
        while (ogg_stream_flush(&audio, &page) > 0)
            AppendPage(secondaryHeaders, page);
    }
    // Flushing ends the page here, so no frame data shares a page with the remaining headers.
    while (encoder != nullptr && ogg_stream_flush(&video, &page) > 0)
        AppendPage(secondaryHeaders, page);

    // Frames.
    const int chromaWidth = int(info.frame_width) / 2;
    const int chromaHeight = int(info.frame_height) / 2;
    // Black in video levels (luma 16, chroma 128). Frames overwrite only the picture's area, so
    // the padding around it stays black.
    std::vector<uint8_t> yPlane(size_t(info.frame_width) * info.frame_height, 16);
    std::vector<uint8_t> uPlane(size_t(chromaWidth) * chromaHeight, 128);
    std::vector<uint8_t> vPlane(size_t(chromaWidth) * chromaHeight, 128);
    Planes picture;
    for (int index = 0; encoder != nullptr && index < d.frameCount; ++index)
    {
        // Each frame starts mid-grey, which is what shows without a callback. The callback must
        // leave the planes at least this large, as the copies below read them in full.
        picture.y.assign(size_t(d.width) * d.height, 128);
        picture.u.assign(size_t((d.width + 1) / 2) * ((d.height + 1) / 2), 128);
        picture.v.assign(picture.u.size(), 128);
        if (d.frame)
            d.frame(index, picture);
        for (int row = 0; row < d.height; ++row)
            std::memcpy(&yPlane[size_t(d.offsetY + row) * info.frame_width + d.offsetX],
                        &picture.y[size_t(row) * d.width], size_t(d.width));
        // Chroma has half the resolution, rounded up: a 5 x 3 picture has 3 x 2 samples.
        const int pictureChromaWidth = (d.width + 1) / 2;
        for (int row = 0; row < (d.height + 1) / 2; ++row)
        {
            const size_t at = size_t(d.offsetY / 2 + row) * chromaWidth + d.offsetX / 2;
            std::memcpy(&uPlane[at], &picture.u[size_t(row) * pictureChromaWidth],
                        size_t(pictureChromaWidth));
            std::memcpy(&vPlane[at], &picture.v[size_t(row) * pictureChromaWidth],
                        size_t(pictureChromaWidth));
        }
        th_ycbcr_buffer buffer;
        buffer[0] = {int(info.frame_width), int(info.frame_height), int(info.frame_width), yPlane.data()};
        buffer[1] = {chromaWidth, chromaHeight, chromaWidth, uPlane.data()};
        buffer[2] = {chromaWidth, chromaHeight, chromaWidth, vPlane.data()};
        th_encode_ycbcr_in(encoder, buffer);
        // The last frame has to be announced as such so that its packet carries the end-of-stream
        // mark. It also flushes the partly filled page that pageout would hold back.
        const bool last = index + 1 == d.frameCount;
        while (th_encode_packetout(encoder, last ? 1 : 0, &packet) > 0)
            ogg_stream_packetin(&video, &packet);
        while ((last ? ogg_stream_flush(&video, &page) : ogg_stream_pageout(&video, &page)) > 0)
            pages.push_back({th_granule_time(encoder, ogg_page_granulepos(&page)), PageBytes(page)});
    }
    if (encoder != nullptr)
    {
        th_encode_free(encoder);
        ogg_stream_clear(&video);
    }
    th_info_clear(&info);

    if (withAudio)
    {
        // Half a second at 44100 Hz is 22050 samples: 21 blocks of 1024 and one of 546.
        const long total = long(d.audioSeconds * d.audioRate);
        long written = 0;
        while (written < total)
        {
            const long count = std::min<long>(1024, total - written);
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; ++i)
                for (int channel = 0; channel < d.audioChannels; ++channel)
                    buffer[channel][i] =
                        0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(written + i) / d.audioRate));
            vorbis_analysis_wrote(&dsp, int(count));
            written += count;
            // Writing zero samples marks the end of the audio. It must come before the blocks are
            // drawn below, so that the encoder releases its tail in this last pass.
            if (written >= total)
                vorbis_analysis_wrote(&dsp, 0);
            // A pass may yield no block or several, as the encoder gathers samples until it has
            // enough for one.
            while (vorbis_analysis_blockout(&dsp, &block) == 1)
            {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
                    ogg_stream_packetin(&audio, &packet);
            }
            // A Vorbis granule position counts samples, so dividing by the rate gives seconds:
            // 22050 / 44100 = 0.5.
            while ((written >= total ? ogg_stream_flush(&audio, &page) : ogg_stream_pageout(&audio, &page)) >
                   0)
                pages.push_back({double(ogg_page_granulepos(&page)) / d.audioRate, PageBytes(page)});
        }
        if (total == 0)
        {
            vorbis_analysis_wrote(&dsp, 0);
            while (ogg_stream_flush(&audio, &page) > 0)
                pages.push_back({0.0, PageBytes(page)});
        }
        // The block and the dsp state go before vorbisInfo, which the dsp state refers to.
        ogg_stream_clear(&audio);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
    }

    // The sort is stable, so pages with equal times keep the order they were added in, video
    // before audio.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const TimedPage& a, const TimedPage& b) { return a.endTime < b.endTime; });
    std::vector<uint8_t> out = headers;
    out.insert(out.end(), secondaryHeaders.begin(), secondaryHeaders.end());
    for (const TimedPage& timed : pages)
        out.insert(out.end(), timed.bytes.begin(), timed.bytes.end());
    return out;
}
} // namespace movieencoder
