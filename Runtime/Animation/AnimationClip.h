#pragma once
// AnimationClip (class 74): one animation as keyed curves (rotation, position and scale
// curves of transforms, float curves of other properties, object-reference curves), its
// events and, for the animator, a muscle clip with its binding constant. In memory rotation
// curves are always uncompressed: the stored compressed form is decompressed by the readers
// and computed again by the writer. Every change of curves or events tells the motion's
// users (kDidModifyMotion), resets the cached range and calls the one process-wide
// clip-changed callback of the legacy animation. Main thread; no lock.

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AnimationState;

// The stored form of a binding: path and attribute, the script as an object reference, the
// class ID, the custom type and the object-reference flag, with no padding between them.
template <> struct SerializeTraits<GenericBinding>
{
    typedef GenericBinding value_type;
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 1;
    template <class TransferFunction> static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.attribute, "attribute");
        PPtr<Object> script = PPtr<Object>::FromInstanceID(data.script);
        transfer.Transfer(script, "script");
        data.script = script.GetInstanceID();
        transfer.Transfer(data.classID, "classID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(data.isPPtrCurve, "isPPtrCurve");
    }
};

struct AnimationClipBindingConstant
{
    std::vector<GenericBinding> genericBindings;
    std::vector<PPtr<Object>> pptrCurveMapping;
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// New transform curves start with both wrap modes clamp and no cached path hash.
struct QuaternionCurve
{
    std::string path;
    AnimationCurveQuat curve;
    uint32_t hash = 0; // path hash cached by the legacy binding, never stored
    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct Vector3Curve
{
    std::string path;
    AnimationCurveVec3 curve;
    uint32_t hash = 0;
    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    std::string path;
    std::string attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    AnimationCurve curve;
    uint32_t hash = 0;
    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;
    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    std::vector<PPtrKeyframe> curve;
    std::string attribute;
    std::string path;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    static const char* GetTypeString() { return "PPtrCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// Eleven counts: muscle-clip size, position, rotation, scale, muscle, generic and
// object-reference curves, total, constant, dense and streamed curves.
struct ClipCurveStatistics
{
    int32_t size = 0;
    int32_t positionCurves = 0;
    int32_t rotationCurves = 0;
    int32_t scaleCurves = 0;
    int32_t muscleCurves = 0;
    int32_t genericCurves = 0;
    int32_t pptrCurves = 0;
    int32_t totalCurves = 0;
    int32_t constantCurves = 0;
    int32_t denseCurves = 0;
    int32_t streamCurves = 0;
};

// A legacy animation state's link into the clip's list of legacy users.
struct AnimationClipUserNode : public ListElement
{
    AnimationState* state = nullptr;
};

// Bit of the transfer flags that leaves the compressed rotation curves out of the stream.
constexpr uint32_t kDontTransferCompressedRotationCurves = 0x2000000u;

class AnimationClip : public Motion
{
    ZELVA_DECLARE_OBJECT_CLASS(AnimationClip, "AnimationClip", Motion, 74, false, false)
public:
    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<PPtrCurve> PPtrCurves;
    // Receives the clip (null while it is being destroyed) and its legacy users.
    typedef void (*ClipChangedCallback)(AnimationClip* clip, ListElement& users);

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    // Registers the stored field renamings.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetName(const char* name) override;

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    void AddUser(UserList& user) override;
    std::vector<int32_t> GetAnimationClips() override;

    // Adds, replaces, merges into or (curve null) removes a curve; logs and changes nothing
    // on a clip that is not legacy or for class ID -1.
    void SetCurve(const std::string& path, int classID, int32_t scriptInstanceID, const std::string& property,
                  const AnimationCurve* curve, bool notify);
    // Erases every curve (events stay), then notifies.
    void ClearCurves();
    void EnsureQuaternionContinuity();
    // (start, stop), cached until the next notification; (0, 1) for a clip without keys.
    std::pair<float, float> GetRange();
    // The muscle clip's span for a non-legacy clip with one, else the stop of the range.
    float GetLength();
    void ClipWasModified();
    void CleanupMuscleClip();

    // Event list operations (each notifies, none drops the muscle clip).
    void AddEvent(const AnimationEvent& event);
    void SetEvents(const AnimationEventList& events);
    const AnimationEventList& GetEvents() const { return m_Events; }
    AnimationEventList& GetEventsForFiring() { return m_Events; }

    static void SetAnimationClipChangedCallback(ClipChangedCallback callback);

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // Gives the clip a default muscle clip (in a block of `reservedSize` bytes) unless it
    // has one; for building clips.
    ClipMuscleConstant* EnsureMuscleClip(uint32_t reservedSize);
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    ListElement& GetLegacyUsers() { return m_LegacyUsers; }
    ChainedBlockAllocator& GetClipAllocator() { return m_ClipAllocator; }

    void CollectCurveStatistics(ClipCurveStatistics& statistics) const;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template <class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    void ConvertMotionCurvesToRoot();
    void AppendBindingsFromMuscleClip();
    void ResetCachedRange();
    void CallClipChangedCallback(AnimationClip* clip);
    void CompressRotationCurves(std::vector<struct CompressedAnimationCurve>& out);

    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    AnimationEventList m_Events;
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
    ChainedBlockAllocator m_ClipAllocator;
    ListElement m_LegacyUsers;
};

// Appends the source's rotation, position, scale and float curves cut to [start, stop] (the
// bounds swapped when start > stop) to the destination, with a loop key when asked;
// object-reference curves and events are not copied and nothing is notified.
void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, float start, float stop,
                           bool loop);
