#pragma once
// The base of a promotion UI: the frame clock with pause, visibility, the dismissal request, the
// game's event handler and the attachment to its host. Shared through std::shared_ptr, so that
// the dismissal notification a frame posts can hold the UI weakly. Main thread only.
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class GfxContext;
class IDisplay;
class IUIEventHandler;
class UIHost;

class BaseUI : public std::enable_shared_from_this<BaseUI>, private NonCopyable
{
public:
    BaseUI() = default;
    virtual ~BaseUI() = default;

    // False for a null display; otherwise keeps it and reads the counter frequency.
    virtual bool Initialize(IDisplay* display);
    virtual bool Render(float uiTime, float frameTime) = 0;
    virtual bool LoadResources() = 0;
    virtual void ReleaseResources() = 0;
    virtual bool OnPointer(int32_t x, int32_t y, int32_t button, int32_t action, int32_t device) = 0;
    virtual bool OnPointerMove(int32_t x, int32_t y) = 0;

    // The handle's Render: advances the clock, renders when visible and posts the dismissed
    // notification once per request. Returns 0.
    int32_t RenderFrame();
    void Dismiss() { m_DismissRequested = true; }
    bool IsDismissRequested() const { return m_DismissRequested; }
    void SetVisible(bool visible) { m_Visible = visible; }
    bool IsVisible() const { return m_Visible; }
    void SetEventHandler(IUIEventHandler* handler) { m_EventHandler = handler; }
    IUIEventHandler* GetEventHandler() const { return m_EventHandler; }
    void NotifyButtonClicked(const char* name);

    // Attaches (loading the resources) or, with null, detaches (releasing them).
    bool SetHost(UIHost* host);
    UIHost* GetHost() const { return m_Host; }
    void Pause();
    void Resume();
    bool IsPaused() const { return m_PausedAt != 0; }

    IDisplay* GetDisplay() const { return m_Display; }
    GfxContext* GetContext() const { return m_Context; }

private:
    UIHost* m_Host = nullptr;
    IDisplay* m_Display = nullptr;
    IUIEventHandler* m_EventHandler = nullptr;
    GfxContext* m_Context = nullptr;
    bool m_Visible = true;
    bool m_DismissRequested = false;
    uint64_t m_Frequency = 0;
    uint64_t m_Start = 0;
    uint64_t m_PausedAt = 0;
    uint64_t m_Last = 0;
};
} // namespace nbx
