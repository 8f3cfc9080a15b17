#pragma once
// The animation module's interface as the scripting bridge and the other modules reach it:
// bindings through which animation curves drive a property of an engine class, the bone
// mapping of optimised animators and the handle of their pose jobs.
//
// The slot (GetIAnimation, SetIAnimation): null until the animation module installs its
// implementation (as a rule from its setup callback) and null again after its clean-up. Callers
// check for null and fall back; no accessor logs. Setters run on the main thread; getters take
// no lock.

#include <cstdint>
#include <string>

class Object;
struct JobFence;

// The stored binding of a curve: the hashed path to the target object, the attribute (what
// the binding made of the property name), the script of a script property, the class of the
// target, the custom binding type serving it (0: a plain serialized field) and whether the
// curve holds object references.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0; // instance ID of the script, 0 when none
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
};

class IAnimationBinding;

// A curve bound to one object (the animation runtime's bound property): the target that
// owns the value, the kind of value (0 unbound, 5 float field, 6 boolean field, 7 game
// object active flag, 9 object reference in a script field, 20-24 a custom binding), the
// field's address for kinds 5, 6 and 9, and for custom kinds the handler with its own datum
// (the index the binding resolved, a channel, or its 32 bits of data).
struct AnimationBoundCurve
{
    Object* target = nullptr;
    int32_t index = -1;
    uint32_t customData = 0;
    int32_t customType = 0;
    const IAnimationBinding* binding = nullptr;
    void* location = nullptr;
    int32_t kind = 0;
};

// Reads and writes one animated property of objects of a class.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    // Whether the binding drives the attribute of that name.
    virtual bool RecognizesAttribute(const char* attribute) const = 0;
    virtual float GetFloatValue(Object& target) const = 0;
    virtual void SetFloatValue(Object& target, float value) const = 0;
    // The message parameter type of the value (100001 for a boolean).
    virtual int GetValueType() const = 0;

    // The generic form, for classes that animate many properties through one binding (each
    // bound curve carries its own index). The defaults bind nothing.
    virtual float GetBoundFloatValue(const AnimationBoundCurve&) const { return 0.0f; }
    virtual void SetBoundFloatValue(const AnimationBoundCurve&, float) const {}
    virtual void SetBoundReferenceValue(const AnimationBoundCurve&, int32_t /*instanceID*/) const {}
    virtual int32_t GetBoundReferenceValue(const AnimationBoundCurve&) const { return 0; }
    // False when the attribute (of an object-reference curve when asked) is not this binding's.
    virtual bool GenerateBinding(const char* /*attribute*/, bool /*referenceCurve*/, GenericBinding&) const
    {
        return false;
    }
    // The value type of the bound curve, or -1 when the target has no such property.
    virtual int BindValue(Object& /*target*/, const GenericBinding&, AnimationBoundCurve&) const
    {
        return -1;
    }
    // The attribute name of a serialized property path of the target ("" when none).
    virtual std::string SerializedPropertyPathToAttribute(Object& /*target*/, const char* /*path*/) const
    {
        return std::string();
    }
    virtual std::string BoundCurveToSerializedPropertyPath(const AnimationBoundCurve&) const
    {
        return std::string();
    }
};

class IAnimation
{
public:
    // Maps bone path hashes to skeleton indices of an optimised animator's avatar; false (the
    // module logs which avatar) at the first hash the skeleton does not hold, and false
    // without a word for an animator that keeps its transform hierarchy.
    virtual bool MapBonesToSkeletonIndices(Object& /*animator*/, const uint32_t* /*hashes*/, int /*count*/,
                                           int16_t* /*indices*/)
    {
        return false;
    }
    // Registers the binding of a class (the module keeps the pointer; the registering class
    // deletes it at its clean-up).
    virtual void RegisterCustomBindingHandler(int classID, int bindingKind, IAnimationBinding* binding) = 0;
    // The handle of the last job on the animator's evaluated pose (null when the module keeps
    // none); a skinning job that reads the pose depends on it and puts its own handle there.
    virtual JobFence* GetAnimatorJobFence(Object& /*animator*/) { return nullptr; }
    virtual ~IAnimation() = default;
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
