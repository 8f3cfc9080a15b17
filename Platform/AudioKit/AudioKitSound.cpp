// Opening sounds: the bytes come from memory, from the program's file hooks or from the C
// library's files, and are decoded whole (WAV, Ogg Vorbis, raw PCM, user PCM) into the
// sound's sample data.

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace AudioKit
{
namespace
{
// createSound holds this guard while it calls the program's read callback, and a callback may call
// back into the kit on the same thread, so the mutex has to be recursive.
typedef std::lock_guard<std::recursive_mutex> Guard;

const int kMaxChannels = 8;
const int kMaxFrequency = 768000;
// Decoded Vorbis beyond this many samples is refused (a stream cannot ask for unbounded memory).
const size_t kMaxDecodedSamples = size_t(1) << 27;

// The bounds keep later arithmetic small: with at most 8 channels, a channel count times a sample
// size fits an int, and the frequency converts to int and float without trouble. Both limits are
// inclusive, and 0 is refused, so a frame size is never 0 on account of its channels.
bool ValidShape(int channels, int frequency)
{
    return channels >= 1 && channels <= kMaxChannels && frequency >= 1 && frequency <= kMaxFrequency;
}

// Copies `frames` whole frames into newly allocated sample data.
Result StoreSamples(const uint8_t* bytes, size_t frames, int type, int format, int channels, int frequency,
                    SoundData& out)
{
    // An unknown format shows up here as a sample size of 0, which makes the whole frame size 0
    // and is refused below.
    const size_t frameBytes = size_t(channels) * FormatBytes(format);
    // Zero frames must not get through: createSound sets the loop end to frames - 1, which would
    // wrap round for an empty sound.
    if (frames == 0 || frameBytes == 0)
        return kResultFormat;
    const size_t total = frames * frameBytes;
    uint8_t* data = static_cast<uint8_t*>(KitAlloc(total, kMemorySampleData));
    if (data == nullptr)
        return kResultOutOfMemory;
    // No source bytes means a silent buffer, which createSound asks for when the program fills the
    // sound itself. Zero is silence in the integer formats because 8-bit samples are kept signed
    // here, and it is 0.0 in floats.
    if (bytes != nullptr)
        std::memcpy(data, bytes, total);
    else
        std::memset(data, 0, total);
    // The output is written after the allocation has succeeded, so a failure leaves it as it was.
    // From here on the buffer belongs to `out` and goes back through FreeSoundData.
    out.type = type;
    out.format = format;
    out.channels = channels;
    out.frequency = frequency;
    out.bytes = data;
    out.byteCount = total;
    out.frames = frames;
    return kResultOK;
}

// Checks the RIFF header, walks the chunks while remembering where the format and the samples lie,
// and converts once both are known. The data chunk may therefore come before the format chunk, and
// unknown chunks are stepped over.
Result DecodeWAV(const uint8_t* data, size_t size, SoundData& out)
{
    // The three reads are made without checks in between. Ok() is tested first in the condition,
    // so the tags are compared after the cursor has confirmed that all 12 bytes were there.
    ByteCursor file(data, size);
    const uint8_t* riffTag = file.Bytes(4);
    const uint32_t riff = file.U32LE();
    const uint8_t* waveTag = file.Bytes(4);
    if (!file.Ok() || std::memcmp(riffTag, "RIFF", 4) != 0 || std::memcmp(waveTag, "WAVE", 4) != 0)
        return kResultFormat;
    // Writers that leave the RIFF size 0 or too big are common: the data's own end bounds it.
    size_t end = size;
    // The RIFF size does not count its own 8-byte header: a size of 36 in 100 bytes of data ends
    // the chunks at 44, and what follows is ignored. A size of 0 or one past the end leaves the
    // whole data in play.
    if (riff >= 4 && size_t(riff) + 8 < size)
        end = size_t(riff) + 8;
    ByteCursor chunks(data, end);
    chunks.Seek(file.Position());
    bool haveFormat = false;
    int format = kFormatNone, channels = 0, frequency = 0;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    // A chunk header takes 8 bytes, a tag and a size. Fewer bytes than that at the end are
    // ignored, not treated as an error.
    while (chunks.Remaining() >= 8)
    {
        const uint8_t* chunk = chunks.Bytes(4);
        const uint32_t chunkSize = chunks.U32LE();
        const uint8_t* bodyBytes = chunks.Bytes(chunkSize);
        // A chunk that claims more bytes than are left refuses the file; it is not cut down to
        // what is there.
        if (bodyBytes == nullptr)
            return kResultFormat;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // The basic format fields take 16 bytes. A second format chunk is refused, since the
            // samples can be measured by one format alone.
            if (chunkSize < 16 || haveFormat)
                return kResultFormat;
            ByteCursor body(bodyBytes, chunkSize);
            uint16_t tag = body.U16LE();
            channels = body.U16LE();
            // The rate is unsigned in the file. Clamping before the cast keeps a huge value from
            // turning negative, and ValidShape then refuses it as too high.
            frequency = static_cast<int>(std::min<uint32_t>(body.U32LE(), 0x7FFFFFFF));
            body.Skip(4); // bytes per second
            const uint16_t blockAlign = body.U16LE();
            const uint16_t bits = body.U16LE();
            // This tag marks the extensible layout, where the real tag opens the sub-format field.
            // The reads so far end at byte 18 with the extension size, the skip leads to byte 24,
            // and the tag is read there.
            if (tag == 0xFFFE)
            {
                const uint16_t extension = body.U16LE();
                // The valid bits and channel mask, then the sub-format's first two bytes.
                body.Skip(6);
                tag = body.U16LE();
                // The full layout is 18 bytes plus an extension of 22, hence 40. Checking after
                // the reads is possible because the cursor is bounded by the chunk and Ok() is
                // tested below.
                if (chunkSize < 40 || extension < 22)
                    return kResultFormat;
            }
            if (!body.Ok())
                return kResultFormat;
            if (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
                format = bits == 8    ? kFormatPCM8
                         : bits == 16 ? kFormatPCM16
                         : bits == 24 ? kFormatPCM24
                                      : kFormatPCM32;
            else if (tag == 3 && bits == 32)
                format = kFormatPCMFloat;
            else
                return kResultFormat;
            // The declared frame size must match the computed one: 16-bit stereo needs 2 * 2 = 4.
            // Samples padded into wider containers are refused this way, because the copy assumes
            // tightly packed frames.
            if (!ValidShape(channels, frequency) || blockAlign != channels * FormatBytes(format))
                return kResultFormat;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (samples != nullptr)
                return kResultFormat;
            // This points into the caller's data and copies nothing yet. The format may still be
            // unknown, so the division into frames waits until the loop is done.
            samples = bodyBytes;
            sampleBytes = chunkSize;
        }
        // The pad byte is not part of the chunk size: a 5-byte chunk takes 6 bytes. A last chunk
        // without its pad byte is accepted.
        if ((chunkSize & 1u) != 0 && chunks.Remaining() > 0)
            chunks.Skip(1); // chunks are padded to an even size
    }
    if (!haveFormat || samples == nullptr)
        return kResultFormat;
    // The format chunk has passed its checks by now, so the frame size is not 0. The division
    // below drops an incomplete last frame: 10 bytes of 4-byte frames give 2 frames.
    const size_t frameBytes = size_t(channels) * FormatBytes(format);
    const Result result =
        StoreSamples(samples, sampleBytes / frameBytes, kSoundTypeWAV, format, channels, frequency, out);
    // Flipping the top bit shifts the range by 128: 0x80, the unsigned midpoint, becomes 0, 0x00
    // becomes -128 and 0xFF becomes 127.
    if (result == kResultOK && format == kFormatPCM8)
        for (size_t i = 0; i < out.byteCount; ++i)
            out.bytes[i] ^= 0x80; // WAV's 8-bit samples are unsigned; the kit keeps them signed
    return result;
}

// A read position over bytes owned by the caller, handed to the Vorbis library as its data source.
// The position never passes the size: both the read and the seek callback keep to that, and the
// subtraction in VorbisRead relies on it.
struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Follows the contract of fread: it returns whole items, not bytes, and 0 at the end. With 10
// bytes left and items of 4 bytes it copies 8 and returns 2.
size_t VorbisRead(void* buffer, size_t size, size_t count, void* source)
{
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    if (size == 0)
        return 0;
    const size_t items = std::min(count, (reader.size - reader.position) / size);
    std::memcpy(buffer, reader.data + reader.position, items * size);
    reader.position += items * size;
    return items;
}

// Follows fseek: 0 for success, -1 for failure. A target outside the data leaves the position
// unchanged, while the exact end is allowed, since the library seeks there to learn the length.
int VorbisSeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(reader.position)
                                            : ogg_int64_t(reader.size);
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > ogg_int64_t(reader.size))
        return -1;
    reader.position = size_t(target);
    return 0;
}

long VorbisTell(void* source)
{
    return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}

// Decodes a single-stream Ogg Vorbis file to interleaved floats. The result starts as a format
// error and changes to success, or to out of memory, at the places that earn it, so the early
// exits of the loop need not set it.
Result DecodeVorbis(const uint8_t* data, size_t size, SoundData& out)
{
    if (size < 4 || std::memcmp(data, "OggS", 4) != 0)
        return kResultFormat;
    MemoryReader reader = {data, size, 0};
    // There is no close callback: the reader lives on this stack frame and the bytes belong to the
    // caller, so ov_clear has nothing to close.
    ov_callbacks callbacks = {&VorbisRead, &VorbisSeek, nullptr, &VorbisTell};
    OggVorbis_File file;
    // When opening fails, the library has already cleared its own state, so this return does not
    // call ov_clear. After a success, every path runs down to the ov_clear at the end.
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return kResultFormat;
    Result result = kResultFormat;
    const vorbis_info* info = ov_info(&file, -1);
    // Chained files may change channels or rate from one stream to the next, which a single sample
    // buffer cannot express, so exactly one stream is accepted.
    if (info != nullptr && ov_streams(&file) == 1 &&
        ValidShape(info->channels, int(std::min<long>(info->rate, 0x7FFFFFFF))))
    {
        // The samples are decoded straight into the sound's own buffer: sized once from the
        // stream's length when it tells one, grown by doubling when it does not. A stream may
        // hold at most kMaxDecodedSamples samples (2^27, 512 MiB of floats).
        const size_t channels = size_t(info->channels);
        const ogg_int64_t declared = ov_pcm_total(&file, 0);
        // Dividing the limit avoids overflow in the comparison. 1,000,000 stereo frames give room
        // for 2,000,000 floats. An unknown length, or one above the limit, starts at 2^20 samples,
        // and the loop then enforces the limit on what is really decoded.
        size_t capacity = declared > 0 && uint64_t(declared) <= kMaxDecodedSamples / channels
                              ? size_t(declared) * channels
                              : std::min<size_t>(size_t(1) << 20, kMaxDecodedSamples);
        float* samples = static_cast<float*>(KitAlloc(capacity * sizeof(float), kMemorySampleData));
        size_t count = 0;
        bool broken = samples == nullptr;
        if (samples == nullptr)
            result = kResultOutOfMemory;
        int section = 0;
        while (!broken)
        {
            float** pcm = nullptr;
            // Returns up to 4096 frames as one array per channel, 0 at the end of the stream and a
            // negative number on an error.
            const long frames = ov_read_float(&file, &pcm, 4096, &section);
            if (frames == 0)
                break;
            const size_t needed = count + size_t(frames) * channels;
            // The sign is tested first, because a negative count makes `needed` meaningless. An
            // error in the middle of the stream discards the whole sound, with no partial result.
            if (frames < 0 || section != 0 || needed > kMaxDecodedSamples)
            {
                broken = true;
                break;
            }
            if (needed > capacity)
            {
                // `needed` is already known to be within the limit, so capping the doubled size at
                // the limit still leaves enough room. 2^20 samples grow to 2^21 unless one block
                // needs more.
                const size_t grown = std::min(std::max(capacity * 2, needed), kMaxDecodedSamples);
                float* larger = static_cast<float*>(KitAlloc(grown * sizeof(float), kMemorySampleData));
                if (larger == nullptr)
                {
                    result = kResultOutOfMemory;
                    broken = true;
                    break;
                }
                // The old buffer stays alive until its samples are copied. If the larger
                // allocation fails, `samples` still points to the old one, which is freed after
                // the loop.
                std::memcpy(larger, samples, count * sizeof(float));
                KitFree(samples, kMemorySampleData);
                samples = larger;
                capacity = grown;
            }
            // Turns the separate channel arrays into interleaved frames: for stereo, left 0, right
            // 0, left 1, right 1.
            for (long f = 0; f < frames; ++f)
                for (size_t ch = 0; ch < channels; ++ch)
                    samples[count++] = pcm[ch][f];
        }
        // The buffer now goes either to `out` or back to the allocator, never both. A stream that
        // decodes to nothing stays a format error, as zero frames are not allowed.
        if (!broken && count > 0)
        {
            out.type = kSoundTypeOggVorbis;
            out.format = kFormatPCMFloat;
            out.channels = int(channels);
            out.frequency = static_cast<int>(info->rate);
            out.bytes = reinterpret_cast<uint8_t*>(samples);
            // This counts the samples decoded, not the capacity, so the allocation may be larger
            // than byteCount says.
            out.byteCount = count * sizeof(float);
            out.frames = count / channels;
            result = kResultOK;
        }
        else
            KitFree(samples, kMemorySampleData);
    }
    // `info` points into the library's state, so its rate has to be read before this call.
    ov_clear(&file);
    return result;
}

// Headerless data says nothing about itself, so shape and format have to come from the program. An
// incomplete frame at the end is dropped, and data shorter than one frame is refused by
// StoreSamples.
Result DecodeRaw(const uint8_t* data, size_t size, const CreateSoundExInfo* info, SoundData& out)
{
    if (info == nullptr || !ValidShape(info->numchannels, info->defaultfrequency) ||
        FormatBytes(info->format) == 0)
        return kResultFormat;
    const size_t frameBytes = size_t(info->numchannels) * FormatBytes(info->format);
    return StoreSamples(data, size / frameBytes, kSoundTypeRaw, info->format, info->numchannels,
                        info->defaultfrequency, out);
}

// Reads a file region through the hooks (the sound's own, else the system's, else the C
// library's files).
Result ReadFileBytes(System::Impl& system, const char* name, const CreateSoundExInfo* info,
                     std::vector<uint8_t>& bytes)
{
    FileOpenCallback open = system.fileOpen;
    FileCloseCallback close = system.fileClose;
    FileReadCallback read = system.fileRead;
    FileSeekCallback seek = system.fileSeek;
    void* userData = nullptr;
    // The sound's hooks replace the system's as a set once it has both open and read. Close and
    // seek are taken along even when null, because a handle from one set means nothing to the
    // functions of another.
    if (info != nullptr && info->useropen != nullptr && info->userread != nullptr)
    {
        open = info->useropen;
        close = info->userclose;
        read = info->userread;
        seek = info->userseek;
    }
    // An offset of 0 starts at the beginning, and a length of 0 means everything from the offset
    // to the end.
    const unsigned int offset = info != nullptr ? info->fileoffset : 0;
    const unsigned int wanted = info != nullptr ? info->length : 0;
    if (open == nullptr)
    {
        std::FILE* file = std::fopen(name, "rb");
        if (file == nullptr)
            return kResultFileNotFound;
        Result result = kResultOK;
        if (std::fseek(file, long(offset), SEEK_SET) != 0)
            result = kResultFileBad;
        uint8_t chunk[65536];
        while (result == kResultOK)
        {
            size_t want = sizeof(chunk);
            // With 100000 bytes wanted, the first pass asks for 65536, the second for 34464, and
            // the third finds nothing left to ask for and stops.
            if (wanted != 0)
                want = std::min(want, size_t(wanted) - bytes.size());
            if (want == 0)
                break;
            const size_t got = std::fread(chunk, 1, want, file);
            bytes.insert(bytes.end(), chunk, chunk + got);
            // A short read ends the loop and keeps what arrived, so a length beyond the end of the
            // file yields the bytes that exist.
            if (got < want)
                break;
        }
        std::fclose(file);
        return result;
    }
    unsigned int fileSize = 0;
    void* handle = nullptr;
    // The hooks start from the program's own pointer. Open gets its address and may replace it,
    // and the value it leaves is the one seek, read and close receive.
    if (info != nullptr)
        userData = info->userdata;
    Result result = open(name, 0, &fileSize, &handle, &userData);
    if (result != kResultOK)
        return result;
    // An offset equal to the file size is accepted and leaves nothing to read. Any other offset
    // above 0 needs a seek hook that succeeds.
    if (offset > fileSize)
        result = kResultFileBad;
    else if (offset > 0 && (seek == nullptr || seek(handle, offset, userData) != kResultOK))
        result = kResultFileBad;
    // The inner minimum keeps the unsigned subtraction from wrapping when the offset lies beyond
    // the file.
    size_t remaining = fileSize - std::min(offset, fileSize);
    if (wanted != 0)
        remaining = std::min<size_t>(remaining, wanted);
    if (result == kResultOK)
    {
        bytes.resize(remaining);
        size_t done = 0;
        while (done < remaining)
        {
            unsigned int got = 0;
            // Each request is at most 1 MiB, so a large file reaches the hook as several reads.
            const unsigned int want = static_cast<unsigned int>(std::min<size_t>(remaining - done, 1u << 20));
            const Result step = read(handle, bytes.data() + done, want, &got, userData);
            // A hook that reports more than was asked for must not push `done` past the end of the
            // buffer.
            if (got > want)
                got = want;
            // Bytes are counted before the result is looked at, so a last piece delivered together
            // with end-of-data is kept. A read of 0 bytes also stops the loop, which would
            // otherwise make no progress.
            done += got;
            if (step == kResultFileEndOfData || got == 0)
                break;
            if (step != kResultOK)
            {
                result = step;
                break;
            }
        }
        bytes.resize(done);
    }
    // Once open has succeeded, a failed seek or read also comes through here, so the handle is
    // closed in those cases too.
    if (close != nullptr)
        close(handle, userData);
    return result;
}

// The unknown type counts as known here because it leaves the choice to DecodeSound, which looks
// at the first bytes.
bool IsKnownSuggestion(int type)
{
    return type == kSoundTypeUnknown || type == kSoundTypeOggVorbis || type == kSoundTypeWAV ||
           type == kSoundTypeRaw;
}
} // namespace

void FreeSoundData(SoundData& data)
{
    KitFree(data.bytes, kMemorySampleData);
    // Resetting the record drops the pointer to freed memory and the old frame count together.
    data = SoundData();
}

// Notes the new position without calling the program. FillStream makes the position callback
// before its next read, so several seeks in a row cost one call, with the last position. A ring
// stream ignores seeks.
void SeekStream(Sound::Impl& sound, size_t frame)
{
    if (!sound.streamSeekable)
        return;
    sound.streamFilled = std::min(frame, sound.data.frames);
    sound.streamSeekPending = true;
}

// Reads until the stream holds data up to frame `needed`, counted from the start of the sound. A
// seekable stream has a buffer for its whole length, and each frame has a fixed place in it. Any
// other stream uses the buffer as a ring. Whole chunks are read, so the fill may run past
// `needed`.
void FillStream(Sound::Impl& sound, size_t needed)
{
    SoundData& data = sound.data;
    const size_t frameBytes = size_t(data.channels) * FormatBytes(data.format);
    // The frame size and the frame count are divisors below, so neither may be 0.
    if (sound.streamRead == nullptr || frameBytes == 0 || data.frames == 0)
        return;
    if (sound.streamSeekable)
    {
        if (sound.streamSeekPending)
        {
            // Cleared before the callback, so that a seek made from inside it sets the flag again
            // and is not lost.
            sound.streamSeekPending = false;
            if (sound.streamSetPosition != nullptr)
                sound.streamSetPosition(sound.face, 0, unsigned(sound.streamFilled), kTimeUnitPCM);
        }
        needed = std::min(needed, data.frames);
        const size_t chunkFrames = std::max<size_t>(1, sound.streamChunkBytes / frameBytes);
        while (sound.streamFilled < needed)
        {
            // The last chunk is cut to the end of the buffer: 10000 frames in chunks of 4096 are
            // read as 4096, 4096 and 1808.
            const size_t frames = std::min(chunkFrames, data.frames - sound.streamFilled);
            uint8_t* target = data.bytes + sound.streamFilled * frameBytes;
            if (sound.streamRead(sound.face, target, unsigned(frames * frameBytes)) != kResultOK)
                std::memset(target, 0, frames * frameBytes);
            // The position advances after a failed read as well, with silence in that place, so
            // the loop ends even if the callback keeps failing.
            sound.streamFilled += frames;
        }
        return;
    }
    // Never more behind than the ring holds: older frames would be overwritten unread.
    if (needed > sound.streamFilled + data.frames)
        sound.streamFilled = needed - data.frames;
    // For a ring of 4096 frames filled to 1000, a request for 10000 moves the fill to 5904 and
    // then reads the latest 4096 frames.
    const size_t chunkFrames = std::max<size_t>(1, sound.streamChunkBytes / frameBytes);
    while (sound.streamFilled < needed)
    {
        // The fill count keeps rising, and the remainder gives its place in the ring. A read stops
        // at the ring's end so that its target is one contiguous block: at 4000 of 4096 a chunk of
        // 1000 becomes 96, and the next starts at 0.
        const size_t at = sound.streamFilled % data.frames;
        const size_t frames = std::min(chunkFrames, data.frames - at);
        uint8_t* target = data.bytes + at * frameBytes;
        if (sound.streamRead(sound.face, target, unsigned(frames * frameBytes)) != kResultOK)
            std::memset(target, 0, frames * frameBytes);
        sound.streamFilled += frames;
    }
}

float ReadSample(const SoundData& data, size_t index)
{
    // Picks the typed reader at run time. A format without a case reads as silence.
    switch (data.format)
    {
    case kFormatPCM8:
        return ReadSampleOf<kFormatPCM8>(data.bytes, index);
    case kFormatPCM16:
        return ReadSampleOf<kFormatPCM16>(data.bytes, index);
    case kFormatPCM24:
        return ReadSampleOf<kFormatPCM24>(data.bytes, index);
    case kFormatPCM32:
        return ReadSampleOf<kFormatPCM32>(data.bytes, index);
    case kFormatPCMFloat:
        return ReadSampleOf<kFormatPCMFloat>(data.bytes, index);
    default:
        return 0.0f;
    }
}

Result DecodeSound(const uint8_t* data, size_t size, uint32_t mode, const CreateSoundExInfo* info,
                   SoundData& out)
{
    // The output is cleared first, because the failure path below frees whatever it holds, and
    // that must not be a buffer the caller had there before.
    out = SoundData();
    const int suggested = info != nullptr ? info->suggestedsoundtype : kSoundTypeUnknown;
    // The resource container, MPEG and the tracker formats are not decoded by this kit.
    if (!IsKnownSuggestion(suggested))
        return kResultFormat;
    Result result = kResultFormat;
    // Raw is tested before the tags, so samples that happen to begin with "RIFF" are still taken
    // as raw when the program asks for it. A named type goes straight to its decoder, which does
    // its own tag check.
    if ((mode & kModeOpenRaw) != 0 || suggested == kSoundTypeRaw)
        result = DecodeRaw(data, size, info, out);
    else if (suggested == kSoundTypeWAV ||
             (suggested == kSoundTypeUnknown && size >= 4 && std::memcmp(data, "RIFF", 4) == 0))
        result = DecodeWAV(data, size, out);
    else if (suggested == kSoundTypeOggVorbis ||
             (suggested == kSoundTypeUnknown && size >= 4 && std::memcmp(data, "OggS", 4) == 0))
        result = DecodeVorbis(data, size, out);
    if (result != kResultOK)
        FreeSoundData(out);
    return result;
}

Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound)
{
    // The lock is held for the whole call, including decoding, the file hooks and the program's
    // read callback.
    Guard guard(m_Impl->lock);
    if (sound == nullptr)
        return kResultInvalidParameter;
    *sound = nullptr;
    SoundData data;
    Result result = kResultOK;
    if ((mode & kModeOpenUser) != 0)
    {
        // A sound the program fills: its PCM read callback supplies the whole length now.
        if (exinfo == nullptr || !ValidShape(exinfo->numchannels, exinfo->defaultfrequency) ||
            FormatBytes(exinfo->format) == 0)
            return kResultInvalidParameter;
        const size_t frameBytes = size_t(exinfo->numchannels) * FormatBytes(exinfo->format);
        // An endless stream keeps a ring of four read chunks (at least 4096 frames).
        const bool endless = (mode & kModeCreateStream) != 0 && exinfo->pcmreadcallback != nullptr &&
                             exinfo->length == 0xFFFFFFFFu;
        const size_t chunk = exinfo->decodebuffersize > 0 ? exinfo->decodebuffersize : 16384;
        // For 16-bit stereo and the default chunk of 16384 bytes, the ring holds 4 * 16384 / 4 =
        // 16384 frames. A chunk of 1024 bytes would give 1024 frames, so the minimum of 4096
        // applies.
        const size_t frames =
            endless ? std::max<size_t>(4 * chunk / frameBytes, 4096) : exinfo->length / frameBytes;
        result = StoreSamples(nullptr, frames, kSoundTypeUser, exinfo->format, exinfo->numchannels,
                              exinfo->defaultfrequency, data);
        // StoreSamples reports a length shorter than one frame as a format error. Here the length
        // came from the program's own settings, so it is turned into a parameter error.
        if (result != kResultOK)
            return result == kResultFormat ? kResultInvalidParameter : result;
    }
    else if ((mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0)
    {
        if (nameOrData == nullptr || exinfo == nullptr || exinfo->length == 0)
            return kResultInvalidParameter;
        // The decoders write into a buffer of their own, so the sound does not depend on the
        // program's memory after this call, in either memory mode.
        result =
            DecodeSound(reinterpret_cast<const uint8_t*>(nameOrData), exinfo->length, mode, exinfo, data);
    }
    else
    {
        if (nameOrData == nullptr)
            return kResultInvalidParameter;
        std::vector<uint8_t> bytes;
        result = ReadFileBytes(*m_Impl, nameOrData, exinfo, bytes);
        if (result == kResultOK)
            result =
                bytes.empty() ? kResultFormat : DecodeSound(bytes.data(), bytes.size(), mode, exinfo, data);
    }
    if (result != kResultOK)
        return result;
    // The sound object is created after the data has been obtained, so the error returns above
    // have no object to undo.
    Sound* made = new Sound;
    made->m_Impl = new Sound::Impl;
    Sound::Impl& s = *made->m_Impl;
    s.system = m_Impl;
    s.face = made;
    // The sample buffer now belongs to the sound, and Sound::release gives it back.
    s.data = data;
    s.mode = mode;
    if ((mode & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi)) == 0)
        s.mode |= kModeLoopOff;
    if ((mode & (kMode2D | kMode3D)) == 0)
        s.mode |= kMode2D;
    s.frequency = static_cast<float>(data.frequency);
    // The loop end is the last frame itself, not one past it. The decoders refuse empty sounds, so
    // there is at least one frame.
    s.loopEnd = static_cast<unsigned int>(data.frames - 1);
    s.userData = exinfo != nullptr ? exinfo->userdata : nullptr;
    m_Impl->sounds.push_back(made);
    // `exinfo` can be used without a check here, since the user-sound branch above has already
    // refused a null one.
    if ((mode & kModeOpenUser) != 0 && (mode & kModeCreateStream) != 0 && exinfo->pcmreadcallback != nullptr)
    {
        // Read as it plays, from the position its start or seeks give.
        s.streamRead = exinfo->pcmreadcallback;
        // A length of 0xFFFFFFFF marks an endless stream. It has no place to seek to, so its
        // position callback is not kept either.
        s.streamSeekable = exinfo->length != 0xFFFFFFFFu;
        s.streamSetPosition = s.streamSeekable ? exinfo->pcmsetposcallback : nullptr;
        const size_t frameBytes = size_t(s.data.channels) * FormatBytes(s.data.format);
        // Rounds the chunk down to whole frames, with one frame as the least: 1000 bytes of
        // 12-byte frames become 1000 / 12 * 12 = 996. The division has to come before the
        // multiplication.
        s.streamChunkBytes = unsigned(
            std::max<size_t>(frameBytes, (exinfo->decodebuffersize > 0 ? exinfo->decodebuffersize : 16384) /
                                             frameBytes * frameBytes));
    }
    else if ((mode & kModeOpenUser) != 0 && exinfo->pcmreadcallback != nullptr)
    {
        // In blocks of the decode buffer size, as a stream would ask for them.
        const size_t block = exinfo->decodebuffersize > 0 ? exinfo->decodebuffersize : 16384;
        // The buffer was zeroed when it was stored, so what the callback leaves untouched stays
        // silent. The last block is shorter when the length is not a multiple of the block size.
        for (size_t done = 0; done < s.data.byteCount;)
        {
            const size_t length = std::min(block, s.data.byteCount - done);
            exinfo->pcmreadcallback(made, s.data.bytes + done, static_cast<unsigned int>(length));
            done += length;
        }
    }
    *sound = made;
    return kResultOK;
}
// ---- Sound ----

Result Sound::release()
{
    // Taken out first, because m_Impl is deleted below while the system is still in use.
    System::Impl* system = m_Impl->system;
    KIT_LOCK(system);
    // Channels playing this sound are ended before its samples are freed, as they would go on
    // reading from them.
    for (Channel* channel : system->channels)
        if (channel->m_Impl->inUse && channel->m_Impl->sound == this)
            system->EndChannel(*channel->m_Impl);
    // A recording into this sound writes nothing more (its driver is stopped by recordStop).
    for (std::pair<int, Recording>& recording : system->recordings)
        if (recording.second.sound == this)
        {
            recording.second.sound = nullptr;
            recording.second.active = false;
        }
    system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), this),
                         system->sounds.end());
    FreeSoundData(m_Impl->data);
    delete m_Impl;
    // The object is gone after this line, so nothing below may touch a member, and the caller's
    // pointer is no longer valid.
    delete this;
    return kResultOK;
}

Result Sound::getOpenState(int* state, unsigned int* percentBuffered, bool* starving)
{
    // createSound returns a sound once its data is in place, so the answer is constant: ready,
    // full and not starving.
    if (state != nullptr)
        *state = kOpenStateReady;
    if (percentBuffered != nullptr)
        *percentBuffered = 100;
    if (starving != nullptr)
        *starving = false;
    return kResultOK;
}

Result Sound::getNumSubSounds(int* count)
{
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = 0;
    return kResultOK;
}

Result Sound::getSubSound(int, Sound** sound)
{
    if (sound != nullptr)
        *sound = nullptr;
    return kResultInvalidParameter;
}

Result Sound::getLength(unsigned int* length, uint32_t timeUnit)
{
    if (length == nullptr || !ValidTimeUnit(timeUnit))
        return kResultInvalidParameter;
    *length = FromFrames(m_Impl->data, m_Impl->data.frames, timeUnit);
    return kResultOK;
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    if (type != nullptr)
        *type = m_Impl->data.type;
    if (format != nullptr)
        *format = m_Impl->data.format;
    if (channels != nullptr)
        *channels = m_Impl->data.channels;
    // Bits per stored sample, derived from the byte size: 3 bytes for 24-bit PCM give 24, and
    // floats give 32.
    if (bits != nullptr)
        *bits = FormatBytes(m_Impl->data.format) * 8;
    return kResultOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency != nullptr)
        *frequency = m_Impl->frequency;
    if (volume != nullptr)
        *volume = m_Impl->volume;
    if (pan != nullptr)
        *pan = m_Impl->pan;
    if (priority != nullptr)
        *priority = m_Impl->priority;
    return kResultOK;
}

Result Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    // The comparisons are written as negated conditions so that NaN, which fails every comparison,
    // is refused too. Nothing is stored unless all four values pass.
    if (!(frequency > 0.0f) || !(volume >= 0.0f) || !(pan >= -1.0f && pan <= 1.0f) || priority < 0 ||
        priority > 256)
        return kResultInvalidParameter;
    KIT_LOCK(m_Impl->system);
    m_Impl->frequency = frequency;
    m_Impl->volume = volume;
    m_Impl->pan = pan;
    m_Impl->priority = priority;
    return kResultOK;
}

Result Sound::setMode(uint32_t mode)
{
    KIT_LOCK(m_Impl->system);
    // Loop bits and space bits are two separate groups. A group is replaced when the argument
    // names a bit from it and is otherwise kept, and bits outside both groups are ignored.
    const uint32_t loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    const uint32_t spaceBits = kMode2D | kMode3D;
    if ((mode & loopBits) != 0)
        m_Impl->mode = (m_Impl->mode & ~loopBits) | (mode & loopBits);
    if ((mode & spaceBits) != 0)
        m_Impl->mode = (m_Impl->mode & ~spaceBits) | (mode & spaceBits);
    return kResultOK;
}

Result Sound::getMode(uint32_t* mode)
{
    if (mode == nullptr)
        return kResultInvalidParameter;
    *mode = m_Impl->mode;
    return kResultOK;
}

Result Sound::setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit)
{
    if (!ValidTimeUnit(startUnit) || !ValidTimeUnit(endUnit))
        return kResultInvalidParameter;
    // Start and end may come in different units, so both are converted to frames before they are
    // compared.
    const unsigned int first = ToFrames(m_Impl->data, start, startUnit);
    const unsigned int last = ToFrames(m_Impl->data, end, endUnit);
    // Both points are inclusive: equal points give a loop of one frame, and the end may be at most
    // the last frame.
    if (first > last || last >= m_Impl->data.frames)
        return kResultInvalidParameter;
    KIT_LOCK(m_Impl->system);
    m_Impl->loopStart = first;
    m_Impl->loopEnd = last;
    return kResultOK;
}

Result Sound::getLoopPoints(unsigned int* start, uint32_t startUnit, unsigned int* end, uint32_t endUnit)
{
    if (!ValidTimeUnit(startUnit) || !ValidTimeUnit(endUnit))
        return kResultInvalidParameter;
    if (start != nullptr)
        *start = FromFrames(m_Impl->data, m_Impl->loopStart, startUnit);
    if (end != nullptr)
        *end = FromFrames(m_Impl->data, m_Impl->loopEnd, endUnit);
    return kResultOK;
}

Result Sound::setLoopCount(int count)
{
    if (count < -1)
        return kResultInvalidParameter;
    m_Impl->loopCount = count;
    return kResultOK;
}

Result Sound::getLoopCount(int* count)
{
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->loopCount;
    return kResultOK;
}

// Gives direct access to the sample bytes, treating the buffer as a ring, so a range past the end
// continues at the start. With 1000 bytes, offset 900 and length 300, the first part is 100 bytes
// at 900 and the second 200 bytes at 0.
Result Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                   unsigned int* len2)
{
    if (ptr1 == nullptr || len1 == nullptr)
        return kResultInvalidParameter;
    const size_t total = m_Impl->data.byteCount;
    if (offset >= total || length == 0)
        return kResultInvalidParameter;
    const size_t first = std::min<size_t>(length, total - offset);
    *ptr1 = m_Impl->data.bytes + offset;
    *len1 = static_cast<unsigned int>(first);
    // The wrapped part is limited to one full buffer, however large the requested length is.
    const size_t rest = std::min<size_t>(length - first, total);
    if (ptr2 != nullptr)
        *ptr2 = rest > 0 ? m_Impl->data.bytes : nullptr;
    if (len2 != nullptr)
        *len2 = static_cast<unsigned int>(rest);
    return kResultOK;
}

Result Sound::unlock(void*, void*, unsigned int, unsigned int)
{
    // The pointers from lock lead into the sound's own buffer, so changes are already in place and
    // there is nothing to write back.
    return kResultOK;
}

Result Sound::setUserData(void* data)
{
    m_Impl->userData = data;
    return kResultOK;
}
Result Sound::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}
Result Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return kResultInvalidParameter;
    *system = m_Impl->system->face;
    return kResultOK;
}
} // namespace AudioKit
