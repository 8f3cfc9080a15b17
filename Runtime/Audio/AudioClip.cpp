/*
 * Gives a clip its kit sound from one of four sources: the data file named in its saved settings,
 * a web download, a movie's audio track, or script callbacks that fill the samples. CreateSound
 * picks the source, ReloadSound replaces the shared handle m_Sound, and CreateChannel starts
 * playback from it. Clips set up at run time also carry the m_Legacy record, and its presence
 * changes where the getters take their answers from. The init methods must fill that record before
 * the sound is made. The kit calls the PCM callbacks back, possibly off the main thread, so the
 * byte queue and the shared script array are used under locks.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/MoviePlayback.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Web/WWW.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace
{
const char* const kClipFile = "Runtime/Audio/AudioClip";
// In bytes. QueueAudioData refuses a block that would bring the queue to this size, so it holds at
// most 65535 bytes.
const uint32_t kQueueLimit = 65536;
// The most floats handed to one managed reader call; longer requests are split in
// ScriptPCMReadCallback.
const uint32_t kScriptArrayFloats = 4096;

// Also true when there is no manager or no kit system, so code past this check can use
// GetAudioManager() without a null test, as CreateSound does.
bool AudioDisabled()
{
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}

// The clip a script clip's kit sound belongs to, through the sound instance's tagged record.
AudioClip* ClipOfSound(AudioKit::Sound* sound)
{
    void* data = nullptr;
    if (sound == nullptr || sound->getUserData(&data) != AudioKit::kResultOK || data == nullptr)
        return nullptr;
    const SoundUserData* userData = static_cast<const SoundUserData*>(data);
    // The tag tells that the owner is a sound instance. Without this test the cast below could
    // read some other kind of owner as an instance.
    if (userData->tag != GetSoundInstanceUserDataTag() || userData->owner == nullptr)
        return nullptr;
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(userData->owner);
    // The checked cast gives null for a clip object of another class, so callers have one null
    // case to handle.
    return dynamic_zelva_object_cast<AudioClip>(static_cast<Object*>(instance->m_Clip));
}
} // namespace

std::mutex& GetAudioClipQueueMutex()
{
    // Made on the first call, which C++ guards against two threads arriving at once. The one mutex
    // serves the queues of all clips.
    static std::mutex mutex;
    return mutex;
}

// SampleClip ----------------------------------------------------------------------------

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The list links nodes, not clips: the owner pointer leads from a node back to its clip.
    m_ModifiedClipNode.owner = this;
}

SampleClip::~SampleClip()
{
    // The node is part of this object, so it has to leave the list before the memory goes, or its
    // neighbours would keep pointers into freed memory.
    m_ModifiedClipNode.RemoveFromList();
}

void SampleClip::MainThreadCleanup()
{
    // Done here as well as in the destructor, because the destructor of an unloaded clip can run
    // on the deletion thread.
    m_ModifiedClipNode.RemoveFromList();
    NamedObject::MainThreadCleanup();
}

// With audio disabled the state is 0, which ScriptLoadState also gives to scripts as 0.
int SampleClip::GetLoadState() const
{
    if (AudioDisabled())
        return 0;
    return m_Sound->GetLoadState();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

// AudioClip -----------------------------------------------------------------------------

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // The download was let go of in MainThreadCleanup: the destructor of an unloaded clip runs
    // on the deletion thread, which must not touch a download the main thread still uses.
    delete m_Legacy;
}

// Gives back the reference that InitFromStream took with Retain. Does nothing when no download is
// attached, so it can be called repeatedly.
void AudioClip::DetachWebStream()
{
    if (m_Legacy == nullptr || m_Legacy->m_WebStream == nullptr)
        return;
    WWW* stream = m_Legacy->m_WebStream;
    // Cleared first, so the clip no longer points at the download once the release below may have
    // freed it.
    m_Legacy->m_WebStream = nullptr;
    // The download may meanwhile belong to another clip, whose link must stay.
    if (stream->GetAudioClip() == this)
        stream->SetAudioClip(nullptr);
    stream->Release();
}

void AudioClip::MainThreadCleanup()
{
    // The sound goes before the download or movie that it may still be reading from.
    m_Sound.Release();
    DetachWebStream();
    // The movie must not reach a clip that is gone.
    if (m_Legacy != nullptr && m_Legacy->m_MoviePlayback != nullptr)
    {
        if (m_Legacy->m_MoviePlayback->GetAudioClip() == this)
            m_Legacy->m_MoviePlayback->SetAudioClip(nullptr);
        // The movie is not reference counted here: the clip just forgets the pointer, whereas a
        // download is released.
        m_Legacy->m_MoviePlayback = nullptr;
    }
    SampleClip::MainThreadCleanup();
}

// Puts back the defaults of the saved settings. The sound handle, the m_Legacy record and
// m_LoadedOnRequest stay as they are, so a caller that wants a fresh clip must release the sound
// itself, as InitScriptClip does.
void AudioClip::Reset()
{
    SampleClip::Reset();
    m_LoadType = 0;
    m_Channels = 0;
    m_Frequency = 0;
    m_BitsPerSample = 0;
    m_Length = 0.0f;
    m_IsTrackerFormat = false;
    m_SubsoundIndex = 0;
    m_PreloadAudioData = true;
    m_LoadInBackground = false;
    m_Legacy3D = false;
    m_Resource = StreamedResource();
    m_CompressionFormat = 0;
}

// One function serves reading and writing, so the order of the fields and the Align calls is the
// stored layout. Moving a field or dropping an Align shifts everything after it in streamed data.
template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    // The three bools before this are packed together and share one padding, unlike
    // m_IsTrackerFormat above, which has its own.
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    SampleClip::AwakeFromLoad(mode);
    // A clip awoken with bit 0x20 set gets no sound here; CreateChannel still tries LoadSound when
    // it finds no valid handle.
    if ((int(mode) & 0x20) == 0)
        ReloadSound();
}

// Turns the saved settings into the kit's open mode and the sound layer's flags. Works on a copy
// of the load type, so the adjustments below do not change the clip. Returns false for a load type
// other than 0, 1 or 2.
bool AudioClip::GetLoadModeAndFlags(uint32_t& mode, uint32_t& flags) const
{
    mode = AudioKit::kMode3D | AudioKit::kModeLoopNormal;
    mode |= (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8)
                ? 0x20u
                : AudioKit::kModeSoftware;
    flags = 0;
    int loadType = m_LoadType;
    // Tracker files do not get the non-blocking mode even when background loading is set;
    // LoadSound reports that case as an error.
    if (m_IsTrackerFormat)
    {
        mode |= 0x4000;
        if (loadType == 1)
            flags |= kSoundOnePerChannel;
    }
    else if (m_LoadInBackground)
        mode |= AudioKit::kModeNonBlocking;
    // Above two channels, compressed data of type 1 is streamed instead: 6 channels with format 1
    // and type 1 become type 2. With one or two channels the change goes the other way for short
    // clips: a 0.3 second stereo clip of type 2 becomes type 1, while one of exactly 0.5 seconds
    // stays a stream.
    if (m_Channels > 2)
    {
        if (m_CompressionFormat != 0 && loadType == 1)
            loadType = 2;
    }
    else if (m_Length < 0.5f && loadType == 2)
        loadType = 1;
    switch (loadType)
    {
    case 0:
        mode |= AudioKit::kModeCreateSample;
        break;
    case 1:
        mode |= AudioKit::kModeCreateCompressedSample;
        break;
    case 2:
        mode |= AudioKit::kModeCreateStream;
        // A stream has a single read position, so two channels cannot play the same one
        // independently.
        flags |= kSoundOnePerChannel;
        break;
    default:
        return false;
    }
    return true;
}

// Fills m_Sound from the clip's data file. Each early return leaves the handle as it was, so
// callers test the handle afterwards.
void AudioClip::LoadSound()
{
    // A clip that is not preloaded waits until LoadAudioData has set m_LoadedOnRequest. An empty
    // source means there is no file to open.
    if (AudioDisabled() || (!m_PreloadAudioData && !m_LoadedOnRequest) || m_Resource.m_Source.empty())
        return;
    // This only reports: the load goes on and blocks, since GetLoadModeAndFlags leaves out the
    // non-blocking mode for trackers.
    if (m_IsTrackerFormat && m_LoadInBackground)
        ErrorStringObject(
            "At present background loading of tracked music files is not supported and will "
            "therefore block the system. Consider changing the load type of the AudioClip such that "
            "it is loaded when the scene is initialized.",
            GetInstanceID());
    uint32_t mode = 0, flags = 0;
    if (!GetLoadModeAndFlags(mode, flags))
        return;
    // Resource paths are stored relative to the data folder.
    StreamedResource resource = m_Resource;
    const std::string dataPath = GetDataPath();
    // With data path "/game/Data", "music.res" becomes "/game/Data/music.res", while
    // "/other/music.res" is kept. The source was found not empty above, so its first character
    // exists. The change is made on a copy because m_Resource is what gets saved.
    if (resource.m_Source[0] != '/' && !dataPath.empty())
        resource.m_Source = dataPath + "/" + resource.m_Source;
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandle(resource, m_SubsoundIndex, mode, flags, GetInstanceID());
}

// Picks the source in a fixed order: external (download, then movie), script callbacks, then the
// data file. Most paths store the handle in m_Sound and return it; the early empty returns leave
// m_Sound untouched, and ReloadSound then assigns the result.
SoundHandle AudioClip::CreateSound()
{
    if (AudioDisabled())
        return SoundHandle();
    if (m_Legacy != nullptr && m_Legacy->m_ExternalSource)
    {
        WWW* stream = m_Legacy->m_WebStream;
        // The movie counts only when no download is attached, which is why SetMoviePlayback
        // detaches one.
        if (stream == nullptr && m_Legacy->m_MoviePlayback != nullptr)
        {
            // The audio track of a movie: a movie without one has no sound.
            m_Sound.Release();
            if (m_Legacy->m_MoviePlayback->GetMovieAudioChannelCount() <= 0)
                return m_Sound;
            AudioKit::Sound* sound = GetAudioManager()->CreateMovieSound(this);
            SoundManager* manager = GetSoundManager();
            if (sound != nullptr && manager != nullptr)
                m_Sound = manager->GetHandleFromFMODSound(sound, 0, GetInstanceID());
            return m_Sound;
        }
        // Marked external but with nothing attached yet, as after InitFromURL alone.
        if (stream == nullptr)
            return m_Sound;
        // A sample needs the whole download.
        if (!m_Legacy->m_WebStreamIsStream && stream->GetProgress() != 1.0f)
            return SoundHandle();
        AudioKit::Sound* sound = GetAudioManager()->CreateWWWSound(
            stream, m_Legacy->m_Type, m_Legacy->m_Format, m_Frequency, m_Channels,
            m_Legacy->m_WebStreamIsStream, m_Legacy->m_WebStreamCompressed);
        SoundManager* manager = GetSoundManager();
        // A failed creation gives an empty handle, which ReloadSound reports as false.
        m_Sound = sound != nullptr && manager != nullptr
                      ? manager->GetHandleFromFMODSound(sound, 0, GetInstanceID())
                      : SoundHandle();
        return m_Sound;
    }
    if (m_Legacy != nullptr && m_Legacy->m_ScriptCreated)
    {
        AudioKit::CreateSoundExInfo info;
        // Zeroed so that the kit takes each field not set below as not given; cbsize tells it the
        // size of the struct.
        std::memset(&info, 0, sizeof(info));
        info.cbsize = int(sizeof(info));
        // In bytes, with 4 for each float sample: 44100 frames of 2 channels give 44100 * 2 * 4 =
        // 352800. The factor has to match the float format set in InitScriptClip.
        info.length = m_Legacy->m_LengthSamples * uint32_t(m_Channels) * 4u;
        info.numchannels = m_Channels;
        info.defaultfrequency = m_Frequency;
        info.format = m_Legacy->m_Format;
        info.suggestedsoundtype = m_Legacy->m_Type;
        // Plain static functions, since the kit passes them the sound and not the clip; they find
        // the clip through ClipOfSound. A stream asks for samples as it plays, a sample while it
        // is being made.
        info.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
        info.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
        const uint32_t mode =
            0x452u | (m_Legacy->m_Stream ? AudioKit::kModeCreateStream : AudioKit::kModeCreateSample);
        if (SoundManager* manager = GetSoundManager())
            CheckFMODCall(manager->createSound(GetName(), mode, &info, m_Sound, 0, GetInstanceID()),
                          kClipFile, __LINE__,
                          "GetSoundManager()->createSound(GetName(), mode, &exinfo, m_Sound, 0, this)");
        return m_Sound;
    }
    LoadSound();
    return m_Sound;
}

bool AudioClip::ReloadSound()
{
    // Must come first: CreateSound can return m_Sound unchanged when there is nothing to load, and
    // an old handle would then pass for a new one.
    m_Sound.Release();
    m_Sound = CreateSound();
    if (!m_Sound.IsValid())
        return false;
    // 0 tells IsReadyToPlay that no creation is pending.
    if (m_Legacy != nullptr)
        m_Legacy->m_CreateState = 0;
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTick)
{
    if (AudioDisabled())
        return SoundChannel();
    // A second chance for a clip whose sound was not made when it awoke. For a clip still waiting
    // for LoadAudioData this changes nothing.
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // Start tick 0 means no delay. The kit takes the 64-bit clock value as two halves, high one
    // first: 0x100000005 is passed as 1 and 5.
    if (channel.IsValid() && startTick != 0)
        CheckFMODCall(channel->setDelay(AudioKit::kDelayTypeDSPClockStart, uint32_t(startTick >> 32),
                                        uint32_t(startTick & 0xFFFFFFFFu)),
                      kClipFile, __LINE__,
                      "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Zelva_HiWord(startTime), "
                      "Zelva_LoWord(startTime))");
    return channel;
}

bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    // False means there was nothing to do: the clip is preloaded or was already requested.
    if (m_LoadedOnRequest || m_PreloadAudioData)
        return false;
    // Set before LoadSound, which refuses a clip that is neither preloaded nor requested.
    m_LoadedOnRequest = true;
    LoadSound();
    // The clip now differs from its saved state, which OnExitPlayMode undoes.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    return true;
}

// The counterpart of LoadAudioData: works just for clips loaded through it, and returns false for
// preloaded ones or ones not loaded on request.
bool AudioClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ErrorStringObject(
            "Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().",
            GetInstanceID());
        return false;
    }
    if (!m_LoadedOnRequest)
        return false;
    const int state = m_Sound->GetLoadState();
    // A sound still loading gives a warning, but the unload goes ahead.
    if (m_Sound.IsValid() && state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
        WarningStringObject(
            "Dynamically unloading a sound that hasn't finished loading yet. If you see this "
            "message a lot, some scripts may be doing too many dynamic load/unload operations "
            "which will negatively affect performance.",
            GetInstanceID());
    // Cleared so that a later LoadAudioData can load the clip again, and so that CreateChannel
    // does not bring the sound back by itself.
    m_LoadedOnRequest = false;
    if (SoundManager* manager = GetSoundManager())
        manager->UnloadDynamicClip(*this);
    return true;
}

bool AudioClip::SetData(const float* samples, uint32_t frames, uint32_t offset)
{
    if (AudioDisabled())
        return false;
    if (!m_Sound->SetData(samples, frames, offset))
        return false;
    // Registered after the write has succeeded, so a refused write does not mark the clip as
    // modified.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    return true;
}

bool AudioClip::GetData(float* samples, uint32_t frames, uint32_t offset)
{
    if (AudioDisabled())
        return false;
    return m_Sound->GetData(samples, frames, offset);
}

// Without the legacy record the saved setting is the answer, even before the sound is loaded. With
// it the sound is asked, as its real format may be known only there.
int AudioClip::GetChannelCount() const
{
    if (m_Legacy == nullptr || AudioDisabled())
        return m_Channels;
    return m_Sound->GetNumChannels();
}

int AudioClip::GetFrequency() const
{
    if (m_Legacy == nullptr || AudioDisabled())
        return m_Frequency;
    return int(m_Sound->GetFrequency());
}

uint32_t AudioClip::GetSampleCount() const
{
    // Computed in double because a float holds whole numbers exactly only up to 16777216: 600
    // seconds at 48000 Hz are 28800000 samples. Half a second at 44100 Hz gives 22050.
    if (m_Legacy == nullptr || AudioDisabled())
        return uint32_t(double(m_Frequency) * double(m_Length));
    if (m_Legacy->m_MoviePlayback != nullptr)
    {
        const float duration = m_Legacy->m_MoviePlayback->GetMovieTotalDuration();
        // A negative duration gives 0, since converting a negative floating-point value to an
        // unsigned integer is undefined.
        return duration < 0.0f ? 0u : uint32_t(double(m_Frequency) * double(duration) * double(m_Channels));
    }
    return m_Sound->GetLengthPCM();
}

float AudioClip::GetLengthSeconds() const
{
    if (m_Legacy == nullptr || AudioDisabled())
        return m_Length;
    // The movie's duration is passed on as it is, so it can be negative here, unlike in
    // GetSampleCount.
    if (m_Legacy->m_MoviePlayback != nullptr)
        return m_Legacy->m_MoviePlayback->GetMovieTotalDuration();
    // The sound reports milliseconds: 1500 gives 1.5 seconds.
    return m_Sound->GetLengthMS() * 0.001f;
}

// Not const, because asking may create the sound. This is where a download that was unfinished
// when attached, or a movie set by SetMoviePlayback, gets its sound.
bool AudioClip::IsReadyToPlay()
{
    if (m_Legacy == nullptr)
        return m_Sound->GetLoadState() == SoundHandleShared::kLoaded;
    // Script-made clips and those with nothing pending skip this and count as ready.
    if (m_Legacy->m_ExternalSource && !m_Legacy->m_ScriptCreated && m_Legacy->m_CreateState != 0)
    {
        if (!ReloadSound())
        {
            // Any value but 0 keeps the creation pending, so the next call tries again.
            m_Legacy->m_CreateState = 3;
            return false;
        }
        m_Legacy->m_CreateState = 0;
    }
    return true;
}

void AudioClip::OnExitPlayMode()
{
    // Reloading brings back samples overwritten through SetData. A clip that is neither preloaded
    // nor requested ends with no file sound, as LoadSound refuses it. One that a script loaded on
    // request is unloaded again instead.
    if (m_PreloadAudioData || !m_LoadedOnRequest)
    {
        m_ModifiedClipNode.RemoveFromList();
        ReloadSound();
    }
    else
        UnloadAudioData();
}

// Creates the record on first use and keeps it until the destructor. Its mere existence makes the
// getters ask the sound instead of the saved settings, so call this only for clips set up at run
// time.
LegacyClipData& AudioClip::EnsureLegacyData()
{
    if (m_Legacy == nullptr)
        m_Legacy = new LegacyClipData();
    return *m_Legacy;
}

bool AudioClip::InitScriptClip(const char* name, uint32_t lengthSamples, int channels, int frequency,
                               bool stream)
{
    EnsureLegacyData();
    // Has to run before the fields below are set, since it clears channels, frequency and bits. It
    // leaves the record made above alone.
    Reset();
    m_Sound.Release();
    m_Channels = int(int16_t(channels));
    m_Frequency = frequency;
    // 32 bits go with the float sample format chosen below.
    m_BitsPerSample = 32;
    m_Legacy->m_ScriptCreated = true;
    m_Legacy->m_LengthSamples = lengthSamples;
    m_Legacy->m_Stream = stream;
    m_Legacy->m_Format = AudioKit::kFormatPCMFloat;
    SetName(name);
    // Looked up before the sound is made, because the kit may ask for samples during creation;
    // without the methods it would get silence.
    SetupScriptCallbacks();
    m_Sound = CreateSound();
    return true;
}

// Expects the extension without its dot, in any letter case: "OGG" and "ogg" give the same type. 0
// means unknown.
int AudioClip::GetAudioTypeFromExtension(const std::string& extension)
{
    std::string lower = extension;
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "ogg")
        return AudioKit::kSoundTypeOggVorbis;
    if (lower == "mp2" || lower == "mp3")
        return AudioKit::kSoundTypeMPEG;
    if (lower == "wav")
        return AudioKit::kSoundTypeWAV;
    if (lower == "it")
        return AudioKit::kSoundTypeIT;
    if (lower == "xm")
        return AudioKit::kSoundTypeXM;
    if (lower == "s3m")
        return AudioKit::kSoundTypeS3M;
    if (lower == "mod")
        return AudioKit::kSoundTypeMOD;
    return 0;
}

// mp2 and mp3 are recognised as types but not supported, in line with InitFromURL, which refuses
// them.
bool AudioClip::IsSupportedAudioExtension(const std::string& extension)
{
    const int type = GetAudioTypeFromExtension(extension);
    return type != 0 && type != AudioKit::kSoundTypeMPEG;
}

// Checks the type and records how the download is to be read; it makes no sound itself. Each
// refusal returns before the clip is marked external.
bool AudioClip::InitFromURL(const std::string& url, bool stream, bool compressed, int audioType)
{
    LegacyClipData& legacy = EnsureLegacyData();
    // Query and fragment are cut off first, so "music/song.ogg?v=1.2" yields "ogg" and not "2".
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The dot must come after the last slash: "pack.v2/song" has no extension, rather than
    // "v2/song".
    const std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                      ? path.substr(dot + 1)
                                      : std::string();
    // A type given by the caller wins over the extension.
    legacy.m_Type = audioType != 0 ? audioType : GetAudioTypeFromExtension(extension);
    if (legacy.m_Type == 0)
    {
        ErrorStringObject(
            Format("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                   url.c_str())
                .c_str(),
            GetInstanceID());
        return false;
    }
    const int type = legacy.m_Type;
    if (stream && (type == AudioKit::kSoundTypeIT || type == AudioKit::kSoundTypeMOD ||
                   type == AudioKit::kSoundTypeS3M || type == AudioKit::kSoundTypeXM))
    {
        ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully "
                          "downloaded before they can play.",
                          GetInstanceID());
        return false;
    }
    if (type == AudioKit::kSoundTypeMPEG)
    {
        ErrorStringObject(
            Format("Streaming of '%s' on this platform is not supported", extension.c_str()).c_str(),
            GetInstanceID());
        return false;
    }
    legacy.m_ExternalSource = true;
    legacy.m_WebStreamIsStream = stream;
    legacy.m_WebStreamCompressed = compressed;
    std::lock_guard<std::mutex> lock(GetAudioClipQueueMutex());
    // Reserved in full, so that QueueAudioData, which stays below this limit, does not have to
    // reallocate.
    legacy.m_Queue.reserve(kQueueLimit);
    return true;
}

// Takes over a sound that is already made, so nothing stays pending for IsReadyToPlay. A null
// sound leaves the clip with an empty handle.
bool AudioClip::AttachRecordedSound(AudioKit::Sound* sound)
{
    LegacyClipData& legacy = EnsureLegacyData();
    m_Sound.Release();
    SetupScriptCallbacks();
    SoundManager* manager = GetSoundManager();
    if (sound != nullptr && manager != nullptr)
        m_Sound = manager->GetHandleFromFMODSound(sound, 0, GetInstanceID());
    legacy.m_CreateState = 0;
    return true;
}

bool AudioClip::InitFromStream(WWW* stream, bool streamed, bool compressed, int audioType)
{
    return InitFromStream(stream, nullptr, streamed, compressed, audioType);
}

bool AudioClip::InitFromStream(WWW* stream, MoviePlayback* movie, bool streamed, bool compressed,
                               int audioType)
{
    EnsureLegacyData();
    // When both a movie and a download are given, the movie's sound is made first, then the
    // download takes its place, as CreateSound prefers it.
    if (movie != nullptr)
    {
        m_Legacy->m_MoviePlayback = movie;
        m_Legacy->m_ExternalSource = true;
        ReloadSound();
    }
    if (stream == nullptr)
        return true;
    const char* url = stream->GetUrl();
    if (!InitFromURL(url != nullptr ? url : "", streamed, compressed, audioType))
        return false;
    // Attaching the same download again must not take a second reference, because DetachWebStream
    // gives back just one.
    if (stream != m_Legacy->m_WebStream)
    {
        stream->Retain();
        DetachWebStream();
        m_Legacy->m_WebStream = stream;
        // The link back lets DetachWebStream tell whether the download still belongs to this clip.
        stream->SetAudioClip(this);
    }
    // The result is not passed on: a download still in progress has no sound yet, and that is no
    // failure to attach.
    ReloadSound();
    return true;
}

// Links the clip to a movie and copies its audio format, but leaves making the sound to
// IsReadyToPlay. Null just drops the link and keeps the other settings.
void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    EnsureLegacyData();
    m_Legacy->m_MoviePlayback = movie;
    if (movie == nullptr)
        return;
    m_Legacy->m_ExternalSource = true;
    DetachWebStream();
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    m_Legacy->m_Type = AudioKit::kSoundTypeRaw;
    m_Legacy->m_Format = AudioKit::kFormatPCM16;
    // Marks the creation as pending, so that the next IsReadyToPlay makes the sound.
    m_Legacy->m_CreateState = 3;
}

MoviePlayback* AudioClip::GetMoviePlayback()
{
    if (m_Legacy == nullptr)
    {
        ErrorStringObject(
            "Trying to call MoviePlayback* AudioClip::GetMoviePlayback() on non-legacy AudioClip!",
            GetInstanceID());
        return nullptr;
    }
    return m_Legacy->m_MoviePlayback;
}

// Adds a block at the end of the queue, all or nothing; the kit takes it out through pcmread and
// GetQueuedAudioData.
bool AudioClip::QueueAudioData(const void* bytes, uint32_t length)
{
    if (m_Legacy == nullptr)
    {
        ErrorStringObject(
            "Trying to call bool AudioClip::QueueAudioData(const void*, uint32_t) on non-legacy "
            "AudioClip!",
            GetInstanceID());
        return false;
    }
    std::lock_guard<std::mutex> lock(GetAudioClipQueueMutex());
    // Added in 64 bits so that a huge length cannot wrap round and pass. With 65000 bytes queued,
    // 535 more are accepted and 536 are refused.
    if (uint64_t(m_Legacy->m_Queue.size()) + length >= kQueueLimit)
        return false;
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_Legacy->m_Queue.insert(m_Legacy->m_Queue.end(), begin, begin + length);
    return true;
}

// Takes the oldest bytes out, or nothing at all when fewer than asked are queued; the destination
// is then left untouched.
bool AudioClip::GetQueuedAudioData(void* destination, uint32_t length)
{
    if (m_Legacy == nullptr)
    {
        ErrorStringObject("Trying to call bool AudioClip::GetQueuedAudioData(void*, uint32_t) on non-legacy "
                          "AudioClip!",
                          GetInstanceID());
        return false;
    }
    std::lock_guard<std::mutex> lock(GetAudioClipQueueMutex());
    if (m_Legacy->m_Queue.size() < length)
        return false;
    std::memcpy(destination, m_Legacy->m_Queue.data(), length);
    // Moves the remaining bytes to the front, so the next read starts at the oldest again. The
    // capacity stays reserved.
    m_Legacy->m_Queue.erase(m_Legacy->m_Queue.begin(), m_Legacy->m_Queue.begin() + length);
    return true;
}

void AudioClip::ClearQueue()
{
    if (m_Legacy == nullptr)
    {
        ErrorStringObject("Trying to call void AudioClip::ClearQueue() on non-legacy AudioClip!",
                          GetInstanceID());
        return;
    }
    std::lock_guard<std::mutex> lock(GetAudioClipQueueMutex());
    m_Legacy->m_Queue.clear();
}

// Finds the managed methods once, so that the kit's callbacks need only invoke them. Without a
// script object nothing is looked up and the stored methods stay as they were.
void AudioClip::SetupScriptCallbacks()
{
    EnsureLegacyData();
    MonoObject* wrapper = GetCachedScriptingObject();
    MonoClass* klass = wrapper != nullptr ? scripting_object_get_class(wrapper) : nullptr;
    if (klass == nullptr)
        return;
    m_Legacy->m_PCMReaderCallback =
        scripting_class_get_method_from_name(klass, "InvokePCMReaderCallback_Internal", 1).method;
    m_Legacy->m_PCMSetPositionCallback =
        scripting_class_get_method_from_name(klass, "InvokePCMSetPositionCallback_Internal", 1).method;
    // The kit calls these from the thread that mixes: the script buffers, and the domain such a
    // thread attaches to, are made here on the main thread, where the domain is known.
    if (AudioManager* manager = GetAudioManager())
        manager->GetScriptBuffers();
}

AudioKit::Result AudioClip::pcmread(AudioKit::Sound* sound, void* data, unsigned int length)
{
    // The kit asks while the sound is made, when its user data is still the clip; once the
    // sound layer wrapped the sound, the clip is found through its tagged record.
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != AudioKit::kResultOK || userData == nullptr)
        return AudioKit::kResultFileNotFound;
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        clip = static_cast<AudioClip*>(userData);
    // Too little queued data is reported as not ready, not as the end of the sound.
    if (!clip->GetQueuedAudioData(data, length))
        return AudioKit::kResultNotReady;
    return AudioKit::kResultOK;
}

// Fills the kit's buffer by calling the script's reader. Problems on the script side give silence
// with an OK result, so playback goes on; a missing clip or record ends the data.
AudioKit::Result AudioClip::ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return AudioKit::kResultFileEndOfData;
    if (clip->m_Legacy == nullptr)
    {
        ErrorStringObject(
            "Trying to call AudioKit::Result AudioClip::ScriptPCMReadCallback(AudioKit::Sound*, "
            "void*, unsigned int) on non-legacy AudioClip!",
            clip->GetInstanceID());
        return AudioKit::kResultFileEndOfData;
    }
    float* samples = static_cast<float*>(data);
    // The kit counts bytes, the script floats: 16384 bytes are 4096 samples.
    uint32_t remaining = length / 4;
    AudioManager* manager = GetAudioManager();
    MonoObject* wrapper = clip->GetCachedScriptingObject();
    MonoMethod* reader = clip->m_Legacy->m_PCMReaderCallback;
    if (manager == nullptr || wrapper == nullptr || reader == nullptr)
    {
        std::memset(samples, 0, size_t(remaining) * 4);
        return AudioKit::kResultOK;
    }
    AudioScriptBuffers& buffers = manager->GetScriptBuffers();
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    if (!mainThread && buffers.GetDomain() == nullptr)
    {
        std::memset(samples, 0, size_t(remaining) * 4); // no domain to attach this thread to
        return AudioKit::kResultOK;
    }
    // Optional, since the main thread needs no attaching. Declared before the lock, so it is
    // destroyed after it: the lock is let go while the thread is still attached.
    std::optional<ScriptingCallbackThreadScope> attached;
    if (!mainThread)
        attached.emplace(buffers.GetDomain());
    // Held over the whole loop, because the array is shared: another clip's reader could otherwise
    // overwrite it between the managed call and the copy.
    std::lock_guard<std::mutex> lock(buffers.readerLock);
    // The shared array holds 4096 floats: a larger request is read in several managed calls.
    while (remaining > 0)
    {
        // A request for 10000 floats is read as 4096, 4096 and 1808.
        const uint32_t count = std::min(remaining, kScriptArrayFloats);
        MonoArray* array = buffers.GetReaderArray(count);
        MonoObject* exception = nullptr;
        if (array != nullptr)
        {
            ScriptingInvocation invocation(scripting_method_make(reader));
            invocation.object = wrapper;
            invocation.objectInstanceIDContextForException = clip->GetInstanceID();
            invocation.arguments.AddObject(reinterpret_cast<MonoObject*>(array));
            invocation.logException = true;
            invocation.Invoke(&exception);
        }
        // If the script throws, only this block becomes silent; the loop still asks for the next
        // one. The exception was logged by the invocation.
        if (array != nullptr && exception == nullptr)
            std::memcpy(samples, scripting_array_element_ptr(array, 0, 4), size_t(count) * 4);
        else
            std::memset(samples, 0, size_t(count) * 4);
        samples += count;
        remaining -= count;
    }
    return AudioKit::kResultOK;
}

// Tells the script where the kit will read next. Having no callback is not an error: the seek then
// simply succeeds.
AudioKit::Result AudioClip::ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int, unsigned int position,
                                                         uint32_t)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return AudioKit::kResultFileCouldNotSeek;
    if (clip->m_Legacy == nullptr)
    {
        ErrorStringObject("Trying to call AudioKit::Result AudioClip::ScriptPCMSetPositionCallback("
                          "AudioKit::Sound*, int, unsigned int, uint32_t) on non-legacy AudioClip!",
                          clip->GetInstanceID());
        return AudioKit::kResultFileCouldNotSeek;
    }
    MonoObject* wrapper = clip->GetCachedScriptingObject();
    MonoMethod* callback = clip->m_Legacy->m_PCMSetPositionCallback;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || wrapper == nullptr || callback == nullptr)
        return AudioKit::kResultOK;
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    MonoDomain* domain = manager->GetScriptBuffers().GetDomain();
    if (!mainThread && domain == nullptr)
        return AudioKit::kResultOK; // no domain to attach this thread to
    // Attached until the function returns. The reader lock is not needed, as the position goes as
    // a plain integer and not through the shared array.
    std::optional<ScriptingCallbackThreadScope> attached;
    if (!mainThread)
        attached.emplace(domain);
    ScriptingInvocation invocation(scripting_method_make(callback));
    invocation.object = wrapper;
    invocation.objectInstanceIDContextForException = clip->GetInstanceID();
    invocation.arguments.AddInt(int32_t(position));
    invocation.logException = true;
    MonoObject* exception = nullptr;
    // An exception in the script is logged and does not make the seek fail.
    invocation.Invoke(&exception);
    return AudioKit::kResultOK;
}
