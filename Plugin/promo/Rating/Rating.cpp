#include "Plugin/promo/Rating/Rating.h"

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Shell.h"
#include "Plugin/kernel/Utilities/HostServices.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace nbx
{
namespace
{
const char kWasRated[] = "WasRated";
const char kNeverPromptAgain[] = "NeverPromptAgain";
const char kFirstPrompt[] = "FirstPrompt";
const char kCannotResolve[] = "Failed to rate application. Cannot resolve rate URL.";
const char kNoContext[] = "Internal Error: Failed to acquire resource lock.";

std::shared_ptr<const PromoContext> GetPromoContext()
{
    Client* client = GetClient();
    const std::shared_ptr<PromoClient> promo = client != nullptr ? client->GetPromoClient() : nullptr;
    return promo ? promo->GetContext() : nullptr;
}

nb::string TextOf(const PromoContext* context, const char* id)
{
    Resource* resource = FindResource(context, id);
    TextResource* text = resource != nullptr ? resource->AsText() : nullptr;
    return text != nullptr ? text->GetText() : nb::string();
}
} // namespace

std::unique_ptr<IRating> Rating::Create()
{
    return std::unique_ptr<IRating>(new Rating());
}

Rating::Rating() : m_Self(std::make_shared<Rating*>(this))
{
    if (std::shared_ptr<UserSettings> settings = GetUserSettings())
        m_Settings = settings->GetCategory("Rating");
}

Rating::~Rating() = default;

bool Rating::GetFlag(const char* key, bool defaultValue)
{
    return m_Settings ? m_Settings->GetBool(key, defaultValue) : defaultValue;
}

void Rating::SetFlag(const char* key, bool value)
{
    if (m_Settings)
        m_Settings->SetBool(key, value);
}

nbprv::Uri Rating::GetRateUrl()
{
    const std::shared_ptr<const PromoContext> context = GetPromoContext();
    if (!context)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Rating::GetRateUrl", 0, "%s", kNoContext);
        return nbprv::Uri();
    }
    Resource* resource = FindResource(context.get(), "link.rate.rate_url");
    LinkResource* link = resource != nullptr ? resource->AsLink() : nullptr;
    return link != nullptr ? link->GetUri() : nbprv::Uri();
}

void Rating::Rate()
{
    const nbprv::Uri url = GetRateUrl();
    if (url.IsEmpty())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Rating::Rate", 0, "%s", kCannotResolve);
        nbprv::Util::ShowAlert("Empty rate URL", kCannotResolve, "Ok");
        return;
    }
    const nb::string text = url.ToString();
    if (!nbprv::Internal::OpenUrl(text, true))
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Rating::Rate", 0,
                        "Failed to rate application. Cannot open URL \"%s\".", text.c_str());
        return;
    }
    SetFlag(kWasRated, true);
}

void Rating::ShowRatePrompt()
{
    if (m_Settings && (GetFlag(kNeverPromptAgain, false) || GetFlag(kWasRated, false)))
        return;
    nbprv::LogTrace(__FILE__, __LINE__, "nbx::Rating::ShowRatePrompt", 0, "Showing rating prompt...");
    const std::shared_ptr<const PromoContext> context = GetPromoContext();
    if (!context)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Rating::ShowRatePrompt", 0, "%s", kNoContext);
        return;
    }
    const nb::string title = TextOf(context.get(), "text.rate.title");
    const nb::string message = TextOf(context.get(), "text.rate.message");
    const nb::string rate = TextOf(context.get(), "text.rate.button_rate");
    const nb::string later = TextOf(context.get(), "text.rate.button_later");
    const nb::string never = TextOf(context.get(), "text.rate.button_never");
    const bool first = GetFlag(kFirstPrompt, true);

    const std::weak_ptr<Rating*> self = m_Self;
    std::shared_ptr<nbprv::IAlertDialog> dialog = nbprv::CreateAlertDialog();
    if (dialog)
    {
        dialog->SetTitle(title.c_str());
        dialog->SetMessage(message.c_str());
        dialog->SetButton(0, rate.c_str());
        dialog->SetButton(1, later.c_str());
        if (!first)
            dialog->SetButton(2, never.c_str());
        dialog->SetCallback(
            [self](std::shared_ptr<nbprv::IAlertDialog> shown, nbprv::AlertButton::Type button)
            {
                if (std::shared_ptr<Rating*> alive = self.lock())
                    (*alive)->OnPromptButton(std::move(shown), button);
            });
        dialog->Show();
    }
    else
    {
        auto callback = [self, first](int index)
        {
            if (std::shared_ptr<Rating*> alive = self.lock())
                (*alive)->OnAlertButton(index, !first);
        };
        if (first)
            nbprv::Util::ShowAlert(callback, title.c_str(), message.c_str(), rate.c_str(), later.c_str());
        else
            nbprv::Util::ShowAlert(callback, title.c_str(), message.c_str(), rate.c_str(), never.c_str(),
                                   later.c_str());
    }
    dialog.reset();
    if (first)
        SetFlag(kFirstPrompt, false);
}

void Rating::OnPromptButton(std::shared_ptr<nbprv::IAlertDialog> /*dialog*/, nbprv::AlertButton::Type button)
{
    if (button == nbprv::AlertButton::First)
        Rate();
    else if (button == nbprv::AlertButton::Third)
        SetFlag(kNeverPromptAgain, true);
}

void Rating::OnAlertButton(int32_t index, bool neverOffered)
{
    if (index == 0)
        Rate();
    else if (index == 1 && neverOffered)
        SetFlag(kNeverPromptAgain, true);
}

bool Rating::WasRated()
{
    return GetFlag(kWasRated, false);
}

void Rating::Reset()
{
    SetFlag(kWasRated, false);
    SetFlag(kFirstPrompt, true);
    SetFlag(kNeverPromptAgain, false);
}
} // namespace nbx
