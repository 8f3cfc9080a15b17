#pragma once
// The services of the embedding application, as the kernel and the promotion library use them.
// The slot order of IHost is fixed; BaseHost gives the default answer of every slot except the
// window handle and the screen size.
#include <cstdlib>
#include <functional>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class INetworkStatus;
class IAlertDialog;
class IHttpRequest;

class IHost : private NonCopyable
{
public:
    /* 0 */ virtual ~IHost() = default;
    /* 1 */ virtual void SetApplicationName(const nb::string& name) = 0;
    /* 2 */ virtual void SetProductName(const nb::string& name) = 0;
    /* 3 */ virtual void SetCompanyName(const nb::string& name) = 0;
    // The last, second and first component of the per-user folders.
    /* 4 */ virtual const nb::string& GetApplication() const = 0;
    /* 5 */ virtual const nb::string& GetProduct() const = 0;
    /* 6 */ virtual const nb::string& GetCompany() const = 0;
    // True keeps data and cache in the folders "data" and "cache" beside the executable.
    /* 7 */ virtual bool UseLocalFolders() const = 0;
    // The native handle of the application's main window, or null.
    /* 8 */ virtual void* GetWindowHandle() const = 0;
    /* 9 */ virtual int GetScreenWidth() const = 0;
    /* 10 */ virtual int GetScreenHeight() const = 0;
    /* 11 */ virtual void SetDataFolder(const nb::string& folder) = 0;
    // Empty means the kernel's default folder.
    /* 12 */ virtual const nb::string& GetDataFolder() const = 0;
    /* 13 */ virtual void SetCacheFolder(const nb::string& folder) = 0;
    /* 14 */ virtual const nb::string& GetCacheFolder() const = 0;
    /* 15 */ virtual void SetApplicationFolder(const nb::string& folder) = 0;
    // The folder of the shipped promotion files; empty means the executable's folder.
    /* 16 */ virtual const nb::string& GetApplicationFolder() const = 0;
    // Optional factories: an empty pointer makes the kernel use its own implementation.
    /* 17 */ virtual std::shared_ptr<INetworkStatus> CreateNetworkStatus() = 0;
    /* 18 */ virtual std::shared_ptr<IAlertDialog> CreateAlertDialog() = 0;
    /* 19 */ virtual std::shared_ptr<IHttpRequest> CreateHttpRequest() = 0;
    // True when the host opened the URL itself; false lets the kernel open it.
    /* 20 */ virtual bool OpenUrl(const char* url, bool flag) = 0;
    /* 21 */ virtual bool CanComposeEmail() const = 0;
    // recipient may be null. True when the host opened an e-mail with these texts.
    /* 22 */ virtual bool ComposeEmail(const char* recipient, const char* subject, const char* body) = 0;
    // Asked only when no network-status object could be made.
    /* 23 */ virtual bool IsNetworkAvailable() = 0;
    // True when the host shows the alert itself and will call the callback with the position
    // (0 to 2) of the pressed button; false makes the kernel show its own dialog.
    /* 24 */ virtual bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message,
                                    int buttonCount, const char* const* buttons) = 0;
    /* 25 */ virtual bool Reserved25() = 0;
    /* 26 */ virtual std::shared_ptr<void> Reserved26(const char* argument) = 0;
    /* 27 */ virtual void Reserved27(std::shared_ptr<void> object) = 0;
    /* 28 */ virtual void Reserved28(const char* argument) = 0;
    /* 29 */ virtual int Reserved29() = 0;
    // The host's identifier of the device; empty when it has none.
    /* 30 */ virtual nb::string GetUniqueDeviceId() = 0;
    /* 31 */ virtual nb::string GetDeviceString2() = 0;
    /* 32 */ virtual nb::string GetDeviceString3() = 0;
    /* 33 */ virtual void Reserved33(const char* argument) = 0;
    /* 34 */ virtual void Reserved34(const char* argument) = 0;
    /* 35 */ virtual int Reserved35() = 0;
    // Ends the process with the code; does not return.
    /* 36 */ virtual void Exit(int exitCode) = 0;
};

// The default host: keeps the six texts and gives the default answer of every slot except the
// window handle and the screen size, which stay to the subclass.
template <class TInterface = IHost> class BaseHost : public TInterface
{
public:
    ~BaseHost() override = default;
    void SetApplicationName(const nb::string& name) override { m_Application = name; }
    void SetProductName(const nb::string& name) override { m_Product = name; }
    void SetCompanyName(const nb::string& name) override { m_Company = name; }
    const nb::string& GetApplication() const override { return m_Application; }
    const nb::string& GetProduct() const override { return m_Product; }
    const nb::string& GetCompany() const override { return m_Company; }
    bool UseLocalFolders() const override { return false; }
    void SetDataFolder(const nb::string& folder) override { m_DataFolder = folder; }
    const nb::string& GetDataFolder() const override { return m_DataFolder; }
    void SetCacheFolder(const nb::string& folder) override { m_CacheFolder = folder; }
    const nb::string& GetCacheFolder() const override { return m_CacheFolder; }
    void SetApplicationFolder(const nb::string& folder) override { m_ApplicationFolder = folder; }
    const nb::string& GetApplicationFolder() const override { return m_ApplicationFolder; }
    std::shared_ptr<INetworkStatus> CreateNetworkStatus() override { return {}; }
    std::shared_ptr<IAlertDialog> CreateAlertDialog() override { return {}; }
    std::shared_ptr<IHttpRequest> CreateHttpRequest() override { return {}; }
    bool OpenUrl(const char*, bool) override { return false; }
    bool CanComposeEmail() const override { return false; }
    bool ComposeEmail(const char*, const char*, const char*) override { return false; }
    bool IsNetworkAvailable() override { return true; }
    // The callback copy is destroyed without being called.
    bool ShowAlert(std::function<void(int)>, const char*, const char*, int, const char* const*) override
    {
        return false;
    }
    bool Reserved25() override { return false; }
    std::shared_ptr<void> Reserved26(const char*) override { return {}; }
    void Reserved27(std::shared_ptr<void>) override {}
    void Reserved28(const char*) override {}
    int Reserved29() override { return 0; }
    nb::string GetUniqueDeviceId() override { return {}; }
    nb::string GetDeviceString2() override { return {}; }
    nb::string GetDeviceString3() override { return {}; }
    void Reserved33(const char*) override {}
    void Reserved34(const char*) override {}
    int Reserved35() override { return 0; }
    void Exit(int exitCode) override { std::exit(exitCode); }

private:
    nb::string m_Application;
    nb::string m_Product;
    nb::string m_Company;
    nb::string m_DataFolder;
    nb::string m_CacheFolder;
    nb::string m_ApplicationFolder;
};
} // namespace nbprv
