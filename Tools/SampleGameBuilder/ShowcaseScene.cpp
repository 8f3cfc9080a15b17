#include "Tools/SampleGameBuilder/ShowcaseScene.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Foundation/Math/Quaternion.h"

void ConfigureSampleShowcase(Light& sun, Light& spot, MeshRenderer& quad)
{
    // A warm sun whose hard shadows the box, sphere and trees throw onto the terrain.
    sun.SetColor(ColorRGBAf(1.0f, 0.96f, 0.88f, 1.0f));
    sun.SetShadows(kShadowHard);
    sun.SetShadowStrength(1.0f);
    // From above, behind and left of the camera: the lit faces face the camera and the shadows
    // fall to the right and back across the sand.
    if (Transform* transform = sun.GetGameObject().QueryComponentTransform())
        transform->SetLocalRotation(EulerToQuaternion(Vector3f(45.0f, 45.0f, 0.0f) * (3.14159265f / 180.0f)));
    spot.SetEnabled(false);
    quad.SetEnabled(false);
}
