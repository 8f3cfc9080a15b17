/*
 * Builds the link between a client, a UI and its drawing context, and forwards the game's calls to
 * that UI. Create returns a host once Initialize has succeeded, and the wrapper relies on this: it
 * uses m_UI without a null test.
 */
#include "Plugin/promo/UI/UIHost.h"

#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/UI.h"

namespace nbx
{
void UIHost::UIWrapper::Dismiss()
{
    m_Host->m_UI->Dismiss();
}

// The result is 0 whatever RenderFrame does.
int32_t UIHost::UIWrapper::Render()
{
    m_Host->m_UI->RenderFrame();
    return 0;
}

void UIHost::UIWrapper::SetVisible(bool visible)
{
    m_Host->m_UI->SetVisible(visible);
}

bool UIHost::UIWrapper::IsVisible()
{
    return m_Host->m_UI->IsVisible();
}

// Keys and characters are not passed on; both are reported as unhandled.
bool UIHost::UIWrapper::OnKey(int32_t, int32_t)
{
    return false;
}

bool UIHost::UIWrapper::OnChar(int32_t)
{
    return false;
}

bool UIHost::UIWrapper::OnPointer(int32_t x, int32_t y, int32_t button, int32_t action, int32_t device)
{
    return m_Host->m_UI->OnPointer(x, y, button, action, device);
}

bool UIHost::UIWrapper::OnPointerMove(int32_t x, int32_t y)
{
    return m_Host->m_UI->OnPointerMove(x, y);
}

void UIHost::UIWrapper::SetEventHandler(IUIEventHandler* handler)
{
    m_Host->m_UI->SetEventHandler(handler);
}

IUIEventHandler* UIHost::UIWrapper::GetEventHandler()
{
    return m_Host->m_UI->GetEventHandler();
}

// On failure the partly filled host is destroyed here, so the destructor has to cope with a null
// m_UI.
std::unique_ptr<UIHost> UIHost::Create(Client* client, std::shared_ptr<UI> ui)
{
    std::unique_ptr<UIHost> host(new UIHost());
    if (!host->Initialize(client, std::move(ui)))
        return nullptr;
    return host;
}

bool UIHost::Initialize(Client* client, std::shared_ptr<UI> ui)
{
    if (client == nullptr || !client->GetPromoClient() || !ui)
        return false;
    m_PromoClient = client->GetPromoClient();
    m_Client = client;
    m_Display = ui->GetDisplay();
    m_Context = GfxContext::Create(m_Display);
    if (!m_Context)
        return false;
    m_UI = std::move(ui);
    m_Wrapper = std::make_unique<UIWrapper>(this);
    // Attached last, so the context and the wrapper are in place if the UI asks its host for them.
    return m_UI->SetHost(this);
}

UIHost::~UIHost()
{
    // The UI is shared and may outlive the host, so it is detached first, while the drawing
    // context still exists.
    if (m_UI)
        m_UI->SetHost(nullptr);
    m_Wrapper.reset();
    m_UI.reset();
    m_Display = nullptr;
    m_Context.reset();
    m_PromoClient.reset();
}

void UIHost::Pause()
{
    if (m_UI)
        m_UI->Pause();
}

void UIHost::Resume()
{
    if (m_UI)
        m_UI->Resume();
}
} // namespace nbx
