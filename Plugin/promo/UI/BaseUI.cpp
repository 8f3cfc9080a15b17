/*
 * Keeps the clock of a UI and drives its frames: RenderFrame advances the counter, hands times in
 * seconds to the subclass's Render and turns a dismissal request into a queued call to the event
 * handler. Pause and Resume work on the same tick marks, so paused time is never reported. SetHost
 * ties the context pointer to the subclass's loading and releasing of resources.
 */
#include "Plugin/promo/UI/BaseUI.h"

#include "Plugin/kernel/Host/IUIEventHandler.h"
#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/promo/UI/UIHost.h"

namespace nbx
{
bool BaseUI::Initialize(IDisplay* display)
{
    if (display == nullptr)
        return false;
    m_Display = display;
    m_Frequency = uint64_t(nbprv::Internal::GetPerformanceFrequency());
    return true;
}

int32_t BaseUI::RenderFrame()
{
    uint64_t frameTicks = 0;
    uint64_t uiTicks = 0;
    if (m_PausedAt != 0)
    {
        // While paused the total stays at the last advanced frame and the frame time stays 0, so a
        // visible UI is still drawn but stands still.
        uiTicks = m_Last - m_Start;
    }
    else
    {
        const uint64_t now = uint64_t(nbprv::Internal::GetPerformanceCounter());
        // Zero marks a clock that has not started; the first frame becomes time zero and reports 0
        // for both times.
        if (m_Start == 0)
            m_Start = m_Last = now;
        frameTicks = now - m_Last;
        uiTicks = now - m_Start;
        m_Last = now;
    }
    const double frequency = m_Frequency != 0 ? double(m_Frequency) : 1.0;
    const float frameTime = float(double(frameTicks) / frequency);
    const float uiTime = float(double(uiTicks) / frequency);
    if (m_Visible)
        Render(uiTime, frameTime);
    if (m_DismissRequested)
    {
        // Delivered when the game next drains the main-thread queue, to the handler the UI has
        // then; a UI released before that notifies nobody.
        std::weak_ptr<BaseUI> weak = weak_from_this();
        nbprv::Internal::Dispatch(
            [weak]
            {
                if (std::shared_ptr<BaseUI> ui = weak.lock())
                    if (IUIEventHandler* handler = ui->GetEventHandler())
                        handler->OnDismissed();
            },
            0);
        m_DismissRequested = false;
    }
    return 0;
}

void BaseUI::NotifyButtonClicked(const char* name)
{
    if (m_EventHandler != nullptr)
        m_EventHandler->OnButtonClicked(name);
}

bool BaseUI::SetHost(UIHost* host)
{
    if (host == m_Host)
        return true;
    m_Host = host;
    if (host != nullptr)
    {
        // The context is set before LoadResources, which may already look up images through
        // GetContext.
        m_Context = host->GetContext().get();
        if (!LoadResources())
        {
            m_Context = nullptr;
            return false;
        }
    }
    else
    {
        ReleaseResources();
        m_Context = nullptr;
    }
    return true;
}

void BaseUI::Pause()
{
    if (m_PausedAt == 0)
        m_PausedAt = uint64_t(nbprv::Internal::GetPerformanceCounter());
}

void BaseUI::Resume()
{
    if (m_PausedAt == 0)
        return;
    // Both marks move on by the length of the pause. With start 100, last 150, a pause at 160 and
    // a resume at 400 they become 340 and 390, so a frame at 410 advances 20 ticks instead of 260.
    const uint64_t d = uint64_t(nbprv::Internal::GetPerformanceCounter()) - m_PausedAt;
    if (m_Start != 0)
        m_Start += d;
    if (m_Last != 0)
        m_Last += d;
    m_PausedAt = 0;
}
} // namespace nbx
