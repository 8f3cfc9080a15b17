#pragma once
// The playback behind a movie texture: an Ogg file holding one Theora video stream and at most
// one Vorbis audio stream, taken from the texture's stored bytes or from a download in
// progress. It demultiplexes the file in slices of 4096 bytes, hands each due video frame to
// the texture (CopyYUVFrame) and the decoded audio, as 16-bit PCM in blocks of 16384 bytes,
// to the queue of the clip that plays it. With audio playing, the audio clock drives the
// video; without it the movie's clock is the real time (the game time when a capture frame
// rate is set), never running backwards and advancing at most 0.1 s per query.
//
// Bad data (null, truncated or corrupt headers, a frame too large for the image buffer)
// leaves the playback unloaded: nothing plays. Main thread only; the audio reaches the kit
// thread through the clip's own locked queue.

#include "Runtime/Audio/SoundChannel.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class AudioClip;
class BaseVideoTexture;
class WWW;

class MoviePlayback
{
public:
    explicit MoviePlayback(BaseVideoTexture* texture);
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Takes the movie's bytes (not copied: the caller keeps them alive) and reads the codec
    // headers; false for null data (logged), bad headers (reported on the console or the
    // standard error stream) or, with a bound clip and channel, when the clip cannot play.
    bool LoadMovieData(const uint8_t* data, size_t size);
    // Keeps the download (one reference); false while fewer than 16384 bytes have arrived,
    // else the bytes so far go through LoadMovieData.
    bool LoadFromStream(WWW* stream);
    // Frees the decoder state; the play and loop flags stay.
    void Cleanup();

    // Once per frame: decodes what is due; true when a new frame is in the texture's image
    // buffer. At the end of the data a looping movie rewinds, another stops playing.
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
    // Seconds of the movie's clock; `audioPlaying` selects the audio clock.
    double GetMovieTime(bool audioPlaying);
    // Bits per second: the video's target rate (500000 when it gives none) plus the audio's
    // nominal rate, else its upper rate.
    float GetMovieBitrate() const;
    // Seconds; -1 until a duration is known.
    float GetMovieTotalDuration() const { return m_Duration; }
    void SetMovieTotalDuration(float seconds) { m_Duration = seconds; }

    // Bytes of one block of decoded audio handed to the clip.
    static const int kAudioBufferSize = 16384;
    // Bytes fed to the demultiplexer at a time.
    static const int kReadSize = 4096;

private:
    struct Codecs;

    // The movie's clock without audio: the game time under a capture frame rate, else the
    // real time.
    static double ClockTime();
    static double RealTime();
    // Feeds the next slice of the data; the bytes taken (0 at the end).
    size_t ReadData();
    // LoadMovieData's steps, each false (cleaned up, and said why) when the data ends or is
    // corrupt: the first page of each stream (the first Theora and the first Vorbis stream are
    // kept), their remaining two headers, and the decoders of the streams found.
    bool ReadFirstHeaders();
    bool ReadRemainingHeaders();
    bool StartVideoDecoder();
    bool StartAudioDecoder();
    bool EndOfFileInHeaders();
    // Hands every complete page to the streams; the number of pages.
    int QueuePages();
    // The decoding step: true when a new frame was shown.
    bool DecodeStep();
    bool DecodeAudio(bool audioPlaying);
    bool ShowFrame();
    void ResetPlaybackState();

    BaseVideoTexture* m_Texture;
    AudioClip* m_AudioClip = nullptr;
    WWW* m_Stream = nullptr;
    SoundChannel m_AudioChannel;
    std::unique_ptr<Codecs> m_Codecs;
    uint8_t* m_AudioBuffer = nullptr;

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_ReadPosition = 0;
    // The movie whose frame size was refused (its download, or its data: where it lies, its size
    // and a digest of its first pages): it is not judged, nor its error logged, again.
    WWW* m_RefusedStream = nullptr;
    const uint8_t* m_RefusedData = nullptr;
    size_t m_RefusedSize = 0;
    size_t m_RefusedDigest = 0;

    bool m_Loaded = false;
    bool m_TheoraReady = false;
    bool m_VorbisReady = false;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_Started = false;
    bool m_VideoFrameReady = false;
    bool m_AudioBufferReady = false;
    bool m_EndOfData = false;
    bool m_SyncHoldsPages = false; // pages read with the headers wait in the sync buffer

    double m_VideoFrameTime = 0.0;
    double m_StartOffset = 0.0;
    double m_AudioTimeOffset = 0.0;
    double m_LastMovieTime = 0.0;
    int64_t m_AudioGranule = -1;
    int m_AudioBufferFill = 0;
    // Raised by every step that changes the decoding state, so that a decoding step that
    // can make no more progress returns instead of spinning.
    uint64_t m_Progress = 0;

    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_AudioRate = 0;
    int m_AudioChannels = 0;
    float m_Duration = -1.0f;
};
