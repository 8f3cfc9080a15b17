/*
 * Answers the library's questions about its host: names and folders are stored once by the
 * constructor, while the screen size is asked from the game at each call, so a resize needs no
 * notification here.
 */
#include "Plugin/promo/ZelvaHost.h"

#include "Plugin/promo/ZelvaDelegates.h"

namespace nbx
{
ZelvaHost::ZelvaHost(const nb::string& clientId, const nb::string& dataFolder, const nb::string& cacheFolder,
                     const nb::string& applicationFolder)
{
    SetCompanyName("Hollowbranch");
    SetProductName("NimboPromo");
    SetApplicationName(clientId);
    SetDataFolder(dataFolder);
    SetCacheFolder(cacheFolder);
    SetApplicationFolder(applicationFolder);
}

int ZelvaHost::GetScreenWidth() const
{
    return ZelvaDelegates::Get().GetScreenWidth();
}

int ZelvaHost::GetScreenHeight() const
{
    return ZelvaDelegates::Get().GetScreenHeight();
}
} // namespace nbx
