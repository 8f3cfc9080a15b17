#pragma once
// The camera-capture kit: lists the machine's cameras by name and, for one camera at a time
// per index, opens it at a wished size (and frame rate), tells whether a new frame waits and
// copies the newest frame out as 32-bit BGRA rows (blue in the lowest byte), top row first.
// At most kMaxWebCams cameras are handled. Two kits: the machine's Video4Linux2 devices
// ("/dev/video0" to "/dev/video63" that capture video), and one in memory whose cameras and
// frames a test sets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace webcamkit
{
constexpr int kMaxWebCams = 20;

class WebCamKit
{
public:
    virtual ~WebCamKit() = default;
    // Enumerates the cameras again; the number found (at most kMaxWebCams).
    virtual int ListDevices() = 0;
    // The name (UTF-8, at most 253 bytes) of camera `index` of the last listing; false beyond it.
    virtual bool GetDeviceName(int index, std::string& name) = 0;
    // Asks for a frame time of 1 / rate for a camera not yet set up.
    virtual void SetIdealFramerate(int index, float framesPerSecond) = 0;
    // Opens the camera and starts capture (width and height 0: the camera's choice); false
    // when it is set up already or cannot start.
    virtual bool SetupDevice(int index, int width, int height) = 0;
    // The open camera's frame size; 0 when not open.
    virtual int GetWidth(int index) = 0;
    virtual int GetHeight(int index) = 0;
    // 1 a new frame waits, 0 none, -1 the camera stopped delivering and could not restart.
    virtual int IsFrameNew(int index) = 0;
    // Copies the newest frame (GetWidth x GetHeight pixels) into rows of `rowBytes` bytes,
    // waiting at most 1000 ms for one; false without a frame or when the rows are too short.
    virtual bool GetPixels(int index, std::uint8_t* destination, std::size_t rowBytes) = 0;
    virtual void StopDevice(int index) = 0;
};

// The machine's cameras.
std::unique_ptr<WebCamKit> CreateVideo4LinuxKit();

// Cameras of a test: names, and per opened camera a frame size and frames handed in.
class MemoryWebCamKit : public WebCamKit
{
public:
    void SetCameras(const std::vector<std::string>& names) { m_Plugged = names; }
    // The next frame of an open camera (BGRA rows of its size).
    void PushFrame(int index, const std::vector<std::uint8_t>& bgra);
    // The camera stops delivering: IsFrameNew answers -1.
    void Disconnect(int index);
    // What the kit was asked (tests).
    float GetRequestedFramerate(int index) const;
    int GetListCount() const { return m_ListCount; }

    int ListDevices() override;
    bool GetDeviceName(int index, std::string& name) override;
    void SetIdealFramerate(int index, float framesPerSecond) override;
    bool SetupDevice(int index, int width, int height) override;
    int GetWidth(int index) override;
    int GetHeight(int index) override;
    int IsFrameNew(int index) override;
    bool GetPixels(int index, std::uint8_t* destination, std::size_t rowBytes) override;
    void StopDevice(int index) override;

private:
    struct Camera
    {
        bool open = false;
        bool disconnected = false;
        int width = 0;
        int height = 0;
        float framerate = 0.0f;
        bool frameNew = false;
        std::vector<std::uint8_t> frame;
    };
    Camera* Find(int index);
    const Camera* Find(int index) const;

    std::vector<std::string> m_Plugged;
    std::vector<std::string> m_Listed;
    Camera m_Cameras[kMaxWebCams];
    int m_ListCount = 0;
};
} // namespace webcamkit
