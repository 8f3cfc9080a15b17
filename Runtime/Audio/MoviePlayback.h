#pragma once
// The playback behind a movie texture: it holds the movie's bytes (the texture's stored data
// or a download in progress), its play/loop state, the clip that plays its audio track and
// that clip's channel. This player carries no video decoder, so no stream of a movie ever
// becomes ready: a movie loads as "not playable", has no frame size, no audio track and no
// known duration, and its per-frame update shows no frame.

#include "Runtime/Audio/SoundChannel.h"

#include <cstddef>
#include <cstdint>

class AudioClip;
class BaseVideoTexture;
class WWW;

class MoviePlayback
{
public:
    explicit MoviePlayback(BaseVideoTexture* texture) : m_Texture(texture) {}
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Takes the movie's bytes (not copied: the caller keeps them alive); false when no video
    // or audio stream can be decoded (null data is logged).
    bool LoadMovieData(const uint8_t* data, size_t size);
    // Keeps the download (one reference); false while fewer than 16384 bytes have arrived,
    // else the bytes so far go through LoadMovieData.
    bool LoadFromStream(WWW* stream);
    void Cleanup();

    // True when a new frame is in the texture's image buffer.
    bool Update();
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    bool IsPlaying() const { return m_Playing; }
    // A decodable video or audio stream was found.
    bool IsReady() const { return m_TheoraReady || m_VorbisReady; }
    bool IsLoaded() const { return m_Loaded; }

    // Keeps the channel that plays the movie's audio (one reference) and gives it the loop flag.
    void SetAudioChannel(const SoundChannel& channel);
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    WWW* GetStream() const { return m_Stream; }

    int GetMovieWidth() const { return m_TheoraReady ? m_FrameWidth : 0; }
    int GetMovieHeight() const { return m_TheoraReady ? m_FrameHeight : 0; }
    int GetMovieAudioRate() const { return m_VorbisReady ? m_AudioRate : 0; }
    int GetMovieAudioChannelCount() const { return m_VorbisReady ? m_AudioChannels : 0; }
    // Bits per second of the streams; 0 when none is known.
    float GetMovieBitrate() const { return m_Bitrate; }
    // Seconds; -1 until a duration is known.
    float GetMovieTotalDuration() const { return m_Duration; }
    void SetMovieTotalDuration(float seconds) { m_Duration = seconds; }

private:
    BaseVideoTexture* m_Texture;
    AudioClip* m_AudioClip = nullptr;
    WWW* m_Stream = nullptr;
    SoundChannel m_AudioChannel;
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    bool m_Loaded = false;
    bool m_TheoraReady = false;
    bool m_VorbisReady = false;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_ReportedUndecodable = false; // the refusal is logged once per playback
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_AudioRate = 0;
    int m_AudioChannels = 0;
    float m_Bitrate = 0.0f;
    float m_Duration = -1.0f;
};
