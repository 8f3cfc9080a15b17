// The sample game's camera as the builder writes it into "mainData": one object of class 20
// whose stored fields, read back through the serialized-file reader with the stored type
// tree, equal the settings the builder gave it, field for field.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The builder makes a scripting manager of its own, which takes the manager slot: the tests after
// this one in the process find the manager they found before it.
class KeptMonoManagerSlot
{
public:
    KeptMonoManagerSlot() : m_Manager(GetManagerPtrFromContext(ManagerContext::kMonoManager)) {}
    ~KeptMonoManagerSlot() { StoreManagerInContext(ManagerContext::kMonoManager, m_Manager); }
    KeptMonoManagerSlot(const KeptMonoManagerSlot&) = delete;
    KeptMonoManagerSlot& operator=(const KeptMonoManagerSlot&) = delete;

private:
    Object* m_Manager;
};

struct SampleCameraFileReleaser
{
    void operator()(SerializedFile* file) const { file->Release(); }
};

Camera* ProduceSampleCamera()
{
    auto* camera = static_cast<Camera*>(
        Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (camera != nullptr)
        camera->Reset();
    return camera;
}

void ExpectSameCameraSettings(const Camera& expected, const Camera& actual)
{
    EXPECT_EQ(expected.GetClearFlags(), actual.GetClearFlags());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected.GetBackgroundColor()[i], actual.GetBackgroundColor()[i]) << "colour " << i;
    EXPECT_EQ(expected.GetNormalizedViewportRect(), actual.GetNormalizedViewportRect());
    EXPECT_EQ(expected.GetNear(), actual.GetNear());
    EXPECT_EQ(expected.GetFar(), actual.GetFar());
    EXPECT_EQ(expected.GetFov(), actual.GetFov());
    EXPECT_EQ(expected.GetOrthographic(), actual.GetOrthographic());
    EXPECT_EQ(expected.GetOrthographicSize(), actual.GetOrthographicSize());
    EXPECT_EQ(expected.GetDepth(), actual.GetDepth());
    EXPECT_EQ(expected.GetCullingMask(), actual.GetCullingMask());
    EXPECT_EQ(expected.GetRenderingPath(), actual.GetRenderingPath());
    EXPECT_EQ(expected.GetTargetTexture().GetInstanceID(), actual.GetTargetTexture().GetInstanceID());
    EXPECT_EQ(expected.GetTargetDisplay(), actual.GetTargetDisplay());
    EXPECT_EQ(expected.GetTargetEye(), actual.GetTargetEye());
    EXPECT_EQ(expected.GetHDR(), actual.GetHDR());
    EXPECT_EQ(expected.GetUseOcclusionCulling(), actual.GetUseOcclusionCulling());
    EXPECT_EQ(expected.GetStereoConvergence(), actual.GetStereoConvergence());
    EXPECT_EQ(expected.GetStereoSeparation(), actual.GetStereoSeparation());
    EXPECT_EQ(expected.GetStereoMirrorMode(), actual.GetStereoMirrorMode());
}
} // namespace

TEST(SampleGameCamera, MainDataHoldsTheCameraTheBuilderConfigured)
{
    char pattern[] = "/tmp/zelva_sample_camera_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string folder = made;
    const KeptMonoManagerSlot keptSlot;
    SampleGameOptions options;
    options.dataFolder = folder;
    std::string error;
    ASSERT_TRUE(BuildSampleGame(options, error)) << error;

    std::unique_ptr<SerializedFile, SampleCameraFileReleaser> file(new SerializedFile());
    ASSERT_EQ(0, file->Init(folder + "/mainData", nullptr, kSerializedFileCacheBlockSize,
                            kSerializedFileCacheBlockCount, 0));
    std::vector<int64_t> localIDs;
    file->ListObjects(localIDs);
    std::vector<int64_t> cameras;
    for (int64_t id : localIDs)
        if (file->GetClassID(id) == Camera::GetClassIDStatic())
            cameras.push_back(id);
    ASSERT_EQ(1u, cameras.size());
    // The stored type tree is the camera's own: version 2 under "Base" of type "Camera".
    const auto stored = file->GetTypes().find(Camera::GetClassIDStatic());
    ASSERT_NE(stored, file->GetTypes().end());
    ASSERT_TRUE(stored->second.m_OldType);
    EXPECT_STREQ("Camera", stored->second.m_OldType->Root().Type());
    EXPECT_EQ(2, stored->second.m_OldType->Root().GetNode().m_Version);

    Camera* expected = ProduceSampleCamera();
    Camera* loaded = ProduceSampleCamera();
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(loaded, nullptr);
    // Values no sample setting uses, so every field must come from the file.
    loaded->SetFov(1.0f);
    loaded->SetDepth(99.0f);
    loaded->SetCullingMask(0);
    ApplySampleCameraSettings(*expected);
    bool safeLoaded = false;
    file->ReadObject(cameras[0], 0, true, nullptr, &safeLoaded, *loaded);
    ExpectSameCameraSettings(*expected, *loaded);
    EXPECT_NE(expected->GetDepth(), 0.0f) << "the sample camera keeps a setting of its own";

    loaded->SetIsPersistent(false);
    Object::DestroySingleObject(expected);
    Object::DestroySingleObject(loaded);
    file.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
