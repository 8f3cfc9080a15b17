/*
 * Describes a mixer as flat arrays joined by indices: groups and effects hold no levels
 * themselves, but positions in a value array that the snapshots carry in one common layout. The
 * runtime blends those snapshot values and sends the results to the groups and effects through the
 * same indices. `AudioMixer` keeps both the constant and the runtime made from it, and the runtime
 * points back at the constant, so the runtime has to be destroyed first. Group and snapshot assets
 * refer to their mixer by `PPtr`; the constant is searched by GUID for groups and by name hash for
 * snapshots and exposed parameters.
 */
#pragma once
// Audio mixer assets: `AudioMixer` (class 240) with its groups (`AudioMixerGroup`, 273) and
// snapshots (`AudioMixerSnapshot`, 272), and `AudioMixerConstant`, the one blob that holds what
// the mixer needs at run time (groups, effects, snapshots with their values, names and exposed
// parameters). A constant is checked when it is read or built; one that is not sound (indices
// outside their arrays, counts that disagree, names without terminators, a parent cycle) is
// dropped with a logged error, and the mixer then answers "Mixer is not initialized".

#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioKit
{
class ChannelGroup;
}
struct AudioMixerRuntime;
class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;

// A GUID in its serialized form (four 32-bit words).
struct MixerGUID : GUID
{
    // The derived struct exists to add `Transfer`, so it reports the serialized type name of its
    // base.
    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// Marks an index field that refers to nothing. It is the largest 32-bit value, so a plain bounds
// check refuses it too.
const uint32_t kMixerNoIndex = 0xFFFFFFFFu;

// One node of the group tree. Group 0 is the root of the running mixer: the runtime hangs it under
// its mute group or an output, and the others under their parents.
struct GroupConstant
{
    static const char* GetTypeString() { return "GroupConstant"; }
    // Signed, unlike the other indices, because -1 means that the group has no parent.
    int32_t parentConstantIndex = -1;
    // Position of the volume in the snapshot values. The value found there is in dB; the runtime
    // turns it into a linear gain, while the value at `pitchIndex` goes to the channel group as it
    // is.
    uint32_t volumeIndex = kMixerNoIndex;
    uint32_t pitchIndex = kMixerNoIndex;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects");
        // The three flags take one byte each, so the stream is padded here before the next
        // element's 32-bit fields.
        transfer.Align();
    }
};

struct EffectConstant
{
    static const char* GetTypeString() { return "EffectConstant"; }
    // Selects the unit: -2 is the embedded fader, -3 a send, -4 a receive, -5 the ducking
    // compressor. From 1000 on it is a native plug-in whose name has index `type - 1000`, so 1002
    // means name 2. Other values go to the kit as one of its own DSP types.
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    // Read for sends: the effect whose side-chain buffer the send adds to. The send gets no DSP if
    // that effect has no buffer.
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    // Position of the wet level, in dB, among the snapshot values. With `kMixerNoIndex` the effect
    // gets no dry path and its wet level stays at 1.
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    uint32_t parameterCount = 0;
    // Entry i is the position, among the snapshot values, of the value for parameter i of the DSP.
    // The order therefore has to follow the DSP's own parameter numbering.
    OffsetPtr<uint32_t> parameterIndices;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass");
        transfer.Align();
        // The wrapper ties the pointer to its count, so both are transferred as one array under a
        // single name. The transfer's user data goes with it.
        OffsetPtrArrayTransfer<uint32_t> parameters(parameterIndices, parameterCount, transfer.GetUserData());
        transfer.Transfer(parameters, "parameterIndices");
    }
};

struct SnapshotConstant
{
    static const char* GetTypeString() { return "SnapshotConstant"; }
    // CRC32 of the snapshot name. Lookups hash the wanted name and compare numbers, not strings.
    uint32_t nameHash = 0;
    // Has to agree between the snapshots of one mixer, because the runtime sizes its arrays from
    // the first one and then reads that many values from the others.
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    // Parallel to `transitionIndices`: entry j is the curve used for the value at
    // `transitionIndices[j]`. Values that are not listed move linearly.
    uint32_t transitionTypeCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    uint32_t transitionIndexCount = 0;
    OffsetPtr<uint32_t> transitionIndices;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameHash, "nameHash");
        OffsetPtrArrayTransfer<float> v(values, valueCount, transfer.GetUserData());
        transfer.Transfer(v, "values");
        OffsetPtrArrayTransfer<uint32_t> types(transitionTypes, transitionTypeCount, transfer.GetUserData());
        transfer.Transfer(types, "transitionTypes");
        OffsetPtrArrayTransfer<uint32_t> indices(transitionIndices, transitionIndexCount,
                                                 transfer.GetUserData());
        transfer.Transfer(indices, "transitionIndices");
    }
};

// The whole mixer as counted arrays. Arrays that describe the same thing share an index, so an
// entry inserted in one has to be inserted in its partners as well.
struct AudioMixerConstant
{
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    // Parallel to `groups`: the position at which a GUID is found is used directly as the group
    // index.
    uint32_t groupGUIDCount = 0;
    OffsetPtr<MixerGUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    uint32_t effectGUIDCount = 0;
    OffsetPtr<MixerGUID> effectGUIDs;
    // Sizes the runtime's side-chain block. Buffers are handed out in effect order to the effects
    // that can be a side-chain target, and targets beyond this number get none.
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    uint32_t snapshotGUIDCount = 0;
    OffsetPtr<MixerGUID> snapshotGUIDs;
    // Size in bytes of a run of zero-terminated names, which `NameAt` reads by position.
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    // The names are kept as CRC32 hashes. Entry p pairs with `exposedParameterIndices[p]`, which
    // says which snapshot value the parameter overrides.
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    uint32_t exposedParameterIndexCount = 0;
    OffsetPtr<uint32_t> exposedParameterIndices;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The first snapshot stands for the others, since they share one layout. Without snapshots
    // there are no values, so the result is 0.
    uint32_t GetValueCount() const { return snapshotCount > 0 ? snapshots.Get()[0].valueCount : 0; }
    // The zero-terminated entry `index` of a name buffer (null when it has none).
    static const char* NameAt(const char* buffer, uint32_t size, uint32_t index);
    const char* GetGroupName(uint32_t group) const
    {
        return NameAt(groupNameBuffer.Get(), groupNameBufferSize, group);
    }
    // `index` counts plug-in names, so a caller that has an effect type subtracts 1000 first.
    const char* GetPluginEffectName(uint32_t index) const
    {
        return NameAt(pluginEffectNameBuffer.Get(), pluginEffectNameBufferSize, index);
    }
};

// Empty when the constant is sound; otherwise what is wrong with it.
std::string CheckAudioMixerConstant(const AudioMixerConstant& constant);

// Storage of one mixer's blob: zeroed blocks freed together.
class MixerBlobAllocator : public OffsetPtrArrayAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override;
    // Frees the blocks themselves, so pointers into the blob must be dropped before this call.
    void Clear() { m_Blocks.clear(); }

private:
    // Blocks are separate heap arrays, so growing the vector moves the owners but not the blob
    // data. The `uint64_t` elements give each block at least that type's alignment.
    std::vector<std::unique_ptr<uint64_t[]>> m_Blocks;
};

// A constant in plain arrays (what the sample builder and tests write a mixer from).
struct AudioMixerConstantDesc
{
    struct Effect
    {
        int32_t type = -1;
        uint32_t group = kMixerNoIndex, sendTarget = kMixerNoIndex, wetMixLevel = kMixerNoIndex,
                 prevEffect = kMixerNoIndex;
        bool bypass = false;
        std::vector<uint32_t> parameterIndices;
    };
    struct Snapshot
    {
        // Kept as text here, while `SnapshotConstant` holds a hash of the name.
        std::string name;
        std::vector<float> values;
        std::vector<uint32_t> transitionTypes, transitionIndices;
    };
    struct Exposed
    {
        std::string name;
        // Has no default, unlike the index fields of `Effect`, so whoever fills the struct must
        // set it.
        uint32_t valueIndex;
    };
    std::vector<std::string> groupNames;
    std::vector<GroupConstant> groups;
    std::vector<GUID> groupGUIDs;
    std::vector<Effect> effects;
    uint32_t numSideChainBuffers = 0;
    std::vector<Snapshot> snapshots;
    std::vector<std::string> pluginEffectNames;
    std::vector<Exposed> exposed;
};

// The asset side of a mixer group. Its GUID is the link to the running mixer: lookups go from that
// GUID to a group index and from there to the channel group.
class AudioMixerGroup : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioMixerGroup, "AudioMixerGroup", NamedObject, 273, false, false)
public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    AudioMixer* GetAudioMixer() const { return m_AudioMixer; }
    // The owner's instance ID (still known while the owner is being destroyed).
    int32_t GetAudioMixerInstanceID() const { return m_AudioMixer.GetInstanceID(); }
    const GUID& GetGroupID() const { return m_GroupID; }
    const std::vector<PPtr<AudioMixerGroup>>& GetChildren() const { return m_Children; }
    void SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer; }
    // Assigns through the base type, because `MixerGUID` adds no assignment from a plain `GUID`.
    void SetGroupID(const GUID& id) { static_cast<GUID&>(m_GroupID) = id; }
    void SetChildren(const std::vector<PPtr<AudioMixerGroup>>& children) { m_Children = children; }

private:
    PPtr<AudioMixer> m_AudioMixer;
    MixerGUID m_GroupID;
    std::vector<PPtr<AudioMixerGroup>> m_Children;
};

// The asset side of a snapshot. It holds the owner and an ID but no levels; those are in the
// mixer's constant.
class AudioMixerSnapshot : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, "AudioMixerSnapshot", NamedObject, 272, false, false)
public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    AudioMixer* GetAudioMixer() const { return m_AudioMixer; }
    void SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer; }
    // The script operations: move the owning mixer to this snapshot over `seconds` (0: at once).
    void TransitionTo(float seconds);
    // A duration of 0 makes the runtime's next update set progress straight to 1.
    void SnapTo() { TransitionTo(0.0f); }

private:
    PPtr<AudioMixer> m_AudioMixer;
    MixerGUID m_SnapshotID;
};

// Ties the assets to the sound: it holds the references to groups and snapshots, the constant and
// the runtime, and it forwards the operations of scripts and snapshots.
class AudioMixer : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioMixer, "AudioMixer", NamedObject, 240, false, false)
public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixer() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Hooks and operations in the order of the asset's own virtual slots.
    virtual void OnSnapshotTransition(AudioMixerSnapshot*) {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanChangeParameters() const { return true; }
    virtual void OnParametersChanged() {}
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearExposedOverrides();
    // The base class has no source to build a constant from, so it returns null; an override may
    // supply one.
    virtual AudioMixerConstant* GenerateConstant() { return nullptr; }

    bool GetFloat(const char* name, float* value);
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    int FindSnapshotIndex(AudioMixerSnapshot* snapshot) const;
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float seconds);
    void TransitionToSnapshots(const std::vector<AudioMixerSnapshot*>& snapshots,
                               const std::vector<float>& weights, float seconds);
    void FindMatchingGroups(const char* subPath, std::vector<AudioMixerGroup*>& result);
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    AudioMixerGroup* GetOutputAudioMixerGroup() const { return m_OutputGroup; }
    AudioKit::ChannelGroup* GetGroupChannelGroup(const GUID& groupID);
    void ApplyRouting();
    void WakeUp();
    void Update(float deltaTime);
    void DestroyRuntime();
    // Drops the runtime and the constant for good (the teardown of a mixer whose output
    // mixer went away).
    void Teardown();

    // Builds the constant from plain arrays (checked as a loaded one); false when it is refused.
    bool SetConstant(const AudioMixerConstantDesc& desc);
    // Null while the mixer has no constant, so test the result before use.
    const AudioMixerConstant* GetConstant() const { return m_Constant; }
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    bool EnsureRuntime();

    void SetMasterGroup(AudioMixerGroup* group) { m_MasterGroup = group; }
    AudioMixerGroup* GetMasterGroup() const { return m_MasterGroup; }
    void SetSnapshots(const std::vector<PPtr<AudioMixerSnapshot>>& snapshots) { m_Snapshots = snapshots; }
    void SetStartSnapshot(AudioMixerSnapshot* snapshot) { m_StartSnapshot = snapshot; }
    // Given in dB, whereas the runtime's `Update` compares its threshold with a linear power
    // level.
    void SetSuspendThreshold(float dB) { m_SuspendThreshold = dB; }
    float GetSuspendThreshold() const { return m_SuspendThreshold; }
    // Stores the wish and nothing more. The runtime takes its suspend setting as an argument of
    // `Create`, so a runtime that already exists is not changed by this call.
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    AudioListNode& GetMixerNode() { return m_Node; }

private:
    bool IsCircular(AudioMixerGroup* group) const;
    void ComputeMuteSolo();
    void DropConstant();

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    // The default equals the floor of `DBToGain`, where a level already counts as silence.
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    MixerBlobAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    // Keeps a pointer to the constant and reads its effect count while being destroyed, so it has
    // to go before `m_Constant` does.
    AudioMixerRuntime* m_Runtime = nullptr;
    bool m_TornDown = false;
    AudioListNode m_Node;
};
