/*
 * Loads, checks and plays audio mixers. A mixer's constant describes groups, effects, snapshots
 * and exposed parameters as arrays that refer to each other by index; it comes in through Transfer
 * or SetConstant, which both run CheckAudioMixerConstant on it. From the constant, EnsureRuntime
 * builds the runtime graph the first time a call needs it. A runtime therefore implies a constant,
 * and the code relies on this: the runtime is destroyed before the constant is dropped. Routing
 * then attaches each graph to a group of another mixer or to the device output.
 */
#include "Runtime/Audio/AudioMixer.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

// ---- the constant ----

template <class TransferFunction> void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    // AudioMixer::Transfer puts its blob allocator into the user data before it comes here, and
    // restores the old value afterwards. The array wrappers below are handed that allocator.
    void* allocator = transfer.GetUserData();
    // The streamed formats hold the fields in the order of these calls, so moving, adding or
    // dropping one changes the layout of saved data.
    OffsetPtrArrayTransfer<GroupConstant> groupArray(groups, groupCount, allocator);
    transfer.Transfer(groupArray, "groups");
    OffsetPtrArrayTransfer<MixerGUID> groupIDs(groupGUIDs, groupGUIDCount, allocator);
    transfer.Transfer(groupIDs, "groupGUIDs");
    OffsetPtrArrayTransfer<EffectConstant> effectArray(effects, effectCount, allocator);
    transfer.Transfer(effectArray, "effects");
    OffsetPtrArrayTransfer<MixerGUID> effectIDs(effectGUIDs, effectGUIDCount, allocator);
    transfer.Transfer(effectIDs, "effectGUIDs");
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    OffsetPtrArrayTransfer<SnapshotConstant> snapshotArray(snapshots, snapshotCount, allocator);
    transfer.Transfer(snapshotArray, "snapshots");
    OffsetPtrArrayTransfer<MixerGUID> snapshotIDs(snapshotGUIDs, snapshotGUIDCount, allocator);
    transfer.Transfer(snapshotIDs, "snapshotGUIDs");
    OffsetPtrArrayTransfer<char> groupNames(groupNameBuffer, groupNameBufferSize, allocator);
    transfer.Transfer(groupNames, "groupNameBuffer");
    // A char array can end on any byte, so the stream is aligned before the next array. Reading
    // and writing share this code and so align at the same places.
    transfer.Align();
    OffsetPtrArrayTransfer<char> snapshotNames(snapshotNameBuffer, snapshotNameBufferSize, allocator);
    transfer.Transfer(snapshotNames, "snapshotNameBuffer");
    transfer.Align();
    OffsetPtrArrayTransfer<char> pluginNames(pluginEffectNameBuffer, pluginEffectNameBufferSize, allocator);
    transfer.Transfer(pluginNames, "pluginEffectNameBuffer");
    transfer.Align();
    OffsetPtrArrayTransfer<uint32_t> exposedNames(exposedParameterNames, exposedParameterCount, allocator);
    transfer.Transfer(exposedNames, "exposedParameterNames");
    OffsetPtrArrayTransfer<uint32_t> exposedIndices(exposedParameterIndices, exposedParameterIndexCount,
                                                    allocator);
    transfer.Transfer(exposedIndices, "exposedParameterIndices");
}

// Finds the name at a given position in a run of NUL-terminated names. In "Master" and "Music", 13
// bytes with their terminators, index 1 skips past the NUL at 6 and returns offset 7; index 2
// reaches 13, the size, and returns null.
const char* AudioMixerConstant::NameAt(const char* buffer, uint32_t size, uint32_t index)
{
    uint32_t at = 0;
    for (uint32_t i = 0; i < index && at < size; ++i)
    {
        const void* end = std::memchr(buffer + at, '\0', size - at);
        if (end == nullptr)
            return nullptr;
        at = uint32_t(static_cast<const char*>(end) - buffer) + 1;
    }
    // A last name without a terminator inside the buffer counts as missing, so a returned pointer
    // can be read as a C string.
    if (at >= size || std::memchr(buffer + at, '\0', size - at) == nullptr)
        return nullptr;
    return buffer + at;
}

// Returns an empty text for a usable constant, else a description of the first problem found. The
// order matters: arrays are known to be present before they are read, and the counts to agree
// before one index is used for two arrays.
std::string CheckAudioMixerConstant(const AudioMixerConstant& c)
{
    // An empty array may have a null pointer; one with a count may not.
    auto arrayPresent = [](uint32_t count, const void* data) { return count == 0 || data != nullptr; };
    if (!arrayPresent(c.groupCount, c.groups.Get()) || !arrayPresent(c.groupGUIDCount, c.groupGUIDs.Get()) ||
        !arrayPresent(c.effectCount, c.effects.Get()) ||
        !arrayPresent(c.effectGUIDCount, c.effectGUIDs.Get()) ||
        !arrayPresent(c.snapshotCount, c.snapshots.Get()) ||
        !arrayPresent(c.snapshotGUIDCount, c.snapshotGUIDs.Get()) ||
        !arrayPresent(c.groupNameBufferSize, c.groupNameBuffer.Get()) ||
        !arrayPresent(c.snapshotNameBufferSize, c.snapshotNameBuffer.Get()) ||
        !arrayPresent(c.pluginEffectNameBufferSize, c.pluginEffectNameBuffer.Get()) ||
        !arrayPresent(c.exposedParameterCount, c.exposedParameterNames.Get()) ||
        !arrayPresent(c.exposedParameterIndexCount, c.exposedParameterIndices.Get()))
        return "an array is missing";
    if (c.groupCount == 0)
        return "it has no groups";
    if (c.snapshotCount == 0)
        return "it has no snapshots";
    // These arrays run in parallel: entry i of one belongs to entry i of the other, so a shorter
    // one would be read past its end.
    if (c.groupGUIDCount != c.groupCount || c.effectGUIDCount != c.effectCount ||
        c.snapshotGUIDCount != c.snapshotCount || c.exposedParameterIndexCount != c.exposedParameterCount)
        return "the counts of its arrays disagree";
    if (c.numSideChainBuffers > c.effectCount)
        return "it asks for more side-chain buffers than it has effects";
    // Groups, effects and exposed parameters hold one value index that is used with whichever
    // snapshot is active, so each snapshot must have this same number of values.
    const uint32_t values = c.GetValueCount();
    // kMixerNoIndex marks a link that is not used, and is let through along with the real indices.
    auto valueIndex = [values](uint32_t index) { return index == kMixerNoIndex || index < values; };
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots.Get()[s];
        if (snapshot.valueCount != values || !arrayPresent(snapshot.valueCount, snapshot.values.Get()) ||
            snapshot.transitionTypeCount != snapshot.transitionIndexCount ||
            !arrayPresent(snapshot.transitionTypeCount, snapshot.transitionTypes.Get()) ||
            !arrayPresent(snapshot.transitionIndexCount, snapshot.transitionIndices.Get()))
            return Format("snapshot %u does not match the others", s);
        for (uint32_t j = 0; j < snapshot.transitionIndexCount; ++j)
            if (snapshot.transitionIndices.Get()[j] >= values)
                return Format("snapshot %u has a transition of a value it does not have", s);
    }
    // Every parent index is in range before any walk to the root follows one: a walk from an
    // early group reaches the parents of later groups.
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const int32_t parent = c.groups.Get()[g].parentConstantIndex;
        if (parent < -1 || parent >= int32_t(c.groupCount))
            return Format("group %u has a parent outside the groups", g);
    }
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups.Get()[g];
        if (!valueIndex(group.volumeIndex) || !valueIndex(group.pitchIndex))
            return Format("group %u has a value outside the values", g);
        if (c.GetGroupName(g) == nullptr)
            return Format("group %u has no name", g);
        // A walk to the root longer than the group count has met a cycle.
        int32_t at = int32_t(g);
        for (uint32_t steps = 0; at >= 0; ++steps)
        {
            // Two groups that name each other as parent pass steps 0, 1 and 2 and are caught at 3,
            // while a proper chain of two ends after step 1. ComputeMuteSolo climbs the parents
            // without such a counter and depends on this test.
            if (steps > c.groupCount)
                return Format("group %u is its own ancestor", g);
            at = c.groups.Get()[at].parentConstantIndex;
        }
    }
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects.Get()[e];
        if (!(effect.groupConstantIndex == kMixerNoIndex || effect.groupConstantIndex < c.groupCount) ||
            !(effect.sendTargetEffectIndex == kMixerNoIndex ||
              effect.sendTargetEffectIndex < c.effectCount) ||
            !(effect.prevEffectIndex == kMixerNoIndex || effect.prevEffectIndex < c.effectCount) ||
            !valueIndex(effect.wetMixLevelIndex) ||
            !arrayPresent(effect.parameterCount, effect.parameterIndices.Get()))
            return Format("effect %u has an index outside its arrays", e);
        for (uint32_t i = 0; i < effect.parameterCount; ++i)
            if (!valueIndex(effect.parameterIndices.Get()[i]))
                return Format("effect %u has a parameter outside the values", e);
    }
    // Unlike the group and effect links, an exposed parameter has no exception for kMixerNoIndex:
    // it must control a real value.
    for (uint32_t p = 0; p < c.exposedParameterCount; ++p)
        if (c.exposedParameterIndices.Get()[p] >= values)
            return Format("exposed parameter %u controls a value outside the values", p);
    // A NUL in the last byte is enough to end every name in the buffer, wherever it starts. Group
    // names are not listed because the group loop has already looked up each one.
    for (const auto& buffer : {std::make_pair(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize),
                               std::make_pair(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize)})
        if (buffer.second > 0 && buffer.first[buffer.second - 1] != '\0')
            return "a name buffer does not end its last name";
    return std::string();
}

// Rounds the size up to whole 8-byte words and zeroes them: 13 bytes become (13 + 7) / 8 = 2
// words. The requested alignment is ignored, as storage for uint64_t already suits the 8 that this
// file asks for. Earlier blocks keep their address when m_Blocks grows, since it holds pointers to
// them.
void* MixerBlobAllocator::Allocate(size_t size, size_t)
{
    m_Blocks.emplace_back(new uint64_t[(size + 7) / 8]());
    return m_Blocks.back().get();
}

// ---- groups and snapshots ----

AudioMixerGroup::AudioMixerGroup(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerGroup::~AudioMixerGroup() = default;

template <class TransferFunction> void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    // This ID ties the object to its entry in the constant. Path searches and output routing match
    // groups by it, not by the object's name.
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}
AudioMixerSnapshot::~AudioMixerSnapshot() = default;

template <class TransferFunction> void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    // The mixer looks a snapshot up by its object name, in FindSnapshotIndex, so that name has to
    // agree with the one stored in the constant.
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)

void AudioMixerSnapshot::TransitionTo(float seconds)
{
    if (AudioMixer* mixer = m_AudioMixer)
        mixer->TransitionToSnapshot(this, seconds);
}

// ---- the mixer ----

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_Node.owner = this;
}

// The node leaves its list so that no link to a dead mixer remains. The runtime is destroyed here,
// in the body, while the allocator member that holds the constant is still alive; after a Teardown
// that call does nothing.
AudioMixer::~AudioMixer()
{
    m_Node.RemoveFromList();
    DestroyRuntime();
}

// Reading replaces the constant and checks it; any other pass goes through the one in memory. In
// both cases the user data is swapped only around the constant's own transfer.
template <class TransferFunction> void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    void* userData = transfer.GetUserData();
    if (transfer.IsReading())
    {
        // The blob is read into fresh storage; a constant that is not sound is dropped.
        DestroyRuntime();
        DropConstant();
        // Fresh data ends the torn-down state, so the mixer may build a runtime again.
        m_TornDown = false;
        // The struct itself lives in an allocator block next to its arrays. DropConstant thus
        // frees everything at once, and nothing may call delete on m_Constant.
        m_Constant = new (m_Allocator.Allocate(sizeof(AudioMixerConstant), 8)) AudioMixerConstant();
        transfer.SetUserData(&m_Allocator);
        transfer.Transfer(*m_Constant, "m_MixerConstant");
        transfer.SetUserData(userData);
        const std::string problem = CheckAudioMixerConstant(*m_Constant);
        if (!problem.empty())
        {
            ErrorStringObject(
                Format("AudioMixer %s: its run-time data is damaged (%s); the mixer is not used.", GetName(),
                       problem.c_str())
                    .c_str(),
                GetInstanceID());
            DropConstant();
        }
    }
    else
    {
        // Without a constant an empty one is transferred, so that the fields of the layout are
        // still all visited. The error is logged only when data is really being written, not for
        // passes that merely visit the references.
        AudioMixerConstant empty;
        AudioMixerConstant* written = m_Constant;
        if (written == nullptr && transfer.IsWriting())
        {
            ErrorString(Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.",
                               GetName())
                            .c_str());
        }
        transfer.SetUserData(&m_Allocator);
        transfer.Transfer(written != nullptr ? *written : empty, "m_MixerConstant");
        transfer.SetUserData(userData);
    }
    transfer.Align();
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

void AudioMixer::DropConstant()
{
    m_Constant = nullptr;
    m_Allocator.Clear();
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

// A start snapshot that is unset or cannot be resolved is replaced by the first in the list. With
// an empty list it stays null.
void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    AudioMixerSnapshot* start = m_StartSnapshot;
    if (start == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots.front();
}

// Only registers the mixer with the manager. The runtime graph is left to the first call that
// passes through EnsureRuntime.
void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioManager* manager = GetAudioManager())
        manager->AddMixer(*this);
}

// The mixer leaves the list and gives up its graph before the manager is told, so the cascade
// meets a mixer that is already torn down. The manager can be gone by then, hence the test.
void AudioMixer::MainThreadCleanup()
{
    m_Node.RemoveFromList();
    Teardown();
    if (AudioManager* manager = GetAudioManager())
        manager->MixersTeardownCascade(*this);
    Super::MainThreadCleanup();
}

// Unlike a plain DestroyRuntime, after which the graph can be built again, this also sets
// m_TornDown. The flag keeps EnsureRuntime from generating a new constant until Transfer reads one
// or SetConstant is called.
void AudioMixer::Teardown()
{
    DestroyRuntime();
    DropConstant();
    m_TornDown = true;
}

// Builds a constant from a description, in the same form that loading gives. The old constant and
// runtime are dropped first, so after a false result the mixer has neither.
bool AudioMixer::SetConstant(const AudioMixerConstantDesc& desc)
{
    DestroyRuntime();
    DropConstant();
    m_TornDown = false;
    MixerBlobAllocator& a = m_Allocator;
    // Sets an array's count and pointer together, which keeps the two in step. For n of 0 the
    // pointer is null, and the copy loops that follow then do nothing. New elements start as zero
    // bytes, not as constructed objects.
    auto array = [&a](auto& pointer, uint32_t& count, size_t n)
    {
        typedef typename std::remove_reference<decltype(*pointer.Get())>::type T;
        count = uint32_t(n);
        pointer.Set(n > 0 ? static_cast<T*>(a.Allocate(n * sizeof(T), 8)) : nullptr);
        return pointer.Get();
    };
    AudioMixerConstant* c = new (a.Allocate(sizeof(AudioMixerConstant), 8)) AudioMixerConstant();
    GroupConstant* groups = array(c->groups, c->groupCount, desc.groups.size());
    for (size_t g = 0; g < desc.groups.size(); ++g)
        groups[g] = desc.groups[g];
    MixerGUID* groupIDs = array(c->groupGUIDs, c->groupGUIDCount, desc.groupGUIDs.size());
    for (size_t g = 0; g < desc.groupGUIDs.size(); ++g)
        static_cast<GUID&>(groupIDs[g]) = desc.groupGUIDs[g];
    EffectConstant* effects = array(c->effects, c->effectCount, desc.effects.size());
    for (size_t e = 0; e < desc.effects.size(); ++e)
    {
        const AudioMixerConstantDesc::Effect& from = desc.effects[e];
        // The zeroed slot is constructed in place, so a field that is not assigned below has the
        // type's own default.
        EffectConstant& to = *new (&effects[e]) EffectConstant();
        to.type = from.type;
        to.groupConstantIndex = from.group;
        to.sendTargetEffectIndex = from.sendTarget;
        to.wetMixLevelIndex = from.wetMixLevel;
        to.prevEffectIndex = from.prevEffect;
        to.bypass = from.bypass;
        uint32_t* parameters = array(to.parameterIndices, to.parameterCount, from.parameterIndices.size());
        std::copy(from.parameterIndices.begin(), from.parameterIndices.end(), parameters);
    }
    MixerGUID* effectIDs = array(c->effectGUIDs, c->effectGUIDCount, desc.effects.size());
    // IDs are made from the position plus one, so the first effect gets 1 and none is left all
    // zero. The snapshots below are numbered the same way.
    for (size_t e = 0; e < desc.effects.size(); ++e)
        effectIDs[e].data[0] = uint32_t(e + 1);
    c->numSideChainBuffers = desc.numSideChainBuffers;
    SnapshotConstant* snapshots = array(c->snapshots, c->snapshotCount, desc.snapshots.size());
    std::string snapshotNames, groupNames, pluginNames;
    for (size_t s = 0; s < desc.snapshots.size(); ++s)
    {
        const AudioMixerConstantDesc::Snapshot& from = desc.snapshots[s];
        SnapshotConstant& to = *new (&snapshots[s]) SnapshotConstant();
        to.nameHash = CRC32OfString(from.name.c_str());
        std::copy(from.values.begin(), from.values.end(),
                  array(to.values, to.valueCount, from.values.size()));
        std::copy(from.transitionTypes.begin(), from.transitionTypes.end(),
                  array(to.transitionTypes, to.transitionTypeCount, from.transitionTypes.size()));
        std::copy(from.transitionIndices.begin(), from.transitionIndices.end(),
                  array(to.transitionIndices, to.transitionIndexCount, from.transitionIndices.size()));
        snapshotNames += from.name;
        // Appending a string does not bring its terminator along, so one is added by hand; NameAt
        // counts names by them. The names "A" and "BC" take 5 bytes. Names go in by snapshot
        // order, so position s belongs to snapshot s.
        snapshotNames.push_back('\0');
    }
    MixerGUID* snapshotIDs = array(c->snapshotGUIDs, c->snapshotGUIDCount, desc.snapshots.size());
    for (size_t s = 0; s < desc.snapshots.size(); ++s)
        snapshotIDs[s].data[0] = uint32_t(s + 1);
    for (const std::string& name : desc.groupNames)
    {
        groupNames += name;
        groupNames.push_back('\0');
    }
    for (const std::string& name : desc.pluginEffectNames)
    {
        pluginNames += name;
        pluginNames.push_back('\0');
    }
    for (auto buffer : {std::make_pair(&c->groupNameBuffer, &c->groupNameBufferSize),
                        std::make_pair(&c->snapshotNameBuffer, &c->snapshotNameBufferSize),
                        std::make_pair(&c->pluginEffectNameBuffer, &c->pluginEffectNameBufferSize)})
    {
        // The pairs hold only addresses, so the matching text is chosen by comparing which buffer
        // this turn is about to fill.
        const std::string& text = buffer.first == &c->groupNameBuffer      ? groupNames
                                  : buffer.first == &c->snapshotNameBuffer ? snapshotNames
                                                                           : pluginNames;
        // An empty name list leaves its buffer null (memcpy takes no null pointer).
        if (!text.empty())
            std::memcpy(array(*buffer.first, *buffer.second, text.size()), text.data(), text.size());
    }
    uint32_t* exposedNames = array(c->exposedParameterNames, c->exposedParameterCount, desc.exposed.size());
    uint32_t* exposedIndices =
        array(c->exposedParameterIndices, c->exposedParameterIndexCount, desc.exposed.size());
    for (size_t p = 0; p < desc.exposed.size(); ++p)
    {
        // Only the CRC32 of an exposed name is kept, not its text, so the name cannot be read back
        // from the constant. Entry p here and entry p of the indices describe the same parameter.
        exposedNames[p] = CRC32OfString(desc.exposed[p].name.c_str());
        exposedIndices[p] = desc.exposed[p].valueIndex;
    }
    // The result gets the same check as loaded data and is stored in m_Constant only when it
    // passes. After DropConstant the local c points to freed memory, so the failure path returns
    // at once.
    const std::string problem = CheckAudioMixerConstant(*c);
    if (!problem.empty())
    {
        ErrorString(Format("AudioMixer %s: its run-time data is damaged (%s); the mixer is not used.",
                           GetName(), problem.c_str())
                        .c_str());
        DropConstant();
        return false;
    }
    m_Constant = c;
    return true;
}

// Builds the graph on first need and is cheap afterwards. The audio system is tested first, so
// even a mixer that has a runtime reports false while audio is disabled.
bool AudioMixer::EnsureRuntime()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    // A torn-down mixer does not generate a constant by itself, or a late call would bring it back
    // to life during cleanup.
    if (m_Constant == nullptr && !m_TornDown)
        m_Constant = GenerateConstant();
    if (m_Constant == nullptr)
        return false;
    // GetStartSnapshotIndex searches m_Constant by name, so the constant has to be in place before
    // this line.
    m_Runtime = AudioMixerRuntimeOps::Create(*m_Constant, manager->GetFMODSystem(), GetStartSnapshotIndex(),
                                             m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime is already set, so a call that comes back to EnsureRuntime from any of these steps
    // returns true instead of building a second graph. ComputeMuteSolo also needs it set. Outputs
    // are bound last, when mute and bypass have been applied.
    OnRuntimeCreated();
    ComputeMuteSolo();
    AudioMixerRuntimeOps::ApplyEffectBypass(*m_Constant, *m_Runtime);
    manager->RebindOutputs();
    return true;
}

namespace
{
// The graph, or null after logging "Mixer is not initialized".
bool Initialized(AudioMixer& mixer)
{
    if (mixer.EnsureRuntime())
        return true;
    AudioManager* manager = GetAudioManager();
    // With audio disabled a missing graph is expected, so nothing is logged.
    if (manager != nullptr && !manager->IsAudioDisabled())
        ErrorString("Mixer is not initialized");
    return false;
}

bool AudioEnabled()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled();
}
} // namespace

// Passes each group's final mute state to the runtime. One soloed group anywhere switches the
// whole mixer to solo mode, where the mute flags are ignored and a group is heard only if it or an
// ancestor is soloed. Otherwise a group is muted if it or an ancestor is. Needs both the constant
// and the runtime.
void AudioMixer::ComputeMuteSolo()
{
    const AudioMixerConstant& c = *m_Constant;
    const GroupConstant* groups = c.groups.Get();
    bool soloMode = false;
    for (uint32_t g = 0; g < c.groupCount; ++g)
        soloMode = soloMode || groups[g].solo;
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        int32_t at = int32_t(g);
        // Climbs until a group has the flag that counts in this mode, or to the root, whose own
        // flag then decides. With Master > Music > Drums and solo on Music, Drums stops at Music
        // and is not muted, while Master ends at itself and is.
        while (groups[at].parentConstantIndex >= 0 && !(soloMode ? groups[at].solo : groups[at].mute))
            at = groups[at].parentConstantIndex;
        const bool muted = soloMode ? !groups[at].solo : groups[at].mute;
        AudioMixerRuntimeOps::SetGroupMuted(c, *m_Runtime, int(g), muted);
    }
}

// Overrides the value behind an exposed parameter; ClearFloat or ClearExposedOverrides takes it
// back. False means that audio is off, the mixer has no graph or the name is unknown, and only the
// last of these logs the warning below.
bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!AudioEnabled() || !Initialized(*this))
        return false;
    const int index = AudioMixerRuntimeOps::FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    AudioMixerRuntimeOps::SetExposedOverride(*m_Runtime, index, value);
    return true;
}

// The result tells whether the name exists, not whether an override was set.
bool AudioMixer::ClearFloat(const char* name)
{
    if (!AudioEnabled() || !Initialized(*this))
        return false;
    const int index = AudioMixerRuntimeOps::FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    AudioMixerRuntimeOps::ClearExposedOverride(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr || !AudioEnabled() || !Initialized(*this))
        return false;
    const int index = AudioMixerRuntimeOps::FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    const float current = AudioMixerRuntimeOps::GetExposedValue(*m_Constant, *m_Runtime, index);
    // Minus infinity is not handed out: *value keeps what the caller put there, yet the result is
    // still true. Callers should therefore give it a starting value.
    if (current != -std::numeric_limits<float>::infinity())
        *value = current;
    return true;
}

// Compares names exactly, with case, and the first match wins. References that do not resolve are
// skipped; the name itself must not be null.
AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& reference : m_Snapshots)
    {
        AudioMixerSnapshot* snapshot = reference;
        if (snapshot != nullptr && std::strcmp(snapshot->GetName(), name) == 0)
            return snapshot;
    }
    return nullptr;
}

// Turns a snapshot object into its index in the constant, by name, as the order of m_Snapshots
// need not match. A failed search is logged and gives 0 rather than an error value, so callers can
// use the result as it is; a checked constant has at least one snapshot.
int AudioMixer::FindSnapshotIndex(AudioMixerSnapshot* snapshot) const
{
    const char* name = snapshot != nullptr ? snapshot->GetName() : "";
    const int index =
        m_Constant != nullptr ? AudioMixerRuntimeOps::FindSnapshotByName(*m_Constant, name) : -1;
    if (index >= 0)
        return index;
    ErrorString(Format("Snapshot name does not exist: %s", name).c_str());
    return 0;
}

int AudioMixer::GetStartSnapshotIndex()
{
    return FindSnapshotIndex(m_StartSnapshot);
}

// A snapshot the constant does not know ends, through FindSnapshotIndex, as a transition to
// snapshot 0.
void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float seconds)
{
    if (!AudioEnabled() || !Initialized(*this))
        return;
    AudioMixerRuntimeOps::SetTargetSnapshot(*m_Runtime, FindSnapshotIndex(snapshot), seconds);
    OnSnapshotTransition(snapshot);
}

// All names are resolved before the runtime is touched, so one unknown snapshot cancels the whole
// call and leaves the current mix as it was.
void AudioMixer::TransitionToSnapshots(const std::vector<AudioMixerSnapshot*>& snapshots,
                                       const std::vector<float>& weights, float seconds)
{
    if (!AudioEnabled() || !Initialized(*this))
        return;
    std::vector<int> indices;
    for (AudioMixerSnapshot* snapshot : snapshots)
    {
        const char* name = snapshot != nullptr ? snapshot->GetName() : "";
        const int index = AudioMixerRuntimeOps::FindSnapshotByName(*m_Constant, name);
        if (index < 0)
        {
            ErrorString(Format("Snapshot name does not exist: %s", name).c_str());
            return;
        }
        indices.push_back(index);
    }
    // The shorter list decides: three snapshots with two weights use the first two, and no weight
    // is read past the end.
    const int count = int(std::min(indices.size(), weights.size()));
    AudioMixerRuntimeOps::SetWeightedTarget(*m_Constant, *m_Runtime, indices.data(), weights.data(), count,
                                            seconds);
}

// Overrides are cleared as well, since the snapshot alone would not undo values set through
// SetFloat. The transition takes 0 seconds.
void AudioMixer::ResetToStartSnapshot()
{
    ClearExposedOverrides();
    if (!AudioEnabled() || !Initialized(*this))
        return;
    AudioMixerRuntimeOps::SetTargetSnapshot(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
}

void AudioMixer::ClearExposedOverrides()
{
    if (!AudioEnabled() || !Initialized(*this))
        return;
    AudioMixerRuntimeOps::ClearExposedOverrides(*m_Constant, *m_Runtime);
}

namespace
{
void CollectGroups(AudioMixerGroup* group, const std::vector<GUID>& wanted,
                   std::vector<AudioMixerGroup*>& result, std::set<AudioMixerGroup*>& visited)
{
    // The set keeps a group that is listed twice from being returned twice, and ends the recursion
    // if the children form a loop.
    if (group == nullptr || !visited.insert(group).second)
        return;
    if (std::find(wanted.begin(), wanted.end(), group->GetGroupID()) != wanted.end())
        result.push_back(group);
    for (const PPtr<AudioMixerGroup>& child : group->GetChildren())
        CollectGroups(child, wanted, result, visited);
}
} // namespace

// Works in two steps: the path is matched against the constant, which gives IDs, and the group
// objects are then searched for those IDs from the master group down. The result is in tree order,
// parents before children, and is emptied even when the call stops early.
void AudioMixer::FindMatchingGroups(const char* subPath, std::vector<AudioMixerGroup*>& result)
{
    result.clear();
    if (!AudioEnabled() || !Initialized(*this))
        return;
    const std::vector<GUID> wanted = AudioMixerRuntimeOps::FindMatchingGroupGUIDs(*m_Constant, subPath);
    std::set<AudioMixerGroup*> visited;
    CollectGroups(m_MasterGroup, wanted, result, visited);
}

// Follows the chain from group to owning mixer to that mixer's output, and tells whether it comes
// back here. If Music already outputs into Master, giving Master an output in Music leads from
// Music back to Master, so the answer is true. A null group is not circular, which lets an output
// be removed.
bool AudioMixer::IsCircular(AudioMixerGroup* group) const
{
    std::set<const AudioMixer*> visited;
    while (group != nullptr)
    {
        const AudioMixer* owner = group->GetAudioMixer();
        if (owner == this)
            return true;
        if (owner == nullptr || !visited.insert(owner).second)
            return false; // a loop among other mixers does not pass through this one
        group = owner->m_OutputGroup;
    }
    return false;
}

void AudioMixer::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    if (group == static_cast<AudioMixerGroup*>(m_OutputGroup))
        return;
    // The test comes before the assignment, so a refused group leaves both the stored output and
    // the current routing unchanged.
    if (IsCircular(group))
    {
        ErrorString(Format("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName())
                        .c_str());
        return;
    }
    m_OutputGroup = group;
    ApplyRouting();
}

// Can build this mixer's graph as a side effect. ApplyRouting relies on that to bring up the mixer
// it outputs into.
AudioKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& groupID)
{
    if (!AudioEnabled() || !Initialized(*this))
        return nullptr;
    return AudioMixerRuntimeOps::GetGroupChannelGroup(*m_Constant, *m_Runtime, groupID);
}

// Attaches the graph to the output group, or to the manager's own channel group when no output is
// set. Does nothing without a runtime, so an output set early is only stored.
void AudioMixer::ApplyRouting()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || m_Runtime == nullptr)
        return;
    AudioKit::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = m_OutputGroup)
    {
        AudioMixer* mixer = output->GetAudioMixer();
        // A mixer that names one of its own groups as output is treated like one with no usable
        // output. The error is logged and the default target kept, so the graph is still attached
        // somewhere.
        AudioKit::ChannelGroup* group =
            mixer != nullptr && mixer != this ? mixer->GetGroupChannelGroup(output->GetGroupID()) : nullptr;
        if (group == nullptr)
            ErrorString(
                Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                       GetName())
                    .c_str());
        else
            target = group;
    }
    AudioMixerRuntimeOps::AttachToOutput(*m_Runtime, target);
}

void AudioMixer::WakeUp()
{
    std::set<AudioMixer*> visited;
    // The loop moves downstream along the outputs, because this mixer's sound passes through each
    // of them. The visited set ends it on circular routing, and a mixer that cannot be initialised
    // stops the walk there.
    for (AudioMixer* mixer = this; mixer != nullptr && visited.insert(mixer).second;)
    {
        if (!AudioEnabled() || !Initialized(*mixer))
            return;
        AudioMixerRuntimeOps::SetActive(*mixer->m_Runtime, false);
        AudioMixerGroup* output = mixer->m_OutputGroup;
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::Update(float deltaTime)
{
    if (!AudioEnabled() || !Initialized(*this))
        return;
    AudioManager* manager = GetAudioManager();
    // Turns decibels into a power ratio, hence the division by 10 and not 20: the default of -80
    // gives 10^-8. With suspending switched off the threshold is 0.
    const float threshold = m_EnableSuspend ? std::pow(10.0f, m_SuspendThreshold / 10.0f) : 0.0f;
    AudioMixerRuntimeOps::Update(*m_Constant, *m_Runtime, deltaTime, manager->GetFMODSystem(), threshold);
}

// May be called repeatedly, and has to run before DropConstant. The manager can already be gone,
// in which case a null system is passed on. Clearing the pointer lets EnsureRuntime build a new
// graph later.
void AudioMixer::DestroyRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManager();
    AudioMixerRuntimeOps::Destroy(m_Runtime, manager != nullptr ? manager->GetFMODSystem() : nullptr);
    m_Runtime = nullptr;
}
