#pragma once
// WebCamTexture (class 158): the live picture of a camera as a video texture. Play opens the
// camera the device name selects (the first one for an empty name) through the camera kit,
// every frame's update copies a new frame into the image buffer and uploads it, Stop closes
// the camera. Main thread only; the kit captures on threads of its own.

#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Foundation/Math/Color.h"

#include <cstddef>
#include <cstdint>

#include <memory>
#include <string>

class WebCamTexture : public BaseVideoTexture
{
    ZELVA_DECLARE_OBJECT_CLASS(WebCamTexture, "WebCamTexture", BaseVideoTexture, 158, false, false)
public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode);
    ~WebCamTexture() override;
    // Stops a camera still capturing for the texture (main thread, as the texture goes).
    void MainThreadCleanup() override;

    void Update() override;
    void Play() override;
    void Stop() override;

    // 0 lets the camera choose.
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    // 0 or less asks for no frame rate.
    void SetRequestedFPS(float framesPerSecond) { m_RequestedFPS = framesPerSecond; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    // Empty selects the first camera.
    void SetDevice(const std::string& name) { m_DeviceName = name; }
    const std::string& GetDevice() const { return m_DeviceName; }
    bool IsDeviceOpen() const { return m_IsDeviceOpen; }
    // The stored name, else the first camera of the last listing (listing only when none
    // was counted yet), else "no camera available.".
    std::string GetDeviceName() const;

    // Read-backs of the image buffer; each needs a running camera that keeps its buffer
    // (else the refusal is logged). A pixel outside the image follows the wrap mode; a
    // refused pixel is (0, 0, 0, 0).
    ColorRGBAf GetPixel(int x, int y) const;
    // False after a refusal or without a buffer (the destination is left alone); a block
    // outside the image is refused by the pixel reader with its message.
    bool GetPixels(int x, int y, int width, int height, ColorRGBAf* destination) const;
    // The image converted into `format`; false when refused or when `bytes` cannot hold it.
    bool GetImageData(int format, uint8_t* destination, size_t bytes) const;
    // The kit's index of the open camera; -1 when none is open (or none was asked for yet).
    int GetDeviceIndex() const { return m_DeviceIndex ? *m_DeviceIndex : -1; }

private:
    void OpenDevice();
    bool CheckReadBack() const;

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
    bool m_IsDeviceOpen = false;
    // Made when opening starts, kept until the texture goes.
    std::unique_ptr<int> m_DeviceIndex;
};

// Registers the class with the class table (idempotent); the player's class registration at
// start-up calls it. The camera kit is made on the first camera listing.
void RegisterWebCamTextureClass();

struct BindingTable;
// The internal calls of "ZelvaEngine.WebCamTexture".
const BindingTable& GetWebCamTextureBindingTable();
// Hands the table to the audio module, which registers it with its own tables; the player's
// start-up calls it.
void InstallWebCamTextureBindings();
