#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Web/WWW.h"

namespace
{
// Bytes of a download needed before the movie's headers are looked for.
const size_t kStreamHeaderBytes = 16384;
} // namespace

MoviePlayback::~MoviePlayback()
{
    // The clip of the audio track must not reach a playback that is gone.
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr &&
        m_AudioClip->GetLegacyData()->m_MoviePlayback == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    Cleanup();
    if (m_Stream != nullptr)
        m_Stream->Release();
}

void MoviePlayback::Cleanup()
{
    m_Data = nullptr;
    m_Size = 0;
    m_Loaded = false;
    m_TheoraReady = false;
    m_VorbisReady = false;
    m_Playing = false;
    m_FrameWidth = m_FrameHeight = 0;
    m_AudioRate = m_AudioChannels = 0;
    m_Bitrate = 0.0f;
}

bool MoviePlayback::LoadMovieData(const uint8_t* data, size_t size)
{
    Cleanup();
    if (data == nullptr)
    {
        DebugStringToFile("LoadMoveData got NULL!", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    m_Data = data;
    m_Size = size;
    m_Loaded = true;
    // No video or audio decoder is built into this player: the movie's streams are never
    // ready and the movie stays silent and black.
    if (!m_ReportedUndecodable)
    {
        m_ReportedUndecodable = true;
        DebugStringToFile("The movie cannot be played: this player has no movie decoder.", 0, __FILE__,
                          __LINE__, kLogModeError, m_Texture != nullptr ? m_Texture->GetInstanceID() : 0);
    }
    return false;
}

bool MoviePlayback::LoadFromStream(WWW* stream)
{
    if (stream != m_Stream)
    {
        if (stream != nullptr)
            stream->Retain();
        if (m_Stream != nullptr)
            m_Stream->Release();
        m_Stream = stream;
    }
    if (stream == nullptr)
        return false;
    stream->LockPartialData();
    bool loaded = false;
    if (stream->GetPartialSize() >= kStreamHeaderBytes)
        loaded = LoadMovieData(stream->GetPartialData(), stream->GetPartialSize());
    stream->UnlockPartialData();
    return loaded;
}

bool MoviePlayback::Update()
{
    // Nothing decodes, so no frame is ever new.
    return false;
}

void MoviePlayback::Play()
{
    if (IsReady())
        m_Playing = true;
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetPaused(true);
}

void MoviePlayback::Stop()
{
    Pause();
    Rewind();
}

void MoviePlayback::Rewind()
{
    // Only a movie whose streams decode has a read position to bring back.
    if (IsReady())
        LoadMovieData(m_Data, m_Size);
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_AudioChannel = channel;
    if (m_AudioChannel.IsValid())
        m_AudioChannel->SetLoop(m_Loop);
}
