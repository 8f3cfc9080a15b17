#pragma once
// MovieTexture (class 152): a video texture whose pixels come from a movie (an Ogg file,
// stored whole in the asset or arriving through a download) played by its MoviePlayback, with
// the clip that plays the movie's audio track. The image takes the movie's frame size once its
// streams are ready; each frame the playback shows is uploaded.

#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/MoviePlayback.h"
#include "Runtime/Serialization/PPtr.h"

#include <vector>

class AudioClip;
class WWW;

class MovieTexture : public BaseVideoTexture
{
    ZELVA_DECLARE_OBJECT_CLASS(MovieTexture, "MovieTexture", BaseVideoTexture, 152, false, false)
public:
    MovieTexture(MemLabelId label, ObjectCreationMode mode);
    ~MovieTexture() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // From the download when there is one, else from the stored bytes; sizes the image to the
    // movie's frames once a stream is ready.
    void LoadMovieData();
    // Plays the download (one reference kept) and makes the clip of its audio track.
    void SetMovieStream(WWW* stream);
    bool IsReadyToPlay();

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // The movie can play (a stream of it decodes).
    bool IsLoaded() const { return m_MoviePlayback.IsReady(); }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    AudioClip* GetMovieAudioClip() const;
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }
    const std::vector<uint8_t>& GetMovieData() const { return m_MovieData; }
    void SetMovieData(const uint8_t* data, size_t size) { m_MovieData.assign(data, data + size); }
    int GetColorSpace() const { return m_ColorSpace; }

    bool m_Loop = false;
    PPtr<AudioClip> m_AudioClip;
    std::vector<uint8_t> m_MovieData;
    int m_ColorSpace = 0;

private:
    MoviePlayback m_MoviePlayback;
};
