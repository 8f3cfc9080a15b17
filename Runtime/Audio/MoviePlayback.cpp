/*
 * Plays Ogg movies: Theora frames go to a BaseVideoTexture and Vorbis sound to an AudioClip, both
 * read from a block of memory or from a WWW download that may still be growing. LoadMovieData runs
 * the header stages in a fixed order, and a stage that fails calls Cleanup itself, so no ready
 * flag survives a failed load. Update then drives DecodeStep, which moves bytes into the sync
 * buffer, pages into the two stream states and packets into the decoders, and hands out frames and
 * sound by the time GetMovieTime gives. The source bytes are not copied as a whole: for a
 * download, pointer and size are taken anew under its lock before decoding.
 */
#include "Runtime/Audio/MoviePlayback.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/WWW.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace
{
// Bytes of a download needed before the movie's headers are looked for.
const size_t kStreamHeaderBytes = 16384;
// The time 64 KB of 16-bit audio holds is what the kit has buffered ahead of the listener.
const double kQueuedAudioBytes = 65536.0;

// libtheora's legacy decoding interface, opened by name when the first movie is loaded: most
// games play none, and the player's start maps one library less. libogg and libvorbis stay
// linked, as the audio kit's Vorbis decoder needs them anyway.
const char* const kTheoraLibraryName = "libtheora.so.0";

// The signatures must match libtheora's own declarations exactly, as Resolve casts the addresses
// without any check.
struct TheoraFunctions
{
    void (*InfoInit)(theora_info* info);
    void (*InfoClear)(theora_info* info);
    void (*CommentInit)(theora_comment* comment);
    void (*CommentClear)(theora_comment* comment);
    char* (*CommentQuery)(theora_comment* comment, char* tag, int count);
    int (*DecodeHeader)(theora_info* info, theora_comment* comment, ogg_packet* packet);
    int (*DecodeInit)(theora_state* state, theora_info* info);
    int (*DecodePacketin)(theora_state* state, ogg_packet* packet);
    int (*DecodeYUVout)(theora_state* state, yuv_buffer* yuv);
    double (*GranuleTime)(theora_state* state, ogg_int64_t granule);
    void (*Clear)(theora_state* state);
};

// Keeps only the first name that fails, so the one error GetTheora logs names the first gap in its
// list, and later lookups still run harmlessly.
template <typename Function>
void Resolve(win32::HMODULE module, const char* symbol, Function& out, const char*& missing)
{
    out = reinterpret_cast<Function>(win32::GetProcAddress(module, symbol));
    if (out == nullptr && missing == nullptr)
        missing = symbol;
}

// The decoder's functions, loaded by the first call; null when the library or one of its
// functions is missing, which that call logs.
const TheoraFunctions* GetTheora()
{
    // The static is initialised once, so a failure is remembered as well: later calls return null
    // without trying to load or logging again.
    static const TheoraFunctions* const s_Theora = []() -> const TheoraFunctions*
    {
        win32::HMODULE module = win32::LoadLibraryA(kTheoraLibraryName);
        if (module == nullptr)
        {
            const std::string message = "Movies cannot be played: the Theora decoder could not be loaded: " +
                                        win32::DescribeLibraryLoadFailure(kTheoraLibraryName) +
                                        "; movie playback is off";
            ErrorString(message.c_str());
            return nullptr;
        }
        // Static, because the pointer to it is returned and must outlive this lambda.
        static TheoraFunctions table{};
        const char* missing = nullptr;
        Resolve(module, "theora_info_init", table.InfoInit, missing);
        Resolve(module, "theora_info_clear", table.InfoClear, missing);
        Resolve(module, "theora_comment_init", table.CommentInit, missing);
        Resolve(module, "theora_comment_clear", table.CommentClear, missing);
        Resolve(module, "theora_comment_query", table.CommentQuery, missing);
        Resolve(module, "theora_decode_header", table.DecodeHeader, missing);
        Resolve(module, "theora_decode_init", table.DecodeInit, missing);
        Resolve(module, "theora_decode_packetin", table.DecodePacketin, missing);
        Resolve(module, "theora_decode_YUVout", table.DecodeYUVout, missing);
        Resolve(module, "theora_granule_time", table.GranuleTime, missing);
        Resolve(module, "theora_clear", table.Clear, missing);
        if (missing != nullptr)
        {
            // No pointer of an incomplete table is handed out, so the library can go. After a
            // success it stays loaded, since the table points into it.
            win32::FreeLibrary(module);
            const std::string message = std::string("Movies cannot be played: the Theora decoder (") +
                                        kTheoraLibraryName + ") has no function " + missing;
            ErrorString(message.c_str());
            return nullptr;
        }
        return &table;
    }();
    return s_Theora;
}

// Only once GetTheora answered a table (a movie's decoder state exists).
const TheoraFunctions& Theora()
{
    return *GetTheora();
}
} // namespace

// The decoder state, kept out of the header so that its users need no codec headers. Each
// flag says which part was initialised and must be cleared.
struct MoviePlayback::Codecs
{
    // Turns raw bytes into pages. The page below points into this buffer, so it must be queued
    // before the next read or page call on it.
    ogg_sync_state sync;
    ogg_page page;
    // Each stream state collects the pages of one logical stream and gives them back as packets.
    ogg_stream_state theoraStream;
    ogg_stream_state vorbisStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;

    bool syncInitialised = false;
    // Says that the info and comment structs of both codecs were initialised. The two Kept flags
    // turn false when a codec that the movie lacks has its pair released early, so that Clear does
    // not release it twice.
    bool infoInitialised = false;
    bool theoraInfoKept = false;
    bool vorbisInfoKept = false;
    // Headers parsed so far, 0 to 3. Zero means no such stream was found; above zero also means
    // that its stream state holds memory that Clear must free.
    int theoraHeaders = 0;
    int vorbisHeaders = 0;
    bool theoraDecoder = false;
    bool vorbisDecoder = false;

    // The page is offered to both streams without looking at its owner: ogg_stream_pagein refuses
    // a page whose serial number is not its own.
    void QueuePage()
    {
        if (theoraHeaders > 0)
            ogg_stream_pagein(&theoraStream, &page);
        if (vorbisHeaders > 0)
            ogg_stream_pagein(&vorbisStream, &page);
    }

    // Releases in reverse order of set-up: the block before the DSP state it was made from, and
    // the decoders before the info structs they refer to.
    void Clear()
    {
        if (vorbisDecoder)
        {
            vorbis_block_clear(&vorbisBlock);
            vorbis_dsp_clear(&vorbisDsp);
        }
        if (theoraDecoder)
            Theora().Clear(&theoraState);
        if (vorbisHeaders > 0)
            ogg_stream_clear(&vorbisStream);
        if (theoraHeaders > 0)
            ogg_stream_clear(&theoraStream);
        if (infoInitialised)
        {
            if (theoraInfoKept)
            {
                Theora().CommentClear(&theoraComment);
                Theora().InfoClear(&theoraInfo);
            }
            if (vorbisInfoKept)
            {
                vorbis_comment_clear(&vorbisComment);
                vorbis_info_clear(&vorbisInfo);
            }
        }
        if (syncInitialised)
            ogg_sync_clear(&sync);
        // With the flags and counts back at their start values, a second Clear does nothing, and
        // the structs can be initialised again for the next load.
        syncInitialised = infoInitialised = theoraInfoKept = vorbisInfoKept = false;
        theoraHeaders = vorbisHeaders = 0;
        theoraDecoder = vorbisDecoder = false;
    }
};

// The library structs in Codecs are not initialised here. The flags, all false, keep Clear away
// from them until LoadMovieData has set them up.
MoviePlayback::MoviePlayback(BaseVideoTexture* texture) : m_Texture(texture), m_Codecs(new Codecs) {}

MoviePlayback::~MoviePlayback()
{
    // The clip of the audio track must not reach a playback that is gone.
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr &&
        m_AudioClip->GetLegacyData()->m_MoviePlayback == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    Cleanup();
    // Cleanup leaves the audio buffer alone so that rewinds can reuse it; it is freed only here.
    if (m_AudioBuffer != nullptr)
        free_alloc_internal(m_AudioBuffer, kMemAudioData);
    // Gives back the reference that LoadFromStream took.
    if (m_Stream != nullptr)
        m_Stream->Release();
}

// Returns to the unloaded state but keeps the stream reference, clip, channel, audio buffer and
// the playing and loop settings, so Rewind can load the same source again. The movie's bytes are
// not owned; the pointer is merely forgotten.
void MoviePlayback::Cleanup()
{
    m_Codecs->Clear();
    m_Data = nullptr;
    m_Size = 0;
    m_ReadPosition = 0;
    m_Loaded = false;
    m_TheoraReady = false;
    m_VorbisReady = false;
    m_FrameWidth = m_FrameHeight = 0;
    m_AudioRate = m_AudioChannels = 0;
}

void MoviePlayback::ResetPlaybackState()
{
    // Not started means DecodeStep first fills its buffers, and only then sets the start of the
    // movie's clock.
    m_Started = false;
    m_VideoFrameReady = false;
    m_AudioBufferReady = false;
    m_EndOfData = false;
    m_AudioBufferFill = 0;
    // -1 stands for no known audio position; GetMovieTime and DecodeAudio both raise it to 0
    // before use.
    m_AudioGranule = -1;
    m_VideoFrameTime = 0.0;
    m_StartOffset = 0.0;
    m_AudioTimeOffset = 0.0;
    m_LastMovieTime = 0.0;
}

// Copies the next piece of the source into the sync buffer. A result of 0 means there is nothing
// to read now, which for a growing download need not be the end.
size_t MoviePlayback::ReadData()
{
    if (m_Data == nullptr || m_ReadPosition >= m_Size)
        return 0;
    const size_t bytes = std::min<size_t>(kReadSize, m_Size - m_ReadPosition);
    // Room for a full read is requested even when less remains; ogg_sync_wrote then reports the
    // count really copied.
    char* buffer = ogg_sync_buffer(&m_Codecs->sync, long(kReadSize));
    if (buffer == nullptr)
        return 0;
    std::memcpy(buffer, m_Data + m_ReadPosition, bytes);
    ogg_sync_wrote(&m_Codecs->sync, long(bytes));
    m_ReadPosition += bytes;
    // DecodeStep compares this counter before and after a pass to tell whether anything moved.
    ++m_Progress;
    return bytes;
}

// Empties the sync buffer of complete pages. A page cut off at the end of the data stays there
// until later bytes complete it.
int MoviePlayback::QueuePages()
{
    int pages = 0;
    while (ogg_sync_pageout(&m_Codecs->sync, &m_Codecs->page) > 0)
    {
        m_Codecs->QueuePage();
        ++pages;
    }
    if (pages > 0)
        ++m_Progress;
    // DecodeStep sets the flag again if it still finds nothing left to decode.
    m_EndOfData = false;
    return pages;
}

// Its result is always false, so a header stage can return it directly as its own failure.
bool MoviePlayback::EndOfFileInHeaders()
{
    std::fputs("End of file while searching for codec headers.\n", stderr);
    Cleanup();
    return false;
}

// Gives each opening page a temporary stream state and offers its packet first to Theora, then to
// Vorbis.
bool MoviePlayback::ReadFirstHeaders()
{
    Codecs& c = *m_Codecs;
    // The pages that begin a logical stream come first: the first Theora and the first
    // Vorbis stream are kept, any other is dropped.
    ogg_packet packet;
    bool headerPagesDone = false;
    while (!headerPagesDone)
    {
        if (ReadData() == 0)
            return EndOfFileInHeaders();
        while (ogg_sync_pageout(&c.sync, &c.page) > 0)
        {
            if (!ogg_page_bos(&c.page))
            {
                // The first page that does not begin a stream may already carry the next headers
                // of a kept stream, so it is queued before the search ends.
                c.QueuePage();
                headerPagesDone = true;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&c.page));
            ogg_stream_pagein(&test, &c.page);
            if (ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                return EndOfFileInHeaders();
            }
            // The count is tested first, so a second Theora stream is never parsed into the info
            // of the one already kept.
            if (c.theoraHeaders == 0 && Theora().DecodeHeader(&c.theoraInfo, &c.theoraComment, &packet) >= 0)
            {
                // The plain copy hands the buffers of the temporary state to the member. It must
                // not be cleared afterwards, unlike the state of a dropped stream below.
                std::memcpy(&c.theoraStream, &test, sizeof(test));
                c.theoraHeaders = 1;
            }
            else if (c.vorbisHeaders == 0 &&
                     vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) >= 0)
            {
                std::memcpy(&c.vorbisStream, &test, sizeof(test));
                c.vorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }
    return true;
}

// Both formats begin with three header packets. Reading stops exactly at the third, so the first
// data packets stay in the stream states for DecodeStep.
bool MoviePlayback::ReadRemainingHeaders()
{
    Codecs& c = *m_Codecs;
    ogg_packet packet;
    // The remaining two headers of each stream found.
    while ((c.theoraHeaders > 0 && c.theoraHeaders < 3) || (c.vorbisHeaders > 0 && c.vorbisHeaders < 3))
    {
        // A packet result of 0 means the stream needs another page and ends the inner loop; a
        // negative one means a gap in the data, which among headers counts as corruption.
        int result = 0;
        while (c.theoraHeaders > 0 && c.theoraHeaders < 3 &&
               (result = ogg_stream_packetout(&c.theoraStream, &packet)) != 0)
        {
            if (result < 0 || Theora().DecodeHeader(&c.theoraInfo, &c.theoraComment, &packet) != 0)
            {
                printf_console("Error parsing Theora stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++c.theoraHeaders;
        }
        while (c.vorbisHeaders > 0 && c.vorbisHeaders < 3 &&
               (result = ogg_stream_packetout(&c.vorbisStream, &packet)) != 0)
        {
            if (result < 0 || vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) != 0)
            {
                printf_console("Error parsing Vorbis stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++c.vorbisHeaders;
        }
        // Takes one page at a time, and reads new bytes only once the sync buffer has no complete
        // page left.
        if ((c.theoraHeaders > 0 && c.theoraHeaders < 3) || (c.vorbisHeaders > 0 && c.vorbisHeaders < 3))
        {
            if (ogg_sync_pageout(&c.sync, &c.page) > 0)
                c.QueuePage();
            else if (ReadData() == 0)
                return EndOfFileInHeaders();
        }
    }
    return true;
}

namespace
{
// A picture side of 1 to the texture side limit, and a coded frame (whole macroblocks of 16
// pixels) no larger than the picture, the largest offset the header can store (255) and the
// rounding up to whole macroblocks: the format needs no more room around a picture. Anything
// else is refused with one error naming the sizes and the limit; so is a frame whose planes
// and picture together would take more than kMovieFrameMemoryLimit.
// A digest of a movie's first 4 KiB, where its headers begin: the same buffer refilled with
// another movie is judged anew.
size_t HeadDigest(const uint8_t* data, size_t size)
{
    // Shorter data is hashed whole: 100 bytes give a digest of those 100. The view avoids a copy
    // of the bytes.
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096)));
}

// The frame memory a movie may claim: a 4K (3840 x 2160) movie needs about 70 MiB, a square
// one of 5,600 pixels a side about the whole bound.
constexpr uint64_t kMovieFrameMemoryLimit = uint64_t(256) << 20;

// The sizes come straight from the file, so this must run before the decoder or the texture
// allocates anything from them.
bool IsTheoraFrameSizeAllowed(const theora_info& info)
{
    // Widened to 64 bits so that the padding and the products below cannot wrap as 32-bit values
    // would.
    const uint64_t pictureWidth = info.frame_width, pictureHeight = info.frame_height;
    const uint64_t codedWidth = info.width, codedHeight = info.height;
    // The largest coded side for a picture side, rounded up to a multiple of 16: 640 gives (640 +
    // 255 + 15) / 16 = 56 blocks, or 896 pixels.
    auto padded = [](uint64_t side) { return (side + 255 + 15) / 16 * 16; };
    const uint64_t limit = uint64_t(kTexture2DMaxSize);
    if (pictureWidth >= 1 && pictureHeight >= 1 && pictureWidth <= limit && pictureHeight <= limit &&
        codedWidth <= padded(pictureWidth) && codedHeight <= padded(pictureHeight))
    {
        // Within the sides, the memory the frame implies is bounded too: the decoder holds three
        // coded frames of 4:2:0 planes (1.5 bytes a pixel each), the texture the picture as RGBA.
        const uint64_t implied = codedWidth * codedHeight * 9 / 2 + pictureWidth * pictureHeight * 4;
        // A 1920 x 1080 picture coded as 1920 x 1088 implies 9,400,320 + 8,294,400 bytes, which is
        // 16.875 MiB and passes.
        if (implied <= kMovieFrameMemoryLimit)
            return true;
        // The need is rounded up to whole MiB, so a frame one byte above the limit is reported as
        // 257 MiB against 256.
        ErrorString(Format("The movie's frame of %llu x %llu pixels (coded as %llu x %llu) is refused: its "
                           "picture and coded frames need %llu MiB, more than the %llu MiB a movie may take.",
                           static_cast<unsigned long long>(pictureWidth),
                           static_cast<unsigned long long>(pictureHeight),
                           static_cast<unsigned long long>(codedWidth),
                           static_cast<unsigned long long>(codedHeight),
                           static_cast<unsigned long long>((implied + (1u << 20) - 1) >> 20),
                           static_cast<unsigned long long>(kMovieFrameMemoryLimit >> 20))
                        .c_str());
        return false;
    }
    ErrorString(Format("The movie's frame of %llu x %llu pixels (coded as %llu x %llu) is refused: a "
                       "picture side may be 1 to %d pixels, and the coded frame at most 255 pixels "
                       "more, in whole blocks of 16.",
                       static_cast<unsigned long long>(pictureWidth),
                       static_cast<unsigned long long>(pictureHeight),
                       static_cast<unsigned long long>(codedWidth),
                       static_cast<unsigned long long>(codedHeight), kTexture2DMaxSize)
                    .c_str());
    return false;
}
} // namespace

bool MoviePlayback::StartVideoDecoder()
{
    Codecs& c = *m_Codecs;
    if (c.theoraHeaders > 0)
    {
        // The header's sizes are taken only within what a texture can show: the decoder
        // allocates its planes for the coded frame, the texture for the picture.
        if (!IsTheoraFrameSizeAllowed(c.theoraInfo))
        {
            // Remembers the refused movie so that loading it again fails early without repeating
            // the error. A stream is known by its pointer, a memory block by pointer, size and
            // digest. This must come before Cleanup, which resets m_Data and m_Size.
            m_RefusedStream = m_Stream;
            m_RefusedData = m_Stream == nullptr ? m_Data : nullptr;
            m_RefusedSize = m_Stream == nullptr ? m_Size : 0;
            m_RefusedDigest = m_Stream == nullptr ? HeadDigest(m_Data, m_Size) : 0;
            Cleanup();
            return false;
        }
        const uint64_t width = c.theoraInfo.frame_width;
        const uint64_t height = c.theoraInfo.frame_height;
        if (Theora().DecodeInit(&c.theoraState, &c.theoraInfo) != 0)
        {
            printf_console("Error parsing Theora stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        // Set only after a successful init, as Clear releases the decoder state by this flag.
        c.theoraDecoder = true;
        // The query gives null when the tag is absent, and sscanf leaves m_Duration as it was when
        // the text is not a number.
        if (const char* duration = Theora().CommentQuery(&c.theoraComment, const_cast<char*>("DURATION"), 0))
            std::sscanf(duration, "%f", &m_Duration);
        // These are the sizes of the visible picture, not of the coded frame. They fit an int
        // because the check above held them to the texture limit.
        m_FrameWidth = int(width);
        m_FrameHeight = int(height);
        m_TheoraReady = true;
    }
    else
    {
        // Without a Theora stream the pair is released at once, and the flag below stops Clear
        // from doing it again.
        Theora().CommentClear(&c.theoraComment);
        Theora().InfoClear(&c.theoraInfo);
        c.theoraInfoKept = false;
    }
    return true;
}

bool MoviePlayback::StartAudioDecoder()
{
    Codecs& c = *m_Codecs;
    if (c.vorbisHeaders > 0)
    {
        // Channels and rate are divisors in DecodeAudio and GetMovieTime, so neither may be zero.
        if (c.vorbisInfo.channels < 1 || c.vorbisInfo.rate < 1 ||
            vorbis_synthesis_init(&c.vorbisDsp, &c.vorbisInfo) != 0)
        {
            printf_console("Error parsing Vorbis stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        vorbis_block_init(&c.vorbisDsp, &c.vorbisBlock);
        // Covers the DSP state and the block together, so it is set only once both exist.
        c.vorbisDecoder = true;
        // Only the exact upper-case name counts.
        for (int i = 0; i < c.vorbisComment.comments; ++i)
        {
            const char* comment = c.vorbisComment.user_comments[i];
            if (comment != nullptr && std::strncmp(comment, "DURATION=", 9) == 0)
            {
                // Skips the nine characters of the tag name and its equals sign. This stage runs
                // after the video one, so a duration given here replaces Theora's.
                std::sscanf(comment + 9, "%f", &m_Duration);
                break;
            }
        }
        m_AudioRate = int(c.vorbisInfo.rate);
        m_AudioChannels = c.vorbisInfo.channels;
        m_VorbisReady = true;
        // Allocated by the first movie with sound and kept across rewinds and reloads.
        if (m_AudioBuffer == nullptr)
            m_AudioBuffer = static_cast<uint8_t*>(
                malloc_internal(kAudioBufferSize, 16, kMemAudioData, 0, __FILE__, __LINE__));
    }
    else
    {
        vorbis_comment_clear(&c.vorbisComment);
        vorbis_info_clear(&c.vorbisInfo);
        c.vorbisInfoKept = false;
    }
    return true;
}

// Parses the headers and leaves the decoders ready at the first data packet. The bytes are not
// copied, so a memory block must stay valid for as long as it is played.
bool MoviePlayback::LoadMovieData(const uint8_t* data, size_t size)
{
    Cleanup();
    if (data == nullptr)
    {
        ZELVA_LOG_WITH_FILE("LoadMoveData got NULL!", __LINE__, kLogModeError, 0);
        return false;
    }
    // A block refused for its frame size fails quietly here. The digest is computed only when
    // pointer and size already match.
    if (m_Stream == nullptr && data == m_RefusedData && size == m_RefusedSize &&
        HeadDigest(data, size) == m_RefusedDigest)
        return false;
    const TheoraFunctions* theora = GetTheora();
    if (theora == nullptr)
        return false; // the loader said why
    Codecs& c = *m_Codecs;
    ogg_sync_init(&c.sync);
    c.syncInitialised = true;
    theora->InfoInit(&c.theoraInfo);
    theora->CommentInit(&c.theoraComment);
    vorbis_info_init(&c.vorbisInfo);
    vorbis_comment_init(&c.vorbisComment);
    // Set before any parsing, because each stage below may call Cleanup, which relies on these
    // flags.
    c.infoInitialised = c.theoraInfoKept = c.vorbisInfoKept = true;
    m_Data = data;
    m_Size = size;
    m_ReadPosition = 0;
    m_Loaded = true;

    // The order matters: the decoders need all three headers, and the first stage to fail stops
    // the rest.
    if (!ReadFirstHeaders() || !ReadRemainingHeaders() || !StartVideoDecoder() || !StartAudioDecoder())
        return false;

    ResetPlaybackState();
    // A short movie may have been read completely while looking for headers, leaving its last
    // pages in the sync buffer. Without this flag DecodeStep would take the source as used up and
    // end at once.
    m_SyncHoldsPages = true;

    if (m_AudioClip != nullptr && m_AudioChannel.IsValid())
    {
        // With a channel attached the clip is linked to this playback, and the load's result
        // becomes the clip's own readiness.
        m_AudioClip->SetMoviePlayback(this);
        return m_AudioClip->IsReadyToPlay();
    }
    return true;
}

// Can be called repeatedly while a download grows: it returns false until enough has arrived.
// Passing null releases the current stream.
bool MoviePlayback::LoadFromStream(WWW* stream)
{
    if (stream != m_Stream)
    {
        if (stream != nullptr)
            stream->Retain();
        if (m_Stream != nullptr)
            m_Stream->Release();
        m_Stream = stream;
        // A refusal belongs to one stream, so a new one starts without it.
        m_RefusedStream = nullptr;
    }
    if (stream == nullptr || stream == m_RefusedStream)
        return false;
    // The lock must span the whole load, as the headers are read directly from the download's
    // buffer.
    stream->LockPartialData();
    bool loaded = false;
    // A finished download shorter than the header bytes is the whole movie: it is read as it is.
    const size_t received = stream->GetPartialSize();
    if (received >= kStreamHeaderBytes || (received > 0 && stream->IsDownloadFinished()))
        loaded = LoadMovieData(stream->GetPartialData(), stream->GetPartialSize());
    stream->UnlockPartialData();
    return loaded;
}

// The two clocks may count from different origins, so a value means something only as a difference
// from another.
double MoviePlayback::RealTime()
{
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtime();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// While frames are captured at a fixed rate, game time is used, so the movie advances with the
// captured frames and not with the time it takes to produce them.
double MoviePlayback::ClockTime()
{
    TimeManager* time = GetTimeManager();
    if (time != nullptr && time->GetCaptureFramerate() > 0)
        return time->GetCurTime();
    return RealTime();
}

// Gives the movie position in seconds and stores it in m_LastMovieTime, so a call also moves the
// reference for the next one.
double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    double movieTime = 0.0;
    if (m_VorbisReady && audioPlaying)
    {
        if (m_Started)
        {
            // The position is the last decoded sample, plus the time since it was decoded, minus
            // what is still queued. In 44,100 Hz stereo the queue holds 65536 / 176400 = 0.372 s;
            // with 88,200 samples decoded 0.1 s ago the result is 0.1 + 2.0 - 0.372 = 1.728 s.
            const double rate = double(m_AudioRate);
            movieTime = (RealTime() - m_StartOffset) - m_AudioTimeOffset +
                        std::max(0.0, double(m_AudioGranule) / rate) -
                        kQueuedAudioBytes / (double(m_AudioChannels) * rate * 2.0);
        }
    }
    else
    {
        movieTime = ClockTime() - m_StartOffset;
        // Without sound, a clock that jumps ahead or runs back becomes a step of 0.1 s. From 2.0 a
        // reading of 5.0 gives 2.1, and the offset grows by 2.9 so that later calls go on from
        // there. A long pause is therefore not skipped over when play resumes.
        if (movieTime > m_LastMovieTime + 0.1 || movieTime < m_LastMovieTime)
        {
            m_StartOffset += movieTime - (m_LastMovieTime + 0.1);
            movieTime = m_LastMovieTime + 0.1;
        }
    }
    m_LastMovieTime = movieTime;
    return movieTime;
}

// Fills the audio buffer with interleaved 16-bit samples until it is full or no packet is
// available. A partly filled buffer is kept and continued by the next call.
bool MoviePlayback::DecodeAudio(bool audioPlaying)
{
    Codecs& c = *m_Codecs;
    bool decoded = false;
    while (m_VorbisReady && audioPlaying && !m_AudioBufferReady && m_AudioBuffer != nullptr)
    {
        float** pcm = nullptr;
        // Only reports the samples waiting per channel; they stay in the decoder until
        // vorbis_synthesis_read takes them.
        const int waiting = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm);
        if (waiting <= 0)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&c.vorbisStream, &packet) <= 0)
                break;
            // A packet that cannot be decoded is passed over, and the loop goes on with the next
            // one.
            if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0)
                vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
            ++m_Progress;
            continue;
        }
        const int channels = m_AudioChannels;
        // Whole frames only. With six channels an empty 16384-byte buffer takes 1365 frames, 16380
        // bytes; the 4 bytes left are less than one 12-byte frame, so it then counts as full.
        const int room = (kAudioBufferSize - m_AudioBufferFill) / 2 / channels;
        const int frames = std::min(waiting, room);
        int16_t* out = reinterpret_cast<int16_t*>(m_AudioBuffer + m_AudioBufferFill);
        for (int frame = 0; frame < frames; ++frame)
            for (int channel = 0; channel < channels; ++channel)
            {
                // Rounds to the nearest integer: 0.5 becomes 16384 and 1.0 becomes 32767. Louder
                // samples are clamped below, since converting an out-of-range float to int16_t is
                // undefined.
                const float scaled = std::floor(pcm[channel][frame] * 32767.0f + 0.5f);
                // A NaN sample (a damaged packet) becomes silence.
                const float clamped = std::isnan(scaled) ? 0.0f : std::clamp(scaled, -32768.0f, 32767.0f);
                *out++ = int16_t(clamped);
            }
        vorbis_synthesis_read(&c.vorbisDsp, frames);
        m_AudioBufferFill += frames * channels * 2;
        // Full when no further whole frame fits (at exactly 16384 bytes for 1, 2 and 4 channels).
        if (kAudioBufferSize - m_AudioBufferFill < 2 * channels)
            m_AudioBufferReady = true;
        // The decoder's position is the end of everything decoded, so the samples not yet taken
        // are subtracted: 10000 with 1024 waiting gives 8976. While the position is unknown, the
        // copied frames are counted instead.
        if (c.vorbisDsp.granulepos >= 0)
            m_AudioGranule = c.vorbisDsp.granulepos - vorbis_synthesis_pcmout(&c.vorbisDsp, nullptr);
        else
            m_AudioGranule = std::max<int64_t>(m_AudioGranule, 0) + frames;
        // Notes when this position was reached; GetMovieTime adds the time passed since.
        m_AudioTimeOffset = RealTime() - m_StartOffset;
        ++m_Progress;
        decoded = true;
    }
    return decoded;
}

// Copies the current decoded frame to the texture. On false the texture has not been touched.
bool MoviePlayback::ShowFrame()
{
    Codecs& c = *m_Codecs;
    if (m_Texture == nullptr || m_Texture->GetImageBuffer() == nullptr)
        return false;
    yuv_buffer yuv;
    if (Theora().DecodeYUVout(&c.theoraState, &yuv) != 0)
        return false;
    // The picture region and its chroma (one sample per 2 x 2 pixels) must lie inside the
    // decoded planes.
    const int64_t x = c.theoraInfo.offset_x;
    const int64_t y = c.theoraInfo.offset_y;
    const int64_t width = m_FrameWidth;
    const int64_t height = m_FrameHeight;
    // Chroma sizes are rounded up: offset 3 and width 5 need (3 + 5 + 1) / 2 = 4 columns. Strides
    // are compared by absolute value, as planes stored bottom-up have negative ones.
    if (yuv.y == nullptr || yuv.u == nullptr || yuv.v == nullptr || yuv.y_width < 0 || yuv.y_height < 0 ||
        x + width > yuv.y_width || y + height > yuv.y_height ||
        std::abs(int64_t(yuv.y_stride)) < yuv.y_width || (x + width + 1) / 2 > yuv.uv_width ||
        (y + height + 1) / 2 > yuv.uv_height || std::abs(int64_t(yuv.uv_stride)) < yuv.uv_width)
    {
        ErrorString("The movie frame does not fit its decoded planes; the frame is skipped.");
        return false;
    }
    // Only points at the decoder's planes, so it must be used before the next packet is decoded.
    YUVFrame frame;
    frame.y = yuv.y;
    frame.u = yuv.u;
    frame.v = yuv.v;
    frame.yStride = yuv.y_stride;
    frame.uvStride = yuv.uv_stride;
    frame.width = m_FrameWidth;
    frame.height = m_FrameHeight;
    frame.offsetX = int(x);
    frame.offsetY = int(y);
    frame.uvStep = 1;
    // An odd height converts one more row, from a plane row that must exist too.
    if ((height & 1) != 0 && y + height + 1 > yuv.y_height)
        frame.height = m_FrameHeight - 1;
    // For example, a picture of 15 rows at offset 1 in a 16-row plane would need row 17, so 14
    // rows are converted.
    m_Texture->CopyYUVFrame(frame);
    return true;
}

// Repeats passes of decoding, feeding and handing out until nothing more is needed or a pass
// achieves nothing. Returns whether a new frame reached the texture. For a download the caller
// must hold its lock, as ReadData reads m_Data.
bool MoviePlayback::DecodeStep()
{
    Codecs& c = *m_Codecs;
    bool newFrame = false;
    for (;;)
    {
        // Every step that moves something raises m_Progress. An unchanged count means another pass
        // would find the same state, so the loop must end instead of spinning.
        const uint64_t progressBefore = m_Progress;
        bool audioPlaying = false;
        if (m_AudioClip != nullptr && m_AudioChannel.IsValid())
        {
            bool playing = false;
            if (SoundChannelInstance* channel = m_AudioChannel.GetInstance())
                audioPlaying = channel->isPlaying(&playing) == 0 && playing;
        }

        DecodeAudio(audioPlaying);

        while (m_TheoraReady && !m_VideoFrameReady)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&c.theoraStream, &packet) <= 0)
                break;
            ++m_Progress;
            const int result = Theora().DecodePacketin(&c.theoraState, &packet);
            // The frame's time in seconds, taken after decoding because the granule position
            // belongs to the packet just decoded.
            m_VideoFrameTime = Theora().GranuleTime(&c.theoraState, c.theoraState.granulepos);
            // Frames already late are decoded but not shown.
            if (result == 0 && GetMovieTime(audioPlaying) <= m_VideoFrameTime)
                m_VideoFrameReady = true;
        }

        // Pages the header search left in the sync buffer are data too.
        const bool dataRemains = m_ReadPosition < m_Size || m_SyncHoldsPages;
        const bool audioFull = m_AudioBufferReady && audioPlaying;
        if (!m_VideoFrameReady && !audioFull && !dataRemains)
        {
            // Means only that the bytes at hand are used up; Update decides whether a download may
            // still bring more.
            m_EndOfData = true;
            return false;
        }
        if ((!m_VideoFrameReady && m_TheoraReady) || (!m_AudioBufferReady && m_VorbisReady && audioPlaying))
        {
            ReadData();
            QueuePages();
            // QueuePages has emptied the sync buffer, so from here the read position alone tells
            // whether data remains.
            m_SyncHoldsPages = false;
        }

        if (m_Started)
        {
            // When the clip does not accept the block, it stays ready and is offered again later;
            // decoding of sound waits meanwhile.
            if (m_AudioBufferReady && m_AudioClip != nullptr &&
                m_AudioClip->QueueAudioData(m_AudioBuffer, uint32_t(m_AudioBufferFill)))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferReady = false;
                ++m_Progress;
            }
            if (m_VideoFrameReady && GetMovieTime(audioPlaying) >= m_VideoFrameTime)
            {
                if (ShowFrame())
                    newFrame = true;
                // Cleared even if the frame could not be shown, so one bad frame does not hold up
                // those after it.
                m_VideoFrameReady = false;
                ++m_Progress;
            }
            const bool needsMore = (m_VorbisReady && audioPlaying && !m_AudioBufferReady) ||
                                   (m_TheoraReady && !m_VideoFrameReady);
            if (!needsMore || m_Progress == progressBefore)
                return newFrame;
            continue;
        }

        // Before the start, each stream in use must have something ready, unless the data has run
        // out. A stream that is absent or not playing does not hold up the other.
        const bool videoSideReady = !m_TheoraReady || m_VideoFrameReady;
        const bool audioSideReady = !m_VorbisReady || !audioPlaying || m_AudioBufferReady;
        if ((videoSideReady && audioSideReady) || !dataRemains)
        {
            m_Started = true;
            // Set at the moment playback begins, so the time spent filling buffers does not count
            // as movie time.
            m_StartOffset = ClockTime();
            ++m_Progress;
        }
        if (newFrame || m_Progress == progressBefore)
            return newFrame;
    }
}

// Advances playback once and returns true when the texture has a new picture. Does nothing while
// paused or without a ready decoder.
bool MoviePlayback::Update()
{
    if (!(m_TheoraReady || m_VorbisReady) || !m_Playing)
        return false;
    WWW* stream = m_Stream;
    if (stream != nullptr)
    {
        // The buffer of a growing download may have moved or become longer since the last call.
        stream->LockPartialData();
        m_Data = stream->GetPartialData();
        m_Size = stream->GetPartialSize();
    }
    // DecodeStep comes first in the condition so that sound is decoded even without a texture.
    const bool newFrame = DecodeStep() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    if (stream != nullptr)
        stream->UnlockPartialData();
    // Running dry in the middle of a download is only a wait; the movie ends once the download is
    // done too.
    if (m_EndOfData && (stream == nullptr || stream->IsDone()))
    {
        // Rewind leaves m_Playing set, so the next Update starts the movie again.
        if (m_Loop)
            Rewind();
        else
        {
            m_Playing = false;
            if (m_AudioChannel.IsValid())
            {
                m_AudioChannel->SetPaused(true);
                m_AudioChannel->UpdatePauseState();
                if (m_AudioClip != nullptr)
                    m_AudioClip->ClearQueue();
            }
        }
    }
    return newFrame;
}

void MoviePlayback::Play()
{
    m_Playing = true;
    if (m_AudioChannel.IsValid())
    {
        m_AudioChannel->SetPaused(false);
        m_AudioChannel->UpdatePauseState();
    }
}

// Decoder state, buffers and read position are kept, so Play goes on from the same place.
void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_AudioChannel.IsValid())
    {
        m_AudioChannel->SetPaused(true);
        m_AudioChannel->UpdatePauseState();
    }
}

void MoviePlayback::Stop()
{
    m_Playing = false;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->Stop();
    // The channel is dropped before Rewind, so the reload does not link the clip again. Sound
    // needs a new SetAudioChannel afterwards.
    m_AudioChannel = SoundChannel();
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr)
        m_AudioClip->ClearQueue();
    Rewind();
}

// There is no seeking: the movie returns to its start by being loaded again from its first byte,
// headers included.
void MoviePlayback::Rewind()
{
    // Saved first, because Cleanup resets both members.
    const uint8_t* data = m_Data;
    size_t size = m_Size;
    Cleanup();
    if (m_Stream != nullptr)
    {
        m_Stream->LockPartialData();
        data = m_Stream->GetPartialData();
        size = m_Stream->GetPartialSize();
        LoadMovieData(data, size);
        m_Stream->UnlockPartialData();
    }
    else if (data != nullptr)
        LoadMovieData(data, size);
    if (TimeManager* time = GetTimeManager())
        m_StartOffset = time->GetCurTime();
}

// Bits per second of both streams added up. A Theora target of 0 is counted as 500,000; with a
// nominal Vorbis rate of 128,000 the sum is 628,000.
float MoviePlayback::GetMovieBitrate() const
{
    float bitrate = 0.0f;
    if (m_TheoraReady)
    {
        const int target = m_Codecs->theoraInfo.target_bitrate;
        bitrate += target != 0 ? float(target) : 500000.0f;
    }
    if (m_VorbisReady)
    {
        const vorbis_info& info = m_Codecs->vorbisInfo;
        if (info.bitrate_nominal > 0)
            bitrate += float(info.bitrate_nominal);
        else if (info.bitrate_upper > 0)
            bitrate += float(info.bitrate_upper);
    }
    return bitrate;
}

// The flag decides what Update does at the end of the movie; an attached channel is kept in step
// with it.
void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetLoop(loop);
}

// Passes the current loop setting on, so SetLoop may be called before or after a channel is
// attached.
void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_AudioChannel = channel;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetLoop(m_Loop);
}
