// Sounds made from downloads: the audio manager's creation of a kit sound over a download and
// the kit file hooks that read the download's bytes as they arrive; and the sound of a movie's
// audio track, which the movie's decoding feeds as it arrives.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/MoviePlayback.h"
#include "Runtime/Web/WWW.h"

#include <algorithm>
#include <cstring>

using namespace AudioKit;

namespace
{
// One open download "file": the download, the read position and the size the kit was told.
struct DownloadReader
{
    WWW* stream;
    unsigned int position;
    unsigned int estimatedSize;
};

// Holds the download's lock over the received bytes for one hook call.
class PartialDataLock
{
public:
    explicit PartialDataLock(WWW& stream) : m_Stream(stream) { m_Stream.LockPartialData(); }
    ~PartialDataLock() { m_Stream.UnlockPartialData(); }
    PartialDataLock(const PartialDataLock&) = delete;
    PartialDataLock& operator=(const PartialDataLock&) = delete;

private:
    WWW& m_Stream;
};
} // namespace

Result WWWFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
{
    WWW* stream = reinterpret_cast<WWW*>(const_cast<char*>(name));
    if (stream == nullptr || fileSize == nullptr || handle == nullptr || userData == nullptr)
        return kResultInvalidParameter;
    PartialDataLock lock(*stream);
    const size_t received = stream->GetPartialSize();
    if (received == 0)
        return kResultNotReady;
    const float progress = stream->GetProgress();
    // Progress 0 (no length announced): the bytes received so far are all the kit is told of.
    const double estimate = progress > 0.0f ? double(received) * (1.0 / double(progress)) : double(received);
    const unsigned int size = static_cast<unsigned int>(std::min(estimate, 4294967295.0));
    *fileSize = size;
    *handle = stream;
    *userData = new DownloadReader{stream, 0, size};
    return kResultOK;
}

Result WWWFileClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return kResultInvalidParameter;
    delete static_cast<DownloadReader*>(userData);
    return kResultOK;
}

Result WWWFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData)
{
    DownloadReader* reader = static_cast<DownloadReader*>(userData);
    if (handle == nullptr || reader == nullptr || bytesRead == nullptr || (buffer == nullptr && size > 0))
        return kResultInvalidParameter;
    PartialDataLock lock(*reader->stream);
    const size_t received = reader->stream->GetPartialSize();
    if (received < reader->position)
        return kResultNotReady;
    const unsigned int count = static_cast<unsigned int>(std::min<size_t>(received - reader->position, size));
    if (count > 0)
        std::memcpy(buffer, reader->stream->GetPartialData() + reader->position, count);
    reader->position += count;
    *bytesRead = count;
    return count < size ? kResultFileEndOfData : kResultOK;
}

Result WWWFileSeek(void* handle, unsigned int position, void* userData)
{
    DownloadReader* reader = static_cast<DownloadReader*>(userData);
    if (handle == nullptr || reader == nullptr)
        return kResultInvalidParameter;
    PartialDataLock lock(*reader->stream);
    if (position > reader->stream->GetPartialSize() || position > reader->estimatedSize)
        return kResultFileCouldNotSeek;
    reader->position = position;
    return kResultOK;
}

Sound* AudioManager::CreateWWWSound(WWW* stream, int type, int format, int frequency, int channels,
                                    bool streamed, bool compressed)
{
    if (m_FMODSystem == nullptr || stream == nullptr)
        return nullptr;
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.decodebuffersize = 16384;
    info.suggestedsoundtype = type;
    info.format = format;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.useropen = &WWWFileOpen;
    info.userclose = &WWWFileClose;
    info.userread = &WWWFileRead;
    info.userseek = &WWWFileSeek;
    info.userdata = stream;
    // MPEG data is searched for its first frame instead of skipping tags.
    uint32_t mode = kModeSoftware | kMode3D | kModeLoopNormal |
                    (type == kSoundTypeMPEG ? kModeMPEGSearch : kModeIgnoreTags);
    mode |= streamed ? kModeCreateStream : compressed ? kModeCreateCompressedSample : kModeCreateSample;
    if (type == kSoundTypeRaw)
        mode |= kModeOpenRaw;
    Sound* sound = nullptr;
    const Result result =
        m_FMODSystem->createSound(reinterpret_cast<const char*>(stream), mode, &info, &sound);
    if (result != kResultOK || sound == nullptr)
    {
        m_LastErrorString = ResultText(result);
        m_LastFMODErrorResult = result;
        return nullptr;
    }
    sound->setMode(kModeLoopOff);
    return sound;
}

Sound* AudioManager::CreateMovieSound(AudioClip* clip)
{
    MoviePlayback* movie = clip != nullptr ? clip->GetMoviePlayback() : nullptr;
    if (m_FMODSystem == nullptr || movie == nullptr)
        return nullptr;
    // An endless 16-bit stream that the clip's queue feeds as the movie decodes its track.
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 4096;
    info.format = kFormatPCM16;
    info.defaultfrequency = movie->GetMovieAudioRate();
    info.numchannels = movie->GetMovieAudioChannelCount();
    info.pcmreadcallback = &AudioClip::pcmread;
    info.userdata = clip;
    const uint32_t mode = kModeIgnoreTags | kModeOpenUser | kModeCreateStream | kModeSoftware | kMode3D |
                          kModeLoopNormal; // 0x20004D2
    Sound* sound = nullptr;
    const Result result = m_FMODSystem->createSound(nullptr, mode, &info, &sound);
    if (result != kResultOK || sound == nullptr)
    {
        m_LastErrorString = ResultText(result);
        m_LastFMODErrorResult = result;
        return nullptr;
    }
    sound->setMode(kModeLoopOff);
    return sound;
}
