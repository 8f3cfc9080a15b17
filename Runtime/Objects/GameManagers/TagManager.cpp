#include "Runtime/Objects/GameManagers/TagManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cstdio>

namespace
{
struct TagManagerClassHooks
{
    static void Register() { TagManager::RegisterClass(); }
    TagManagerClassHooks()
    {
        RegisterInitializeClassCallback(TagManager::GetClassIDStatic(), &Register, nullptr, nullptr, nullptr);
    }
} s_TagManagerClassHooks;

const std::string& EmptyString()
{
    static const std::string empty;
    return empty;
}

const char* const kDefaultSortingLayerName = "Default";
const char* const kUnknownSortingLayerName = "<unknown layer>";
// The tag and layer fields are hidden debug properties of the editor's record.
const uint32_t kTagAndLayerListMetaFlags = kDebugPropertyMask;

struct BuiltinName
{
    uint32_t number;
    const char* name;
};

// Registered by every reset, in this order.
const BuiltinName kBuiltinTags[] = {
    {TagManager::kUntagged, "Untagged"},     {TagManager::kRespawn, "Respawn"},
    {TagManager::kFinish, "Finish"},         {TagManager::kEditorOnly, "EditorOnly"},
    {TagManager::kMainCamera, "MainCamera"}, {TagManager::kGameController, "GameController"},
    {TagManager::kPlayer, "Player"}};
const BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};

// Whether the field just transferred was in the data: the tolerant reader knows, the
// streamed readers always read every field.
bool FieldWasRead(SafeBinaryRead& transfer)
{
    return transfer.DidReadLastProperty();
}
template <class TransferFunction> bool FieldWasRead(TransferFunction&)
{
    return true;
}

void LogRegistrationClash(const char* prefix, const std::string& name, int32_t instanceID)
{
    const std::string message = prefix + name + " already registered";
    LogStringObject(message.c_str(), instanceID);
}
} // namespace

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DefaultSortingLayerIndex(0)
{
    m_StringToTag = new (kMemResource, false, 16, __FILE__, __LINE__) TagNameMap();
    m_TagToString = new (kMemResource, false, 16, __FILE__, __LINE__) TagNumberMap();
    m_StringToLayer = new (kMemResource, false, 16, __FILE__, __LINE__) LayerNameMap();
}

TagManager::~TagManager()
{
    delete_internal(m_StringToTag, kMemResource);
    delete_internal(m_TagToString, kMemResource);
    delete_internal(m_StringToLayer, kMemResource);
}

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    RegisterDefaultTagsAndLayers();
}

void TagManager::RegisterDefaultTagsAndLayers()
{
    m_StringToTag->clear();
    m_TagToString->clear();
    m_StringToLayer->clear();
    for (std::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, layer.name);
}

void TagManager::RegisterTag(uint32_t tag, const std::string& name)
{
    if (!m_StringToTag->emplace(name, tag).second && !name.empty())
        LogRegistrationClash("Default GameObject Tag: ", name, GetInstanceID());
    if (!m_TagToString->emplace(tag, name).second)
        LogRegistrationClash("Default GameObject Tag for name: ", name, GetInstanceID());
}

void TagManager::RegisterLayer(uint32_t layer, const std::string& name)
{
    if (layer >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return;
    }
    if (!m_StringToLayer->emplace(name, static_cast<int>(layer)).second && !name.empty())
        LogRegistrationClash("Default GameObject BitMask: ", name, GetInstanceID());
    if (m_LayerNames[layer].empty())
        m_LayerNames[layer] = name;
    else
        LogRegistrationClash("Default GameObject BitMask for name: ", name, GetInstanceID());
}

uint32_t TagManager::StringToTag(const std::string& name) const
{
    TagNameMap::const_iterator found = m_StringToTag->find(name);
    return found != m_StringToTag->end() ? found->second : kUndefinedTag;
}

const std::string& TagManager::TagToString(uint32_t tag) const
{
    TagNumberMap::const_iterator found = m_TagToString->find(tag);
    return found != m_TagToString->end() ? found->second : EmptyString();
}

int TagManager::StringToLayer(const std::string& name) const
{
    LayerNameMap::const_iterator found = m_StringToLayer->find(name);
    return found != m_StringToLayer->end() ? found->second : -1;
}

const std::string& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return EmptyString();
    }
    return m_LayerNames[layer];
}

int TagManager::FindSortingLayerIndex(uint32_t uniqueID) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int>(i);
    return -1;
}

int TagManager::FindSortingLayerIndexByName(const std::string& name) const
{
    // std::string equality compares the length and then the bytes.
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int TagManager::GetSortingLayerValueFromUniqueID(int uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    const int index = FindSortingLayerIndex(static_cast<uint32_t>(uniqueID));
    return index >= 0 ? index - m_DefaultSortingLayerIndex : 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(int uniqueID) const
{
    return uniqueID == 0 || FindSortingLayerIndex(static_cast<uint32_t>(uniqueID)) >= 0;
}

std::string TagManager::GetSortingLayerNameFromUniqueID(int uniqueID) const
{
    if (uniqueID == 0)
        return kDefaultSortingLayerName;
    const int index = FindSortingLayerIndex(static_cast<uint32_t>(uniqueID));
    return index >= 0 ? m_SortingLayers[index].name : std::string(kUnknownSortingLayerName);
}

int TagManager::GetSortingLayerUniqueIDFromName(const std::string& name) const
{
    if (name.empty())
        return 0;
    const int index = FindSortingLayerIndexByName(name);
    return index >= 0 ? static_cast<int>(m_SortingLayers[index].uniqueID) : 0;
}

int TagManager::GetSortingLayerValueFromName(const std::string& name) const
{
    if (name.empty())
        return 0;
    const int index = FindSortingLayerIndexByName(name);
    return index >= 0 ? index - m_DefaultSortingLayerIndex : 0;
}

void TagManager::AddDefaultSortingLayerIfMissing()
{
    if (FindSortingLayerIndex(0) >= 0)
        return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
}

void TagManager::UpdateDefaultSortingLayerIndex()
{
    const int index = FindSortingLayerIndex(0);
    m_DefaultSortingLayerIndex = index >= 0 ? index : 0;
}

void TagManager::RegisterUserTags(const std::vector<std::string>& tags)
{
    uint32_t next = kFirstUserTag;
    for (const std::string& name : tags)
    {
        if (name.empty())
            continue;
        RegisterTag(next++, name);
    }
}

void TagManager::RegisterUserLayers(std::vector<std::string>& layers)
{
    // Data written by the engine holds all 32 names; the names a shorter list lacks count as
    // unnamed, and entries past the 32nd are ignored.
    if (layers.size() < kLayerCount)
        layers.resize(kLayerCount);
    for (int layer = kFirstUserLayer; layer < kLayerCount; ++layer)
        RegisterLayer(static_cast<uint32_t>(layer), layers[layer]);
}

void TagManager::ReadVersion1Layers(SafeBinaryRead& transfer)
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        char fieldName[32];
        std::snprintf(fieldName, sizeof(fieldName),
                      layer < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", layer);
        // The built-in layers always come from the reset: their stored names are read past.
        std::string name = m_LayerNames[layer];
        transfer.Transfer(name, fieldName);
        if (layer >= kFirstUserLayer && transfer.DidReadLastProperty())
            RegisterLayer(static_cast<uint32_t>(layer), name);
    }
}

template <class TransferFunction> void TagManager::TransferReading(TransferFunction& transfer)
{
    RegisterDefaultTagsAndLayers();

    std::vector<std::string> tags;
    transfer.Transfer(tags, "tags", kTagAndLayerListMetaFlags);
    if (FieldWasRead(transfer))
        RegisterUserTags(tags);

    if (transfer.IsOldVersion(1))
        ReadVersion1Layers(transfer);
    else
    {
        std::vector<std::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers", kTagAndLayerListMetaFlags);
        if (FieldWasRead(transfer))
            RegisterUserLayers(layers);
    }

    // Read into a list of its own, so that entries missing a field keep the defaults of a
    // new entry and absent data keeps the reset's "Default".
    SortingLayers sortingLayers;
    transfer.Transfer(sortingLayers, "m_SortingLayers");
    if (FieldWasRead(transfer))
        m_SortingLayers.swap(sortingLayers);
    AddDefaultSortingLayerIfMissing();
    UpdateDefaultSortingLayerIndex();
}

template <class TransferFunction> void TagManager::TransferWriting(TransferFunction& transfer)
{
    std::vector<std::string> tags;
    for (TagNumberMap::const_iterator it = m_TagToString->lower_bound(kFirstUserTag);
         it != m_TagToString->end() && it->first <= kLastWrittenUserTag; ++it)
        tags.push_back(it->second);
    transfer.Transfer(tags, "tags", kTagAndLayerListMetaFlags);

    std::vector<std::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
    transfer.Transfer(layers, "layers", kTagAndLayerListMetaFlags);

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    if (transfer.IsReading())
        TransferReading(transfer);
    else
        TransferWriting(transfer);
}

void TagManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRootTolerant(transfer, *this);
}
void TagManager::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void TagManager::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void TagManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
void TagManager::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
void TagManager::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}
