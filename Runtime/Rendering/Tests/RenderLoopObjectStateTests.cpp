// A renderer's reflection-probe values in the render loops: the default record without probes
// or with usage off, else the manager's blend of the probes around its bounds.

#include "Runtime/Rendering/RenderLoops/RenderLoopObjectState.h"

#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"

#include <gtest/gtest.h>

namespace
{
TEST(RenderLoopObjectState, RenderersTakeTheManagersProbeBlendUnlessTheirUsageIsOff)
{
    CreateReflectionProbes();
    ReflectionProbes& manager = *GetReflectionProbes();
    scenetest::BoxRenderer renderer(0, AABB());
    const AABB bounds(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbeData defaults = GetDefaultReflectionProbeData();
    defaults.blend = 0.25f;

    // No cube probe registered: the default record, whatever the usage.
    renderer.SetReflectionProbeUsage(kReflectionProbesBlendProbesAndSkybox);
    ReflectionProbeData out;
    GetReflectionProbeData(renderer, bounds, defaults, out);
    EXPECT_EQ(out.blend, 0.25f);

    // A 10-unit probe at the origin (a probe without a game object sits there): half the
    // renderer is inside, so with the skybox share its weight is 0.5.
    auto* probe = static_cast<ReflectionProbe*>(
        Object::AllocateAndAssignInstanceID(ReflectionProbe::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    probe->Reset();
    probe->SetBoxProjection(true);
    manager.AddProbe(*probe);
    manager.RebuildProbeData();
    GetReflectionProbeData(renderer, bounds, defaults, out);
    EXPECT_FLOAT_EQ(out.blend, 0.5f);
    EXPECT_EQ(out.probe0.position.w, 1.0f);
    // Box projection widens the box to the renderer's far side (x = 6).
    EXPECT_FLOAT_EQ(out.probe0.center.x + out.probe0.extent.x, 6.0f);
    renderer.SetReflectionProbeUsage(kReflectionProbesOff);
    GetReflectionProbeData(renderer, bounds, defaults, out);
    EXPECT_EQ(out.blend, 0.25f);

    manager.RemoveProbe(*probe);
    manager.RebuildProbeData();
    Object::DestroySingleObject(probe);
}
} // namespace
