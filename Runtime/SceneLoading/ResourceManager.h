#pragma once
// Assets found by name: the resource manager (a global game manager loaded with the main
// data) maps the lower-case path of every asset of the game's resource folders to the asset
// and knows each one's dependencies; the built-in resource manager maps the names of the
// engine's own assets to their objects in the built-in resource file. Main thread only.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ResourceManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(ResourceManager, "ResourceManager", GlobalGameManager, 147, false, false)
public:
    ResourceManager(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()

    struct Dependency
    {
        PPtr<Object> m_Object;
        std::vector<PPtr<Object>> m_Dependencies;

        static const char* GetTypeString() { return "ResourceManager_Dependency"; }
        static bool MightContainPPtr() { return true; }
        static bool IsAnimationChannel() { return false; }
        static bool AllowTransferOptimization() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    typedef std::multimap<std::string, PPtr<Object>> Container;
    typedef std::pair<Container::iterator, Container::iterator> Range;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The entries of a path; A-Z are folded to a-z, nothing else changes.
    Range FindResourcesByPath(const std::string& path);
    Range GetAllResources() { return Range(m_Container.begin(), m_Container.end()); }
    // The entries of a folder, in key order: keys that begin with the folder path (ASCII
    // letter case ignored) where the match ends at the end of the key, at a '/' of the key,
    // or after a folder path that itself ends with '/'. An empty folder takes everything.
    std::vector<Container::iterator> FindResourcesInFolder(const std::string& folder);
    // Appends the ID and, recursively, every dependency, each at most once.
    void CollectDependencies(int32_t instanceID, std::vector<int32_t>& instanceIDs);
    // Loads the asset's dependencies: scripts first, then everything.
    void PreloadDependencies(int32_t instanceID);

    Container& GetContainer() { return m_Container; }
    std::vector<Dependency>& GetDependentAssets() { return m_DependentAssets; }
    // Sorts the dependency list by the instance ID of its objects (done after every read).
    void SortDependentAssets();

private:
    const Dependency* FindDependency(int32_t instanceID) const;
    void PreloadDependenciesRecursive(int32_t instanceID, std::set<int32_t>& visited, bool scriptsOnly);

    Container m_Container;
    std::vector<Dependency> m_DependentAssets;
};

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int32_t classID;
        int32_t localIdentifier;
        int32_t instanceID;
    };

    BuiltinResourceManager();

    // Fills the table from the built-in resource list (instance IDs assigned, nothing loaded)
    // and allows every name.
    void InitializeResources();
    // The resource, loaded when needed; null (with a logged error) when it is missing or of
    // another class; null without a message for a name not allowed yet.
    Object* GetResource(int32_t classID, const char* name);
    // The stored instance ID (not loaded, not checked); 0 when absent.
    int32_t FindResourceID(int32_t classID, const char* name);
    // Destroys every loaded built-in resource and empties the table.
    void DestroyAllResources();

    const std::string& GetResourcePath() const { return m_ResourcePath; }
    bool GetAllowAllResources() const { return m_AllowAllResources; }
    const std::vector<Resource>& GetResources() const { return m_Resources; }

private:
    const Resource* Find(int32_t classID, const char* name) const;

    std::vector<Resource> m_Resources;
    std::string m_ResourcePath;
    bool m_AllowAllResources;
    // The table's names whose object did not load and was reported: each is said once.
    std::set<std::pair<int32_t, std::string>> m_ReportedMissing;
};

BuiltinResourceManager& GetBuiltinResourceManager();
// Start-up list callbacks (order 0).
void CreateBuiltinResourceManager(void* userData = nullptr);
void DestroyBuiltinResourceManager(void* userData = nullptr);
// Fills the built-in table; called by the engine's graphics initialisation.
void InitializeBuiltinResources();

// Whether a resource key lies in the folder (the match of FindResourcesInFolder).
bool ResourcePathIsInFolder(const std::string& key, const std::string& folder);

// The worker of the scripts' built-in resource look-up: the built-in resource of the engine
// class (the managed type's class) and name. An empty name answers null with argumentError
// set to "Invalid path", which the binding raises as an argument exception; otherwise
// argumentError is left empty and the look-up's own message is logged for a missing name.
Object* GetBuiltinResource(int32_t classID, const std::string& name, std::string& argumentError);

// The path under which the built-in resources are known to the persistent manager.
extern const char* const kBuiltinResourcePath;
