// The command buffers a camera holds for its render events, and the render service through
// which the pipeline's loops run them.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

namespace
{
int s_PluginEvents = 0;
void CountPluginEvent(int)
{
    ++s_PluginEvents;
}
} // namespace

TEST(RenderEventsContext, ACameraRunsItsBuffersAroundItsSky)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    Zelva::GameObject* owner = nullptr;
    Camera* camera = camtest::NewSceneCamera(owner, "command camera");
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    buffer->IssuePluginEvent(&CountPluginEvent, 9);
    EXPECT_TRUE(camera->AddCommandBuffer(kCameraEventBeforeForwardOpaque, buffer));
    int count = 0;
    ASSERT_NE(camera->GetCommandBuffers(kCameraEventBeforeForwardOpaque, count), nullptr);
    EXPECT_EQ(count, 1);
    s_PluginEvents = 0;
    // The forward loop reaches them through the camera services.
    GetCameraRenderServices().executeCommandBuffers(*camera, kCameraEventBeforeForwardOpaque);
    EXPECT_EQ(s_PluginEvents, 1);
    camera->RemoveAllCommandBuffers();
    EXPECT_EQ(camera->GetCommandBufferCount(), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
    gotest::DestroyWithComponents(owner);
}
