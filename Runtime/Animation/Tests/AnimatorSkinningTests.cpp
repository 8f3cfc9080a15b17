// Skin matrices from an animator's skeleton pose: relative to the root bone without bind
// poses, times each bone's bind pose with them, the identity for bone or root indices outside
// the skeleton and for an animator without a pose, and the task consumed with its mesh data.

#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The animator's pose the skinning function reads: four nodes, each with its own turn and scale.
// The nodes used as roots scale uniformly (the root's inverse is an xform, exact only then);
// node 3 scales each axis differently.
std::vector<xform> SkinningTestPose()
{
    std::vector<xform> pose(4);
    for (size_t i = 0; i < pose.size(); ++i)
    {
        const float f = float(i + 1);
        pose[i].t = float4(0.3f * f, -0.2f * f, 0.1f * f * f, 0.0f);
        pose[i].q = FastNormalize(float4(0.1f * f, 0.2f, -0.05f * f, 0.9f));
        const float k = 1.0f + 0.1f * f;
        pose[i].s = i == 3 ? float4(1.3f, 0.7f, 1.1f, 1.0f) : float4(k, k, k, 1.0f);
    }
    return pose;
}

struct SkinningPoseSource
{
    static std::vector<xform> pose;
    static bool answer;
    static int calls;
    static bool Give(Zelva::Component*, dynamic_array<xform>& out)
    {
        ++calls;
        if (!answer)
            return false;
        out.assign(pose.begin(), pose.end());
        return true;
    }
};
std::vector<xform> SkinningPoseSource::pose;
bool SkinningPoseSource::answer = true;
int SkinningPoseSource::calls = 0;

// Installs the test pose source for the scope.
struct ScopedPoseSource
{
    explicit ScopedPoseSource(bool answer = true) : previous(GetAnimatorSkeletonPoseFunction())
    {
        SkinningPoseSource::pose = SkinningTestPose();
        SkinningPoseSource::answer = answer;
        SkinningPoseSource::calls = 0;
        SetAnimatorSkeletonPoseFunction(&SkinningPoseSource::Give);
    }
    ~ScopedPoseSource() { SetAnimatorSkeletonPoseFunction(previous); }
    AnimatorSkeletonPoseFunc previous;
};

// A task as the renderer makes one (temporary job memory, owned by the function it is given to).
CalculateSkinMatricesTask* MakeTask(const std::vector<int16_t>& bones, int16_t root, Matrix4x4f* out,
                                    SharedMeshGeometry* mesh)
{
    auto* task = static_cast<CalculateSkinMatricesTask*>(malloc_internal(
        sizeof(CalculateSkinMatricesTask), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // Never dereferenced: the pose source is told which animator, and ignores it.
    static int s_AnimatorStandIn;
    task->animator = reinterpret_cast<Zelva::Component*>(&s_AnimatorStandIn);
    task->skeletonIndices = bones.data();
    task->rootSkeletonIndex = root;
    task->boneCount = int(bones.size());
    task->sharedMeshData = mesh;
    task->outMatrices = out;
    return task;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    MultiplyMatrices4x4(&a, &b, &r);
    return r;
}

void ExpectNearMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

// The root's inverse the long way: the full matrix inverse, no estimates.
Matrix4x4f RelativeToRoot(const std::vector<xform>& pose, int root, int bone)
{
    Matrix4x4f inverseRoot;
    EXPECT_TRUE(Matrix4x4f::Invert_Full(XformToMatrix(pose[size_t(root)]), inverseRoot));
    return Product(inverseRoot, XformToMatrix(pose[size_t(bone)]));
}
} // namespace

// Within the tolerance of the reciprocal square root estimate behind the normalisation.
TEST(AnimatorSkinning, WithoutBindPosesMatricesAreRelativeToTheRootBoneOnly)
{
    ScopedPoseSource source;
    const std::vector<int16_t> bones = {0, 2, 3, 1};
    std::vector<Matrix4x4f> out(bones.size());
    CalculateAnimatorSkinMatrices(MakeTask(bones, 1, out.data(), nullptr));
    EXPECT_EQ(1, SkinningPoseSource::calls);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        SCOPED_TRACE(bones[i]);
        ExpectNearMatrix(RelativeToRoot(SkinningPoseSource::pose, 1, bones[i]), out[i], 2e-5f);
    }
    ExpectNearMatrix(Matrix4x4f::identity, out[3], 2e-5f);
}

TEST(AnimatorSkinning, BindPosesMultiplyEachBoneAndTheMeshReferenceIsReleased)
{
    ScopedPoseSource source;
    auto* mesh = new SharedMeshGeometry();
    for (int i = 0; i < 3; ++i)
    {
        Matrix4x4f bind;
        bind.SetTRS(Vector3f(0.1f * float(i), 0.5f, -0.2f), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f),
                    Vector3f(1.0f, 2.0f, 1.0f));
        mesh->m_Bindpose.push_back(bind);
    }
    mesh->AddRef(); // the task's reference
    const std::vector<int16_t> bones = {3, 0, 2};
    std::vector<Matrix4x4f> out(bones.size());
    CalculateAnimatorSkinMatrices(MakeTask(bones, 2, out.data(), mesh));
    EXPECT_EQ(1, mesh->GetRefCount());
    for (size_t i = 0; i < bones.size(); ++i)
    {
        SCOPED_TRACE(bones[i]);
        ExpectNearMatrix(Product(RelativeToRoot(SkinningPoseSource::pose, 2, bones[i]), mesh->m_Bindpose[i]),
                         out[i], 5e-5f);
    }
    mesh->Release();
}

TEST(AnimatorSkinning, IndicesOutsideTheSkeletonAndMissingPosesGiveTheIdentity)
{
    struct Case
    {
        const char* name;
        std::vector<int16_t> bones;
        int16_t root;
        bool poseAnswer;
        std::vector<bool> identity;
    };
    const Case cases[] = {
        {"a bone past the pose", {0, 4, 2}, 0, true, {false, true, false}},
        // Indices are unsigned 16-bit: -1 is node 65535.
        {"a bone index of -1", {-1, 3}, 0, true, {true, false}},
        {"a root past the pose", {0, 1, 2}, 9, true, {true, true, true}},
        {"a root index of -1", {0, 1}, -1, true, {true, true}},
        {"an animator without a pose", {0, 1}, 0, false, {true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedPoseSource source(c.poseAnswer);
        // Filled with a value the function must overwrite.
        std::vector<Matrix4x4f> out(c.bones.size(),
                                    Product(XformToMatrix(SkinningTestPose()[1]), Matrix4x4f::identity));
        CalculateAnimatorSkinMatrices(MakeTask(c.bones, c.root, out.data(), nullptr));
        for (size_t i = 0; i < c.bones.size(); ++i)
        {
            SCOPED_TRACE(i);
            if (c.identity[i])
                ExpectNearMatrix(Matrix4x4f::identity, out[i], 0.0f);
            else
                ExpectNearMatrix(RelativeToRoot(SkinningPoseSource::pose, c.root, c.bones[i]), out[i], 2e-5f);
        }
    }
}

TEST(AnimatorSkinning, WithoutAPoseSourceEveryMatrixIsTheIdentity)
{
    const AnimatorSkeletonPoseFunc previous = GetAnimatorSkeletonPoseFunction();
    SetAnimatorSkeletonPoseFunction(nullptr);
    const std::vector<int16_t> bones = {0, 1};
    std::vector<Matrix4x4f> out(bones.size(), XformToMatrix(SkinningTestPose()[2]));
    CalculateAnimatorSkinMatrices(MakeTask(bones, 0, out.data(), nullptr));
    for (const Matrix4x4f& m : out)
        ExpectNearMatrix(Matrix4x4f::identity, m, 0.0f);
    SetAnimatorSkeletonPoseFunction(previous);
}

TEST(AnimatorSkinning, XformMatrixHoldsRotationTimesScaleAndThePositionLast)
{
    xform x;
    x.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    x.q = float4(0.0f, 0.0f, 0.70710677f, 0.70710677f); // 90 degrees about z
    x.s = float4(2.0f, 3.0f, 4.0f, 1.0f);
    const Matrix4x4f m = XformToMatrix(x);
    EXPECT_NEAR(1.0f, m.Get(0, 3), 1e-6f);
    EXPECT_NEAR(2.0f, m.Get(1, 3), 1e-6f);
    EXPECT_NEAR(3.0f, m.Get(2, 3), 1e-6f);
    // The x axis, scaled by 2, turned onto y.
    EXPECT_NEAR(0.0f, m.Get(0, 0), 1e-6f);
    EXPECT_NEAR(2.0f, m.Get(1, 0), 1e-6f);
    EXPECT_NEAR(-3.0f, m.Get(0, 1), 1e-6f);
    EXPECT_NEAR(4.0f, m.Get(2, 2), 1e-6f);
}
