#pragma once
// A scope guard of the player for code that touches the graphics device off its thread.

// Held around code that touches the graphics device from a thread that does not own it:
// the device context is acquired for that thread and released again at the end.
class GfxDeviceContextGuard
{
public:
    GfxDeviceContextGuard();
    ~GfxDeviceContextGuard();
    GfxDeviceContextGuard(const GfxDeviceContextGuard&) = delete;
    GfxDeviceContextGuard& operator=(const GfxDeviceContextGuard&) = delete;

private:
    bool m_Acquired;
};
