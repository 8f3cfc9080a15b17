#pragma once
// Set-up shared by the camera tests that draw through real shaders and materials: the camera
// class, the shader system, shader (class 48) and material (class 21) with their factories and
// class hooks, and objects held until the end of a test.

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <memory>

namespace camtest
{
inline void EnsureShaderAndMaterialClasses()
{
    static bool done = false;
    EnsureCameraClass();
    if (done)
        return;
    done = true;
    InitializeShaderSystem();
    classtest::RegisterAbsent<Zelva::Material>();
    Object::InitializeAllClasses();
    classtest::FillFactories<Shader, Zelva::Material>();
    Zelva::Material::InitializeClass();
}

// Cleans an object up and destroys it.
struct HeldObjectDeleter
{
    void operator()(Object* object) const
    {
        object->MainThreadCleanup();
        Object::DestroySingleObject(object);
    }
};
template <class T> using Held = std::unique_ptr<T, HeldObjectDeleter>;

// A new object of class T with an instance ID, destroyed when the holder goes.
template <class T> Held<T> ProduceHeld()
{
    EnsureShaderAndMaterialClasses();
    return Held<T>(static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault))));
}

// As ProduceHeld, for a class the test program may not have registered yet (textures and
// other classes of lower modules): registered and given its factory on first use.
template <class T> Held<T> ProduceHeldRegistering()
{
    EnsureShaderAndMaterialClasses();
    classtest::EnsureClasses<T>();
    return ProduceHeld<T>();
}
} // namespace camtest
