/*
 * Loads the game's managed assemblies into the runtime and keeps the tables through which the
 * engine finds their classes. A reload makes two passes over one list of names: the system slots
 * first, then the script assemblies whose files are present; after that the class tables are
 * rebuilt and listeners are told. Names, images and mask bits share the same index, so entries
 * must keep their places. The vtable table of the manager that last rebuilt it is also reached
 * through a file-level pointer, which has to be dropped before that table goes.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Mono/ClassLibraryInitializer.h"
#include "Runtime/Mono/MethodCompileAhead.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

// Borrowed from the m_ClassIDToVTable of the manager that last rebuilt its tables, and indexed by
// class ID; null while there is none.
MonoVTable** s_ClassIDToVTable = nullptr;
int s_ClassUserDataOffset = -1;
// Must be set before the manager is constructed: the constructor derives s_MonoLibraryFolder from
// it once.
std::string s_DataFolder;
std::string s_MonoLibraryFolder;
// Set once a reload has loaded (or tried to load) the engine assembly into the runtime: from
// then on the runtime may hold objects of a script domain.
bool s_ScriptDomainLoaded = false;

bool IsRegularFile(const std::string& path)
{
    return FileExists(path.c_str());
}

// Relative paths are taken against the file layer's current folder (the data folder in the
// player).
std::string AbsolutePath(const std::string& path)
{
    return PathToAbsolute(path.c_str());
}

// The absolute form with "\" turned into "/", resolved through links when the path exists.
std::string NormalisedAbsolute(const std::string& path)
{
    // Gives paths one form in which they can be compared as text; one that does not exist, or
    // cannot be resolved, keeps its absolute form.
    std::string absolute = AbsolutePath(path);
    ToForwardSlashesInPlace(absolute);
    FileSystemEntry entry(absolute.c_str());
    FileSystemEntry resolved;
    if (entry.Handler() != nullptr && entry.Exists() && entry.Handler()->Canonicalize(entry, resolved))
        return resolved.Path();
    return absolute;
}

bool ReadWholeFile(const std::string& path, std::string& contents)
{
    contents.clear();
    if (!IsRegularFile(path))
        return false;
    // The length goes to the runtime as 32 bits, so a file above 4294967295 bytes is refused
    // rather than cut short. An empty file counts as read, and judging it is left to the runtime.
    const uint64_t length = GetFileLength(path.c_str());
    if (length > UINT32_MAX)
        return false;
    contents.resize(static_cast<size_t>(length));
    return length == 0 || ReadFromFile(path.c_str(), contents.data(), 0, length);
}

struct FindLoadedAssembly
{
    const char* name;
    MonoAssembly* found;
};

// True once the managed runtime is loaded and its domain exists: without it the manager
// loads and finds nothing.
bool IsRuntimeLoaded()
{
    return Mono().mono_domain_get != nullptr && Mono().mono_domain_get() != nullptr;
}

// The object of an instance ID, in memory or read from its file.
Object* ResolveObject(int32_t instanceID)
{
    // ID 0 stands for no object. Any other ID that is not in memory is looked for on disk, so a
    // call here can bring an object into being.
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

void RegisterMonoManagerClass()
{
    MonoManager::RegisterClass();
}

struct MonoManagerClassHooks
{
    MonoManagerClassHooks()
    {
        RegisterInitializeClassCallback(MonoManager::GetClassIDStatic(), &RegisterMonoManagerClass, nullptr,
                                        nullptr, nullptr);
    }
} s_MonoManagerClassHooks;
} // namespace

// dynamic_bitset

dynamic_bitset::dynamic_bitset(uint32_t bitCount, uint32_t initialValue)
    : m_BitCount(bitCount), m_Words((bitCount + 31) / 32, 0u)
{
    // The words are rounded up, so 33 bits take (33 + 31) / 32 = 2 words. initialValue fills at
    // most the first 32 bits, and its bits beyond bitCount are dropped: a count of 2 with value 5
    // sets bit 0 alone.
    const uint32_t bits = bitCount < 32 ? bitCount : 32;
    for (uint32_t bit = 0; bit < bits; ++bit)
        set(bit, ((initialValue >> bit) & 1u) != 0);
}

// Bit 37 lies in word 37 >> 5 = 1 at position 37 & 31 = 5. The range is not checked: bit must be
// below the count.
void dynamic_bitset::set(uint32_t bit, bool value)
{
    if (value)
        m_Words[bit >> 5] |= 1u << (bit & 31);
    else
        m_Words[bit >> 5] &= ~(1u << (bit & 31));
}

// Free functions

void SetMonoManagerDataFolder(const std::string& dataFolder)
{
    // Both are set together because the assembly paths are relative ("Managed/...") and
    // AbsolutePath takes them against the current folder.
    s_DataFolder = dataFolder;
    GetFileSystem().SetCurrentDirectory(dataFolder);
}

const std::string& GetMonoManagerDataFolder()
{
    return s_DataFolder;
}

MonoClass* GetBuiltinMonoClass(const char* className, const char* nameSpace, bool optional)
{
    MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetBuiltinMonoClass(className, nameSpace, optional) : nullptr;
}

MonoClass* GetBuiltinMonoClass(const char* className, bool optional)
{
    return GetBuiltinMonoClass(className, "ZelvaEngine", optional);
}

// Turns down any separator and any pair of dots, so "sub/a.dll" and "a..b.dll" both fail while
// "a.b.dll" passes. GetAssemblyPath joins names unchecked, so loading asks here first.
bool IsUnsafeAssemblyName(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos;
}

MonoAssembly* LoadAssemblyFromFile(const std::string& path)
{
    const std::string absolute = AbsolutePath(path);
    std::string contents;
    if (!ReadWholeFile(absolute, contents))
        return nullptr;
    // The runtime reads the image's name as UTF-8 and fails on a folder named in another
    // encoding; the name is only a label (the bytes are read here), so such a byte is escaped.
    const std::string name = EscapeInvalidUTF8(absolute);
    MonoImageOpenStatus status = 0;
    // The 1 has the runtime copy the bytes, since contents is freed when this function returns.
    MonoImage* image = Mono().mono_image_open_from_data_with_name(
        contents.data(), static_cast<uint32_t>(contents.size()), 1, &status, 0, name.c_str());
    if (status != 0 || image == nullptr)
    {
        printf_console("Failed loading assembly %s\n", path.c_str());
        return nullptr;
    }
    printf_console("Loading %s into Zelva Child Domain\n", absolute.c_str());
    status = 0;
    MonoAssembly* assembly = Mono().mono_assembly_load_from_full(image, name.c_str(), &status, 0);
    // Gives up this function's own hold on the image before the result is looked at, so that
    // failure and success both release it; a loaded assembly keeps its image alive itself.
    Mono().mono_image_close(image);
    if (status != 0 || assembly == nullptr)
    {
        printf_console("Failed loading assembly '%s'\n", path.c_str());
        return nullptr;
    }
    return assembly;
}

// classID must lie within the table, which is not checked here. A class without a managed
// counterpart has a null entry and gives null.
MonoObject* CreateScriptingObjectForClassID(int32_t classID)
{
    if (s_ClassIDToVTable == nullptr || s_ClassIDToVTable[classID] == nullptr)
        return nullptr;
    return Mono().mono_object_new_alloc_specific(s_ClassIDToVTable[classID]);
}

bool IsPlatformAssembly(const char* path)
{
    // Strips the file name and compares the folder exactly: "/g/Managed/a.dll" is judged by
    // "/g/Managed", and a folder below a platform folder does not count.
    std::string folder = path != nullptr ? path : "";
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    const std::string absolute = folder.empty() ? std::string() : NormalisedAbsolute(folder);
    bool platform = false;
    for (const std::string& candidate : GetPlatformAssemblyFolders())
        if (candidate == absolute)
            platform = true;
    printf_console(platform ? "Platform assembly: %s (this message is harmless)\n"
                            : "Non platform assembly: %s (this message is harmless)\n",
                   path != nullptr ? path : "");
    return platform;
}

// The runtime asks where a script's native library is: the plug-in loader resolves (and
// loads and registers) it, or hands the name back unchanged.
const char* FindNativePluginCallback(const char* name)
{
    return FindNativePlugin(name);
}

void* NativeLibraryFallbackLoad(const char* name, int, char** error, void*)
{
    // Only relative names are tried: "/usr/a.so" and "C:a" are left alone. The test for an empty
    // name keeps name[1] from being read past the end.
    if (name == nullptr || name[0] == '/' || (name[0] != '\0' && name[1] == ':'))
        return nullptr;
    const std::string path = s_MonoLibraryFolder + "/" + name;
    void* handle = dlopen(path.c_str(), RTLD_LAZY);
    if (handle == nullptr && error != nullptr)
        printf_console("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* NativeLibraryFallbackSymbol(void* handle, const char* name, char** error, void*)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && error != nullptr)
        printf_console("Fallback handler could not load symbol %s\n", name);
    return symbol;
}

void* NativeLibraryFallbackClose(void* handle, void*)
{
    dlclose(handle);
    return nullptr;
}

// MonoManager

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode) : ScriptingManager(label, mode)
{
    if (Mono().mono_set_find_plugin_callback != nullptr)
    {
        Mono().mono_set_find_plugin_callback(FindNativePluginCallback);
        // Set before the fallback is registered, as NativeLibraryFallbackLoad builds its paths
        // from it.
        s_MonoLibraryFolder = GetMonoLibraryFolderFor(s_DataFolder);
        Mono().mono_dl_fallback_register(NativeLibraryFallbackLoad, NativeLibraryFallbackSymbol,
                                         NativeLibraryFallbackClose, nullptr);
        // Class tags are read through mono_class_get_userdata: the offset is kept but
        // never used to read a class.
        s_ClassUserDataOffset = Mono().mono_class_get_userdata_offset();
    }
    CleanupClassIDMaps();
}

MonoManager::~MonoManager()
{
    ForgetClassIDToVTable();
}

// The wrappers are made through the table of the manager that last built its class maps: another
// manager (made, cleaned up or failing a load) leaves that table in place.
void MonoManager::ForgetClassIDToVTable()
{
    // Recognises its own table by address, so it has to run while m_ClassIDToVTable still has the
    // storage that was published.
    if (s_ClassIDToVTable == m_ClassIDToVTable.data())
        s_ClassIDToVTable = nullptr;
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode)
{
    // The assembly names come from the serialized data, so loading has to wait until they have
    // been read.
    ReloadAssembly();
}

void MonoManager::MainThreadCleanup()
{
    ForgetClassIDToVTable();
    GameManager::MainThreadCleanup();
}

// Brings an old list into the current layout without moving an entry: {a.dll, b.dll, c.dll} with
// custom {c.dll, d.dll} turns into {ZelvaEngine.dll, empty, c.dll, d.dll}. Names already present
// are not added twice, and a list shorter than two keeps what it has.
void MonoManager::UpgradeVersion1AssemblyNames(std::vector<std::string>& names,
                                               const std::set<std::string>& customDlls)
{
    if (names.size() > 1)
    {
        names[0] = "ZelvaEngine.dll";
        names[1].clear();
    }
    for (const std::string& dll : customDlls)
        if (std::find(names.begin(), names.end(), dll) == names.end())
            names.push_back(dll);
}

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTransferVersion);
    Super::Transfer(transfer);
    MonoScriptManager::Scripts& scripts = m_MonoScriptManager.GetRuntimeScripts();
    SerializedSetArray<PPtr<MonoScript>> scriptArray;
    // The set travels as an array. Any pass that is not reading starts from the live scripts, so
    // one that only rewrites references gets them to work on; the test after the transfer then
    // puts its results back into the set.
    if (!transfer.IsReading())
        scriptArray.assign(scripts.begin(), scripts.end());
    transfer.Transfer(scriptArray, "m_Scripts");
    if (transfer.IsReading() || transfer.IsReadingPPtr())
    {
        scripts.clear();
        scripts.insert(scriptArray.begin(), scriptArray.end());
    }
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    if (transfer.IsOldVersion(1))
    {
        // Transferred only for version 1 data, and after m_AssemblyNames, because the upgrade
        // edits the names just read.
        SerializedSetArray<std::string> customDlls;
        transfer.Transfer(customDlls, "m_CustomDlls");
        UpgradeVersion1AssemblyNames(m_AssemblyNames,
                                     std::set<std::string>(customDlls.begin(), customDlls.end()));
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

void MonoManager::RemoveBehavioursFromManager(const std::vector<int32_t>& instanceIDs)
{
    for (int32_t instanceID : instanceIDs)
    {
        // Looked up in its own turn, because script code run for an earlier behaviour may have
        // destroyed this one; no pointer is held across turns.
        MonoBehaviour* behaviour = dynamic_zelva_object_cast<MonoBehaviour>(ResolveObject(instanceID));
        if (behaviour == nullptr)
            continue;
        if (behaviour->IsAddedToManager())
            behaviour->RemoveFromManager();
        else
            behaviour->CallOnDisableIfScriptable();
    }
}

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    // Takes any index, including the -1 of a failed search, and gives null for a slot whose
    // assembly is not loaded.
    if (index < 0 || index >= static_cast<int>(m_AssemblyImages.size()) || m_AssemblyImages[index] == nullptr)
        return nullptr;
    return Mono().mono_image_get_assembly(m_AssemblyImages[index]);
}

int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    // Null would match the first unloaded slot, so image must be a real one.
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return static_cast<int>(i);
    return -1;
}

int MonoManager::GetAssemblyIndexFromAssemblyName(const std::string& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

std::string MonoManager::GetAssemblyName(int index) const
{
    // Gives a name only for an assembly that is loaded; a listed but unloaded one yields an empty
    // string, unlike GetAssemblyPath, which needs just a valid index.
    if (index >= 0 && index < static_cast<int>(m_AssemblyImages.size()) &&
        m_AssemblyImages[index] != nullptr && index < static_cast<int>(m_AssemblyNames.size()))
        return m_AssemblyNames[index];
    return std::string();
}

std::string MonoManager::GetAssemblyIdentifierFromImage(MonoImage* image) const
{
    const int index = GetAssemblyIndexFromImage(image);
    return index >= 0 && index < static_cast<int>(m_AssemblyNames.size()) ? m_AssemblyNames[index]
                                                                          : std::string();
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    return "Managed/" + m_AssemblyNames[index];
}

dynamic_bitset MonoManager::GetSystemAssemblyMask(bool load) const
{
    // The value 1 sets bit 0 and no other, so only slot 0 is loaded, however many system slots
    // there are.
    return dynamic_bitset(kSystemAssemblyCount, load ? 1u : 0u);
}

dynamic_bitset MonoManager::GetAvailableDllAssemblyMask() const
{
    dynamic_bitset mask(static_cast<uint32_t>(m_AssemblyNames.size()), 0);
    // LoadAssemblies forgets the image of a slot whose bit is clear; this bit stays set so that
    // the engine assembly loaded in the first pass survives the second.
    if (!m_AssemblyNames.empty())
        mask.set(0, true);
    for (size_t i = kSystemAssemblyCount; i < m_AssemblyNames.size(); ++i)
    {
        // A name that could reach outside "Managed" is never looked up on disk; its bit is
        // set so that loading refuses it with an error instead of skipping it silently.
        if (IsUnsafeAssemblyName(m_AssemblyNames[i]))
            mask.set(static_cast<uint32_t>(i), true);
        else
            mask.set(static_cast<uint32_t>(i),
                     IsRegularFile(AbsolutePath(GetAssemblyPath(static_cast<int>(i)))));
    }
    return mask;
}

bool MonoManager::IsThisFileAnAssemblyThatCouldChange(const std::string& path) const
{
    const std::string absolute = NormalisedAbsolute(path);
    for (size_t i = kSystemAssemblyCount; i < m_AssemblyNames.size(); ++i)
        if (NormalisedAbsolute(GetAssemblyPath(static_cast<int>(i))) == absolute)
            return true;
    return false;
}

void MonoManager::UnloadSystemAssemblies()
{
    // Only the pointers are forgotten and the vector keeps its size, so the indices stay valid.
    // Nothing is unloaded from the runtime here.
    for (size_t i = 0; i < kSystemAssemblyCount && i < m_AssemblyImages.size(); ++i)
        m_AssemblyImages[i] = nullptr;
}

void MonoManager::UnloadScriptAssemblies()
{
    // Nothing compiles ahead for classes whose assemblies go.
    StopMethodCompileAhead();
    for (size_t i = kSystemAssemblyCount; i < m_AssemblyImages.size(); ++i)
        m_AssemblyImages[i] = nullptr;
}

bool MonoManager::LoadAssemblies(const dynamic_bitset& mask)
{
    // The result is true when something failed. An empty name list loads nothing and counts as no
    // failure.
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool systemLoaded = false;
    for (uint32_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        // A clear bit empties the slot, but slots past the end of the mask are left as they are.
        if (!mask.test(i))
        {
            if (i < m_AssemblyImages.size())
                m_AssemblyImages[i] = nullptr;
            continue;
        }
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize(i + 1, nullptr);
        if (i < kSystemAssemblyCount)
        {
            // A system assembly already in its slot is kept: the pass for the scripts comes by
            // here again with bit 0 set and must not load it twice.
            if (m_AssemblyImages[i] != nullptr)
                continue;
            systemLoaded = true;
        }
        m_AssemblyImages[i] = nullptr;
        const std::string path = GetAssemblyPath(static_cast<int>(i));
        // The name is joined into a path: one that could leave "Managed" is refused.
        MonoAssembly* assembly =
            IsUnsafeAssemblyName(m_AssemblyNames[i]) ? nullptr : LoadAssemblyFromFile(path);
        m_AssemblyImages[i] = assembly != nullptr ? Mono().mono_assembly_get_image(assembly) : nullptr;
        if (m_AssemblyImages[i] == nullptr)
        {
            failed = true;
            const std::string message = "Loading script assembly \"" + path + "\" failed!";
            ErrorStringObject(message.c_str(), GetInstanceID());
        }
    }
    // Only a pass that loaded a system assembly sets up the initializer, and only after the loop,
    // since its method is looked up in the assembly just loaded.
    if (systemLoaded)
    {
        ScriptingInvocation initializer("ZelvaEngine.dll", "ZelvaEngine", "ClassLibraryInitializer", "Init");
        // It runs before the first call into managed code, or earlier where the caller has time.
        DeferClassLibraryInitializer(initializer.method.IsEmpty() ? nullptr : initializer.method.method);
    }
    return failed;
}

MonoManager::AssemblyLoadFailure MonoManager::ReloadAssembly()
{
    DomainReloadingData data;
    const AssemblyLoadFailure begin = BeginReloadAssembly(data);
    // Without the engine assembly the script assemblies are not tried at all.
    if (begin == kSystemAssemblyFailed)
        return begin;
    const dynamic_bitset available = GetAvailableDllAssemblyMask();
    // The list names the assemblies the game was built with: one whose file is gone (a copy of
    // the game that lost it) is named here, or its scripts would only be reported missing one
    // behaviour at a time.
    for (uint32_t i = kSystemAssemblyCount; i < available.size(); ++i)
        if (!available.test(i) && !m_AssemblyNames[i].empty())
            ErrorString(
                ("Loading script assembly \"" + GetAssemblyPath(static_cast<int>(i)) +
                 "\" failed! The file is missing or not a regular file: the copy of the game is damaged, "
                 "copy the game again.")
                    .c_str());
    // A missing file was only logged above: its bit is clear, so it is skipped and does not by
    // itself turn the result into kScriptAssemblyFailed. A file that is there but fails to load
    // does.
    return EndReloadAssembly(data, available);
}

bool MonoManager::HasLoadedScriptDomain()
{
    return s_ScriptDomainLoaded;
}

MonoManager::AssemblyLoadFailure MonoManager::BeginReloadAssembly(DomainReloadingData& data)
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    if (!IsRuntimeLoaded())
    {
        ErrorString("The scripting runtime is not loaded: no assembly can be loaded");
        CleanupClassIDMaps();
        return kSystemAssemblyFailed;
    }
    // No background load may create objects while the assemblies change.
    if (PreloadManager* preload = GetPreloadManagerPtr())
    {
        preload->WaitForAllAsyncOperationsToComplete();
        StopPreloadManager();
    }
    // Taken after the wait for background loads, so the time EndReloadAssembly prints leaves that
    // out.
    data.startTicks = GetHighResolutionTicks();
    if (!m_AssemblyImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    // Managed instances and cached wrappers belong to classes of the assemblies about to go, so
    // they are let go of before the images are forgotten.
    Object::FindInstanceIDsOfType(MonoBehaviour::GetClassIDStatic(), data.behaviourInstanceIDs);
    for (int32_t instanceID : data.behaviourInstanceIDs)
        if (MonoBehaviour* behaviour = dynamic_zelva_object_cast<MonoBehaviour>(ResolveObject(instanceID)))
            behaviour->ReleaseManagedInstance();
    std::vector<Object*> objects;
    Object::FindObjectsOfType(0, objects);
    for (Object* object : objects)
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);

    ClearCommonScriptingClasses(m_CommonClasses);
    UnloadScriptAssemblies();
    UnloadSystemAssemblies();

    Mono().mono_security_set_core_clr_platform_callback([](const char* path) -> mono_bool
                                                        { return IsPlatformAssembly(path); });
    Mono().mono_security_set_mode(0);
    Mono().mono_verifier_set_mode(0);
    Mono().mono_zelva_socket_security_enabled_set(0);

    // Read before the flag is set on the next line; the other way round, the first load would take
    // itself for a later one and run the collection.
    const bool firstDomain = !s_ScriptDomainLoaded;
    s_ScriptDomainLoaded = true;
    const bool failed = LoadAssemblies(GetSystemAssemblyMask(true));
    // The full collection takes what the previous domain's scripts and wrappers left. Before the
    // first domain there is none of either (no engine assembly was ever loaded, so no script
    // object could be made): the collection would find only the runtime's own start-up objects,
    // which the next collection finds as well, and it would stop every runtime thread and wait
    // for the collector's worker, a processor's wait each beside busy processes.
    if (!firstDomain)
        Mono().mono_gc_collect(Mono().mono_gc_max_generation());
    if (failed)
    {
        UnloadSystemAssemblies();
        CleanupClassIDMaps();
        return kSystemAssemblyFailed;
    }
    return kAssembliesLoaded;
}

MonoManager::AssemblyLoadFailure MonoManager::EndReloadAssembly(const DomainReloadingData& data,
                                                                const dynamic_bitset& mask)
{
    const bool failed = LoadAssemblies(mask);
    // The tables are rebuilt even if a script assembly failed, so the engine's classes can still
    // be found; the failure shows in the result.
    RebuildClassIDToScriptingClass();
    RebuildCommonMonoClasses();
    // An object of either type already in memory is reported here, but the reload goes on and its
    // result is unaffected.
    if (Object::FindAnyObjectOfType(114))
        ErrorString("Object::FindAnyObjectOfType<MonoBehaviour> ()");
    if (Object::FindAnyObjectOfType(115))
        ErrorString("Object::FindAnyObjectOfType<MonoScript> ()");
    // Comes after both rebuilds, so listeners can already look up classes and make wrappers.
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    // Nanoseconds to seconds: 2500000000 * 1e-9 = 2.5, printed as 2.500.
    const double seconds = static_cast<double>(TicksToNanoseconds(GetElapsedTicks(data.startTicks))) * 1e-9;
    printf_console("- Completed reload, in %6.3f seconds\n", static_cast<float>(seconds));
    return failed ? kScriptAssemblyFailed : kAssembliesLoaded;
}

MonoClass* MonoManager::GetMonoClass(const char* className, const char* nameSpace) const
{
    if (!IsRuntimeLoaded())
        return nullptr;
    // The core library is asked first, then the images in index order, and the first hit wins: a
    // script class with the namespace and name of a core class is not found here.
    if (MonoClass* klass = Mono().mono_class_from_name(Mono().mono_get_corlib(), nameSpace, className))
        return klass;
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = Mono().mono_class_from_name(image, nameSpace, className))
                return klass;
    return nullptr;
}

MonoClass* MonoManager::GetMonoClassCaseInsensitive(const char* className, const char* nameSpace) const
{
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = Mono().mono_class_from_name_case(image, nameSpace, className))
                return klass;
    return nullptr;
}

std::vector<MonoClass*> MonoManager::GetMonoClassesCaseInsensitive(const char* className) const
{
    std::vector<MonoClass*> classes;
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = Mono().mono_class_from_name_case(image, "", className))
                classes.push_back(klass);
    return classes;
}

MonoClass* MonoManager::GetBuiltinMonoClass(const char* className, const char* nameSpace, bool optional) const
{
    // Looks in slot 0 alone, so a script class of the same name can never stand in for an engine
    // class.
    MonoImage* image = m_AssemblyImages.empty() ? nullptr : m_AssemblyImages[0];
    MonoClass* klass = image != nullptr ? Mono().mono_class_from_name(image, nameSpace, className) : nullptr;
    if (klass == nullptr && !optional)
    {
        char buffer[1024];
        std::snprintf(buffer, sizeof(buffer),
                      "Mono Class %s couldn't be found! This might lead to random crashes later on!",
                      className);
        ErrorString(buffer);
    }
    return klass;
}

MonoClass* MonoManager::GetBuiltinMonoClass(const char* className, bool optional) const
{
    return GetBuiltinMonoClass(className, "ZelvaEngine", optional);
}

MonoClass* MonoManager::GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                                     const char* assemblyName) const
{
    if (!IsRuntimeLoaded())
        return nullptr;
    MonoImage* image = nullptr;
    // The core library is taken from the runtime, as it need not be in the list of names.
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        image = Mono().mono_get_corlib();
    else
    {
        const int index = GetAssemblyIndexFromAssemblyName(assemblyName);
        // A listed assembly that is not loaded gives null at once; the search among the runtime's
        // assemblies is only for names not in the list.
        if (index >= 0)
            image = index < static_cast<int>(m_AssemblyImages.size()) ? m_AssemblyImages[index] : nullptr;
        else
        {
            std::string name = assemblyName;
            // "System.Core.dll" becomes "System.Core", the form in which the runtime names images;
            // a bare ".dll" is too short to be cut.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
                name.erase(name.size() - 4);
            // The name must parse as an assembly name; the loaded assembly of that simple
            // name is then found among the runtime's loaded assemblies.
            if (!Mono().mono_assembly_name_parse(name.c_str(), nullptr))
                return nullptr;
            FindLoadedAssembly search = {name.c_str(), nullptr};
            // The callback is a plain function pointer, so the search travels through userData.
            // The walk cannot be stopped early: the test on found keeps the first match.
            Mono().mono_assembly_foreach(
                [](void* data, void* userData)
                {
                    FindLoadedAssembly& find = *static_cast<FindLoadedAssembly*>(userData);
                    MonoImage* candidate =
                        gMonoFunctions.mono_assembly_get_image(static_cast<MonoAssembly*>(data));
                    if (find.found == nullptr && candidate != nullptr &&
                        std::strcmp(gMonoFunctions.mono_image_get_name(candidate), find.name) == 0)
                        find.found = static_cast<MonoAssembly*>(data);
                },
                &search);
            image = search.found != nullptr ? Mono().mono_assembly_get_image(search.found) : nullptr;
        }
    }
    return image != nullptr ? Mono().mono_class_from_name(image, nameSpace, className) : nullptr;
}

void MonoManager::RebuildClassIDToScriptingClass()
{
    ScriptingManager::RebuildClassIDToScriptingClass();
    m_ClassIDToVTable.assign(m_ClassIDToClass.size(), nullptr);
    // Taken again after the assign, which may have moved the table.
    s_ClassIDToVTable = m_ClassIDToVTable.data();
    MonoDomain* domain = Mono().mono_domain_get();
    // A class ID with no managed class keeps its null entry, which CreateScriptingObjectForClassID
    // answers with null.
    for (size_t i = 0; i < m_ClassIDToClass.size(); ++i)
        if (m_ClassIDToClass[i] != nullptr)
            m_ClassIDToVTable[i] = Mono().mono_class_vtable(domain, m_ClassIDToClass[i]);
}

void MonoManager::RebuildCommonMonoClasses()
{
    FillCommonScriptingClasses(m_CommonClasses);
    SetupScriptingWrapperLayout(m_CommonClasses.engineObject);
    if (m_CommonClasses.setProjectFolder.IsEmpty())
        return;
    if (Mono().mono_thread_current() == nullptr)
    {
        ErrorString("Thread is not attached to scripting runtime");
        return;
    }
    std::string folder = AbsolutePath("");
    // Trailing slashes are trimmed first, so that "/games/a" and "/games/a//" both end up as
    // "/games/a/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty())
        folder += "/";
    ScriptingInvocation invocation(m_CommonClasses.setProjectFolder);
    invocation.arguments.AddString(folder);
    // The engine's own managed code: it need not wait for the class library's set-up. An
    // exception is logged after the scope, as the log's handlers may run script code.
    invocation.logException = false;
    MonoObject* exception = nullptr;
    {
        EngineManagedCallScope engineCall;
        invocation.Invoke(&exception);
    }
    if (exception != nullptr)
        Scripting::LogException(exception, 0, std::string());
}

void MonoManager::CleanupClassIDMaps()
{
    // The shared pointer goes first, while this manager's table can still be recognised; after
    // that the class tables, vtables and common classes are emptied together, since they refer to
    // the same classes.
    ForgetClassIDToVTable();
    ClearClassTables();
    m_ClassIDToVTable.clear();
    ClearCommonScriptingClasses(m_CommonClasses);
}
