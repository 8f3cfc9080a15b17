#pragma once
// WebCamTexture (class 158): the live picture of a camera as a video texture. Play opens the
// camera the device name selects (the first one for an empty name) through the camera kit,
// every frame's update copies a new frame into the image buffer and uploads it, Stop closes
// the camera. Main thread only; the kit captures on threads of its own.

#include "Runtime/Audio/BaseVideoTexture.h"

#include <memory>
#include <string>

class WebCamTexture : public BaseVideoTexture
{
    ZELVA_DECLARE_OBJECT_CLASS(WebCamTexture, "WebCamTexture", BaseVideoTexture, 158, false, false)
public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode);
    ~WebCamTexture() override;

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
    // The kit's index of the open camera; -1 when none is open (or none was asked for yet).
    int GetDeviceIndex() const { return m_DeviceIndex ? *m_DeviceIndex : -1; }

private:
    void OpenDevice();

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
