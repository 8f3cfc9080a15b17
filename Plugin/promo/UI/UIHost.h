#pragma once
// Ties one UI to the client, its drawing context and the handle the game holds. The client owns
// the host; releasing the handle destroys it (the UI releases its resources first).
#include <memory>

#include "Plugin/kernel/Host/DisplayTypes.h"
#include "Plugin/promo/UI/IUI.h"

namespace nbx
{
class Client;
class GfxContext;
class IDisplay;
class PromoClient;
class UI;

class UIHost : private NonCopyable
{
public:
    // The handle given to the game: forwards every operation to the host's UI.
    class UIWrapper : public IUI
    {
    public:
        explicit UIWrapper(UIHost* host) : m_Host(host) {}
        void Dismiss() override;
        int32_t Render() override;
        void SetVisible(bool visible) override;
        bool IsVisible() override;
        bool OnKey(int32_t key, int32_t state) override;
        bool OnChar(int32_t character) override;
        bool OnPointer(int32_t x, int32_t y, int32_t button, int32_t action, int32_t device) override;
        bool OnPointerMove(int32_t x, int32_t y) override;
        void SetEventHandler(IUIEventHandler* handler) override;
        IUIEventHandler* GetEventHandler() override;

    private:
        UIHost* m_Host;
    };

    // Empty when the client has no promotion client, the UI is null or cannot load its resources.
    static std::unique_ptr<UIHost> Create(Client* client, std::shared_ptr<UI> ui);
    ~UIHost();

    IUI* GetWrapper() const { return m_Wrapper.get(); }
    const std::shared_ptr<UI>& GetUI() const { return m_UI; }
    const std::shared_ptr<GfxContext>& GetContext() const { return m_Context; }
    void Pause();
    void Resume();

private:
    UIHost() = default;
    bool Initialize(Client* client, std::shared_ptr<UI> ui);

    Client* m_Client = nullptr;
    std::shared_ptr<PromoClient> m_PromoClient;
    IDisplay* m_Display = nullptr;
    std::shared_ptr<GfxContext> m_Context;
    std::shared_ptr<UI> m_UI;
    std::unique_ptr<UIWrapper> m_Wrapper;
};
} // namespace nbx
