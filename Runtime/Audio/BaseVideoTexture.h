#pragma once
// BaseVideoTexture (class 237): the abstract base of textures whose pixels come from a video
// source (movies, web cameras). It keeps an image buffer in memory (32-bit pixels, one spare
// row in front of the first row) mirrored by a device texture, play/pause/stop state, and is
// listed among the live video textures that UpdateVideoTextures drives once per frame. The
// list belongs to the main thread: a texture made there is listed at once, one a loading
// thread reads is listed when it is awakened on the main thread (AwakeFromLoad).

#include "Runtime/Textures/Texture.h"

#include <cstdint>
#include <vector>

// A decoded movie frame: full-size Y plane, U and V planes of one sample per 2 x 2 pixels.
struct YUVFrame
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    int uvStep = 1; // chroma samples per pixel pair
};

class BaseVideoTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(BaseVideoTexture, "BaseVideoTexture", Texture, 237, true, false)
public:
    // The 32-bit buffer format (ARGB32).
    static const TextureFormat kVideoBufferFormat = 5;

    BaseVideoTexture(MemLabelId label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    // Main thread: lists the texture among the live video textures if it is not yet listed.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Sizes the video: warns when the size is not a power of two and the device cannot take
    // such textures; with the keep-buffer flag allocates the buffer (every pixel alpha 255,
    // colour 0) and creates the device texture from it.
    virtual void InitVideoMemory(int width, int height);
    // Frees the image buffer.
    virtual void ReleaseVideoMemory();
    // The first image row (the spare row lies before it); null until sized.
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    // Uploads the buffer as mip 0 and marks the texture updated this frame; without a buffer
    // false (and not updated) when the texture keeps a buffer, else true.
    virtual bool UploadTextureData();
    // The video source's per-frame work while playing.
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    // Reserved per-frame hooks the audio module reaches; every video texture leaves them empty.
    virtual void VideoTextureHook1() {}
    virtual void VideoTextureHook2() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual TextureFormat GetBufferTextureFormat() const { return kVideoBufferFormat; }
    // Converts the frame into the image buffer (red, green, blue in bytes 1-3 of each pixel,
    // alpha left alone), source row 0 into the last image row, in 2 x 2 blocks: a frame of odd
    // height writes its last converted row into the spare row. Nothing without a buffer.
    void CopyYUVFrame(const YUVFrame& frame);

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    // Deletes the device texture / recreates it from the buffer when there is one.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    // Deletes the device texture and leaves the list of video textures.
    void MainThreadCleanup() override;
    int64_t GetRuntimeMemorySize() const override;

    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool updated) { m_DidUpdateThisFrame = updated; }
    bool GetKeepBuffer() const { return m_KeepBuffer; }
    void SetKeepBuffer(bool keep) { m_KeepBuffer = keep; }

    // The live video textures in the order they were listed. Main thread.
    static const std::vector<BaseVideoTexture*>& GetVideoTextures();

protected:
    void CreateGfxTextureAndUploadData();

    uint32_t* m_ImageBuffer = nullptr;
    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_KeepBuffer = true;

private:
    void ListAsVideoTexture();
    void UnlistAsVideoTexture();

    bool m_Listed = false; // on the list of live video textures (written on the main thread)
};

// Once per frame, in the render step: for every live video texture, clears its
// updated-this-frame flag and calls its Update when it is playing.
void UpdateVideoTextures();
// For every live video texture: Pause (scene replacement, before the old scene goes).
void PauseVideoTextures();
