#pragma once
// What every transfer back end shares: the instruction flags of the operation, a caller's
// user data, the memory label for the containers a reading back end fills, and the answers
// of the queries a type's Transfer asks. Each back end derives from TransferBase and
// overrides (by hiding) the answers that differ.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstdint>

// Instruction flags of one transfer operation. Bits the serialization core does not
// interpret are carried unchanged.
enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // Object references are file-local (m_FileID, m_PathID) pairs.
    kReadWriteFromSerializedFile = 0x1,
    // Type-tree nodes of fields with meta flag kIgnoreInMetaFiles get index -1.
    kIgnoreDebugPropertiesForIndex = 0x20,
    // The data is byte-swapped.
    kSwapEndianess = 0x200,
    // The type-tree builder does not need non-critical meta flags.
    kDontRequireAllMetaFlags = 0x2000,
    // Object-to-object copy: a component keeps its own game-object reference.
    kPerformUnloadDependencyTracking = 0x4000,
    // The same bit under the name the object cloning passes.
    kCloningTransfer = kPerformUnloadDependencyTracking,
    // Direct references read by the streamed readers resolve through the threaded look-up.
    kThreadedSerialization = 0x800000
};

// Per-field meta flags, stored in type-tree nodes.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    kNotEditableMask = 0x10,
    kStrongPPtrMask = 0x40,
    kTreatIntegerValueAsBoolean = 0x100,
    kDebugPropertyMask = 0x800,
    kIgnoreInMetaFiles = 0x1000,
    kAlignBytesFlag = 0x4000,
    kAnyChildUsesAlignBytesFlag = 0x8000,
    kIgnoreWithInspectorUndoMask = 0x10000,
    kEditorDisplaysCharacterMapMask = 0x400000,
    kIgnoreInMetaFilesAlt = 0x800000,
    kTransferUsingFlowMappingStyle = 0x4000000
};

inline TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// The build target a writing back end is asked for; the player has no target of its own.
struct BuildTargetSelection
{
    int32_t platform = -2;
    int32_t subTarget = 0;
    BuildTargetSelection() = default;
    BuildTargetSelection(int32_t inPlatform, int32_t inSubTarget) : platform(inPlatform), subTarget(inSubTarget) {}
    static BuildTargetSelection NoTarget() { return BuildTargetSelection(); }
    bool operator==(const BuildTargetSelection& other) const
    {
        return platform == other.platform && subTarget == other.subTarget;
    }
    bool operator!=(const BuildTargetSelection& other) const { return !(*this == other); }
};

// Editor build bookkeeping handed to the writer's second Init; nothing in the player.
struct BuildUsageTag
{
};
struct GlobalBuildData
{
};

class TransferBase
{
public:
    TransferBase() : m_Flags(0), m_UserData(nullptr), m_MemLabel(kMemDefaultId) {}

    uint32_t GetFlags() const { return m_Flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(MemLabelId label) { m_MemLabel = label; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsReadingPPtr() const { return false; }
    bool IsWritingPPtr() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsReadingBackwardsCompatible() const { return false; }
    bool ConvertEndianess() const { return false; }
    bool NeedsInstanceIDRemapping() const { return false; }
    bool DidReadLastProperty() const { return false; }
    bool DidReadLastPPtrProperty() const { return false; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool IsSerializingForGameRelease() const { return true; }
    bool IsWritingGameReleaseData() const { return false; }
    bool IsBuildingTargetPlatform(int) const { return false; }
    BuildTargetSelection GetBuildingTarget() const { return BuildTargetSelection(); }
    bool NeedNonCriticalMetaFlags() const { return false; }
    bool AssetMetaDataOnly() const { return false; }
    bool IsSerializingDebugProperties() const { return false; }
    bool IsSerializingForInspector() const { return false; }
    bool ReadStreamingInfo() const { return false; }

    // Editor annotations and version declarations: no-ops unless a back end says otherwise.
    void SetVersion(int) {}
    void AddMetaFlag(uint32_t) {}
    void BeginMetaGroup(const char*) {}
    void EndMetaGroup() {}
    void EnableResourceImage(int) {}

protected:
    uint32_t m_Flags;
    void* m_UserData;
    MemLabelId m_MemLabel;
};
