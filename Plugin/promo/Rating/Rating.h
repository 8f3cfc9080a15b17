#pragma once
// The rating service: asks the player to rate the game and opens the package's rating page.
// The category "Rating" of the user settings remembers whether the player rated, whether they
// asked never to be prompted again, and whether the first prompt (rate, later) was already
// requested; later prompts also offer "never". Everything runs on the game's main thread.
#include <memory>

#include "Plugin/kernel/Utilities/AlertDialog.h"
#include "Plugin/promo/Rating/IRating.h"

namespace nbx
{
class UserSettings;

class Rating : public IRating
{
public:
    static std::unique_ptr<IRating> Create();
    ~Rating() override;

    // Opens the rating page; "WasRated" becomes true once it opened.
    void Rate() override;
    // Nothing once rated or "never" was chosen; otherwise the prompt through the alert dialog.
    void ShowRatePrompt() override;
    bool WasRated() override;
    // Back to a fresh installation's answers.
    void Reset() override;
    // "link.rate.rate_url" of the current promotion context; empty without either.
    nbprv::Uri GetRateUrl() override;

    // The dialog's buttons: 0 rate, 1 later, 2 never.
    void OnPromptButton(std::shared_ptr<nbprv::IAlertDialog> dialog, nbprv::AlertButton::Type button);
    // The fallback alert's buttons: 0 rate; 1 never when neverOffered, else later.
    void OnAlertButton(int32_t index, bool neverOffered);

private:
    Rating();
    bool GetFlag(const char* key, bool defaultValue);
    void SetFlag(const char* key, bool value);

    std::shared_ptr<UserSettings> m_Settings;
    // Held weakly by the prompt's callbacks: an answer given after the service is gone is dropped.
    std::shared_ptr<Rating*> m_Self;
};
} // namespace nbx
