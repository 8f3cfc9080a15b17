// Internal calls of ZelvaEngine.Transform and RectTransform: world and local position,
// rotation and scale, the hierarchy, sibling order, path search, conversions, and the
// rectangle layout. Structures travel by pointer in the engine's own layout.

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"

#include <cmath>
#include <string>

namespace
{
// Turns the managed wrapper into the native transform. Callers get a reference and do no null test
// of their own; an unusable wrapper is dealt with in ScriptingSelf. Call it before creating
// anything with a destructor, as a raise does not unwind the frame.
Transform& SelfTransform(MonoObject* self)
{
    return ScriptingSelf<Transform>(self);
}

// The vector getters write into storage the managed caller provides, so value has to point to a
// live structure of the engine's layout.
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value)
{
    *value = SelfTransform(self).GetPosition();
}
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value)
{
    // The setters read the caller's structure during the call and pass it on by dereferencing; no
    // check for a null pointer is made, so the managed side must pass a real structure.
    SelfTransform(self).SetPosition(*value);
}
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value)
{
    *value = SelfTransform(self).GetLocalPosition();
}
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value)
{
    SelfTransform(self).SetLocalPosition(*value);
}
void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value)
{
    *value = SelfTransform(self).GetLocalEulerAngles();
}
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value)
{
    SelfTransform(self).SetLocalEulerAngles(*value);
}
void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value)
{
    *value = SelfTransform(self).GetRotation();
}
void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value)
{
    // World and local rotation both go through the Safe setters, as do LookAt and the rotate
    // calls, because scripts can hand in arbitrary quaternions. Keep that choice when adding
    // another rotation call.
    SelfTransform(self).SetRotationSafe(*value);
}
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value)
{
    *value = SelfTransform(self).GetLocalRotation();
}
void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value)
{
    SelfTransform(self).SetLocalRotationSafe(*value);
}
void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* value)
{
    *value = SelfTransform(self).GetLocalScale();
}
void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value)
{
    SelfTransform(self).SetLocalScale(*value);
}

MonoObject* Transform_get_parentInternal(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfTransform(self).GetParent());
}

// A null or destroyed parent means the root.
void Transform_set_parentInternal(MonoObject* self, MonoObject* parent)
{
    // The transform is resolved in a statement of its own, so a bad self is reported before the
    // parent is looked at.
    Transform& transform = SelfTransform(self);
    // The property setter behaves like SetParent with worldPositionStays true: the object stays
    // where it is in the world and its local values are recomputed.
    transform.SetParent(ScriptingObjectOf<Transform>(parent), Transform::kKeepWorldValues);
}

// The general form of re-parenting, where the script chooses what is preserved. A null parent
// moves the transform to the root here too.
void Transform_SetParent(MonoObject* self, MonoObject* parent, ManagedBool worldPositionStays)
{
    Transform& transform = SelfTransform(self);
    // For a child at world x 5 moved under an unrotated, unscaled parent at x 3, keeping world
    // values leaves it at 5 with local x 2; keeping local values of 5 puts it at world x 8.
    transform.SetParent(ScriptingObjectOf<Transform>(parent),
                        worldPositionStays != 0 ? Transform::kKeepWorldValues : Transform::kKeepLocalValues);
}

void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = SelfTransform(self).GetWorldToLocalMatrix();
}
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = SelfTransform(self).GetLocalToWorldMatrix();
}

// The angle is in radians, so degrees must be converted before the call. The binding table lists
// this function under two managed names, RotateAroundInternal and RotateAround, so a change here
// affects both.
void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float radians)
{
    SelfTransform(self).RotateAroundSafe(*axis, radians);
}
void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float radians)
{
    SelfTransform(self).RotateAroundLocalSafe(*axis, radians);
}

// Turns the transform so that its z axis points at the target. A target at the transform's
// own position leaves the rotation as it is.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* target, const Vector3f* up)
{
    const Vector3f position = SelfTransform(self).GetPosition();
    // Offset from the transform to the target, subtracted in double and rounded to float once per
    // component. A target at (0, 0, 5) seen from (0, 0, 2) gives (0, 0, 3).
    const Vector3f direction(static_cast<float>(double(target->x) - double(position.x)),
                             static_cast<float>(double(target->y) - double(position.y)),
                             static_cast<float>(double(target->z) - double(position.z)));
    // Starts as the identity and is passed as an output; it reaches the transform only after one
    // of the two paths below has set it.
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // The usual case: direction and up together fix the rotation, including the roll around the
    // view axis.
    if (LookRotationToQuaternion(direction, *up, &rotation))
    {
        SelfTransform(self).SetRotationSafe(rotation);
        return;
    }
    // Reached when direction and up gave no rotation. The fallback drops up and works from the
    // direction alone, so its length is needed to normalize it.
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The limit guards the division below. An offset shorter than this counts as no direction, and
    // the transform is left untouched.
    if (length > 0.00001f)
    {
        const Vector3f normalized(direction.x / length, direction.y / length, direction.z / length);
        Matrix3x3f matrix;
        // Turns the z axis straight onto the direction. An offset of (0, 3, 0) is normalized to
        // (0, 1, 0), and z is then rotated onto y. The roll follows from that turn and not from
        // up.
        matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), normalized);
        MatrixToQuaternion(matrix, rotation);
        SelfTransform(self).SetRotationSafe(rotation);
    }
}

// The six conversion calls return the vector by value, while the property getters above write
// through a pointer. The managed declarations have to follow the same split, or the call would
// read its result from the wrong place.
Vector3f Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f* value)
{
    return SelfTransform(self).TransformDirection(*value);
}
Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f* value)
{
    return SelfTransform(self).InverseTransformDirection(*value);
}
Vector3f Transform_INTERNAL_CALL_TransformVector(MonoObject* self, const Vector3f* value)
{
    return SelfTransform(self).TransformVector(*value);
}
Vector3f Transform_INTERNAL_CALL_InverseTransformVector(MonoObject* self, const Vector3f* value)
{
    return SelfTransform(self).InverseTransformVector(*value);
}
Vector3f Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f* value)
{
    return SelfTransform(self).TransformPoint(*value);
}
Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f* value)
{
    return SelfTransform(self).InverseTransformPoint(*value);
}

MonoObject* Transform_get_root(MonoObject* self)
{
    // GetRoot returns a reference, so the address taken here is not null.
    return Scripting::ScriptingWrapperFor(&SelfTransform(self).GetRoot());
}

int32_t Transform_get_childCount(MonoObject* self)
{
    // Bound twice in the table, as the childCount property and as GetChildCount.
    return SelfTransform(self).GetChildrenCount();
}

// Re-parents the first child to the root until none is left; a child the engine refuses to
// re-parent ends the loop instead of being asked again forever.
void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = SelfTransform(self);
    // Child 0 is taken each time because a detached child leaves the list and the next one moves
    // up. An index that counted upwards would skip every second child.
    while (transform.GetChildrenCount() > 0)
    {
        Transform& child = transform.GetChild(0);
        // Either sign of refusal ends the loop: a false result, or a child that still has this
        // transform as its parent. Children detached before that point stay detached, and the rest
        // remain.
        if (!child.SetParent(nullptr, Transform::kKeepWorldValues) || child.GetParent() == &transform)
            break;
    }
}

void Transform_SetAsFirstSibling(MonoObject* self)
{
    // Index 0 is the front of the sibling list.
    SelfTransform(self).SetSiblingIndexInternal(0, true);
}
void Transform_SetAsLastSibling(MonoObject* self)
{
    // The largest int32 value, which no sibling index can exceed, so the count does not have to be
    // looked up first.
    SelfTransform(self).SetSiblingIndexInternal(2147483647, true);
}
void Transform_SetSiblingIndex(MonoObject* self, int32_t index)
{
    SelfTransform(self).SetSiblingIndexInternal(index, true);
}
int32_t Transform_GetSiblingIndex(MonoObject* self)
{
    // The counterpart of SetSiblingIndex: the position is read from the transform's order among
    // its siblings.
    return SelfTransform(self).GetOrder();
}

// Inactive children are found too; the path is converted before the transform is looked up.
MonoObject* Transform_Find(MonoObject* self, MonoString* path)
{
    std::string utf8 = ICallString{path}.AsUTF8();
    // ScriptingObjectOf is used in place of SelfTransform because it reports a missing object as
    // null. That leaves room to free the string before raising.
    Transform* transform = ScriptingObjectOf<Transform>(self);
    if (transform == nullptr)
    {
        // The raise skips the string's destructor. Swapping with an empty temporary hands the
        // buffer to that temporary, which frees it at the end of this statement. Calling clear()
        // would not do, as it may keep the buffer.
        std::string().swap(utf8);
        Scripting::RaiseNullExceptionObject(self);
    }
    // The path is resolved relative to this transform, and utf8 stays alive through the call that
    // reads its c_str().
    return Scripting::ScriptingWrapperFor(FindRelativeTransformWithPath(*transform, utf8.c_str(), false));
}

void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value)
{
    *value = SelfTransform(self).GetWorldScaleLossy();
}

// The parent argument is checked first.
ManagedBool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    // When both arguments are unusable, the exception is therefore about the parent. Merging the
    // two lookups into one call would leave that order to the compiler.
    Transform& ancestor = ScriptingSelf<Transform>(parent);
    // The test includes equality, so a transform counts as a child of itself.
    return IsChildOrSameTransform(SelfTransform(self), ancestor) ? 1 : 0;
}

ManagedBool Transform_get_hasChanged(MonoObject* self)
{
    // Reading the flag does not clear it; a script resets it through the setter below.
    return SelfTransform(self).GetChangedFlag() ? 1 : 0;
}
void Transform_set_hasChanged(MonoObject* self, ManagedBool changed)
{
    SelfTransform(self).SetChangedFlag(changed != 0);
}

MonoObject* Transform_GetChild(MonoObject* self, int32_t index)
{
    Transform& transform = SelfTransform(self);
    // With three children the indices 0 to 2 pass, while -1 and 3 raise. The test has to come
    // first because GetChild returns a reference and has no way to report a missing child.
    if (index < 0 || index >= transform.GetChildrenCount())
        Scripting::RaiseZelvaException("Transform child out of bounds");
    return Scripting::ScriptingWrapperFor(&transform.GetChild(index));
}

// Most entries map one name to one function, but RotateAround and get_childCount each serve two
// names. A function's signature must match the managed declaration, as the macro only pairs a
// string with an address.
#define TRANSFORM_BINDINGS(X)                                                                                \
    X("ZelvaEngine.Transform::INTERNAL_get_position", Transform_INTERNAL_get_position)                       \
    X("ZelvaEngine.Transform::INTERNAL_set_position", Transform_INTERNAL_set_position)                       \
    X("ZelvaEngine.Transform::INTERNAL_get_localPosition", Transform_INTERNAL_get_localPosition)             \
    X("ZelvaEngine.Transform::INTERNAL_set_localPosition", Transform_INTERNAL_set_localPosition)             \
    X("ZelvaEngine.Transform::INTERNAL_get_localEulerAngles", Transform_INTERNAL_get_localEulerAngles)       \
    X("ZelvaEngine.Transform::INTERNAL_set_localEulerAngles", Transform_INTERNAL_set_localEulerAngles)       \
    X("ZelvaEngine.Transform::INTERNAL_get_rotation", Transform_INTERNAL_get_rotation)                       \
    X("ZelvaEngine.Transform::INTERNAL_set_rotation", Transform_INTERNAL_set_rotation)                       \
    X("ZelvaEngine.Transform::INTERNAL_get_localRotation", Transform_INTERNAL_get_localRotation)             \
    X("ZelvaEngine.Transform::INTERNAL_set_localRotation", Transform_INTERNAL_set_localRotation)             \
    X("ZelvaEngine.Transform::INTERNAL_get_localScale", Transform_INTERNAL_get_localScale)                   \
    X("ZelvaEngine.Transform::INTERNAL_set_localScale", Transform_INTERNAL_set_localScale)                   \
    X("ZelvaEngine.Transform::get_parentInternal", Transform_get_parentInternal)                             \
    X("ZelvaEngine.Transform::set_parentInternal", Transform_set_parentInternal)                             \
    X("ZelvaEngine.Transform::SetParent", Transform_SetParent)                                               \
    X("ZelvaEngine.Transform::INTERNAL_get_worldToLocalMatrix", Transform_INTERNAL_get_worldToLocalMatrix)   \
    X("ZelvaEngine.Transform::INTERNAL_get_localToWorldMatrix", Transform_INTERNAL_get_localToWorldMatrix)   \
    X("ZelvaEngine.Transform::INTERNAL_CALL_RotateAroundInternal", Transform_INTERNAL_CALL_RotateAround)     \
    X("ZelvaEngine.Transform::INTERNAL_CALL_LookAt", Transform_INTERNAL_CALL_LookAt)                         \
    X("ZelvaEngine.Transform::INTERNAL_CALL_TransformDirection", Transform_INTERNAL_CALL_TransformDirection) \
    X("ZelvaEngine.Transform::INTERNAL_CALL_InverseTransformDirection",                                      \
      Transform_INTERNAL_CALL_InverseTransformDirection)                                                     \
    X("ZelvaEngine.Transform::INTERNAL_CALL_TransformVector", Transform_INTERNAL_CALL_TransformVector)       \
    X("ZelvaEngine.Transform::INTERNAL_CALL_InverseTransformVector",                                         \
      Transform_INTERNAL_CALL_InverseTransformVector)                                                        \
    X("ZelvaEngine.Transform::INTERNAL_CALL_TransformPoint", Transform_INTERNAL_CALL_TransformPoint)         \
    X("ZelvaEngine.Transform::INTERNAL_CALL_InverseTransformPoint",                                          \
      Transform_INTERNAL_CALL_InverseTransformPoint)                                                         \
    X("ZelvaEngine.Transform::get_root", Transform_get_root)                                                 \
    X("ZelvaEngine.Transform::get_childCount", Transform_get_childCount)                                     \
    X("ZelvaEngine.Transform::DetachChildren", Transform_DetachChildren)                                     \
    X("ZelvaEngine.Transform::SetAsFirstSibling", Transform_SetAsFirstSibling)                               \
    X("ZelvaEngine.Transform::SetAsLastSibling", Transform_SetAsLastSibling)                                 \
    X("ZelvaEngine.Transform::SetSiblingIndex", Transform_SetSiblingIndex)                                   \
    X("ZelvaEngine.Transform::GetSiblingIndex", Transform_GetSiblingIndex)                                   \
    X("ZelvaEngine.Transform::Find", Transform_Find)                                                         \
    X("ZelvaEngine.Transform::INTERNAL_get_lossyScale", Transform_INTERNAL_get_lossyScale)                   \
    X("ZelvaEngine.Transform::IsChildOf", Transform_IsChildOf)                                               \
    X("ZelvaEngine.Transform::get_hasChanged", Transform_get_hasChanged)                                     \
    X("ZelvaEngine.Transform::set_hasChanged", Transform_set_hasChanged)                                     \
    X("ZelvaEngine.Transform::INTERNAL_CALL_RotateAround", Transform_INTERNAL_CALL_RotateAround)             \
    X("ZelvaEngine.Transform::INTERNAL_CALL_RotateAroundLocal", Transform_INTERNAL_CALL_RotateAroundLocal)   \
    X("ZelvaEngine.Transform::GetChild", Transform_GetChild)                                                 \
    X("ZelvaEngine.Transform::GetChildCount", Transform_get_childCount)

// RectTransform

RectTransform& SelfRect(MonoObject* self)
{
    // The same lookup as SelfTransform, but for RectTransform; a plain Transform's wrapper is not
    // a valid argument here.
    return ScriptingSelf<RectTransform>(self);
}

void RectTransform_INTERNAL_get_rect(MonoObject* self, Rectf* value)
{
    // Kept as a reference because the rect may have to be updated before it is read.
    RectTransform& rect = SelfRect(self);
    const Rectf& current = rect.GetRect();
    // Four zeros are taken to mean that the layout has not been computed yet, so it is brought up
    // to date first. A rect with x -50 and width 0 does not qualify. One that really is all zero
    // is updated again on each read.
    if (current.x == 0.0f && current.y == 0.0f && current.width == 0.0f && current.height == 0.0f)
        rect.UpdateRectTransformSilently();
    *value = rect.GetRect();
}
// Anchors, position, size and pivot are passed straight through with no lazy update like the one
// in get_rect.
void RectTransform_INTERNAL_get_anchorMin(MonoObject* self, Vector2f* value)
{
    *value = SelfRect(self).GetAnchorMin();
}
void RectTransform_INTERNAL_set_anchorMin(MonoObject* self, const Vector2f* value)
{
    // Checks or limits on the value, if wanted for scripts, do not happen at this level; the
    // vector goes to the RectTransform as given.
    SelfRect(self).SetAnchorMin(*value);
}
void RectTransform_INTERNAL_get_anchorMax(MonoObject* self, Vector2f* value)
{
    *value = SelfRect(self).GetAnchorMax();
}
void RectTransform_INTERNAL_set_anchorMax(MonoObject* self, const Vector2f* value)
{
    SelfRect(self).SetAnchorMax(*value);
}
void RectTransform_INTERNAL_get_anchoredPosition(MonoObject* self, Vector2f* value)
{
    *value = SelfRect(self).GetAnchoredPosition();
}
void RectTransform_INTERNAL_set_anchoredPosition(MonoObject* self, const Vector2f* value)
{
    SelfRect(self).SetAnchoredPosition(*value);
}
void RectTransform_INTERNAL_get_sizeDelta(MonoObject* self, Vector2f* value)
{
    *value = SelfRect(self).GetSizeDelta();
}
void RectTransform_INTERNAL_set_sizeDelta(MonoObject* self, const Vector2f* value)
{
    SelfRect(self).SetSizeDelta(*value);
}
void RectTransform_INTERNAL_get_pivot(MonoObject* self, Vector2f* value)
{
    *value = SelfRect(self).GetPivot();
}
void RectTransform_INTERNAL_set_pivot(MonoObject* self, const Vector2f* value)
{
    SelfRect(self).SetPivot(*value);
}

// Nothing drives a rect transform in the player; the object is still checked.
MonoObject* RectTransform_get_drivenByObject(MonoObject* self)
{
    // Called for its check alone: the result is dropped, but a bad wrapper is still reported as it
    // is for the other properties.
    SelfRect(self);
    return nullptr;
}
void RectTransform_set_drivenByObject(MonoObject* self, MonoObject*)
{
    // The object passed in is ignored, so reading the property back after setting it still gives
    // null.
    SelfRect(self);
}
int32_t RectTransform_get_drivenProperties(MonoObject* self)
{
    SelfRect(self);
    // Zero means no driven properties, in line with the null from get_drivenByObject.
    return 0;
}
void RectTransform_set_drivenProperties(MonoObject* self, int32_t)
{
    // The value is discarded as well, and the getter goes on answering 0.
    SelfRect(self);
}

// The driven-property entries stay in the list although their setters store nothing, so managed
// code that uses them still finds a function to call.
#define RECT_TRANSFORM_BINDINGS(X)                                                                           \
    X("ZelvaEngine.RectTransform::INTERNAL_get_rect", RectTransform_INTERNAL_get_rect)                       \
    X("ZelvaEngine.RectTransform::INTERNAL_get_anchorMin", RectTransform_INTERNAL_get_anchorMin)             \
    X("ZelvaEngine.RectTransform::INTERNAL_set_anchorMin", RectTransform_INTERNAL_set_anchorMin)             \
    X("ZelvaEngine.RectTransform::INTERNAL_get_anchorMax", RectTransform_INTERNAL_get_anchorMax)             \
    X("ZelvaEngine.RectTransform::INTERNAL_set_anchorMax", RectTransform_INTERNAL_set_anchorMax)             \
    X("ZelvaEngine.RectTransform::INTERNAL_get_anchoredPosition",                                            \
      RectTransform_INTERNAL_get_anchoredPosition)                                                           \
    X("ZelvaEngine.RectTransform::INTERNAL_set_anchoredPosition",                                            \
      RectTransform_INTERNAL_set_anchoredPosition)                                                           \
    X("ZelvaEngine.RectTransform::INTERNAL_get_sizeDelta", RectTransform_INTERNAL_get_sizeDelta)             \
    X("ZelvaEngine.RectTransform::INTERNAL_set_sizeDelta", RectTransform_INTERNAL_set_sizeDelta)             \
    X("ZelvaEngine.RectTransform::INTERNAL_get_pivot", RectTransform_INTERNAL_get_pivot)                     \
    X("ZelvaEngine.RectTransform::INTERNAL_set_pivot", RectTransform_INTERNAL_set_pivot)                     \
    X("ZelvaEngine.RectTransform::get_drivenByObject", RectTransform_get_drivenByObject)                     \
    X("ZelvaEngine.RectTransform::set_drivenByObject", RectTransform_set_drivenByObject)                     \
    X("ZelvaEngine.RectTransform::get_drivenProperties", RectTransform_get_drivenProperties)                 \
    X("ZelvaEngine.RectTransform::set_drivenProperties", RectTransform_set_drivenProperties)

// The tables come after the functions because the macro lists refer to them by name.
ZELVA_DEFINE_BINDING_TABLE(kTransformBindings, TRANSFORM_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kRectTransformBindings, RECT_TRANSFORM_BINDINGS)
} // namespace

// Stands outside the unnamed namespace so that start-up code elsewhere can call it; the tables it
// registers are otherwise not visible outside.
void AddTransformBindingTables()
{
    // Transform and RectTransform go into separate core tables, each with its own key. The tables
    // are passed by address, and at namespace scope they outlive the call.
    AddCoreBindingTable(kCoreTableTransform, 0, &kTransformBindings);
    AddCoreBindingTable(kCoreTableRectTransform, 0, &kRectTransformBindings);
}
