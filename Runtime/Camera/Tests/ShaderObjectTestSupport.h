#pragma once
// Set-up shared by the camera tests that draw through real shaders and materials: the camera
// class, the shader system, shader (class 48) and material (class 21) with their factories and
// class hooks, and objects held until the end of a test.

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"

namespace camtest
{
// The pipeline tests' shader and material classes, with the camera class first.
inline void EnsureShaderAndMaterialClasses()
{
    EnsureCameraClass();
    pipetest::EnsureShaderAndMaterialClasses();
}

using pipetest::Held;
using pipetest::HeldObjectDeleter;

// A new object of class T with an instance ID, destroyed when the holder goes.
template <class T> Held<T> ProduceHeld()
{
    EnsureShaderAndMaterialClasses();
    return pipetest::ProduceHeld<T>();
}

// As ProduceHeld, for a class the test program may not have registered yet: registered and
// given its factory on first use.
template <class T> Held<T> ProduceHeldRegistering()
{
    EnsureShaderAndMaterialClasses();
    return pipetest::ProduceHeldRegistering<T>();
}
} // namespace camtest
