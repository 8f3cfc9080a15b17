#pragma once
// The light-culling tests' camera, shared by the camera's and the occlusion module's tests.

#include "Runtime/Rendering/LightCulling.h"

namespace camtest
{
// A camera at the origin looking down +z: 90 degree square perspective, near 0.3, far 100,
// culling the given lights (none by default).
inline LightCullingCamera LightCullingTestCamera(LightRenderRecords lights = LightRenderRecords())
{
    LightCullingCamera camera;
    camera.lights = lights;
    camera.position = Vector3f(0.0f, 0.0f, 0.0f);
    camera.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    camera.nearPlane = 0.3f;
    camera.farPlane = 100.0f;
    Matrix4x4f projection, flipZ;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&projection, &flipZ, &camera.worldToClip);
    return camera;
}
} // namespace camtest
