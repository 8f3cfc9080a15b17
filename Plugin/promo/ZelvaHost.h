#pragma once
// The game as the library's host: fixed company and product names, the client id and folders
// given to NbPromo_Initialize, and the screen size from the game's delegates 0 and 1.
#include "Plugin/kernel/Host/IHost.h"

namespace nbx
{
class ZelvaHost : public nbprv::BaseHost<nbprv::IHost>
{
public:
    ZelvaHost(const nb::string& clientId, const nb::string& dataFolder, const nb::string& cacheFolder,
              const nb::string& applicationFolder);

    // No window of the game is known to the library.
    void* GetWindowHandle() const override { return nullptr; }
    int GetScreenWidth() const override;
    int GetScreenHeight() const override;
};
} // namespace nbx
