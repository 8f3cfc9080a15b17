// The machine's cameras over Video4Linux2: capture devices streaming YUYV frames through
// memory-mapped buffers, converted to BGRA when a frame is taken.

#include "Platform/WebCamKit/WebCamKit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace webcamkit
{
namespace
{
constexpr int kVideoDeviceNodes = 64;
constexpr unsigned kCaptureBufferCount = 4;

int RetryIoctl(int descriptor, unsigned long request, void* argument)
{
    int result;
    do
        result = ::ioctl(descriptor, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

std::uint8_t ClampCameraByte(int value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// One YUYV pair of pixels to BGRA (ITU-R BT.601, limited range).
void YuyvToBgra(const std::uint8_t* yuyv, std::uint8_t* bgra)
{
    const int u = yuyv[1] - 128;
    const int v = yuyv[3] - 128;
    for (int i = 0; i < 2; ++i)
    {
        const int y = (yuyv[i * 2] - 16) * 298;
        bgra[i * 4 + 0] = ClampCameraByte((y + 516 * u + 128) >> 8);
        bgra[i * 4 + 1] = ClampCameraByte((y - 100 * u - 208 * v + 128) >> 8);
        bgra[i * 4 + 2] = ClampCameraByte((y + 409 * v + 128) >> 8);
        bgra[i * 4 + 3] = 255;
    }
}

class Video4LinuxKit : public WebCamKit
{
public:
    ~Video4LinuxKit() override
    {
        for (int i = 0; i < kMaxWebCams; ++i)
            StopDevice(i);
    }

    int ListDevices() override
    {
        m_Count = 0;
        for (int node = 0; node < kVideoDeviceNodes && m_Count < kMaxWebCams; ++node)
        {
            char path[32];
            std::snprintf(path, sizeof(path), "/dev/video%d", node);
            const int descriptor = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (descriptor < 0)
                continue;
            v4l2_capability capability = {};
            if (RetryIoctl(descriptor, VIDIOC_QUERYCAP, &capability) == 0)
            {
                const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                               ? capability.device_caps
                                               : capability.capabilities;
                if ((caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0)
                {
                    Device& device = m_Devices[m_Count++];
                    device.path = path;
                    const char* card = reinterpret_cast<const char*>(capability.card);
                    device.name.assign(card, strnlen(card, sizeof(capability.card)));
                }
            }
            ::close(descriptor);
        }
        return m_Count;
    }

    bool GetDeviceName(int index, std::string& name) override
    {
        if (index < 0 || index >= m_Count)
            return false;
        name = m_Devices[index].name.substr(0, 253);
        return true;
    }

    void SetIdealFramerate(int index, float framesPerSecond) override
    {
        if (index >= 0 && index < m_Count && m_Devices[index].descriptor < 0)
            m_Devices[index].framerate = framesPerSecond;
    }

    bool SetupDevice(int index, int width, int height) override
    {
        if (index < 0 || index >= m_Count || m_Devices[index].descriptor >= 0)
            return false;
        Device& device = m_Devices[index];
        device.descriptor = ::open(device.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (device.descriptor < 0)
            return false;
        v4l2_format format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width > 0 ? std::uint32_t(width) : 640;
        format.fmt.pix.height = height > 0 ? std::uint32_t(height) : 480;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (RetryIoctl(device.descriptor, VIDIOC_S_FMT, &format) != 0 ||
            format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV || format.fmt.pix.width < 2 ||
            format.fmt.pix.height == 0 || format.fmt.pix.bytesperline < format.fmt.pix.width * 2)
            return Fail(device);
        device.width = int(format.fmt.pix.width) & ~1;
        device.height = int(format.fmt.pix.height);
        device.rowBytes = format.fmt.pix.bytesperline;
        if (device.framerate > 0.0f)
        {
            v4l2_streamparm parameters = {};
            parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parameters.parm.capture.timeperframe.numerator = 1000;
            parameters.parm.capture.timeperframe.denominator = std::uint32_t(device.framerate * 1000.0f);
            RetryIoctl(device.descriptor, VIDIOC_S_PARM, &parameters); // a wish: the camera may refuse
        }
        v4l2_requestbuffers request = {};
        request.count = kCaptureBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (RetryIoctl(device.descriptor, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
            return Fail(device);
        for (unsigned i = 0; i < std::min(request.count, kCaptureBufferCount); ++i)
        {
            v4l2_buffer buffer = {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (RetryIoctl(device.descriptor, VIDIOC_QUERYBUF, &buffer) != 0)
                return Fail(device);
            void* memory = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                  device.descriptor, buffer.m.offset);
            if (memory == MAP_FAILED)
                return Fail(device);
            device.buffers[i] = {memory, buffer.length};
            device.bufferCount = i + 1;
            if (RetryIoctl(device.descriptor, VIDIOC_QBUF, &buffer) != 0)
                return Fail(device);
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (RetryIoctl(device.descriptor, VIDIOC_STREAMON, &type) != 0)
            return Fail(device);
        device.frame.assign(std::size_t(device.width) * std::size_t(device.height) * 4, 0);
        device.frameNew = false;
        device.failed = false;
        return true;
    }

    int GetWidth(int index) override { return IsOpen(index) ? m_Devices[index].width : 0; }
    int GetHeight(int index) override { return IsOpen(index) ? m_Devices[index].height : 0; }

    int IsFrameNew(int index) override
    {
        if (!IsOpen(index))
            return 0;
        Device& device = m_Devices[index];
        TakeFrame(device, 0);
        if (device.failed)
            return -1;
        return device.frameNew ? 1 : 0;
    }

    bool GetPixels(int index, std::uint8_t* destination, std::size_t rowBytes) override
    {
        if (!IsOpen(index) || destination == nullptr)
            return false;
        Device& device = m_Devices[index];
        const std::size_t frameRow = std::size_t(device.width) * 4;
        if (rowBytes < frameRow)
            return false;
        if (!device.frameNew)
            TakeFrame(device, 1000);
        if (!device.frameNew)
            return false;
        for (int y = 0; y < device.height; ++y)
            std::memcpy(destination + std::size_t(y) * rowBytes,
                        device.frame.data() + std::size_t(y) * frameRow, frameRow);
        device.frameNew = false;
        return true;
    }

    void StopDevice(int index) override
    {
        if (index < 0 || index >= kMaxWebCams || m_Devices[index].descriptor < 0)
            return;
        Device& device = m_Devices[index];
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        RetryIoctl(device.descriptor, VIDIOC_STREAMOFF, &type);
        Close(device);
    }

private:
    struct MappedBuffer
    {
        void* memory = nullptr;
        std::size_t length = 0;
    };
    struct Device
    {
        std::string path;
        std::string name;
        float framerate = 0.0f;
        int descriptor = -1;
        int width = 0;
        int height = 0;
        std::uint32_t rowBytes = 0;
        MappedBuffer buffers[kCaptureBufferCount];
        unsigned bufferCount = 0;
        std::vector<std::uint8_t> frame;
        bool frameNew = false;
        bool failed = false;
    };

    bool IsOpen(int index) const { return index >= 0 && index < m_Count && m_Devices[index].descriptor >= 0; }

    static void Close(Device& device)
    {
        for (unsigned i = 0; i < device.bufferCount; ++i)
            ::munmap(device.buffers[i].memory, device.buffers[i].length);
        device.bufferCount = 0;
        if (device.descriptor >= 0)
            ::close(device.descriptor);
        device.descriptor = -1;
        device.width = device.height = 0;
        device.frame.clear();
        device.frameNew = false;
    }

    static bool Fail(Device& device)
    {
        Close(device);
        return false;
    }

    // Dequeues the newest filled buffer (waiting up to `waitMilliseconds`) and converts it.
    static void TakeFrame(Device& device, int waitMilliseconds)
    {
        pollfd waiting = {device.descriptor, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, waitMilliseconds);
        if (ready <= 0)
            return;
        if ((waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        {
            device.failed = true;
            return;
        }
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (RetryIoctl(device.descriptor, VIDIOC_DQBUF, &buffer) != 0)
        {
            if (errno != EAGAIN)
                device.failed = true;
            return;
        }
        if (buffer.index < device.bufferCount)
        {
            const std::uint8_t* source =
                static_cast<const std::uint8_t*>(device.buffers[buffer.index].memory);
            const std::size_t needed = std::size_t(device.rowBytes) * std::size_t(device.height);
            if (buffer.bytesused >= needed && device.buffers[buffer.index].length >= needed)
            {
                for (int y = 0; y < device.height; ++y)
                    for (int x = 0; x < device.width; x += 2)
                        YuyvToBgra(source + std::size_t(y) * device.rowBytes + std::size_t(x) * 2,
                                   device.frame.data() +
                                       (std::size_t(y) * std::size_t(device.width) + x) * 4);
                device.frameNew = true;
            }
        }
        if (RetryIoctl(device.descriptor, VIDIOC_QBUF, &buffer) != 0)
            device.failed = true;
    }

    Device m_Devices[kMaxWebCams];
    int m_Count = 0;
};
} // namespace

std::unique_ptr<WebCamKit> CreateVideo4LinuxKit()
{
    return std::unique_ptr<WebCamKit>(new Video4LinuxKit());
}
} // namespace webcamkit
