/*
 * Puts a thin layer between the game and the embedding platform: most calls fetch the registered
 * host afresh and pass the request on, and a missing host gives a fixed fallback answer. Web pages
 * and alerts go to the host first and reach the kernel's own implementation when the host
 * declines, while the network check asks the kernel's status object before the host. The device
 * identifier is the one value that persists, in the default SQLite store. The short alert
 * overloads pack their button texts into an array and end in the one full ShowAlert.
 */
#include "Plugin/kernel/Utilities/HostServices.h"

#include <cstdlib>

#include "Plugin/kernel/Database/SqliteStore.h"
#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Network/NetworkStatus.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Platform/Shell.h"
#include "Plugin/kernel/Utilities/AlertDialog.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
namespace Util
{
namespace
{
// Together with the name below this is the storage key of the identifier; changing either one
// makes existing installations look new and get another GUID.
const char kCategory[] = "Kernel";
const char kDeviceIdName[] = "GetUniqueDeviceId";
} // namespace

nb::string GetUniqueDeviceId()
{
    nb::string id;
    // The host's value survives only when no store opens; otherwise the stored text, or a new
    // GUID, replaces it.
    if (IHost* host = HostInterface::GetHost())
        id = host->GetUniqueDeviceId();
    if (std::shared_ptr<SqliteStore> store = SqliteStore::GetDefaultStore())
    {
        id = store->GetString(kCategory, kDeviceIdName, "");
        // The empty default stands for "nothing stored yet", so an entry holding an empty text is
        // replaced as well.
        if (id.empty())
        {
            // The GUID's bytes in memory order: its three numeric fields little-endian.
            const Internal::Guid guid = Internal::NewGuid();
            // Memory order means that a first GUID field of 0x12345678 starts the text with
            // "78563412", not with the usual printed form.
            id = ToHexString(&guid, sizeof(guid));
            store->SetString(kCategory, kDeviceIdName, id.c_str());
        }
    }
    return id;
}

nb::string GetDeviceString2()
{
    IHost* host = HostInterface::GetHost();
    return host ? host->GetDeviceString2() : nb::string();
}

nb::string GetDeviceString3()
{
    IHost* host = HostInterface::GetHost();
    return host ? host->GetDeviceString3() : nb::string();
}

bool OpenUrl(const char* url, bool flag)
{
    IHost* host = HostInterface::GetHost();
    if (!host)
        return false;
    // The host sees the pointer as given, null included; only the kernel's opener gets a null
    // turned into an empty string.
    if (host->OpenUrl(url, flag))
        return true;
    return Internal::OpenUrl(url != nullptr ? nb::string(url) : nb::string(), flag);
}

bool CanComposeEmail()
{
    IHost* host = HostInterface::GetHost();
    return host && host->CanComposeEmail();
}

bool ComposeEmail(const char* recipient, const char* subject, const char* body)
{
    IHost* host = HostInterface::GetHost();
    return host && host->ComposeEmail(recipient, subject, body);
}

bool ComposeEmail(const char* subject, const char* body)
{
    return ComposeEmail(nullptr, subject, body);
}

bool IsNetworkAvailable()
{
    // When a status object exists its answer is final, even "not connected"; the host is asked
    // only if none could be created.
    if (std::shared_ptr<INetworkStatus> status = CreateNetworkStatus())
        return status->IsConnected();
    IHost* host = HostInterface::GetHost();
    // With nobody to ask, the network counts as available, so callers go ahead and try.
    return host ? host->IsNetworkAvailable() : true;
}

bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, int buttonCount,
               const char* const* buttons)
{
    IHost* host = HostInterface::GetHost();
    if (!host)
        return false;
    // The callback is passed on without std::move because the dialog below still needs it if the
    // host declines.
    if (host->ShowAlert(callback, title, message, buttonCount, buttons))
        return true;
    std::shared_ptr<IAlertDialog> dialog = CreateAlertDialog();
    if (!dialog)
        return false;
    if (title != nullptr)
        dialog->SetTitle(title);
    if (message != nullptr)
        dialog->SetMessage(message);
    // A null array gives each button a null text; a non-null one must hold at least buttonCount
    // entries.
    for (int i = 0; i < buttonCount; ++i)
        dialog->SetButton(i, buttons != nullptr ? buttons[i] : nullptr);
    dialog->SetButtonOrder(1);
    // An empty callback must not be wrapped: the lambda itself would count as callable, and a
    // button press would then throw std::bad_function_call.
    if (callback)
    {
        dialog->SetCallback([callback](std::shared_ptr<IAlertDialog>, AlertButton::Type position)
                            { callback(static_cast<int>(position)); });
    }
    return dialog->Show();
}

bool ShowAlert(const char* title, const char* message, int buttonCount, const char* const* buttons)
{
    return ShowAlert(std::function<void(int)>(), title, message, buttonCount, buttons);
}

bool ShowAlert(const char* title, const char* message, const char* button1)
{
    // The literal count passed along must match the array's length, here and in the overloads
    // below.
    const char* buttons[] = {button1};
    return ShowAlert(std::function<void(int)>(), title, message, 1, buttons);
}

bool ShowAlert(const char* title, const char* message, const char* button1, const char* button2)
{
    const char* buttons[] = {button1, button2};
    return ShowAlert(std::function<void(int)>(), title, message, 2, buttons);
}

bool ShowAlert(const char* title, const char* message, const char* button1, const char* button2,
               const char* button3)
{
    const char* buttons[] = {button1, button2, button3};
    return ShowAlert(std::function<void(int)>(), title, message, 3, buttons);
}

bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, const char* button1)
{
    const char* buttons[] = {button1};
    return ShowAlert(std::move(callback), title, message, 1, buttons);
}

bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, const char* button1,
               const char* button2)
{
    const char* buttons[] = {button1, button2};
    return ShowAlert(std::move(callback), title, message, 2, buttons);
}

bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, const char* button1,
               const char* button2, const char* button3)
{
    const char* buttons[] = {button1, button2, button3};
    return ShowAlert(std::move(callback), title, message, 3, buttons);
}

bool Dispatch(std::function<void()> work, uint32_t delay)
{
    return Internal::Dispatch(std::move(work), delay);
}

void* AlignedAlloc(size_t size, size_t alignment)
{
    // A power of two shares no bit with its predecessor: 16 & 15 is 0 and passes, 24 & 23 is 16
    // and is refused. Zero needs its own test because 0 & anything is 0.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // posix_memalign accepts only powers of two that are multiples of the pointer size, so with
    // 8-byte pointers a request for 4 becomes 8.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* block = nullptr;
    // The error comes back as the return value, not through errno, and block is used only after a
    // 0.
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

void AlignedFree(void* block)
{
    // Memory from posix_memalign is released with plain free, which ignores null.
    std::free(block);
}
} // namespace Util
} // namespace nbprv
