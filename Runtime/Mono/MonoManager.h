#pragma once
// MonoManager: the global game manager (context slot 5, class ID 116) that owns the game's
// managed assemblies: it loads the engine assembly and the script assemblies from the data
// folder's "Managed" folder, answers managed class look-ups and keeps the class tables in
// step with the loaded assemblies.

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <set>
#include <string>
#include <vector>

// A bit mask of a given size.
class dynamic_bitset
{
public:
    dynamic_bitset(uint32_t bitCount, uint32_t initialValue);
    uint32_t size() const { return m_BitCount; }
    bool test(uint32_t bit) const { return (m_Words[bit >> 5] >> (bit & 31)) & 1u; }
    void set(uint32_t bit, bool value);

private:
    uint32_t m_BitCount;
    std::vector<uint32_t> m_Words;
};

// A serialized "set": the elements of an ordered set as an array, in the set's order.
template <typename T> class SerializedSetArray : public std::vector<T>
{
};
template <typename T> struct ContainerTraits<SerializedSetArray<T>> : ContainerTraits<std::vector<T>>
{
};
template <typename T>
struct SerializeTraits<SerializedSetArray<T>> : SerializeTraitsForSequence<SerializedSetArray<T>>
{
    static const char* GetTypeString() { return "set"; }
};

struct DomainReloadingData
{
    std::vector<int32_t> behaviourInstanceIDs;
    uint64_t startTicks = 0;
};

class MonoManager : public ScriptingManager
{
    ZELVA_DECLARE_OBJECT_CLASS(MonoManager, "MonoManager", GlobalGameManager, 116, false, false)
public:
    enum AssemblyLoadFailure
    {
        kAssembliesLoaded = 0,
        kScriptAssemblyFailed = 1,
        kSystemAssemblyFailed = 2
    };
    enum
    {
        kEngineAssembly = 0,
        kSystemAssemblyCount = 2
    };

    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    enum
    {
        kTransferVersion = 2
    };

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // After the global manager's fields: "m_Scripts" (the runtime script set) and
    // "m_AssemblyNames"; data of version 1 also carries "m_CustomDlls".
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // For each non-zero ID, the behaviour leaves its manager (or, when it is not registered
    // with one, a scriptable instance gets its OnDisable).
    static void RemoveBehavioursFromManager(const std::vector<int32_t>& instanceIDs);
    void RebuildClassIDToScriptingClass() override;
    virtual void RebuildCommonMonoClasses();

    AssemblyLoadFailure ReloadAssembly();
    // Makes the full collection that takes the previous domain's objects, except on the first
    // domain of the process, which has none (see HasLoadedScriptDomain).
    AssemblyLoadFailure BeginReloadAssembly(DomainReloadingData& data);
    // Whether a reload in this process has begun loading the engine assembly: from then on the
    // runtime may hold a script domain's objects, and every later reload collects them in full.
    static bool HasLoadedScriptDomain();
    AssemblyLoadFailure EndReloadAssembly(const DomainReloadingData& data, const dynamic_bitset& mask);
    bool LoadAssemblies(const dynamic_bitset& mask);

    MonoAssembly* GetAssembly(int index) const;
    int GetAssemblyCount() const { return static_cast<int>(m_AssemblyNames.size()); }
    MonoImage* GetEngineImage() const { return m_AssemblyImages[0]; }
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    int GetAssemblyIndexFromAssemblyName(const std::string& name) const;
    std::string GetAssemblyName(int index) const;
    std::string GetAssemblyIdentifierFromImage(MonoImage* image) const;
    std::string GetAssemblyPath(int index) const;
    dynamic_bitset GetSystemAssemblyMask(bool load) const;
    dynamic_bitset GetAvailableDllAssemblyMask() const;
    bool IsThisFileAnAssemblyThatCouldChange(const std::string& path) const;
    void UnloadSystemAssemblies();
    void UnloadScriptAssemblies();

    MonoClass* GetMonoClass(const char* className, const char* nameSpace) const;
    MonoClass* GetMonoClassCaseInsensitive(const char* className, const char* nameSpace) const;
    std::vector<MonoClass*> GetMonoClassesCaseInsensitive(const char* className) const;
    MonoClass* GetBuiltinMonoClass(const char* className, const char* nameSpace, bool optional) const;
    MonoClass* GetBuiltinMonoClass(const char* className, bool optional) const;
    MonoClass* GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                            const char* assemblyName) const;
    void CleanupClassIDMaps();

    // Data of version 1: with more than one name, name 0 becomes the engine assembly and
    // name 1 empty; then the custom DLLs not yet listed are appended in sorted order.
    static void UpgradeVersion1AssemblyNames(std::vector<std::string>& names,
                                             const std::set<std::string>& customDlls);

    // The serialized assembly names (index 0 the engine assembly, 1 a second system slot).
    std::vector<std::string>& GetAssemblyNames() { return m_AssemblyNames; }

private:
    // Stops the wrappers being made through this manager's table when they are.
    void ForgetClassIDToVTable();

    std::vector<MonoImage*> m_AssemblyImages;
    std::vector<std::string> m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    bool m_Flag = false;
    int32_t m_Value = 0;
};

// The data folder: the manager's relative paths ("Managed/<name>") are taken against the
// file layer's current folder, which this sets to it; the Mono library folder is found in
// it when the manager is constructed.
void SetMonoManagerDataFolder(const std::string& dataFolder);
const std::string& GetMonoManagerDataFolder();

MonoClass* GetBuiltinMonoClass(const char* className, const char* nameSpace, bool optional);
MonoClass* GetBuiltinMonoClass(const char* className, bool optional);
// Reads the assembly file (relative to the current folder, or absolute) and loads it into the
// domain under its absolute path, with each byte of it that is not UTF-8 escaped as "%XX" (the
// runtime reads the name as UTF-8); null when it cannot be read or loaded.
MonoAssembly* LoadAssemblyFromFile(const std::string& path);
// A new managed object of the class registered for the class ID, no constructor run;
// null when the entry is empty (no bounds check).
MonoObject* CreateScriptingObjectForClassID(int32_t classID);
bool IsPlatformAssembly(const char* path);
const char* FindNativePluginCallback(const char* name);
void* NativeLibraryFallbackLoad(const char* name, int flags, char** error, void* userData);
void* NativeLibraryFallbackSymbol(void* handle, const char* name, char** error, void* userData);
void* NativeLibraryFallbackClose(void* handle, void* userData);
// True when a script assembly name could reach outside the "Managed" folder.
bool IsUnsafeAssemblyName(const std::string& name);
