#pragma once
// The animation module's interface as the scripting bridge reaches it (GetIAnimation of the
// module interface slots, null while the module is absent): bindings through which
// animation curves drive a property of an engine class.

class Object;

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
};

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // Registers the binding of a class (the module keeps the pointer; the registering class
    // deletes it at its clean-up).
    virtual void RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding) = 0;
};
