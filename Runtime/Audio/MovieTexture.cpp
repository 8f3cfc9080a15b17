/*
 * Joins a movie's decoder to a texture and to the clip that carries its sound. LoadMovieData feeds
 * the playback from the download if it holds one, else from the serialized bytes, and sizes the
 * image once a stream decodes. From then on Update uploads each frame the playback reports as new.
 * Most entry points test IsLoaded first, and IsReadyToPlay and Play retry the load, so a download
 * that was too short at first is picked up by a later call.
 */
#include "Runtime/Audio/MovieTexture.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Web/WWW.h"

MovieTexture::MovieTexture(MemLabelId label, ObjectCreationMode mode)
    : BaseVideoTexture(label, mode), m_MoviePlayback(this)
{
}

// The playback releases the download it holds.
MovieTexture::~MovieTexture() = default;

template <class TransferFunction> void MovieTexture::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so a field moved here would misread existing
    // data; the aligns follow the bool and the byte array, whose sizes can end off a boundary.
    Super::Transfer(transfer);
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
    transfer.Transfer(m_AudioClip, "m_AudioClip", 16);
    transfer.Transfer(m_MovieData, "m_MovieData", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", kHideInEditorMask);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    BaseVideoTexture::AwakeFromLoad(mode);
    // The clip and the loop flag are bound before LoadMovieData, because loading already works
    // with the bound clip.
    if (AudioClip* clip = m_AudioClip)
    {
        clip->SetMoviePlayback(&m_MoviePlayback);
        m_MoviePlayback.SetAudioClip(clip);
    }
    m_MoviePlayback.SetLoop(m_Loop);
    LoadMovieData();
}

AudioClip* MovieTexture::GetMovieAudioClip() const
{
    return m_AudioClip;
}

void MovieTexture::SetLoop(bool loop)
{
    m_Loop = loop;
    m_MoviePlayback.SetLoop(loop);
}

void MovieTexture::LoadMovieData()
{
    bool ready = false;
    if (WWW* stream = m_MoviePlayback.GetStream())
        ready = m_MoviePlayback.LoadFromStream(stream);
    else
        ready = m_MoviePlayback.LoadMovieData(m_MovieData.empty() ? nullptr : m_MovieData.data(),
                                              m_MovieData.size());
    if (ready && m_MoviePlayback.IsReady())
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    // The clip of the audio track was bound before the headers were read: it takes the
    // track's channel count and rate now that they are known.
    AudioClip* clip = m_AudioClip;
    // Rebinds only a clip that still points at this playback, so a clip since given to another
    // movie is left alone.
    if (ready && clip != nullptr && clip->GetLegacyData() != nullptr &&
        clip->GetLegacyData()->m_MoviePlayback == &m_MoviePlayback)
        clip->SetMoviePlayback(&m_MoviePlayback);
}

void MovieTexture::SetMovieStream(WWW* stream)
{
    // The result is ignored: with too few bytes the playback still keeps the download, and
    // LoadMovieData finds it again through GetStream.
    m_MoviePlayback.LoadFromStream(stream);
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return;
    clip->Reset();
    clip->InitFromStream(nullptr, &m_MoviePlayback, false, false, 0);
    clip->SetMoviePlayback(&m_MoviePlayback);
    m_MoviePlayback.SetAudioClip(clip);
    m_AudioClip = clip;
}

bool MovieTexture::IsReadyToPlay()
{
    if (!IsLoaded())
        LoadMovieData();
    if (!IsLoaded())
        return false;
    WWW* stream = m_MoviePlayback.GetStream();
    // Stored bytes are all present, so only a download has to be weighed against its arrival time.
    if (stream == nullptr)
        return true;
    // The whole movie's expected length, once: the bytes it will have at this rate of arrival
    // over the bytes a second of it takes.
    if (m_MoviePlayback.GetMovieTotalDuration() <= 0.0f)
    {
        const float progress = stream->GetProgress();
        const float bytesPerSecond = m_MoviePlayback.GetMovieBitrate() / 8.0f;
        // With 1,000,000 bytes at progress 0.25 the whole is 4,000,000 bytes; at 800,000 bits, or
        // 100,000 bytes, a second that makes 40 s. Zero progress or bitrate leaves the duration
        // unset.
        if (progress > 0.0f && bytesPerSecond > 0.0f)
            m_MoviePlayback.SetMovieTotalDuration(float(stream->GetPartialSize()) / progress /
                                                  bytesPerSecond);
    }
    // Ready once the rest should arrive within 1.1 times the movie's length: a 40 s movie may
    // start when less than 44 s of download remain.
    return stream->GetETA() < 1.1 * double(m_MoviePlayback.GetMovieTotalDuration());
}

void MovieTexture::Play()
{
    if (!IsLoaded())
        LoadMovieData();
    if (!IsLoaded())
        return;
    m_MoviePlayback.Play();
    BaseVideoTexture::Play();
}

void MovieTexture::Pause()
{
    if (IsLoaded())
        m_MoviePlayback.Pause();
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    if (IsLoaded())
        m_MoviePlayback.Stop();
    BaseVideoTexture::Stop();
}

void MovieTexture::Update()
{
    if (IsLoaded() && m_MoviePlayback.Update())
        UploadTextureData();
}

void MovieTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (IsLoaded())
        BaseVideoTexture::UnloadFromGfxDevice(forceUnloadAll);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!IsLoaded())
        return;
    const int width = m_MoviePlayback.GetMovieWidth();
    const int height = m_MoviePlayback.GetMovieHeight();
    // An image buffer that already fits keeps its pixels and only needs a new device texture;
    // another size means allocating it again.
    if (m_ImageBuffer != nullptr && m_VideoWidth == width && m_VideoHeight == height)
        CreateGfxTextureAndUploadData();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(width, height);
    }
    UploadTextureData();
}
