/*
 * Keeps a promotion configuration and package on disk and in memory, and replaces them with
 * downloaded ones while readers may be using them. Creation loads both from the cache or from
 * shipped files and pairs them in a context. Refresh starts one update service for each; their
 * status callbacks lead to accepting a configuration, staging a package on a task, or retrying at
 * the default address. An update goes in when no reader holds the context from GetContext;
 * otherwise it waits until the last reader lets go. m_Lock guards the shared state and is
 * re-entered on the same thread, while services must be destroyed outside it.
 */
#include "Plugin/promo/CrossPromotion/PromoClient.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/UriBuilder.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Utilities/Image.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Plugin/promo/Archives/Archive.h"
#include "Plugin/promo/Archives/ArchiveProcessor.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoConfig.h"
#include "Plugin/promo/CrossPromotion/PromoPackage.h"
#include "Plugin/promo/Reporting/Reporting.h"
#include "Plugin/promo/Resources/Resource.h"
#include "Plugin/promo/UI/CompositeImage.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace nbx
{
namespace
{
using ListenerList = std::vector<std::pair<const void*, PromoClient::Listener>>;

// Keys in the client's settings category: the accepted configuration's text, and the addresses
// where the next configuration and package checks go. They carry the update state from one run to
// the next.
constexpr const char* kConfigKey = "Config";
constexpr const char* kConfigNextUriKey = "Config.NextUri";
constexpr const char* kPackageNextUriKey = "Package.NextUri";

// Shared by all clients of the process. The size limit is read anew at each configuration check,
// so a change takes effect from the next check on.
std::atomic<uint64_t> g_MaximumConfigSize{PromoClient::kDefaultMaximumConfigSize};
std::mutex g_AddressLock;
nb::string g_ServiceAddress = PromoClient::kDefaultServiceAddress;

// Removes every entry registered under the key, so one call undoes repeated registrations by the
// same owner.
void RemoveKey(ListenerList& list, const void* key)
{
    list.erase(
        std::remove_if(list.begin(), list.end(), [key](const auto& entry) { return entry.first == key; }),
        list.end());
}

// The list is copied under the lock and the callbacks run after it is released, so a listener may
// add or remove listeners from within its call. A listener removed while a pass is running can
// still be called once from the copy. Empty callbacks are skipped.
void Notify(nbprv::CriticalSection& lock, const ListenerList& list)
{
    ListenerList copy;
    {
        nbprv::ScopedCriticalSection guard(lock);
        copy = list;
    }
    for (const auto& entry : copy)
        if (entry.second)
            entry.second();
}

bool IsHttp(const nbprv::Uri& uri)
{
    return uri.GetScheme() == "http" || uri.GetScheme() == "https";
}

nb::wstring Native(const nb::string& path)
{
    return nbprv::Internal::ToNativePath(path);
}

// The path of name in the process's current directory; empty when that cannot be asked.
nb::string InCurrentDirectory(const nb::string& name)
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return {};
    return (current / name).string();
}

// Extraction writes into existing folders only: create, inside the staging folder, the folders
// the archive's names need. Names that would leave the folder are left to the extraction, which
// refuses them.
void CreateFoldersFor(const std::shared_ptr<Archive>& archive, const nb::string& folder,
                      const ArchiveProcessor::NameFilter& wanted)
{
    for (Archive::Iterator it = archive->CreateIterator(); !it.IsEnd(); ++it)
    {
        const nb::string name = *it;
        // Names without a separator land directly in the staging folder and need no subfolder. The
        // filter is the one the extraction uses, so unlisted names leave no empty folders behind.
        if (name.find_first_of("/\\") == nb::string::npos || !wanted(name.c_str()))
            continue;
        nb::string path;
        if (!Archive::CombineInside(folder, name.c_str(), path))
            continue;
        // Cuts the file name off: for "img/a/x.png" the folders up to "img/a" are created inside
        // the staging folder.
        const size_t slash = path.find_last_of('/');
        if (slash != nb::string::npos)
            nbprv::Internal::CreateDirectories(Native(path.substr(0, slash)));
    }
}

// The dashboard and the drawing objects open the files that image and font resources name, and
// the sources that a composite image's description names. Only listed files are installed, so a
// resource that names another one would find nothing: say so.
void WarnOfUnlistedResourceFiles(const PromoManifest& manifest, const std::set<nb::string>& listed,
                                 const std::shared_ptr<Archive>& archive)
{
    // A composite description is a few hundred bytes of JSON; larger files are pictures.
    constexpr uint32_t kCompositeDescriptionSize = 64 * 1024;
    // Checks one file name of a resource. An unlisted file is reported and not opened; a listed
    // image is opened further on to see whether it is a composite description whose sources need
    // the same check.
    auto check = [&](const Resource& resource, const nb::string& file, bool image)
    {
        if (file.empty())
            return;
        if (listed.count(file) == 0)
        {
            nbprv::LogWarning(__FILE__, __LINE__, "nbx::PromoClient::StagePackageUpdate", 0,
                              "PromoClient: Resource \"%s\" names \"%.256s\", which the package's file list "
                              "does not hold; it is not installed.",
                              resource.GetId().c_str(), file.c_str());
            return;
        }
        if (!image)
            return;
        std::shared_ptr<nbprv::IStream> stream = archive->OpenStream(file.c_str());
        nbprv::Util::ImageInfo probed;
        // Whatever is larger than 65536 bytes or is recognised as a picture cannot be a
        // description. The probe has read from the stream, so it is rewound before the composite
        // reader starts.
        if (!stream || stream->GetLength() > kCompositeDescriptionSize ||
            nbprv::Util::ProbeImage(stream, probed) || !stream->Seek(0, nbprv::SeekOrigin::Begin))
            return;
        CompositeImage composite;
        if (!composite.Read(stream).first)
            return;
        for (const nb::string& source : composite.GetDistinctSources())
            if (listed.count(source) == 0)
                nbprv::LogWarning(
                    __FILE__, __LINE__, "nbx::PromoClient::StagePackageUpdate", 0,
                    "PromoClient: Resource \"%s\" composes \"%.256s\", which the package's file "
                    "list does not hold; it is not installed.",
                    resource.GetId().c_str(), source.c_str());
    };
    for (const std::shared_ptr<Resource>& resource : manifest.GetResources())
    {
        if (!resource)
            continue;
        std::vector<Resource::DescriptorPtr> descriptors;
        // The default descriptor is checked together with the others. A null descriptor does no
        // harm here, since dynamic_cast of a null pointer gives null and both branches are
        // skipped.
        descriptors.push_back(resource->GetDefaultDescriptor());
        for (const auto& entry : resource->GetDescriptors())
            descriptors.push_back(entry.second);
        for (const Resource::DescriptorPtr& descriptor : descriptors)
        {
            if (const auto* image = dynamic_cast<const ImageResource::ImageDescriptor*>(descriptor.get()))
                check(*resource, image->fileName, true);
            else if (const auto* font = dynamic_cast<const FontResource::FontDescriptor*>(descriptor.get()))
                for (const nb::string& name : font->fontNames)
                    check(*resource, name, false);
        }
    }
}
} // namespace

// m_Resources points into the manifest that m_Package owns, so the context must keep its package
// for as long as the list is used. It may do so because a manifest does not change once it has
// been created.
PromoContext::PromoContext(std::shared_ptr<PromoConfig> config, std::shared_ptr<PromoPackage> package)
    : m_Config(std::move(config)), m_Package(std::move(package))
{
    if (m_Package && m_Package->GetManifest())
        m_Resources = &m_Package->GetManifest()->GetResources();
}

bool PromoClient::SetServiceAddress(const nb::string& address)
{
    const nbprv::Uri uri = nbprv::Uri::IsValid(address) ? nbprv::Uri(address) : nbprv::Uri();
    if (uri.IsEmpty() || !IsHttp(uri) || uri.GetHost().empty())
    {
        // This message calls GetServiceAddress, which takes g_AddressLock. The lock is a plain
        // std::mutex and cannot be taken twice by one thread, so it is acquired further down,
        // after this branch has returned.
        nbprv::LogError(__FILE__, __LINE__, "nbx::PromoClient::SetServiceAddress", 0,
                        "PromoClient: Invalid promotion service address \"%s\"; keeping \"%s\".",
                        address.c_str(), GetServiceAddress().c_str());
        return false;
    }
    // Running clients are not affected: Initialize copies the address, so a new one reaches only
    // clients that are created later.
    std::lock_guard<std::mutex> guard(g_AddressLock);
    g_ServiceAddress = uri.ToString();
    return true;
}

void PromoClient::SetMaximumConfigSize(uint64_t bytes)
{
    g_MaximumConfigSize.store(bytes);
}

uint64_t PromoClient::GetMaximumConfigSize()
{
    return g_MaximumConfigSize.load();
}

nb::string PromoClient::GetServiceAddress()
{
    std::lock_guard<std::mutex> guard(g_AddressLock);
    return g_ServiceAddress;
}

// Goes back to the default first, so an unset, empty or invalid variable leaves the default
// address and not one from an earlier call. The first lock has a scope of its own because
// SetServiceAddress takes the same mutex.
void PromoClient::ReadServiceAddressFromEnvironment()
{
    {
        std::lock_guard<std::mutex> guard(g_AddressLock);
        g_ServiceAddress = kDefaultServiceAddress;
    }
    const char* address = std::getenv(kServiceAddressVariable);
    if (address != nullptr && address[0] != 0)
        SetServiceAddress(address);
}

// The client has to be owned by a shared_ptr: GetContext and ScheduleRetry use weak_from_this(),
// which would otherwise give an empty pointer and leave released contexts and retries without
// effect.
std::shared_ptr<PromoClient> PromoClient::Create(const char* clientId)
{
    std::shared_ptr<PromoClient> client(new PromoClient());
    if (!client->Initialize(clientId))
        return {};
    return client;
}

PromoClient::PromoClient()
    : m_ConfigRetries(kRetryLimit), m_PackageRetries(kRetryLimit), m_Lock("PromoClient"),
      m_ListenerLock("PromoClient.Listeners"), m_Liveness(std::make_shared<int>(0))
{
}

PromoClient::~PromoClient()
{
    Finalize();
}

bool PromoClient::Initialize(const char* clientId)
{
    // m_ClientId is still empty when this returns, and Finalize takes that as a sign that there is
    // nothing to shut down.
    if (clientId == nullptr || clientId[0] == 0)
        return false;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Initialize", 0, "PromoClient: Creating...");
    // The settings, client identifier and service address have to be in place before loading:
    // LoadConfig and LoadPackage read stored values and build default addresses from them.
    if (std::shared_ptr<UserSettings> settings = GetUserSettings())
        m_Settings = settings->GetCategory("PromoClient");
    m_ClientId = clientId;
    m_ServiceAddress = GetServiceAddress();
    // The library's reporting service outlives its promotion client (the client is finalised
    // first), so it may be kept by pointer.
    if (Client* client = Client::Get())
        m_Reporting = dynamic_cast<Reporting*>(client->GetReporting());

    // File reading and digest checks run before the lock is taken; the lock covers just the moment
    // when the results become visible.
    std::shared_ptr<PromoConfig> config = LoadConfig();
    std::shared_ptr<PromoPackage> package = LoadPackage();
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Config = std::move(config);
        m_Package = std::move(package);
        SetContext(CreateContext());
    }
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Initialize", 0, "PromoClient: Created.");
    return true;
}

// Shuts down in a fixed order: retries, then services, then the staging task. It runs once,
// whether called directly or from the destructor. The caller must not hold m_Lock, because the
// services' callbacks need it to finish.
void PromoClient::Finalize()
{
    if (m_Finalized || m_ClientId.empty())
        return;
    m_Finalized = true;
    // Retry callbacks hold the liveness token while they run: wait until none does.
    std::shared_ptr<int> liveness;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        // With the token moved out, ScheduleRetry hands out an empty one, so retries queued from
        // now on find nothing to lock and return.
        liveness = std::move(m_Liveness);
    }
    while (liveness && liveness.use_count() > 1)
        std::this_thread::yield();
    liveness.reset();

    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Finalize", 0, "PromoClient: Finalizing...");
    // Cancelled before the services and the task are waited for, so that a running verification or
    // extraction can stop early and does not hold up the shutdown.
    m_Token.Cancel();
    // The services are destroyed outside the client lock: their destruction waits for their
    // callbacks, which take it.
    std::unique_ptr<UpdateService> configService;
    std::unique_ptr<UpdateService> packageService;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        // Emptying the members also tells a staging task that is still running that its service is
        // gone: StagePackageUpdate compares pointers under this lock and then installs nothing.
        configService = std::move(m_ConfigService);
        packageService = std::move(m_PackageService);
    }
    configService.reset();
    packageService.reset();
    Task<bool> task;
    {
        // The task is read after the services have ended, since a package callback may still have
        // assigned m_Task until then. Waiting is done outside the lock because the task takes it.
        nbprv::ScopedCriticalSection guard(m_Lock);
        task = m_Task;
    }
    task.Wait();
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::Finalize", 0, "PromoClient: Finalized.");
}

// The retry budgets are refilled here and nowhere else after construction, so automatic retries
// between two refreshes stay limited.
void PromoClient::Refresh()
{
    m_ConfigRetries = kRetryLimit;
    m_PackageRetries = kRetryLimit;
    UpdateConfig();
    UpdatePackage();
}

nb::string PromoClient::GetCacheFolder() const
{
    return nbprv::Internal::GetCacheFolder();
}

// ---------------------------------------------------------------------------------------------
// Service addresses

nbprv::Uri PromoClient::MakeDefaultUri(const char* path) const
{
    // Starts from the address copied in Initialize; if that is not valid, the builder starts from
    // an empty one.
    nbprv::UriBuilder builder(nbprv::Uri::IsValid(m_ServiceAddress) ? nbprv::Uri(m_ServiceAddress)
                                                                    : nbprv::Uri());
    builder.AppendPath(path, false);
    builder.AppendQuery("app_id", m_ClientId);
    builder.AppendQuery("package_id", 0);
    return builder.ToUri();
}

nbprv::Uri PromoClient::GetDefaultConfigUri() const
{
    return MakeDefaultUri(kConfigPath);
}

nbprv::Uri PromoClient::GetDefaultPackageUri() const
{
    return MakeDefaultUri(kPackagePath);
}

// Without settings nothing can be remembered, so the default address is used every time. That also
// means ScheduleRetry sees the default address already in use and does not retry.
nbprv::Uri PromoClient::GetNextUri(const char* key, const nbprv::Uri& fallback) const
{
    if (!m_Settings)
        return fallback;
    const nb::string text = m_Settings->GetString(key, fallback.ToString().c_str());
    // Only valid http(s) addresses are stored; anything else would end every later check.
    if (text.empty() || !nbprv::Uri::IsValid(text))
        return fallback;
    const nbprv::Uri uri(text);
    return IsHttp(uri) ? uri : fallback;
}

// Three outcomes: an empty address stores the fallback, an http or https address replaces the
// stored one, and any other scheme leaves the stored one as it was.
void PromoClient::SetNextUri(const char* key, const nbprv::Uri& uri, const nbprv::Uri& fallback)
{
    if (!m_Settings)
        return;
    // A document without a usable address would otherwise end every later check.
    if (uri.IsEmpty())
    {
        m_Settings->SetString(key, fallback.ToString().c_str());
        return;
    }
    // The transfer layer would follow file: and other schemes too: a downloaded document must
    // not steer the next request there.
    if (!IsHttp(uri))
    {
        nbprv::LogError(
            __FILE__, __LINE__, "nbx::PromoClient::SetNextUri", 0,
            "PromoClient: Ignoring update address \"%s\" (only http and https are used); keeping \"%s\".",
            uri.ToString().c_str(), m_Settings->GetString(key, fallback.ToString().c_str()).c_str());
        return;
    }
    m_Settings->SetString(key, uri.ToString().c_str());
}

nbprv::Uri PromoClient::GetConfigNextUri() const
{
    return GetNextUri(kConfigNextUriKey, GetDefaultConfigUri());
}

nbprv::Uri PromoClient::GetPackageNextUri() const
{
    return GetNextUri(kPackageNextUriKey, GetDefaultPackageUri());
}

void PromoClient::SetConfigNextUri(const nbprv::Uri& uri)
{
    SetNextUri(kConfigNextUriKey, uri, GetDefaultConfigUri());
}

void PromoClient::SetPackageNextUri(const nbprv::Uri& uri)
{
    SetNextUri(kPackageNextUriKey, uri, GetDefaultPackageUri());
}

// ---------------------------------------------------------------------------------------------
// Loading

nb::string PromoClient::ReadTextFile(const nb::string& path)
{
    if (path.empty() || !nbprv::File::Exists(path.c_str()))
        return {};
    std::shared_ptr<nbprv::FileStream> stream = nbprv::FileStream::OpenRead(path.c_str());
    std::shared_ptr<nbprv::IStreamReader> reader = nbprv::StreamReader::Create(stream, true);
    return reader ? reader->ReadToEnd() : nb::string();
}

// The application folder comes first here and the current directory second, the reverse of
// FindShippedPackage. The folder and the name are joined directly, so GetApplicationFolder has to
// end with a separator.
nb::string PromoClient::ReadShippedConfig() const
{
    const nb::string name = "xpromo-" + m_ClientId + ".json";
    nb::string text = ReadTextFile(nbprv::Util::ToString(nbprv::Internal::GetApplicationFolder()) + name);
    if (text.empty())
        text = ReadTextFile(InCurrentDirectory(name));
    return text;
}

// The text kept in the settings wins over the shipped one, which serves as the default when
// nothing is stored.
std::shared_ptr<PromoConfig> PromoClient::LoadConfig()
{
    const nb::string shipped = ReadShippedConfig();
    const nb::string text = m_Settings ? m_Settings->GetString(kConfigKey, shipped.c_str()) : shipped;
    std::shared_ptr<PromoConfig> config = PromoConfig::Create(this, text);
    if (!config)
    {
        // The stored text did not parse. The next address came with that text, so it is replaced
        // along with it, by the shipped configuration's address or by the default one.
        config = PromoConfig::Create(this, shipped);
        SetConfigNextUri(config ? config->GetUpdateUri() : GetDefaultConfigUri());
    }
    if (config)
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::LoadConfig", 0,
                          "PromoClient: Configuration of \"%s\" loaded.", config->GetApplicationId().c_str());
    else
        nbprv::LogWarning(__FILE__, __LINE__, "nbx::PromoClient::LoadConfig", 0,
                          "PromoClient: No configuration available.");
    return config;
}

// Looks for a zip in the current directory, then for a zip in the application folder, and last for
// an unpacked package folder there. The first hit is returned even if it later proves unusable;
// OpenPackage decides that and no other place is tried.
nb::string PromoClient::FindShippedPackage() const
{
    const nb::string name = "xpromo-" + m_ClientId + ".zip";
    const nb::string current = InCurrentDirectory(name);
    if (!current.empty() && nbprv::File::Exists(current.c_str()))
        return current;
    const nb::string application = nbprv::Util::ToString(nbprv::Internal::GetApplicationFolder());
    if (nbprv::File::Exists((application + name).c_str()))
        return application + name;
    if (nbprv::Internal::DirectoryExists(Native(application + kInstalledFolder)))
        return application + kInstalledFolder;
    return {};
}

// Opens a zip file or an unpacked folder alike. A non-null result has passed Verify, so callers
// can use its manifest and files without checking again. Missing paths and failed checks all come
// back as null.
std::shared_ptr<PromoPackage> PromoClient::OpenPackage(const nb::string& path) const
{
    if (path.empty() ||
        (!nbprv::Internal::FileExists(Native(path)) && !nbprv::Internal::DirectoryExists(Native(path))))
        return {};
    std::shared_ptr<Archive> archive = Archive::Create(path);
    if (!archive)
        return {};
    // A zip that holds one name twice would install one file and verify another: refused.
    if (const ZipArchive* zip = dynamic_cast<const ZipArchive*>(archive.get()))
    {
        std::set<nb::string> names;
        for (const nbprv::ZipEntry& entry : zip->GetEntries())
        {
            // insert reports false for a name that is already in the set: with "a", "b", "a" the
            // third entry is refused. The check covers zips alone, since a folder cannot hold one
            // name twice.
            if (!names.insert(entry.name).second)
            {
                nbprv::LogError(__FILE__, __LINE__, "nbx::PromoClient::OpenPackage", 0,
                                "PromoClient: Package \"%s\" holds \"%.256s\" more than once.", path.c_str(),
                                entry.name.c_str());
                return {};
            }
        }
    }
    std::shared_ptr<PromoPackage> package = PromoPackage::Create(archive);
    // The check stops when the client is destroyed: a package it did not finish is not judged.
    if (package && !package->Verify(m_Token))
    {
        if (!m_Token.IsCancelled())
            nbprv::LogError(__FILE__, __LINE__, "nbx::PromoClient::OpenPackage", 0,
                            "PromoClient: Package \"%s\" does not match its manifest.", path.c_str());
        package.reset();
    }
    return package;
}

// Prefers the package installed by an earlier update. Falling back to the shipped one also moves
// the next address, because the stored address followed on from the package that could not be
// opened.
std::shared_ptr<PromoPackage> PromoClient::LoadPackage()
{
    const nb::string installed = GetCacheFolder() + kInstalledFolder;
    std::shared_ptr<PromoPackage> package = OpenPackage(installed);
    if (!package)
    {
        // OpenPackage also gives null when cancellation cut its check short. That says nothing
        // about the files, so the installed folder is cleared only if the token is not cancelled.
        if (nbprv::Internal::DirectoryExists(Native(installed)) && !m_Token.IsCancelled())
            nbprv::Internal::DeleteDirectory(Native(installed), false);
        const nb::string shipped = FindShippedPackage();
        package = OpenPackage(shipped);
        // A shipped manifest without an update address passes an empty one, which SetNextUri turns
        // into the default address.
        SetPackageNextUri(package ? package->GetManifest()->GetUpdateUrl() : GetDefaultPackageUri());
        if (package)
            nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::LoadPackage", 0,
                              "PromoClient: Shipped package \"%s\" (revision %d) loaded.", shipped.c_str(),
                              package->GetManifest()->GetPackageId());
        else
            nbprv::LogWarning(__FILE__, __LINE__, "nbx::PromoClient::LoadPackage", 0,
                              "PromoClient: No package available.");
    }
    else
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::LoadPackage", 0,
                          "PromoClient: Installed package (revision %d) loaded.",
                          package->GetManifest()->GetPackageId());
    return package;
}

// ---------------------------------------------------------------------------------------------
// Checks

void PromoClient::UpdateConfig()
{
    if (m_Finalized)
        return;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::UpdateConfig", 0,
                      "PromoClient: Updating configuration...");
    bool hasConfig;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        hasConfig = static_cast<bool>(m_Config);
    }
    // With no configuration loaded, a remembered address has nothing to follow on from, so the
    // check starts at the default one.
    if (!hasConfig)
        SetConfigNextUri(GetDefaultConfigUri());
    const nbprv::Uri uri = GetConfigNextUri();
    std::unique_ptr<UpdateService> service = UpdateService::Create(kConfigServiceName, uri, "");
    UpdateService* created = service.get();
    if (created != nullptr)
    {
        // The limit and the callback are set before Check, so they hold from the first status
        // change. The callback may capture this as a plain pointer because Finalize destroys the
        // services before the client's members go away.
        created->SetMaximumDownloadSize(GetMaximumConfigSize());
        created->SetStatusCallback([this](UpdateService* changed, UpdateStatus::Type status)
                                   { OnConfigStatusChanged(changed, status); });
    }
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        // After the swap, service holds the one from the previous check and created points to the
        // one that m_ConfigService now owns.
        std::swap(service, m_ConfigService);
    }
    // The replaced service ends here, outside the client lock (its callbacks take it).
    service.reset();
    if (!uri.IsEmpty() && created != nullptr)
        created->Check();
}

// Same steps as UpdateConfig, but without a download limit set here. A staging task of the
// replaced service may still be running; it finds a different service in m_PackageService and
// drops its result.
void PromoClient::UpdatePackage()
{
    if (m_Finalized)
        return;
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::UpdatePackage", 0,
                      "PromoClient: Updating package...");
    bool hasPackage;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        hasPackage = static_cast<bool>(m_Package);
    }
    if (!hasPackage)
        SetPackageNextUri(GetDefaultPackageUri());
    const nbprv::Uri uri = GetPackageNextUri();
    std::unique_ptr<UpdateService> service = UpdateService::Create(kPackageServiceName, uri, "");
    UpdateService* created = service.get();
    if (created != nullptr)
        created->SetStatusCallback([this](UpdateService* changed, UpdateStatus::Type status)
                                   { OnPackageStatusChanged(changed, status); });
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        std::swap(service, m_PackageService);
    }
    service.reset();
    if (!uri.IsEmpty() && created != nullptr)
        created->Check();
}

void PromoClient::ReportTiming(UpdateService* service, UpdateStatus::Type status, const char* object)
{
    // Only an outcome is reported, not the states before or during a check. m_Reporting is null
    // when there is no library client or its reporting object is of another type.
    if (status == UpdateStatus::Working || status == UpdateStatus::Idle || m_Reporting == nullptr)
        return;
    Reporting::Event event;
    event.event = nb::string("UpdateTime.") + UpdateStatus::ToString(status);
    event.location = "CrossPromo";
    event.object = object;
    event.eventdata = static_cast<int32_t>(service->GetDuration());
    m_Reporting->ReportEvent(event.ToJson().c_str());
    m_Reporting->Flush();
}

// Retries a failed check at the default address, and only if the failed one used another. A check
// that fails at a remembered address is repeated at the default; if that fails as well, next
// equals fallback and the chain ends.
void PromoClient::ScheduleRetry(bool config)
{
    const nbprv::Uri next = config ? GetConfigNextUri() : GetPackageNextUri();
    const nbprv::Uri fallback = config ? GetDefaultConfigUri() : GetDefaultPackageUri();
    if (next == fallback)
        return;
    if (config)
        SetConfigNextUri(fallback);
    else
        SetPackageNextUri(fallback);
    std::weak_ptr<int> liveness;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        liveness = m_Liveness;
    }
    // The retry is dispatched and not called directly: UpdateConfig and UpdatePackage destroy the
    // service whose callback is running right now, and that destruction waits for its callbacks.
    // The weak pointer keeps a queued retry from prolonging the client's life.
    std::weak_ptr<PromoClient> weakSelf = weak_from_this();
    nbprv::Internal::Dispatch(
        [weakSelf, liveness, config]
        {
            const std::shared_ptr<int> alive = liveness.lock();
            const std::shared_ptr<PromoClient> self = weakSelf.lock();
            if (!alive || !self)
                return;
            std::atomic<int32_t>& retries = config ? self->m_ConfigRetries : self->m_PackageRetries;
            // The budget is counted down when the retry runs. It matters when accepted documents
            // keep supplying new addresses that fail, since each of them would otherwise earn
            // another retry.
            if (retries.load() <= 0)
                return;
            --retries;
            if (config)
                self->UpdateConfig();
            else
                self->UpdatePackage();
        },
        0);
}

void PromoClient::OnConfigStatusChanged(UpdateService* service, UpdateStatus::Type status)
{
    ReportTiming(service, status, "Config");
    if (status == UpdateStatus::UpdateReady)
        AcceptConfigUpdate();
    else if (status == UpdateStatus::Failed)
        ScheduleRetry(true);
}

void PromoClient::OnPackageStatusChanged(UpdateService* service, UpdateStatus::Type status)
{
    ReportTiming(service, status, "Package");
    if (status == UpdateStatus::UpdateReady)
    {
        // The path is fetched while the callback still has a live service. The task later uses the
        // service pointer for a comparison first and calls it only after finding it still in
        // place.
        const nb::string pending = service->GetPendingFile();
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Task =
            Task<bool>([this, service, pending] { return StagePackageUpdate(service, pending); }, m_Token);
    }
    else if (status == UpdateStatus::Failed)
        ScheduleRetry(false);
    else if (status == UpdateStatus::Working)
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        // A new check has started, so a folder staged for the previous download must no longer be
        // installed.
        m_PackageStaged = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Installing

bool PromoClient::AcceptConfigUpdate()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    if (!m_ConfigService || m_ConfigService->GetStatus() != UpdateStatus::UpdateReady)
        return false;
    // A reader still holds the context. The service stays in UpdateReady, so the call from
    // ReleaseContext can finish the work later.
    if (!m_SharedContext.expired())
        return false;
    const nb::string text = ReadTextFile(m_ConfigService->GetPendingFile());
    std::shared_ptr<PromoConfig> candidate = PromoConfig::Create(this, text);
    if (!candidate)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::PromoClient::AcceptConfigUpdate", 0,
                        "PromoClient: Downloaded configuration is not valid:\n%s",
                        [&]
                        {
                            PromoConfig probe;
                            probe.ParseChecked(text);
                            return probe.GetParseErrors();
                        }()
                            .c_str());
        m_ConfigService->Reject();
        return false;
    }
    // The text is saved as downloaded, so the next start parses the same document through
    // LoadConfig.
    if (m_Settings)
        m_Settings->SetString(kConfigKey, text.c_str());
    m_Config = candidate;
    SetConfigNextUri(candidate->GetUpdateUri());
    m_ConfigService->Accept();
    // Configuration listeners run before the new context is set: GetConfig already gives them the
    // new configuration, while GetContext still gives the old pairing. Code that needs both parts
    // to match should listen for the context.
    NotifyConfigListeners();
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::AcceptConfigUpdate", 0,
                      "PromoClient: Configuration updated.");
    SetContext(CreateContext());
    return true;
}

// Builds the merged package in the staging folder, reads it back as a check, and then tries to
// install it. It runs on a task without m_Lock for the slow part, so configuration and accessors
// stay usable meanwhile.
bool PromoClient::StagePackageUpdate(UpdateService* service, const nb::string& pendingFile)
{
    // All stagings use the same folder, and a newer check can start one while an earlier is still
    // at work, so they run one after the other.
    std::lock_guard<std::mutex> stagingGuard(m_StagingLock);
    const nb::string staging = GetCacheFolder() + kStagingFolder;
    if (nbprv::Internal::DirectoryExists(Native(staging)))
        nbprv::Internal::DeleteDirectory(Native(staging), false);
    else
        nbprv::Internal::CreateDirectories(Native(staging));

    std::vector<std::shared_ptr<PromoPackage>> list;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        // The current package goes in before the download: a manifest chain has to run from the
        // lowest revision to the highest, and for equal file names the later one wins.
        if (m_Package)
            list.push_back(m_Package);
    }
    if (std::shared_ptr<PromoPackage> downloaded = OpenPackage(pendingFile))
        list.push_back(std::move(downloaded));
    std::shared_ptr<PromoPackage> merged = list.empty() ? nullptr : PromoPackage::Merge(list);

    bool staged = false;
    nb::string failure;
    if (merged)
    {
        // Only the files the manifest lists, each checked against its digest, are installed: an
        // archive may carry anything else, of any size.
        std::set<nb::string> listed;
        for (const PromoManifest::File& file : merged->GetFiles())
            listed.insert(file.filename);
        WarnOfUnlistedResourceFiles(*merged->GetManifest(), listed, merged->GetArchive());
        const ArchiveProcessor::NameFilter wanted = [&listed](const char* name)
        { return listed.count(name) != 0; };
        // Folders first, because the extraction does not create them. Both steps use the same
        // filter, so they agree on the names.
        CreateFoldersFor(merged->GetArchive(), staging, wanted);
        const ArchiveProcessor::Result result =
            ArchiveProcessor::Extract(merged->GetArchive(), staging, m_Token, wanted);
        if (result.first == ArchiveProcessor::Status::Succeeded)
        {
            // Summed in 64 bits and then capped: two hints of 3,000,000,000 give 6,000,000,000,
            // which becomes 4,294,967,295. A 32-bit sum would wrap to 1,705,032,704.
            uint64_t hint = 0;
            for (const std::shared_ptr<PromoPackage>& package : list)
                hint += package->GetManifest()->GetSizeHint();
            const picojson::value document = merged->GetManifest()->SerializeChecked(
                static_cast<uint32_t>(std::min<uint64_t>(hint, UINT32_MAX)));
            const nb::string manifestPath = staging + "/" + PromoPackage::kManifestName;
            std::shared_ptr<nbprv::IStreamWriter> writer =
                nbprv::StreamWriter::Create(nbprv::FileStream::OpenWrite(manifestPath.c_str()), true);
            const nb::string text = document.serialize(true);
            // A short write counts as a failure. The manifest is written after the files, so a
            // staging cut off earlier leaves a folder without the new manifest.
            if (writer && writer->WriteText(text) == text.size())
            {
                // Closed before the folder is opened again, so the whole text is on hand when
                // OpenPackage reads the manifest and checks the files on disk against it.
                writer->Close();
                writer.reset();
                staged = static_cast<bool>(OpenPackage(staging));
            }
        }
        else
            failure = result.second;
    }

    // What a failed staging wrote goes at once (a refused package may have filled the folder up
    // to the limits); the installed package is untouched.
    if (!staged)
        nbprv::Internal::DeleteDirectory(Native(staging), true);
    if (!failure.empty())
        nbprv::LogError(__FILE__, __LINE__, "nbx::PromoClient::StagePackageUpdate", 0,
                        "PromoClient: Failed to stage package: %.1024s", failure.c_str());

    nbprv::ScopedCriticalSection guard(m_Lock);
    // A service that a newer check replaced meanwhile is gone: its update is not installed.
    if (m_PackageService.get() != service)
        return false;
    if (!staged)
    {
        service->Reject();
        return false;
    }
    // Set before the attempt to install: if a reader holds the context, AcceptPackageUpdate
    // returns false and this flag lets ReleaseContext complete the installation.
    m_PackageStaged = true;
    return AcceptPackageUpdate();
}

// Moves the staged folder into place and loads it. m_Lock is taken again although
// StagePackageUpdate and ReleaseContext already hold it, so it must stay a lock that one thread
// can enter repeatedly.
bool PromoClient::AcceptPackageUpdate()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    if (!m_PackageService || m_PackageService->GetStatus() != UpdateStatus::UpdateReady || !m_PackageStaged)
        return false;
    // The installed files must not change under a reader. The staged folder and the flag remain,
    // and the installation is tried again on release.
    if (!m_SharedContext.expired())
        return false;
    const nb::string installed = GetCacheFolder() + kInstalledFolder;
    const nb::string staging = GetCacheFolder() + kStagingFolder;
    // The old folder has to go first, because the rename needs its target name to be free.
    if (nbprv::Internal::DirectoryExists(Native(installed)))
        nbprv::Internal::DeleteDirectory(Native(installed), true);
    nbprv::Internal::RenamePath(Native(staging), Native(installed));

    // Opened and verified once more at its final place, since the package in memory must refer to
    // the installed folder and not to the staging one.
    m_Package = OpenPackage(installed);
    if (m_Package)
    {
        // Unlike a configuration, a package without an update address leaves the stored address
        // alone and does not reset it to the default.
        if (!m_Package->GetManifest()->GetUpdateUrl().IsEmpty())
            SetPackageNextUri(m_Package->GetManifest()->GetUpdateUrl());
        m_PackageService->Accept();
        SetContext(CreateContext());
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::PromoClient::AcceptPackageUpdate", 0,
                          "PromoClient: Package updated.");
        return true;
    }
    // The old folder has already been replaced, so m_Package is now empty and the new context is
    // empty too. The next UpdatePackage notices the missing package and starts from the default
    // address.
    m_PackageService->Reject();
    SetContext(CreateContext());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Contexts and accessors

std::shared_ptr<PromoContext> PromoClient::CreateContext()
{
    if (!m_Config || !m_Package)
        return {};
    return std::make_shared<PromoContext>(m_Config, m_Package);
}

// Called with m_Lock held, so context listeners run under it. They may call GetContext on the same
// thread, but waiting there for another thread that needs the client would block both.
void PromoClient::SetContext(std::shared_ptr<PromoContext> context)
{
    m_Context = std::move(context);
    NotifyContextListeners();
}

// Hands all concurrent readers the same pointer. It has a control block of its own, separate from
// m_Context, so m_SharedContext.expired() tells whether readers remain and is not affected by the
// client's own reference.
std::shared_ptr<const PromoContext> PromoClient::GetContext()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    if (std::shared_ptr<const PromoContext> shared = m_SharedContext.lock())
        return shared;
    std::shared_ptr<PromoContext> keep = m_Context;
    std::weak_ptr<PromoClient> weakSelf = weak_from_this();
    PromoContext* object = keep.get();
    // The deleter does not delete the object; it drops keep, the real owner, and then reports the
    // release. The client is held weakly, so a context may outlive it. With no context the pointer
    // is null, yet the deleter still runs because the control block exists.
    std::shared_ptr<const PromoContext> handed(object,
                                               [weakSelf, keep](const PromoContext*) mutable
                                               {
                                                   keep.reset();
                                                   if (std::shared_ptr<PromoClient> self = weakSelf.lock())
                                                       self->ReleaseContext();
                                               });
    m_SharedContext = handed;
    return handed;
}

// Runs from the deleter when the last reader lets go, on whichever thread that happens.
void PromoClient::ReleaseContext()
{
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        // Another thread may have called GetContext between the last release and this lock. Its
        // context is then kept, and the two calls below see it as held and leave the updates
        // waiting.
        if (m_SharedContext.expired())
            m_SharedContext.reset();
        // Updates that became ready while a reader held the context are installed now.
        AcceptConfigUpdate();
        // If a context listener takes and keeps the new context during the configuration update,
        // this call finds it held and the package waits for the next release.
        AcceptPackageUpdate();
    }
}

// The caller shares ownership, and an update replaces m_Config without altering the old object, so
// a returned configuration remains usable after an update.
std::shared_ptr<PromoConfig> PromoClient::GetConfig()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Config;
}

std::shared_ptr<PromoPackage> PromoClient::GetPackage()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Package;
}

bool PromoClient::IsPackageStaged()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    // Stays set while a staged package waits for readers and also after it has been installed; the
    // Working status of the next check clears it.
    return m_PackageStaged;
}

UpdateStatus::Type PromoClient::GetConfigStatus()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    // Before the first check there is no service, which is reported as Idle.
    return m_ConfigService ? m_ConfigService->GetStatus() : UpdateStatus::Idle;
}

UpdateStatus::Type PromoClient::GetPackageStatus()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_PackageService ? m_PackageService->GetStatus() : UpdateStatus::Idle;
}

// ---------------------------------------------------------------------------------------------
// Listeners

void PromoClient::AddConfigListener(const void* key, Listener callback)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    m_ConfigListeners.emplace_back(key, std::move(callback));
}

void PromoClient::RemoveConfigListener(const void* key)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    RemoveKey(m_ConfigListeners, key);
}

void PromoClient::AddContextListener(const void* key, Listener callback)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    m_ContextListeners.emplace_back(key, std::move(callback));
}

void PromoClient::RemoveContextListener(const void* key)
{
    nbprv::ScopedCriticalSection guard(m_ListenerLock);
    RemoveKey(m_ContextListeners, key);
}

// Takes m_ListenerLock while the caller may hold m_Lock. Code holding the listener lock must
// therefore not take m_Lock, or the two orders could block each other.
void PromoClient::NotifyConfigListeners()
{
    Notify(m_ListenerLock, m_ConfigListeners);
}

void PromoClient::NotifyContextListeners()
{
    Notify(m_ListenerLock, m_ContextListeners);
}
} // namespace nbx
