#pragma once
// The loaded real-time GI data: a record per system data hash (the kit objects read from the
// scene's GI folder, the radiosity normal texture and the engine's albedo and emission input
// buffers), the probe-set cores, and the sorted hash sets that tell which data is loaded.

#include "Platform/GIKit/GIKit.h"
#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GIRadiosityNormalTexture;
struct GIChartIdMap;

// Key order of every GI table: the first 64-bit half, then the second, both unsigned.
struct GIHashLess
{
    bool operator()(const Hash128& a, const Hash128& b) const
    {
        return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
    }
};

struct GIHashKey
{
    Hash128 key;
};

// A light given to the kit: its state hash (also its identifier in the kit) and instance ID.
struct GILightEntry
{
    Hash128 key;
    int instanceID = 0;
};

// A kit object registered with the update manager: its data hash and its identifier.
struct GIRegisteredObject
{
    Hash128 key;
    Hash128 id;
};

// An array of elements keyed by their leading Hash128, sorted and made unique lazily (the first
// element of a run of equal keys stays), with a cached hash of the keys in order so two sets
// compare in one step.
template <class Element> class SortedHashArray
{
public:
    void Append(const Element& element)
    {
        m_Elements.push_back(element);
        m_NeedsSorting = true;
        m_HashOutOfDate = true;
    }
    void Append(const Hash128& key)
    {
        Element element{};
        element.key = key;
        Append(element);
    }

    void Normalise()
    {
        if (!m_NeedsSorting)
            return;
        GIHashLess less;
        std::stable_sort(m_Elements.begin(), m_Elements.end(),
                         [&](const Element& a, const Element& b) { return less(a.key, b.key); });
        m_Elements.erase(std::unique(m_Elements.begin(), m_Elements.end(),
                                     [](const Element& a, const Element& b) { return a.key == b.key; }),
                         m_Elements.end());
        m_NeedsSorting = false;
    }

    const Element* Find(const Hash128& key)
    {
        Normalise();
        GIHashLess less;
        auto it = std::lower_bound(m_Elements.begin(), m_Elements.end(), key,
                                   [&](const Element& a, const Hash128& b) { return less(a.key, b); });
        return it != m_Elements.end() && it->key == key ? &*it : nullptr;
    }

    // The last element takes the erased one's place; sorting waits for the next read.
    void Erase(const Hash128& key)
    {
        const Element* found = Find(key);
        if (found == nullptr)
            return;
        const std::size_t index = std::size_t(found - m_Elements.data());
        m_Elements[index] = m_Elements.back();
        m_Elements.pop_back();
        m_NeedsSorting = true;
        m_HashOutOfDate = true;
    }

    void Clear()
    {
        m_Elements.clear();
        m_NeedsSorting = true;
        m_HashOutOfDate = true;
    }

    // Spooky 128-bit hash chained over the keys in order from zero seeds; zero when empty.
    Hash128 GetCombinedHash()
    {
        Normalise();
        if (m_HashOutOfDate)
        {
            Hash128 hash;
            for (const Element& element : m_Elements)
                SpookyHash::Hash128(&element.key, sizeof(Hash128), &hash.u64[0], &hash.u64[1]);
            m_Hash = hash;
            m_HashOutOfDate = false;
        }
        return m_Hash;
    }

    std::size_t Size() const { return m_Elements.size(); }
    bool Empty() const { return m_Elements.empty(); }
    // The elements after normalising.
    const std::vector<Element>& Elements()
    {
        Normalise();
        return m_Elements;
    }

private:
    std::vector<Element> m_Elements;
    bool m_NeedsSorting = false;
    Hash128 m_Hash;
    bool m_HashOutOfDate = false;
};

// The keys only in `required` (added) and the elements only in `current` (removed), by a merge
// walk; nothing at once when the combined hashes agree. Returns the total count.
template <class Current, class Required>
std::size_t SortedHashArrayDifference(SortedHashArray<Current>& current, SortedHashArray<Required>& required,
                                      std::vector<Hash128>& added, std::vector<Current>& removed)
{
    added.clear();
    removed.clear();
    if (current.GetCombinedHash() == required.GetCombinedHash())
        return 0;
    const std::vector<Current>& c = current.Elements();
    const std::vector<Required>& r = required.Elements();
    GIHashLess less;
    std::size_t i = 0, j = 0;
    while (i < c.size() || j < r.size())
    {
        if (j == r.size() || (i < c.size() && less(c[i].key, r[j].key)))
            removed.push_back(c[i++]);
        else if (i == c.size() || less(r[j].key, c[i].key))
            added.push_back(r[j++].key);
        else
            ++i, ++j;
    }
    return added.size() + removed.size();
}

using GIHashSet = SortedHashArray<GIHashKey>;

// Everything loaded for one system data hash. Members are filled by the store's loader and
// freed by Release; the input buffers are created on first use.
struct RadiosityData
{
    Enlighten::KitObject* inputWorkspace = nullptr;
    Enlighten::KitBlock* visibility = nullptr;
    Enlighten::KitObject* radiosityCore = nullptr;
    Enlighten::KitObject* albedoWorkspaceMaterial = nullptr;
    GIRadiosityNormalTexture* normalTexture = nullptr;
    GIChartIdMap* chartIdMap = nullptr;
    std::uint32_t* albedoBuffer = nullptr;
    std::uint32_t* emissionBuffer = nullptr;

    // The input-texture size of the system as the kit reads it from the core.
    bool GetInputSize(int& width, int& height) const;
    // Frees any buffers, then allocates both zeroed at the input size; false without a core.
    bool AllocateInputBuffers();
    std::uint32_t* GetAlbedoBuffer();
    std::uint32_t* GetEmissionBuffer();
    void ReleaseInputBuffers();
    void Release();
};

class RadiosityDataStore
{
public:
    ~RadiosityDataStore();

    // Loads, for every required key not loaded yet, the system's kit objects; a system whose
    // core, normal texture and chart map all load becomes pending.
    void LoadSystems(const std::string& folder, GIHashSet& required);
    void LoadProbeSets(const std::string& folder, GIHashSet& required);
    void CommitPending();
    void UnloadSystemsNotIn(GIHashSet& required);
    void UnloadProbeSetsNotIn(GIHashSet& required);
    void ReleaseSystem(const Hash128& hash);
    void ReleaseProbeSet(const Hash128& hash);
    void ReleaseInputBuffers();
    void ReleaseAll();

    RadiosityData* FindSystemData(const Hash128& hash);
    const Enlighten::KitObject* FindProbeSetCore(const Hash128& hash) const;

    GIHashSet loadedSystems;
    GIHashSet pendingSystems;
    std::map<Hash128, RadiosityData, GIHashLess> systemData;
    GIHashSet loadedProbeSets;
    GIHashSet pendingProbeSets;
    std::map<Hash128, Enlighten::KitObject*, GIHashLess> probeSetCores;
};
