#pragma once
// The tag manager: the project's vocabulary of tags, the 32 layers and the ordered sorting
// layers. It converts tag names to tag numbers and back, layer names to layer numbers and
// back, and gives each sorting layer's sort value (its position relative to the default
// sorting layer). A global game manager in context slot 2, read from the main data. Main
// thread only.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One sorting layer: its name and the unique ID renderers store. Entries made while a list
// is resized for reading carry the defaults until their fields are read.
struct SortingLayerEntry
{
    std::string name;
    uint32_t uniqueID = 1;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

class TagManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(TagManager, "TagManager", GlobalGameManager, 78, false, false)
public:
    enum
    {
        kSerializedVersion = 2,
        kLayerCount = 32,
        // Layers 0-7 are built in; 8-31 are named by the project.
        kFirstUserLayer = 8,
    };
    // Built-in tag numbers; tag number 4 is not used.
    enum : uint32_t
    {
        kUntagged = 0,
        kRespawn = 1,
        kFinish = 2,
        kEditorOnly = 3,
        kMainCamera = 5,
        kPlayer = 6,
        kGameController = 7,
        // The project's tags are numbered from here in file order.
        kFirstUserTag = 20000,
        // The writer stores the tags numbered kFirstUserTag to this one, inclusive.
        kLastWrittenUserTag = 30000,
        // StringToTag of a name that is not registered.
        kUndefinedTag = 0xFFFFFFFFu
    };

    typedef std::map<std::string, uint32_t> TagNameMap;
    typedef std::map<uint32_t, std::string> TagNumberMap;
    typedef std::map<std::string, int> LayerNameMap;
    typedef std::vector<SortingLayerEntry> SortingLayers;

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    // Runs RegisterDefaultTagsAndLayers.
    void Reset() override;
    // Drops every tag, layer and sorting layer, then registers the built-ins and the single
    // sorting layer "Default" (unique ID 0).
    void RegisterDefaultTagsAndLayers();

    // The first registration of a name and of a number wins; a clash is logged and the two
    // maps may then disagree.
    void RegisterTag(uint32_t tag, const std::string& name);
    // The layer must be below 32. The empty name is registered too (it then finds the
    // lowest unnamed layer registered); a named slot keeps its first name.
    void RegisterLayer(uint32_t layer, const std::string& name);

    // kUndefinedTag for a name that is not registered (exact, case-sensitive).
    uint32_t StringToTag(const std::string& name) const;
    // The tag's name, or the shared empty string.
    const std::string& TagToString(uint32_t tag) const;
    // -1 for a name that is not registered.
    int StringToLayer(const std::string& name) const;
    // The layer's name (empty when unnamed); 32 and above log "Layer index out of bounds"
    // and give the shared empty string.
    const std::string& LayerToString(uint32_t layer) const;

    int GetSortingLayerCount() const { return static_cast<int>(m_SortingLayers.size()); }
    // The index must be below the count.
    int GetSortingLayerUniqueID(int index) const { return static_cast<int>(m_SortingLayers[index].uniqueID); }
    // Index minus the default layer's index; 0 for unique ID 0 and for unknown IDs.
    int GetSortingLayerValueFromUniqueID(int uniqueID) const;
    bool IsSortingLayerUniqueIDValid(int uniqueID) const;
    // "Default" for unique ID 0, "<unknown layer>" for an unknown ID.
    std::string GetSortingLayerNameFromUniqueID(int uniqueID) const;
    // 0 for the empty name and for unknown names.
    int GetSortingLayerUniqueIDFromName(const std::string& name) const;
    int GetSortingLayerValueFromName(const std::string& name) const;
    // Inserts "Default" (unique ID 0) at the front when no entry has unique ID 0.
    void AddDefaultSortingLayerIfMissing();

    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const SortingLayers& GetSortingLayers() const { return m_SortingLayers; }

    // The readers (both byte orders, tolerant), the type-tree builder and the native-order
    // writer; the reference pass visits nothing (the manager holds no references). The
    // byte-swapping writer keeps the base class's redirect, which writes nothing.
    using Object::VirtualRedirectTransfer;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override;

    // "tags" and "layers" (meta flag 2048), then "m_SortingLayers"; version 2. Reading starts
    // from a reset.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferReading(TransferFunction& transfer);
    template <class TransferFunction> void TransferWriting(TransferFunction& transfer);
    // Version-1 data: the layers as 32 separate fields.
    void ReadVersion1Layers(SafeBinaryRead& transfer);
    template <class TransferFunction> void ReadVersion1Layers(TransferFunction&) {}
    void RegisterUserTags(const std::vector<std::string>& tags);
    void RegisterUserLayers(std::vector<std::string>& layers);
    // Index of the first entry with the unique ID, or -1.
    int FindSortingLayerIndex(uint32_t uniqueID) const;
    int FindSortingLayerIndexByName(const std::string& name) const;
    void UpdateDefaultSortingLayerIndex();

    TagNameMap* m_StringToTag;
    TagNumberMap* m_TagToString;
    LayerNameMap* m_StringToLayer;
    std::string m_LayerNames[kLayerCount];
    SortingLayers m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};
