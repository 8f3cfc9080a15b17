/*
 * Keeps an animation clip's curves and events beside a packed muscle clip, and keeps cached data
 * and users in step when they change. SetCurve edits the curve arrays and ends in ClipWasModified,
 * which drops the muscle clip, resets the cached range and notifies. Two audiences hear of
 * changes: the user list gets messages, while legacy states linked into m_LegacyUsers are handed
 * to one static callback. GetRange refills the cached range on demand. The muscle clip lives in
 * m_ClipAllocator, so pointer and blocks are dropped together. One Transfer template serves
 * reading, writing and the other visits, so its field order is the stored layout.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Animation/MuscleCurveNames.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
const float kClipRangeInfinity = std::numeric_limits<float>::infinity();
const int kClipAnimatorClassID = 95;
const int kClipTransformClassID = 4;
const size_t kClipBlockSize = 4096;
// Upper bound of 64 MiB for the first allocator block when the size comes from stored data.
const uint32_t kMaxMuscleClipReservation = 64u << 20;

// One callback shared by all clips; setting another replaces it, and while it is null legacy users
// are not told of changes.
AnimationClip::ClipChangedCallback s_ClipChangedCallback = nullptr;

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix is handled too: compare clamps to the text's length and then
    // reports a difference.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The transform families of SetCurve.
struct TransformFamily
{
    const char* shortName;
    const char* longName;
    // The position of a letter here is the component index in the curve's value, so "xyzw" maps y
    // to 1 and w to 3.
    const char* letters;
    const char* removalPrefix;
    const char* removalSuffix;
};
const TransformFamily kRotationFamily = {"localRotation", "m_LocalRotation", "xyzw",
                                         "Can't remove individual animation rotation curve ",
                                         " you must remove the entire animation curve with m_LocalRotation."};
const TransformFamily kPositionFamily = {"localPosition", "m_LocalPosition", "xyz",
                                         "Can't remove individual position animation curve ",
                                         " you must remove the entire animation curve with m_LocalPosition."};
const TransformFamily kScaleFamily = {"localScale", "m_LocalScale", "xyz",
                                      "Can't remove individual scale animation curve ",
                                      " you must remove the entire animation curve with m_LocalScale."};

bool MatchesFamily(const TransformFamily& family, const std::string& property)
{
    // A prefix test, so it accepts the bare family name as well as component names such as
    // "m_LocalPosition.x".
    return StartsWith(property, family.longName) || StartsWith(property, family.shortName);
}

// The transform-family edit of SetCurve on one array of records.
template <class Records>
bool SetTransformCurve(Records& records, const TransformFamily& family, const std::string& path,
                       const std::string& property, const AnimationCurve* curve)
{
    // A path has one record holding all components of the family, so the component plays no part
    // in the search.
    auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.path == path; });
    if (curve == nullptr)
    {
        // Only the bare family name removes a curve, since the components share their keys in one
        // record. "m_LocalScale" erases the record; "m_LocalScale.x" logs an error and leaves it.
        if (property == family.longName || property == family.shortName)
        {
            if (found == records.end())
                return false;
            records.erase(found);
            return true;
        }
        ErrorString((family.removalPrefix + property + family.removalSuffix).c_str());
        return false;
    }
    if (found == records.end())
    {
        records.emplace_back();
        records.back().path = path;
        // Growing the array may invalidate iterators, so the new record is looked up again from
        // the end.
        found = records.end() - 1;
    }
    const char last = property.empty() ? '\0' : property.back();
    // The last character picks the component: "m_LocalRotation.y" gives index 1. The test for '\0'
    // is needed because strchr would otherwise match the terminator of the letters and yield an
    // index past the last component.
    const char* letter = last != '\0' ? std::strchr(family.letters, last) : nullptr;
    if (letter == nullptr)
        ErrorString(
            ("Can't assign curve because " + property + " is not a valid Transform property.").c_str());
    else
        MergeFloatCurveIntoComponent(*curve, int(letter - family.letters), found->curve);
    return true;
}

template <class Records>
void CopyCurvesInRange(const Records& from, Records& to, float a, float b, bool loop, float sampleRate)
{
    // Appends to the target and leaves its present records in place. Source and target must be
    // different arrays, because growing the one being iterated would invalidate the loop.
    for (const auto& record : from)
    {
        typename Records::value_type copy;
        // A curve for which the cut reports failure gets no record at all in the target.
        if (!CutCurveRange(record.curve, copy.curve, a, b))
            continue;
        // Public wrap value 1 is stored as clamp.
        copy.curve.SetPreInfinity(1);
        copy.curve.SetPostInfinity(1);
        if (loop)
        {
            // Computed in double precision from the float inputs.
            const float loopTime = float((double(b) - double(a)) + 1.0 / double(sampleRate));
            // The closing key lies one frame past the length of the range: for a = 1, b = 3 and 10
            // samples per second it is at 2.1.
            AddLoopKey(copy.curve, loopTime);
            if constexpr (std::is_same_v<decltype(copy.curve), AnimationCurveQuat>)
                CloseRotationLoop(copy.curve);
        }
        copy.path = record.path;
        copy.hash = record.hash;
        // Must be decided at compile time: the rotation and vector records pass through the same
        // template, and these three members are copied for float curves only.
        if constexpr (std::is_same_v<typename Records::value_type, FloatCurve>)
        {
            copy.attribute = record.attribute;
            copy.classID = record.classID;
            copy.script = record.script;
        }
        to.push_back(std::move(copy));
    }
}
} // namespace

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(kClipBlockSize)
{
    // A root that links to itself is the empty list; the loops that unlink users stop when
    // GetNext() returns the root again.
    m_LegacyUsers.InitializeAsRoot();
}

AnimationClip::~AnimationClip()
{
    CleanupMuscleClip();
    // Any state still linked drops out of the list before the head goes.
    while (m_LegacyUsers.GetNext() != &m_LegacyUsers)
        m_LegacyUsers.GetNext()->RemoveFromList();
    m_ClipAllocator.FreeAll();
}

void AnimationClip::InitializeClass()
{
    // Lets data stored under the first field name be read into the second.
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::SetAnimationClipChangedCallback(ClipChangedCallback callback)
{
    s_ClipChangedCallback = callback;
}

void AnimationClip::CallClipChangedCallback(AnimationClip* clip)
{
    // The clip argument is null when the clip is going away; otherwise it is the changed clip. The
    // list lets the callback reach the legacy states that use it.
    if (s_ClipChangedCallback != nullptr)
        s_ClipChangedCallback(clip, m_LegacyUsers);
}

void AnimationClip::ResetCachedRange()
{
    // The inverted range (+infinity, -infinity) marks the cache as empty. It also suits min/max
    // accumulation, as any finite time replaces both ends.
    m_CachedRange = std::make_pair(kClipRangeInfinity, -kClipRangeInfinity);
}

void AnimationClip::MainThreadCleanup()
{
    // The callback has to run before the unlinking below, since it finds the affected states
    // through the list. The null clip tells it that no clip remains.
    CallClipChangedCallback(nullptr);
    while (m_LegacyUsers.GetNext() != &m_LegacyUsers)
        m_LegacyUsers.GetNext()->RemoveFromList();
    m_UserList.SendMessage(kDidDeleteMotion);
    m_UserList.Clear();
    Motion::MainThreadCleanup();
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Motion::AwakeFromLoad(mode);
    m_UserList.SendMessage(kDidModifyMotion);
    // The reset comes before the callback, so a legacy user that asks for the range there gets one
    // computed from the loaded curves.
    ResetCachedRange();
    CallClipChangedCallback(this);
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base class stores the name, as afterwards both would be equal. Null
    // counts as the empty name, and setting the same name again sends no message.
    const bool changed = std::strcmp(GetName(), name != nullptr ? name : "") != 0;
    Motion::SetName(name);
    if (changed)
        m_UserList.SendMessage(kDidModifyMotion);
}

float AnimationClip::GetAverageDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float length = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    const float turn = 0.5f * GetAverageAngularSpeed();
    // Turning raises the result with the square of half the angular speed: a speed of 2 with an
    // angular speed of 1 gives 2 * (1 + 0.25) = 2.5.
    return length * (1.0f + turn * turn);
}

bool AnimationClip::IsHumanMotion()
{
    // Two sources can prove human motion. A float curve on the Animator class counts only if its
    // index lies beyond the root motion curves; in a clip with a muscle clip, a single generic
    // binding on the Animator class is enough.
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classID == kClipAnimatorClassID &&
            FindAnimatorCurveIndex(CRC32OfString(curve.attribute.c_str())) > kLastRootMotionCurve)
            return true;
    if (m_MuscleClip != nullptr)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == kClipAnimatorClassID)
                return true;
    return false;
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

void AnimationClip::AddUser(UserList& user)
{
    m_UserList.AddUser(user);
}

std::vector<int32_t> AnimationClip::GetAnimationClips()
{
    return std::vector<int32_t>{GetInstanceID()};
}

// A null curve removes, any other adds or replaces. With notify false the muscle clip, cached
// range and users stay as they were, so a caller can make many edits and run ClipWasModified once
// at the end.
void AnimationClip::SetCurve(const std::string& path, int classID, int32_t scriptInstanceID,
                             const std::string& property, const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy())
    {
        ErrorString("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1)
    {
        ErrorString("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    bool changed = false;
    if (IsTransformClass(classID) && MatchesFamily(kRotationFamily, property))
        changed = SetTransformCurve(m_RotationCurves, kRotationFamily, path, property, curve);
    else if (classID == kClipTransformClassID && MatchesFamily(kPositionFamily, property))
        changed = SetTransformCurve(m_PositionCurves, kPositionFamily, path, property, curve);
    else if (IsTransformClass(classID) && MatchesFamily(kScaleFamily, property))
        changed = SetTransformCurve(m_ScaleCurves, kScaleFamily, path, property, curve);
    else
    {
        auto found = std::find_if(m_FloatCurves.begin(), m_FloatCurves.end(),
                                  [&](const FloatCurve& c)
                                  {
                                      // Class, path, property and script together identify a float
                                      // curve; the script keeps apart equal property names of
                                      // different scripts on one object.
                                      return c.classID == classID && c.path == path &&
                                             c.attribute == property &&
                                             c.script.GetInstanceID() == scriptInstanceID;
                                  });
        if (curve == nullptr)
        {
            // Removing a curve that does not exist is no change, so the muscle clip survives and
            // nobody is notified.
            if (found == m_FloatCurves.end())
                return;
            m_FloatCurves.erase(found);
        }
        else
        {
            if (found == m_FloatCurves.end())
            {
                m_FloatCurves.emplace_back();
                found = m_FloatCurves.end() - 1;
                found->path = path;
                found->attribute = property;
                found->classID = classID;
                found->script = PPtr<MonoScript>::FromInstanceID(scriptInstanceID);
            }
            found->curve = *curve;
            found->curve.SetPreInfinityInternal(curve->GetPreInfinityInternal());
            found->curve.SetPostInfinityInternal(curve->GetPostInfinityInternal());
            found->curve.InvalidateCache();
        }
        changed = true;
    }
    if (changed && notify)
        ClipWasModified();
}

void AnimationClip::ClearCurves()
{
    // Events are kept. The next GetRange therefore covers just the events, or returns 0 to 1 if
    // there are none.
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    CleanupMuscleClip();
    m_UserList.SendMessage(kDidModifyMotion);
    ResetCachedRange();
    CallClipChangedCallback(this);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& curve : m_RotationCurves)
        EnsureQuaternionCurveContinuity(curve.curve);
    // Only the legacy callback is told; the muscle clip, the cached range and the user list are
    // not touched.
    CallClipChangedCallback(this);
}

void AnimationClip::ClipWasModified()
{
    // The packed data no longer matches the edited curves, so it goes first. From then on
    // GetLength uses the curve range even for a clip that is not legacy.
    CleanupMuscleClip();
    m_UserList.SendMessage(kDidModifyMotion);
    ResetCachedRange();
    CallClipChangedCallback(this);
    // Refills the cache at once, after the reset above, so later readers find it ready.
    GetRange();
}

void AnimationClip::CleanupMuscleClip()
{
    // The constant lies inside the allocator's blocks, so the pointer must not outlive FreeAll.
    // Pointers handed out by EnsureMuscleClip die here too.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.FreeAll();
    // Swapping with an empty vector releases the memory, which clear() would keep. The bindings
    // describe the muscle clip's curves and go with it.
    std::vector<GenericBinding>().swap(m_ClipBindingConstant.genericBindings);
    std::vector<PPtr<Object>>().swap(m_ClipBindingConstant.pptrCurveMapping);
}

ClipMuscleConstant* AnimationClip::EnsureMuscleClip(uint32_t reservedSize)
{
    // The size matters only when the constant is created; with one already present the argument is
    // ignored and the existing constant is returned.
    if (m_MuscleClip == nullptr)
    {
        m_MuscleClipSize = reservedSize;
        m_ClipAllocator.AddBlock(reservedSize);
        m_MuscleClip = CreateClipMuscleConstant(m_ClipAllocator);
    }
    return m_MuscleClip;
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Anything but the inverted marker is a computed range. Code that changes keys or events has
    // to call ResetCachedRange, or the old range is returned here.
    if (!(m_CachedRange.first == kClipRangeInfinity && m_CachedRange.second == -kClipRangeInfinity))
        return m_CachedRange;
    float start = kClipRangeInfinity;
    float stop = -kClipRangeInfinity;
    auto take = [&](const auto& curve)
    {
        // A curve without keys has no range and must not influence the result.
        if (curve.GetKeyCount() == 0)
            return;
        const std::pair<float, float> range = curve.GetRange();
        start = std::min(start, range.first);
        stop = std::max(stop, range.second);
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        take(c.curve);
    for (const Vector3Curve& c : m_PositionCurves)
        take(c.curve);
    for (const Vector3Curve& c : m_ScaleCurves)
        take(c.curve);
    for (const FloatCurve& c : m_FloatCurves)
        take(c.curve);
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        if (c.curve.empty())
            continue;
        start = std::min(start, c.curve.front().time);
        // The last object key is held for one frame: at 10 samples per second a final key at 2.0
        // ends the range at 2.1.
        stop = std::max(stop, c.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // Reading just the first and last event relies on the list being in time order.
        start = std::min(start, m_Events.front().time);
        stop = std::max(stop, m_Events.back().time);
    }
    // Nothing contributed a time, so the clip gets the range 0 to 1. This also keeps the empty
    // marker from being stored as a result.
    if (start == kClipRangeInfinity && stop == -kClipRangeInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = std::make_pair(start, stop);
    return m_CachedRange;
}

float AnimationClip::GetLength()
{
    if (!IsLegacy() && m_MuscleClip != nullptr)
        return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
    // The end of the range, not its extent: curves with keys from 1 to 3 give a length of 3,
    // whereas the muscle clip branch subtracts its start.
    return GetRange().second;
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    InsertAnimationEvent(m_Events, event);
    m_UserList.SendMessage(kDidModifyMotion);
    ResetCachedRange();
    CallClipChangedCallback(this);
}

void AnimationClip::SetEvents(const AnimationEventList& events)
{
    m_Events = events;
    // The order in which the caller lists events does not matter; GetRange depends on this sort
    // when it takes the first and last one.
    SortAnimationEvents(m_Events);
    m_UserList.SendMessage(kDidModifyMotion);
    ResetCachedRange();
    CallClipChangedCallback(this);
}

void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, float start, float stop,
                           bool loop)
{
    // Reversed bounds are accepted. Object reference curves and events are not copied, and the
    // destination's cached range and users are left alone, so following up with ClipWasModified is
    // the caller's task.
    if (start > stop)
        std::swap(start, stop);
    const float rate = source.GetSampleRate();
    CopyCurvesInRange(source.GetRotationCurves(), destination.GetRotationCurves(), start, stop, loop, rate);
    CopyCurvesInRange(source.GetPositionCurves(), destination.GetPositionCurves(), start, stop, loop, rate);
    CopyCurvesInRange(source.GetScaleCurves(), destination.GetScaleCurves(), start, stop, loop, rate);
    CopyCurvesInRange(source.GetFloatCurves(), destination.GetFloatCurves(), start, stop, loop, rate);
}

void AnimationClip::CollectCurveStatistics(ClipCurveStatistics& statistics) const
{
    statistics = ClipCurveStatistics();
    // Set before the early return, so the size is reported even when the counts below stay zero.
    statistics.size = int32_t(m_MuscleClipSize);
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == kClipTransformClassID)
        {
            if (binding.attribute == 1)
            {
                ++statistics.positionCurves;
                // The total counts single components: one position, one rotation and one generic
                // binding add 3 + 4 + 1 = 8.
                statistics.totalCurves += 3;
            }
            else if (binding.attribute == 2)
            {
                ++statistics.rotationCurves;
                statistics.totalCurves += 4;
            }
            else if (binding.attribute == 3)
            {
                ++statistics.scaleCurves;
                statistics.totalCurves += 3;
            }
            continue;
        }
        // Object reference bindings are tested first, so one of them is never counted as muscle or
        // generic.
        if (binding.isPPtrCurve)
            ++statistics.pptrCurves;
        else if (IsMuscleBinding(binding))
            ++statistics.muscleCurves;
        else
            ++statistics.genericCurves;
        ++statistics.totalCurves;
    }
    if (const Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        statistics.constantCurves = int32_t(clip->m_ConstantClip.dataSize);
        statistics.denseCurves = int32_t(clip->m_DenseClip.m_CurveCount);
        statistics.streamCurves = int32_t(clip->m_StreamedClip.curveCount);
    }
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& out)
{
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        out[i].CompressQuatCurve(curve.path, curve.curve);
        // Checking the first key suffices because keys are in time order. The small tolerance lets
        // rounding noise around zero pass, and the flag limits the warning to one per call.
        if (!warned && curve.curve.GetKeyCount() > 0 && curve.curve.GetKey(0).time < -0.00001f)
        {
            warned = true;
            LogStringObject(
                Format("Animation Clip %s contains negative time keys. This may cause your animation to "
                       "look wrong, as negative time keys are not supported in compressed animation "
                       "clips!",
                       GetName())
                    .c_str(),
                GetInstanceID());
        }
    }
}

void AnimationClip::ConvertMotionCurvesToRoot()
{
    static const char* const kRenames[7][2] = {{"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"},
                                               {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
                                               {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"},
                                               {"MotionQ.w", "RootQ.w"}};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kClipAnimatorClassID)
            continue;
        for (const auto& rename : kRenames)
            if (curve.attribute == rename[0])
            {
                curve.attribute = rename[1];
                // At most one name can match, and the attribute has just been replaced, so the
                // search ends here.
                break;
            }
    }
}

void AnimationClip::AppendBindingsFromMuscleClip()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull() || m_MuscleClip->m_Clip->m_Binding.IsNull())
        return;
    const ValueArrayConstant& table = *m_MuscleClip->m_Clip->m_Binding;
    const ValueConstant* values = table.m_ValueArray.Get();
    // A missing value array counts as zero entries, so the loop does not dereference null.
    const uint32_t count = values != nullptr ? table.m_ValueArraySize : 0;
    const uint32_t position = GetGraphNameID(kGraphNamePositionX);
    const uint32_t rotation = GetGraphNameID(kGraphNameQuaternionX);
    const uint32_t scale = GetGraphNameID(kGraphNameScaleX);
    for (uint32_t i = 0; i < count;)
    {
        const ValueConstant& value = values[i];
        GenericBinding binding;
        if (value.m_TypeID == position || value.m_TypeID == rotation || value.m_TypeID == scale)
        {
            // For transform values the ID is the path; for the others, below, it is the attribute
            // and the path keeps its default.
            binding.path = value.m_ID;
            binding.classID = kClipTransformClassID;
            binding.attribute = value.m_TypeID == position ? 1 : value.m_TypeID == rotation ? 2 : 3;
            // Steps over all components of one property, which must lie next to each other in the
            // table. A position, a rotation and a single value fill 8 entries and give three
            // bindings, at 0, 3 and 7.
            i += value.m_TypeID == rotation ? 4 : 3;
        }
        else
        {
            binding.attribute = value.m_ID;
            binding.classID = kClipAnimatorClassID;
            ++i;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool skipCompressed = (transfer.GetFlags() & kDontTransferCompressedRotationCurves) != 0;
    if (transfer.IsReading())
    {
        if (m_Compressed)
        {
            // The field is present in the stored layout, so it has to be consumed even though a
            // compressed clip does not use it; otherwise the next field would be read from the
            // wrong place.
            QuaternionCurves dropped;
            transfer.Transfer(dropped, "m_RotationCurves", kHideInEditorMask);
            if (!skipCompressed)
            {
                std::vector<CompressedAnimationCurve> compressed;
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
                // A backwards compatible read may not find the property. The current rotation
                // curves are then kept instead of being replaced by an empty list.
                const bool present =
                    !transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty();
                if (present)
                {
                    m_RotationCurves.clear();
                    m_RotationCurves.resize(compressed.size());
                    for (size_t i = 0; i < compressed.size(); ++i)
                        compressed[i].DecompressQuatCurve(m_RotationCurves[i].path,
                                                          m_RotationCurves[i].curve);
                }
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
            std::vector<CompressedAnimationCurve> dropped;
            transfer.Transfer(dropped, "m_CompressedRotationCurves", kHideInEditorMask);
        }
        return;
    }
    if (transfer.IsWriting())
    {
        if (m_Compressed)
        {
            // Both fields are written with the unused one empty, matching what the read branch
            // consumes. Only a compressed clip with the skip flag leaves out the second field.
            QuaternionCurves empty;
            transfer.Transfer(empty, "m_RotationCurves", kHideInEditorMask);
            if (!skipCompressed)
            {
                std::vector<CompressedAnimationCurve> compressed;
                CompressRotationCurves(compressed);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
            std::vector<CompressedAnimationCurve> empty;
            transfer.Transfer(empty, "m_CompressedRotationCurves", kHideInEditorMask);
        }
        return;
    }
    // The type tree and the reference visit: the rotation curves hold no references, but the
    // visit compresses a compressed clip's curves as the writer would (and drops them).
    transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
    // The same rule as when reading and writing: the field is absent only for a compressed clip
    // with the skip flag. The three branches must agree, or the described layout would differ from
    // the stored one.
    if (!(m_Compressed && skipCompressed))
    {
        std::vector<CompressedAnimationCurve> compressed;
        if (transfer.IsRemapPPtrTransfer() && m_Compressed)
            CompressRotationCurves(compressed);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    }
}

template <class TransferFunction> void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // Comes before the constant because a read needs the size to reserve the first block.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if (transfer.IsReading() && m_MuscleClip != nullptr)
    {
        // Read again in place: the old blob goes as a whole.
        m_MuscleClip = nullptr;
        m_ClipAllocator.FreeAll();
    }
    if (m_MuscleClip == nullptr && (transfer.IsReading() || transfer.IsWriting()))
    {
        // The stored size is a reservation, not a limit: a larger blob chains more blocks.
        // Outside data may claim up to 4 GB, so the first block is held to a sane size.
        m_ClipAllocator.AddBlock(std::min(m_MuscleClipSize, kMaxMuscleClipReservation));
        m_MuscleClip = CreateClipMuscleConstant(m_ClipAllocator);
    }
    // Every array of the constant is carved out of the clip's allocator.
    void* userData = transfer.GetUserData();
    transfer.SetUserData(static_cast<OffsetPtrArrayAllocator*>(&m_ClipAllocator));
    if (m_MuscleClip != nullptr)
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    else
    {
        // A visit that neither reads nor writes may meet a clip without a muscle clip; a temporary
        // constant still shows it the fields, and the clip stays unchanged.
        ClipMuscleConstant standIn;
        transfer.Transfer(standIn, "m_MuscleClip");
    }
    // Restored so that the fields transferred afterwards do not see this clip's allocator.
    transfer.SetUserData(userData);
}

template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kNotEditableMask);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kNotEditableMask);
    transfer.Align();
    // Needs m_Compressed, transferred above, to choose between the plain and the compressed field.
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    // Has to follow the float curves, which it renames. The muscle clip is transferred later, so
    // for a newly created clip the float curves alone decide whether the motion is human.
    if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
        ConvertMotionCurvesToRoot();
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        // Up to version 5 the animation type decides: 1 means legacy, and the result replaces the
        // m_Legacy value transferred above.
        m_Legacy = animationType == 1;
    }
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    // Runs after both the muscle clip and the stored bindings are in place, because it derives
    // bindings from the first and appends them to the second.
    if (transfer.IsReadingBackwardsCompatible())
        AppendBindingsFromMuscleClip();
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
