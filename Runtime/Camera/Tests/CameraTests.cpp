// The camera component: its defaults, serialized form (field order and flags, old names and
// old mask data, damaged data), consistency rules, validity, matrices, conversions, target
// buffers and its registration with the render manager.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/DepthTextures.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Exercises a real camera component end to end through one fixture, which makes cameras with or
// without a game object and destroys them after each test. The serialization tests write a camera
// to bytes, alter a copy of its type tree or the bytes, and read the result into a fresh camera.
// The geometry tests aim cameras at surfaces of known pixel size, so the aspect ratio and pixel
// rectangles are exact numbers. The display list, the message log and the registered managers are
// shared by the whole process. For that reason the fixture sets the first two again for each test,
// and a test that installs a manager takes it out before it ends.
class CameraComponentTest : public ::testing::Test
{
protected:
    // The class registration does its work on the first call only, while the display count is set
    // again for each test, because one test leaves two displays behind. The log is cleared last,
    // so messages from the set-up itself do not enter a test's counts.
    void SetUp() override
    {
        camtest::EnsureCameraClass();
        camtest::UseDisplays(1);
        objtest::LoggedMessages().clear();
    }
    // A scene camera is destroyed through its game object and a loose one on its own. Each camera
    // is reachable from just one of the two lists, so nothing is destroyed twice.
    void TearDown() override
    {
        for (Zelva::GameObject* go : m_Owners)
            gotest::DestroyWithComponents(go);
        for (Camera* camera : m_Loose)
            Object::DestroySingleObject(camera);
    }
    // The fixture owns the returned camera, so a test must not destroy it. It has no game object
    // and therefore no transform; tests that depend on a position use the other helper.
    Camera* Loose()
    {
        m_Loose.push_back(camtest::NewLooseCamera());
        return m_Loose.back();
    }
    // The transform is set after the camera has been added to the object, so the camera is already
    // attached when its position and rotation change. The list keeps the owner, not the camera,
    // since destroying the owner takes the component with it.
    Camera* InScene(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                    const Quaternionf& rotation = Quaternionf::identity())
    {
        Zelva::GameObject* owner = nullptr;
        Camera* camera = camtest::NewSceneCamera(owner);
        owner->QueryComponentTransform()->SetPosition(position);
        owner->QueryComponentTransform()->SetRotation(rotation);
        m_Owners.push_back(owner);
        return camera;
    }

private:
    std::vector<Zelva::GameObject*> m_Owners;
    std::vector<Camera*> m_Loose;
};

// Searches the direct children only and returns the first match, or a null iterator when there is
// none. Callers must test for null or pass a name known to exist. A nested field such as
// m_CullingMask.m_Bits needs FindByPath instead.
TypeTreeIterator CameraTreeChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// Reads bytes described by `tree` into the camera with the tolerant reader; returns whether
// the reader stayed inside the data.
bool ReadCameraTolerant(Camera& camera, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    // The result speaks only of bounds: a read that skips a renamed or retyped field still returns
    // true, so callers check the field values separately.
    const bool inside = !streamtest::ReadSafeBinary(camera, tree.Root(), bytes).outOfBounds;
    return inside;
}

// Gives a stored field another name, as older or foreign data would carry it.
void RenameCameraField(TypeTree& tree, const char* oldName, const char* newName)
{
    TypeTreeIterator node = CameraTreeChild(tree.Root(), oldName);
    // A failed ASSERT leaves only this helper, not the calling test, but it does prevent the null
    // node from being used below. The macro also requires the function to return void.
    ASSERT_FALSE(node.IsNull()) << oldName;
    // Only the node's name is redirected; its type, flags and place in the tree stay, so the same
    // bytes still line up with the tree.
    tree.GetNodes()[node.GetNodeIndex()].m_NameStrOffset = tree.InternString(newName);
}
// Every serialized field of the two cameras is equal.
void ExpectSameSerializedCameraFields(const Camera& a, const Camera& b)
{
    // Compares the nineteen fields that the camera adds itself, without the component's game
    // object reference and enabled byte. Floats are compared exactly because serialization must
    // carry their bits through unchanged.
    EXPECT_EQ(a.GetClearFlags(), b.GetClearFlags());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.GetBackgroundColor()[i], b.GetBackgroundColor()[i]) << i;
    EXPECT_EQ(a.GetNormalizedViewportRect(), b.GetNormalizedViewportRect());
    EXPECT_EQ(a.GetNear(), b.GetNear());
    EXPECT_EQ(a.GetFar(), b.GetFar());
    EXPECT_EQ(a.GetFov(), b.GetFov());
    EXPECT_EQ(a.GetOrthographic(), b.GetOrthographic());
    EXPECT_EQ(a.GetOrthographicSize(), b.GetOrthographicSize());
    EXPECT_EQ(a.GetDepth(), b.GetDepth());
    EXPECT_EQ(a.GetCullingMask(), b.GetCullingMask());
    EXPECT_EQ(a.GetRenderingPath(), b.GetRenderingPath());
    // The reference is compared by instance ID, so a test can use an ID without creating a render
    // texture for it.
    EXPECT_EQ(a.GetTargetTexture().GetInstanceID(), b.GetTargetTexture().GetInstanceID());
    EXPECT_EQ(a.GetTargetDisplay(), b.GetTargetDisplay());
    EXPECT_EQ(a.GetTargetEye(), b.GetTargetEye());
    EXPECT_EQ(a.GetHDR(), b.GetHDR());
    EXPECT_EQ(a.GetUseOcclusionCulling(), b.GetUseOcclusionCulling());
    EXPECT_EQ(a.GetStereoConvergence(), b.GetStereoConvergence());
    EXPECT_EQ(a.GetStereoSeparation(), b.GetStereoSeparation());
    EXPECT_EQ(a.GetStereoMirrorMode(), b.GetStereoMirrorMode());
}
} // namespace

TEST_F(CameraComponentTest, ResetGivesTheSerializedDefaults)
{
    Camera* camera = Loose();
    // The helper has already reset this camera, so some fields are first moved off their defaults.
    // Otherwise a second Reset that did nothing would still pass the checks below.
    camera->SetClearFlags(4);
    camera->SetNear(5.0f);
    camera->SetTargetEye(0);
    camera->SetTargetDisplay(3);
    camera->SetCullingMask(1);
    camera->Reset();

    EXPECT_EQ(1, camera->GetClearFlags());
    const ColorRGBAf background = camera->GetBackgroundColor();
    // The four components equal 49, 77, 121 and 5 divided by 255, to float precision.
    EXPECT_EQ(0.19215687f, background.r);
    EXPECT_EQ(0.3019608f, background.g);
    EXPECT_EQ(0.47450981f, background.b);
    EXPECT_EQ(0.019607844f, background.a);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera->GetNormalizedViewportRect());
    EXPECT_EQ(0.3f, camera->GetNear());
    EXPECT_EQ(1000.0f, camera->GetFar());
    EXPECT_EQ(60.0f, camera->GetFov());
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_EQ(5.0f, camera->GetOrthographicSize());
    EXPECT_EQ(0.0f, camera->GetDepth());
    EXPECT_EQ(0xFFFFFFFFu, camera->GetCullingMask());
    // The default path of -1 is also the lowest value that CheckConsistency lets stand, so a
    // default camera passes through that step unchanged.
    EXPECT_EQ(-1, camera->GetRenderingPath());
    EXPECT_TRUE(camera->GetTargetTexture().IsNull());
    EXPECT_EQ(0, camera->GetTargetDisplay());
    EXPECT_EQ(3, camera->GetTargetEye());
    EXPECT_FALSE(camera->GetHDR());
    EXPECT_TRUE(camera->GetUseOcclusionCulling());
    EXPECT_EQ(10.0f, camera->GetStereoConvergence());
    EXPECT_EQ(0.022f, camera->GetStereoSeparation());
    EXPECT_FALSE(camera->GetStereoMirrorMode());
    // Not serialized: set by construction.
    EXPECT_EQ(0xFFFFFFFFu, camera->GetEventMask());
    EXPECT_EQ(1, camera->GetCameraType());
    EXPECT_EQ(1, camera->GetTargetColorBufferCount());
    for (int i = 0; i < kNumLayers; ++i)
        EXPECT_EQ(0.0f, camera->GetLayerCullDistances()[i]);
}

TEST_F(CameraComponentTest, TypeTreeHasVersionTwoAndNineteenFieldsInOrder)
{
    Camera* camera = Loose();
    TypeTree tree;
    BuildTypeTreeForObject(*camera, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Camera", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);

    // The order matters as much as the names: the plain streamed form carries no names, so its
    // reader depends on position, while the tolerant reader finds fields by name. The first two
    // entries belong to the component, the other nineteen to the camera.
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>",
                                               "m_Enabled:UInt8",
                                               "m_ClearFlags:unsigned int",
                                               "m_BackGroundColor:ColorRGBA",
                                               "m_NormalizedViewPortRect:Rectf",
                                               "near clip plane:float",
                                               "far clip plane:float",
                                               "field of view:float",
                                               "orthographic:bool",
                                               "orthographic size:float",
                                               "m_Depth:float",
                                               "m_CullingMask:BitField",
                                               "m_RenderingPath:int",
                                               "m_TargetTexture:PPtr<RenderTexture>",
                                               "m_TargetDisplay:unsigned int",
                                               "m_TargetEye:int",
                                               "m_HDR:bool",
                                               "m_OcclusionCulling:bool",
                                               "m_StereoConvergence:float",
                                               "m_StereoSeparation:float",
                                               "m_StereoMirrorMode:bool"};
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // Comparing the whole list at once catches a missing, an extra and a misplaced field alike.
    EXPECT_EQ(expected, fields);

    struct FlagCase
    {
        const char* path;
        uint32_t flags; // without the align markers, which are checked below
    };
    const FlagCase flagCases[] = {{"m_ClearFlags", 0x800},  {"m_BackGroundColor", 0x200800},
                                  {"field of view", 0x800}, {"m_CullingMask.m_Bits", 0x400001},
                                  {"near clip plane", 0},   {"m_Depth", 0}};
    for (const FlagCase& c : flagCases)
    {
        TypeTreeIterator node = FindByPath(root, c.path);
        // Stops before a null node is dereferenced, and names the path that was not found.
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_EQ(c.flags, node.GetNode().m_MetaFlag &
                               ~static_cast<uint32_t>(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag))
            << c.path;
    }
    // A run of bools is padded after its last member. "orthographic" stands alone before a float,
    // and m_OcclusionCulling closes the pair that m_HDR opens, so both carry the flag.
    for (const char* aligned : {"orthographic", "m_OcclusionCulling", "m_Enabled"})
        EXPECT_NE(0u, CameraTreeChild(root, aligned).GetNode().m_MetaFlag & kAlignBytesFlag) << aligned;
    // m_HDR is followed directly by another bool, so a flag here would move m_OcclusionCulling and
    // everything after it. m_StereoMirrorMode ends the data without padding, which is why the
    // written size is not a multiple of four.
    for (const char* unaligned : {"m_HDR", "m_StereoMirrorMode", "orthographic size"})
        EXPECT_EQ(0u, CameraTreeChild(root, unaligned).GetNode().m_MetaFlag & kAlignBytesFlag) << unaligned;

    EXPECT_EQ(2, CameraTreeChild(root, "m_NormalizedViewPortRect").GetNode().m_Version);
    // This version tells the reader how to take a stored mask: data marked as version 1 can be
    // widened, data marked as version 2 is used as it stands.
    EXPECT_EQ(2, CameraTreeChild(root, "m_CullingMask").GetNode().m_Version);
    std::vector<std::string> colorChildren;
    for (TypeTreeIterator c = CameraTreeChild(root, "m_BackGroundColor").Children(); !c.IsNull();
         c = c.Next())
        colorChildren.push_back(std::string(c.Name()) + ":" + c.Type());
    // The colour is stored as four floats, 16 bytes, and not packed into one 32-bit value.
    EXPECT_EQ((std::vector<std::string>{"r:float", "g:float", "b:float", "a:float"}), colorChildren);
}

TEST_F(CameraComponentTest, WrittenFieldsReadBackExactly)
{
    // Each camera field gets a value other than its default, so a field that is not written or not
    // read back shows up as a difference in the fresh target camera.
    Camera* source = Loose();
    source->SetClearFlags(2);
    source->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetNormalizedViewportRect(Rectf(0.25f, 0.125f, 0.5f, 0.75f));
    source->SetNear(0.5f);
    source->SetFar(250.0f);
    source->SetFov(45.0f);
    source->SetOrthographic(true);
    source->SetOrthographicSize(7.5f);
    source->SetDepth(-2.0f);
    source->SetCullingMask(0x00F0F00Fu);
    source->SetRenderingPath(3);
    source->SetTargetTexture(RenderTextureRef::FromInstanceID(4321));
    source->SetTargetDisplay(2);
    source->SetTargetEye(1);
    source->SetHDR(true);
    source->SetUseOcclusionCulling(false);
    source->SetStereoConvergence(3.5f);
    source->SetStereoSeparation(0.064f);
    source->SetStereoMirrorMode(true);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    // Component (12), enabled byte aligned (4), then the camera: 4 + 16 + 16 + 3 * 4, bool
    // aligned (4), 4 + 4 + 4 + 4, reference (12), 4 + 4, two bools aligned (4), 4 + 4, bool.
    EXPECT_EQ(12u + 4u + 4u + 16u + 16u + 12u + 4u + 16u + 12u + 8u + 4u + 8u + 1u, bytes.size());

    Camera* target = Loose();
    ReadObjectFromBytes(*target, bytes, 0);
    ExpectSameSerializedCameraFields(*source, *target);
    EXPECT_EQ(4321, target->GetTargetTexture().GetInstanceID());
    EXPECT_EQ(0.3f, target->GetBackgroundColor().b);

    // The byte-swapped back ends write the same sequence with each 4-byte value reversed.
    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed<true>(*source, swapped));
    // The sizes must agree before the loop below indexes both arrays with the same offsets.
    ASSERT_EQ(bytes.size(), swapped.size());
    const size_t nearOffset = 12 + 4 + 4 + 16 + 16; // "near clip plane"
    // The near plane occupies bytes 52 to 55, so byte 52 of one stream must equal byte 55 of the
    // other, 53 must equal 54, and so on.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bytes[nearOffset + i], swapped[nearOffset + 3 - i]) << i;
    Camera* swappedTarget = Loose();
    // An end position equal to the stream's size shows that the reader consumed every byte and
    // that no field was left over.
    EXPECT_EQ(swapped.size(), streamtest::ReadStreamed<true>(*swappedTarget, swapped).end);
    ExpectSameSerializedCameraFields(*source, *swappedTarget);
}

TEST_F(CameraComponentTest, TolerantReaderTakesTheOldOrthographicNameAndOldMasks)
{
    Camera* source = Loose();
    // The value must differ from the default of false; otherwise a reader that ignored the old
    // name would give the same result.
    source->SetOrthographic(true);
    source->SetFov(33.0f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);

    // "is ortho graphic" is the old name of "orthographic".
    {
        // Each case alters its own copy, so the base tree stays correct for the cases that follow.
        TypeTree tree = baseTree;
        RenameCameraField(tree, "orthographic", "is ortho graphic");
        WriteObjectToBytes(bytes, *source, 0);
        Camera* target = Loose();
        EXPECT_TRUE(ReadCameraTolerant(*target, tree, bytes));
        EXPECT_TRUE(target->GetOrthographic());
        // The neighbouring field shows that matching one field by its old name does not disturb
        // the reading of the others.
        EXPECT_EQ(33.0f, target->GetFov());
    }

    // A version-1 mask with bit 5 set widens to the upper 16 layers.
    struct MaskCase
    {
        int version;
        uint32_t stored;
        uint32_t expected;
    };
    // Bit 5 is 0x20. In a version 1 mask it sets all upper sixteen bits, so 0x20 becomes
    // 0xFFFF0020. The value 0x11 has only bits 0 and 4 and stays as it is, and a version 2 mask is
    // not widened even with bit 5 set.
    const MaskCase maskCases[] = {
        {1, 0x00000020u, 0xFFFF0020u}, {1, 0x00000011u, 0x00000011u}, {2, 0x00000020u, 0x00000020u}};
    for (const MaskCase& c : maskCases)
    {
        // The row number is the distance between the element's address and the array's start. This
        // works only because the loop variable is a reference; a copy would have an unrelated
        // address.
        SCOPED_TRACE(testing::Message() << "row " << (&c - maskCases));
        source->SetCullingMask(c.stored);
        WriteObjectToBytes(bytes, *source, 0);
        TypeTree tree = baseTree;
        const size_t maskNode = CameraTreeChild(tree.Root(), "m_CullingMask").GetNodeIndex();
        // Only the mask node is given the older version. The root keeps its own, so the widening
        // must depend on the version of the mask itself.
        tree.GetNodes()[maskNode].m_Version = static_cast<int16_t>(c.version);
        Camera* target = Loose();
        EXPECT_TRUE(ReadCameraTolerant(*target, tree, bytes));
        EXPECT_EQ(c.expected, target->GetCullingMask()) << "version " << c.version << " mask " << c.stored;
    }
}

TEST_F(CameraComponentTest, DamagedStreamsKeepDefaultsAndStayInsideTheData)
{
    Camera* source = Loose();
    // The stored values differ from the defaults, so a default that was kept (near 0.3) can be
    // told from a value that was read (near 2).
    source->SetNear(2.0f);
    source->SetFar(20.0f);
    source->SetDepth(4.0f);
    source->SetStereoSeparation(0.5f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    TypeTree baseTree;
    BuildTypeTreeForObject(*source, baseTree, 0);

    // A field under an unknown name is missing: the camera keeps its default for it only.
    {
        TypeTree tree = baseTree;
        // The tree still describes the size of the unknown field, so the reader can step over its
        // four bytes and find the far plane of 20 in the right place.
        RenameCameraField(tree, "near clip plane", "m_SomethingElse");
        Camera* target = Loose();
        EXPECT_TRUE(ReadCameraTolerant(*target, tree, bytes));
        EXPECT_EQ(0.3f, target->GetNear());
        EXPECT_EQ(20.0f, target->GetFar());
        EXPECT_EQ(4.0f, target->GetDepth());
    }
    // A field stored as another type is not read as a float.
    {
        TypeTree tree = baseTree;
        const size_t node = CameraTreeChild(tree.Root(), "m_Depth").GetNodeIndex();
        // Only the type name changes; the bytes still hold 4.0. The camera must therefore keep its
        // default depth of 0 and not take the stored number, while the far plane is read as usual.
        tree.GetNodes()[node].m_TypeStrOffset = tree.InternString("Vector3f");
        Camera* target = Loose();
        EXPECT_TRUE(ReadCameraTolerant(*target, tree, bytes));
        EXPECT_EQ(0.0f, target->GetDepth());
        EXPECT_EQ(20.0f, target->GetFar());
    }
    // Data cut short: the reader reports it and reads nothing beyond the data; the load's
    // consistency step then leaves a camera whose planes are in order.
    {
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        // Forty bytes end inside the viewport rectangle, which spans bytes 36 to 51. The clip
        // planes, starting at byte 52, lie wholly beyond the cut.
        cut.assign(bytes.begin(), bytes.begin() + 40);
        Camera* target = Loose();
        EXPECT_FALSE(ReadCameraTolerant(*target, baseTree, cut));
        target->CheckConsistency();
        // The near plane ends at the perspective minimum of 0.01, not at its default of 0.3.
        // Unlike a field missing from the tree, one that lies past the end of the data does not
        // keep its default here, so the consistency step has to restore a usable value.
        EXPECT_EQ(0.01f, target->GetNear());
        EXPECT_GE(target->GetFar(), target->GetNear() + 0.01f);
        // One message is expected for the whole read, although many fields lie past the end.
        EXPECT_EQ(1, gotest::CountLogged("Position out of bounds"));
    }
}

TEST_F(CameraComponentTest, CheckConsistencyRepairsPathAndClipPlanes)
{
    struct Case
    {
        int path;
        bool orthographic;
        float nearClip, farClip;
        int expectedPath;
        float expectedNear, expectedFar;
    };
    // The path is clamped to -1 through 3. The near plane is raised to 0.01 for perspective only;
    // an orthographic one may even be negative. The far plane must be at least near plus 0.01, so
    // 10 and 5 become 10 and 10.01. NaN compares false with every number, so a plain "far is less
    // than near plus 0.01" check would let it through; the last row demands that it is replaced
    // too.
    const Case cases[] = {
        {7, false, 0.3f, 1000.0f, 3, 0.3f, 1000.0f},    {-4, false, 0.3f, 1000.0f, -1, 0.3f, 1000.0f},
        {2, false, 0.001f, 1000.0f, 2, 0.01f, 1000.0f}, {1, true, 0.001f, 1000.0f, 1, 0.001f, 1000.0f},
        {1, true, -5.0f, 1000.0f, 1, -5.0f, 1000.0f},   {1, false, 10.0f, 5.0f, 1, 10.0f, 10.01f},
        {1, false, 1.0f, 1.005f, 1, 1.0f, 1.01f},       {1, false, 1.0f, NAN, 1, 1.0f, 1.01f},
    };
    for (const Case& c : cases)
    {
        // A new camera for each row keeps one row's repaired values out of the next.
        Camera* camera = Loose();
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        camera->CheckConsistency();
        EXPECT_EQ(c.expectedPath, camera->GetRenderingPath()) << c.path;
        EXPECT_FLOAT_EQ(c.expectedNear, camera->GetNear()) << c.nearClip;
        EXPECT_FLOAT_EQ(c.expectedFar, camera->GetFar()) << c.nearClip << " " << c.farClip;
    }
}

TEST_F(CameraComponentTest, ValidityToRender)
{
    struct Case
    {
        const char* what;
        Rectf viewport;
        bool orthographic;
        float nearClip, farClip, fov, size;
        bool valid;
    };
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    // The viewport must overlap the unit square by more than a sliver: one from -1 to 0 only
    // touches it and is refused, one from -0.5 to 0.5 is accepted. The field of view is judged by
    // its size and not its sign, so -30 passes. Each projection is held to its own settings:
    // orthographic ignores the field of view and allows a near plane of 0, but needs a size other
    // than 0.
    const Case cases[] = {
        {"defaults", full, false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {"near equals far", full, false, 10.0f, 10.0f, 60.0f, 5.0f, false},
        {"viewport x at 1", Rectf(1.0f, 0.0f, 1.0f, 1.0f), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"viewport left of 0", Rectf(-1.0f, 0.0f, 1.0f, 1.0f), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"viewport above 1", Rectf(0.0f, 1.0f, 1.0f, 1.0f), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"tiny viewport", Rectf(0.0f, 0.0f, 0.00001f, 1.0f), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"partly outside", Rectf(-0.5f, 0.5f, 1.0f, 1.0f), false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {"tiny fov", full, false, 0.3f, 1000.0f, 0.0000009f, 5.0f, false},
        {"negative fov", full, false, 0.3f, 1000.0f, -30.0f, 5.0f, true},
        {"perspective near 0", full, false, 0.0f, 1000.0f, 60.0f, 5.0f, false},
        {"orthographic near 0", full, true, 0.0f, 1000.0f, 60.0f, 5.0f, true},
        {"orthographic size 0", full, true, 0.3f, 1000.0f, 60.0f, 0.0f, false},
        {"orthographic ignores fov", full, true, 0.3f, 1000.0f, 0.0f, 5.0f, true},
    };
    for (const Case& c : cases)
    {
        Camera* camera = Loose();
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        // The setters keep what they are given and CheckConsistency is not called, so a near plane
        // of 0 or one equal to the far plane reaches the validity test unrepaired.
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        camera->SetFov(c.fov);
        camera->SetOrthographicSize(c.size);
        EXPECT_EQ(c.valid, camera->IsValidToRender()) << c.what;
    }
}

TEST_F(CameraComponentTest, MatricesFollowTransformAndSettings)
{
    camtest::TargetSurfaces surfaces(400, 200);
    Camera* camera = InScene(Vector3f(1.0f, 2.0f, 3.0f));
    camtest::AimAt(*camera, surfaces);
    EXPECT_EQ(2.0f, camera->GetAspect());

    Matrix4x4f perspective;
    // These are the default field of view and planes with the aspect of the 400 x 200 target. The
    // elements are compared exactly, so the camera must arrive at the same inputs.
    perspective.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(perspective[i], camera->GetProjectionMatrix()[i]) << i;
    // The camera looks along its transform's +z; view space looks along -z.
    const Vector3f inView = camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1.0f, 2.0f, 13.0f));
    // The point lies 10 units in front of the camera, at z 13 against z 3, and on its axis, so
    // view space gives x 0 and z -10.
    EXPECT_NEAR(0.0f, inView.x, 1e-5f);
    EXPECT_NEAR(-10.0f, inView.z, 1e-5f);
    Matrix4x4f expectedClip;
    // The projection stands on the left: a point is taken to view space first and to clip space
    // second. Swapping the operands gives a different matrix.
    MultiplyMatrices4x4(&camera->GetProjectionMatrix(), &camera->GetWorldToCameraMatrix(), &expectedClip);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expectedClip[i], camera->GetWorldToClipMatrix()[i]) << i;

    // Moving the transform reaches the view matrix through the change message.
    camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(-13.0f, camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1.0f, 2.0f, 13.0f)).z,
                1e-5f);

    // An explicit projection hides later settings until it is reset.
    Matrix4x4f explicitProjection;
    // Planes of 2 and 40 are unlike the camera's own 0.3 and 1000, so the getters below can find
    // them only by reading the explicit matrix.
    explicitProjection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 40.0f);
    camera->SetProjectionMatrix(explicitProjection);
    // The new angle is stored but has no visible effect yet; it appears in the projection only
    // after the reset below.
    camera->SetFov(90.0f);
    EXPECT_EQ(explicitProjection[0], camera->GetProjectionMatrix()[0]);
    EXPECT_FALSE(camera->IsImplicitProjectionMatrix());
    EXPECT_NEAR(2.0f, camera->GetProjectionNear(), 1e-4f);
    EXPECT_NEAR(40.0f, camera->GetProjectionFar(), 1e-3f);
    camera->ResetProjectionMatrix();
    Matrix4x4f wide;
    wide.SetPerspective(90.0f, 2.0f, 0.3f, 1000.0f);
    // Element 5 is the vertical scale, the cotangent of half the field of view: 1 at 90 degrees
    // against about 1.732 at 60. It shows that the angle set in the meantime was kept.
    EXPECT_EQ(wide[5], camera->GetProjectionMatrix()[5]);
    EXPECT_EQ(0.3f, camera->GetProjectionNear());
}

TEST_F(CameraComponentTest, ObliqueProjectionKeepsTheSkyboxProjectionNonOblique)
{
    Camera* camera = Loose();
    // This camera has no target surface of its own size, so the aspect is given directly.
    camera->SetAspect(1.5f);
    Matrix4x4f implicitSky;
    camera->GetSkyboxProjectionMatrix(0.1f, implicitSky);
    Matrix4x4f expected;
    // The near plane passed to the call replaces the camera's 0.3, while the field of view, aspect
    // and far plane still come from the camera.
    expected.SetPerspective(60.0f, 1.5f, 0.1f, 1000.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], implicitSky[i]) << i;

    // A non-oblique explicit projection becomes the skybox's, re-read at the new near plane.
    Matrix4x4f offCentre;
    offCentre.SetPerspective(-0.2f, 0.4f, 0.3f, -0.1f, 0.3f, 1000.0f);
    camera->SetProjectionMatrix(offCentre);
    Matrix4x4f sky;
    // The near plane asked for is the one the matrix already has, so the rebuilt projection must
    // match the original. The tolerance covers the rounding of reading the frustum out of the
    // matrix and composing it again.
    camera->GetSkyboxProjectionMatrix(0.3f, sky);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(offCentre[i], sky[i], 1e-4f) << i;

    // An oblique one (row 2 tilted) is used for the scene but not for the skybox.
    Matrix4x4f oblique = offCentre;
    // A frustum that is merely off centre has zeros in these two places. Other values tilt the
    // near plane, and that is what makes the projection oblique.
    oblique.Get(2, 0) = 0.25f;
    oblique.Get(2, 1) = -0.5f;
    camera->SetProjectionMatrix(oblique);
    EXPECT_EQ(0.25f, camera->GetProjectionMatrix().Get(2, 0));
    camera->GetSkyboxProjectionMatrix(0.3f, sky);
    // The skybox keeps using the last projection that was not oblique, so the tilt is gone while
    // the off-centre shape remains.
    EXPECT_EQ(0.0f, sky.Get(2, 0));
    EXPECT_EQ(0.0f, sky.Get(2, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(offCentre[i], sky[i], 1e-4f) << i;
}

TEST_F(CameraComponentTest, WorldScreenRoundTripsInBothProjections)
{
    camtest::TargetSurfaces surfaces(640, 480);
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.1f));
    const Vector3f points[] = {Vector3f(1.0f, 2.0f, 15.0f), Vector3f(-4.0f, 0.5f, 30.0f),
                               Vector3f(0.0f, 0.0f, 8.0f), Vector3f(3.0f, -2.0f, 12.0f)};
    for (bool orthographic : {false, true})
    {
        Camera* camera = InScene(Vector3f(0.5f, -1.0f, 2.0f), turned);
        camtest::AimAt(*camera, surfaces);
        camera->SetOrthographic(orthographic);
        // The viewport is neither full nor at the origin, so a missing offset or scale in one
        // direction of the conversion would spoil the round trip.
        camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.7f, 0.6f));
        for (const Vector3f& world : points)
        {
            SCOPED_TRACE(testing::Message() << "row " << (&world - points));
            bool ok = false;
            const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
            // Without a successful conversion the screen point means nothing, so the test does not
            // go on to convert it back.
            ASSERT_TRUE(ok);
            bool back = false;
            // The z of the screen point must be passed back as well: a pixel alone stands for a
            // whole line of world points, and z selects the one on it.
            const Vector3f again = camera->ScreenToWorldPoint(screen, &back);
            EXPECT_TRUE(back);
            EXPECT_NEAR(world.x, again.x, 2e-3f) << (orthographic ? "ortho" : "persp");
            EXPECT_NEAR(world.y, again.y, 2e-3f) << (orthographic ? "ortho" : "persp");
            EXPECT_NEAR(world.z, again.z, 2e-3f) << (orthographic ? "ortho" : "persp");
            const Vector3f viewport = camera->WorldToViewportPoint(world);
            const Vector3f fromViewport = camera->ViewportToWorldPoint(viewport);
            EXPECT_NEAR(world.x, fromViewport.x, 2e-3f);
            EXPECT_NEAR(world.z, fromViewport.z, 2e-3f);
        }
        // The centre of the camera rectangle looks along the view direction.
        const Rectf rect = camera->GetScreenViewportRect();
        // On the 640 x 480 target the rectangle starts at (64, 96) and measures 448 x 288, so its
        // centre is the pixel (288, 240). Both projections must send that ray straight along the
        // camera's forward axis.
        const Ray ray =
            camera->ScreenPointToRay(Vector2f(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f));
        const Vector3f forward = RotateVectorByQuat(turned, Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(1.0f, Dot(Normalize(ray.direction), forward), 1e-3f);
    }
}

TEST_F(CameraComponentTest, RayThroughASingularClipMatrixStartsAtTheCamera)
{
    camtest::TargetSurfaces surfaces(320, 240);
    Camera* camera = InScene(Vector3f(4.0f, 5.0f, 6.0f));
    camtest::AimAt(*camera, surfaces);
    Matrix4x4f singular;
    // An all-zero projection makes the clip matrix zero too, so it has no inverse and a screen
    // point cannot be traced back to the world.
    std::memset(singular.m_Data, 0, sizeof(singular.m_Data));
    camera->SetProjectionMatrix(singular);
    const Ray ray = camera->ScreenPointToRay(Vector2f(100.0f, 100.0f));
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), ray.origin);
    // The fallback ray starts at the camera's position and runs along its forward direction, which
    // is +z because this camera is not rotated.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), ray.direction);
    // The flag starts as true, so the check below passes only if the call itself writes false.
    bool ok = true;
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), camera->ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f), &ok));
    EXPECT_FALSE(ok);
}

TEST_F(CameraComponentTest, PixelRectangleClampsToTheTarget)
{
    camtest::TargetSurfaces surfaces(200, 100);
    struct Case
    {
        Rectf normalized;
        Rectf pixels;
    };
    // Both edges are scaled to pixels and then limited to the target. A left edge of -0.25 and a
    // width of 0.5 give -50 to 50, cut to 0 to 50. A left edge of 1.5 gives 300, already past the
    // right limit of 200: the width becomes 0 and not negative, while x stays at 300.
    const Case cases[] = {{Rectf(0.0f, 0.0f, 1.0f, 1.0f), Rectf(0.0f, 0.0f, 200.0f, 100.0f)},
                          {Rectf(0.5f, 0.5f, 1.0f, 1.0f), Rectf(100.0f, 50.0f, 100.0f, 50.0f)},
                          {Rectf(-0.25f, 0.0f, 0.5f, 0.5f), Rectf(0.0f, 0.0f, 50.0f, 50.0f)},
                          {Rectf(1.5f, 0.0f, 0.5f, 0.5f), Rectf(300.0f, 0.0f, 0.0f, 50.0f)}};
    for (const Case& c : cases)
    {
        Camera* camera = Loose();
        camtest::AimAt(*camera, surfaces);
        camera->SetNormalizedViewportRect(c.normalized);
        const Rectf pixels = camera->GetScreenViewportRect();
        EXPECT_EQ(c.pixels, pixels) << pixels.x << " " << pixels.y << " " << pixels.width << " "
                                    << pixels.height;
    }
    Camera* camera = Loose();
    camtest::AimAt(*camera, surfaces);
    camera->SetScreenViewportRect(Rectf(50.0f, 25.0f, 100.0f, 50.0f));
    // Setting pixels divides by the target size: 50 / 200, 25 / 100, 100 / 200 and 50 / 100. The
    // aspect then follows the pixel rectangle, 100 / 50 = 2.
    EXPECT_EQ(Rectf(0.25f, 0.25f, 0.5f, 0.5f), camera->GetNormalizedViewportRect());
    EXPECT_EQ(2.0f, camera->GetAspect());
}

TEST_F(CameraComponentTest, FarCullDistancesAndFrustumPlanes)
{
    camtest::TargetSurfaces surfaces(100, 100);
    Camera* camera = InScene(Vector3f(0.0f, 0.0f, 10.0f));
    camtest::AimAt(*camera, surfaces);
    camera->SetFar(100.0f);
    // An entry of 0 means that the layer has no distance of its own. Layer 3 is set nearer than
    // the far plane and layer 4 beyond it, to show that a larger distance is not cut back to the
    // far plane.
    float layers[kNumLayers] = {};
    layers[3] = 40.0f;
    layers[4] = 500.0f;
    camera->SetLayerCullDistances(layers);

    CullingParameters params;
    camera->CalculateCullingParameters(params);
    EXPECT_EQ(kLayerCullPlanar, params.layerCullMode);
    EXPECT_EQ(6, params.planeCount);
    EXPECT_EQ(100, params.pixelHeight);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 10.0f), params.cullPosition);
    // The base is the camera's distance along its view direction (+z from z = 10).
    EXPECT_FLOAT_EQ(110.0f, params.layerCullDistances[0]);
    EXPECT_FLOAT_EQ(50.0f, params.layerCullDistances[3]);
    EXPECT_FLOAT_EQ(510.0f, params.layerCullDistances[4]);
    // Near plane 0.3 in front of the camera facing forward, far plane 100 in front facing back.
    EXPECT_NEAR(0.0f, params.planes[4].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 10.3f)), 1e-4f);
    EXPECT_NEAR(0.0f, params.planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 110.0f)), 1e-4f);
    // A point between the two planes has a positive distance to both, so the plane normals point
    // into the frustum.
    EXPECT_GT(params.planes[4].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 50.0f)), 0.0f);
    EXPECT_GT(params.planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 50.0f)), 0.0f);

    // With an explicit view the extracted planes stay and the base comes from the far plane.
    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    camera->SetWorldToCameraMatrix(view);
    Plane planes[6];
    float baseFar = 0.0f;
    camera->CalculateFrustumPlanes(planes, camera->GetWorldToClipMatrix(), 100.0f, baseFar, false);
    // The far plane faces back towards the camera and passes through z 110, so its distance is
    // about 110, and taking away the far distance of 100 leaves a base of about 10.
    EXPECT_FLOAT_EQ(planes[5].distance - 100.0f, baseFar);
    EXPECT_NEAR(0.0f, planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 110.0f)), 1e-2f);
    camera->CalculateFrustumPlanes(planes, camera->GetWorldToClipMatrix(), 100.0f, baseFar, true);
    EXPECT_FLOAT_EQ(10.0f, baseFar); // forced: rebuilt from the camera's position
    // The explicit view is dropped again, so the spherical case below works from the transform.
    camera->ResetWorldToCameraMatrix();

    camera->SetLayerCullSpherical(true);
    camera->CalculateCullingParameters(params);
    EXPECT_EQ(kLayerCullSpherical, params.layerCullMode);
    // Spherical distances are used as set, without the base that planar mode adds, and an unset
    // layer stays at 0 instead of taking the far plane.
    EXPECT_EQ(0.0f, params.layerCullDistances[0]);
    EXPECT_EQ(40.0f, params.layerCullDistances[3]);
}

TEST_F(CameraComponentTest, ScriptTargetBuffersRefuseMixedOrUnequalBuffers)
{
    camtest::TargetSurfaces textureA(64, 64);
    camtest::TargetSurfaces textureB(64, 64);
    camtest::TargetSurfaces small(32, 32);
    typedef Camera::ScriptRenderBuffer Buffer;
    struct Case
    {
        const char* message; // null: accepted
        std::vector<Buffer> colors;
        Buffer depth;
    };
    // A default handle with ID 0 plays the screen's buffer here, and the surfaces with nonzero IDs
    // play render textures. Each refused row breaks a single rule, so the message shows which
    // check caught it. The last row passes because two different textures of equal size may be
    // combined.
    const Case cases[] = {
        {"You're trying to mix color buffers from RenderTexture and from screen.",
         {{textureA.Color(), 11}, {RenderSurfaceHandle(), 0}},
         {textureA.Depth(), 11}},
        {"You're trying to mix color and depth buffers from RenderTexture and from screen.",
         {{textureA.Color(), 11}},
         {RenderSurfaceHandle(), 0}},
        {"Camera.SetTargetBuffers can only accept RenderBuffers with same size.",
         {{textureA.Color(), 11}, {small.Color(), 12}},
         {textureA.Depth(), 11}},
        {"Camera.SetTargetBuffers can only accept RenderBuffers with same size.",
         {{textureA.Color(), 11}},
         {small.Depth(), 12}},
        {nullptr, {{textureA.Color(), 11}, {textureB.Color(), 13}}, {textureA.Depth(), 11}},
    };
    for (const Case& c : cases)
    {
        // The accepted row has a null message; the test library's message class prints a null
        // character pointer as "(null)", so it can be streamed here.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.message);
        objtest::LoggedMessages().clear();
        Camera* camera = Loose();
        const RenderSurfaceHandle before = camera->GetTargetColorBuffer(0);
        camera->SetTargetBuffersScript(static_cast<int>(c.colors.size()), c.colors.data(), c.depth);
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, gotest::CountLogged(c.message)) << c.message;
            // A refusal must leave the target as it was: the first buffer is the one read before
            // the call and the count is still 1.
            EXPECT_EQ(before, camera->GetTargetColorBuffer(0));
            EXPECT_EQ(1, camera->GetTargetColorBufferCount());
        }
        else
        {
            EXPECT_TRUE(objtest::LoggedMessages().empty());
            EXPECT_EQ(2, camera->GetTargetColorBufferCount());
            EXPECT_EQ(textureB.Color(), camera->GetTargetColorBuffer(1));
            EXPECT_EQ(13, camera->GetTargetColorTexture(1));
            // Slot 2 lies past the two buffers in use and must read as invalid.
            EXPECT_FALSE(camera->GetTargetColorBuffer(2).IsValid());
            EXPECT_EQ(textureA.Depth(), camera->GetTargetDepthBuffer());
        }
    }
    // More buffers than the eight slots are refused, not written past the arrays.
    std::vector<Buffer> nine(9, Buffer{textureA.Color(), 11});
    Camera* camera = Loose();
    camera->SetTargetBuffersScript(9, nine.data(), Buffer{textureA.Depth(), 11});
    EXPECT_EQ(1, camera->GetTargetColorBufferCount());
}

TEST_F(CameraComponentTest, RenderManagerSeesEnablingRetargetingAndDisplays)
{
    // The recorder installs itself on construction and uninstalls itself at the end of the test
    // body, before TearDown destroys the cameras. It must exist before the first camera is
    // activated, or that registration would be missed.
    camtest::RecordingCameraManager manager;
    camtest::TargetSurfaces surfaces(64, 64);

    Camera* camera = InScene();
    camera->GetGameObject().Activate();
    // The camera is switched off and the record cleared, so that the one call checked below comes
    // from enabling alone and not from activating the object.
    camera->SetEnabled(false);
    manager.calls.clear();
    camera->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"add"}), manager.calls);

    // A camera not registered yet is not added by a depth change.
    {
        Camera* pending = InScene();
        // Sets the active bit directly instead of activating the object, so the camera is not
        // registered although its object counts as active. A depth change must therefore ask
        // whether the camera has been added, not whether it is active.
        pending->GetGameObject().SetActiveBitInternal(true);
        manager.calls.clear();
        pending->SetDepth(1.0f);
        EXPECT_TRUE(manager.calls.empty());
    }
    // Changing depth re-sorts; setting the same screen buffers again does nothing.
    manager.calls.clear();
    camera->SetDepth(3.0f);
    // A new depth takes the camera out and adds it again, which lets the manager place it anew by
    // its depth.
    EXPECT_EQ((std::vector<std::string>{"remove", "add"}), manager.calls);
    manager.calls.clear();
    // The camera's own buffers are read back and set again, so the call changes nothing and must
    // not disturb the manager.
    RenderSurfaceHandle color = camera->GetTargetColorBuffer(0);
    camera->SetTargetBuffers(1, &color, camera->GetTargetDepthBuffer(), nullptr);
    EXPECT_TRUE(manager.calls.empty());

    // The same render texture twice: only the first moves the camera between lists.
    camera->SetTargetTexture(RenderTextureRef::FromInstanceID(77));
    EXPECT_EQ((std::vector<std::string>{"remove", "add"}), manager.calls);
    manager.calls.clear();
    camera->SetTargetTexture(RenderTextureRef::FromInstanceID(77));
    EXPECT_TRUE(manager.calls.empty());

    // The current camera that keeps a target stays current.
    manager.current = camera;
    camera->SetTargetTexture(RenderTextureRef::FromInstanceID(78));
    EXPECT_EQ((std::vector<std::string>{"remove", "add", "current"}), manager.calls);
    EXPECT_EQ(camera, manager.current);

    // Awakened again (not from disk), an added camera is re-sorted; loaded from disk it is not.
    manager.calls.clear();
    camera->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(manager.calls.empty());
    camera->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ((std::vector<std::string>{"remove", "add"}), manager.calls);

    // A target display at or past the display count disables the camera when it is enabled.
    camera->SetEnabled(false);
    // With one display only index 0 exists, so index 1 is out of range. It is set while the camera
    // is off, because the check takes place on enabling.
    camera->SetTargetDisplay(1);
    manager.calls.clear();
    camera->SetEnabled(true);
    EXPECT_FALSE(camera->GetEnabled());
    // The camera is registered first and only then switches itself off, so the manager sees both
    // calls and ends up without it.
    EXPECT_EQ((std::vector<std::string>{"add", "remove"}), manager.calls);
    // With two displays index 1 is valid, and the same camera can be enabled without changing its
    // target.
    camtest::UseDisplays(2);
    camera->SetEnabled(true);
    EXPECT_TRUE(camera->GetEnabled());
    // Switched off while the recorder is still installed, so the camera is no longer registered
    // when the recorder goes away.
    camera->SetEnabled(false);
}

TEST_F(CameraComponentTest, StereoEyesAndCopy)
{
    struct Case
    {
        int eye;
        bool mirror;
        int begin, end;
    };
    // The eye setting acts as a mask, bit 0 for eye 0 and bit 1 for eye 1, and the result is a
    // range whose end is excluded. So 3 gives 0 to 2, 2 gives 1 to 2, and 0 gives the empty range
    // 1 to 1. Mirror mode cuts the range for both eyes down to the first.
    const Case cases[] = {
        {3, false, 0, 2}, {1, false, 0, 1}, {2, false, 1, 2}, {0, false, 1, 1}, {3, true, 0, 1}};
    for (const Case& c : cases)
    {
        Camera* camera = Loose();
        camera->SetTargetEye(c.eye);
        camera->SetStereoMirrorMode(c.mirror);
        EXPECT_EQ(c.begin, camera->GetStereoEyeBegin()) << c.eye << c.mirror;
        EXPECT_EQ(c.end, camera->GetStereoEyeEnd()) << c.eye << c.mirror;
    }

    // Both cameras need game objects, since copying also carries over the layer and the position,
    // which belong to the object and not to the camera.
    Camera* source = InScene(Vector3f(1.0f, 2.0f, 3.0f));
    source->SetFov(20.0f);
    source->SetHDR(true);
    source->SetCullingMask(0x5u);
    source->SetCameraType(4);
    source->GetGameObject().SetLayer(9);
    Camera* copy = InScene();
    copy->CopyFrom(*source);
    EXPECT_EQ(20.0f, copy->GetFov());
    EXPECT_EQ(0x5u, copy->GetCullingMask());
    EXPECT_EQ(4, copy->GetCameraType());
    EXPECT_FALSE(copy->GetHDR()); // HDR is not copied
    EXPECT_EQ(9u, copy->GetGameObject().GetLayer());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), copy->GetGameObject().QueryComponentTransform()->GetPosition());
}

TEST_F(CameraComponentTest, DepthNormalsShaderIsNullWithoutTheScriptMapper)
{
    // A precondition: the null shader below says something only while no script mapper is
    // installed.
    ASSERT_EQ(nullptr, GetScriptMapper());
    EXPECT_EQ(nullptr, GetCameraDepthNormalsShader());
}

TEST_F(CameraComponentTest, ClassInitialisationNamesTheRenderingKeywords)
{
    // Two built-in keywords keep their bits; the colour-space one is added after them.
    EXPECT_EQ(FindOrCreateShaderKeyword("SOFTPARTICLES_ON"), GetSoftParticlesKeyword());
    // The lookup above creates a missing keyword, so equality alone would not show that this one
    // was built in; the fixed number does.
    EXPECT_EQ(25, GetSoftParticlesKeyword());
    EXPECT_EQ(28, GetHDRKeyword());
    // Only a lower bound is checked, because the exact bit depends on which keywords were added
    // before this one.
    EXPECT_GE(GetGammaColorSpaceKeyword(), 30);
    EXPECT_EQ(FindOrCreateShaderKeyword("ZELVA_COLORSPACE_GAMMA"), GetGammaColorSpaceKeyword());
}

TEST_F(CameraComponentTest, RenderMeasuresVelocityOverTheFrameTime)
{
    // Velocity needs a frame time, so a time manager is built by hand. It goes into the context
    // only after it has been reset, awakened and updated, so the camera finds it with a valid
    // delta time.
    auto* time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    Object::CalculateCachedClassID(time);
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    time->Update();
    StoreManagerInContext(ManagerContext::kTimeManager, time);
    // The time is not updated again between the renders, so this one value holds for the whole
    // test.
    const float inverse = time->GetInvDeltaTime();
    ASSERT_GT(inverse, 0.0f);

    camtest::TargetSurfaces surfaces(10, 10);
    Camera* camera = InScene(Vector3f(1.0f, 2.0f, 3.0f));
    camtest::AimAt(*camera, surfaces);
    CullResults culled;
    // The results are marked as culled but otherwise left at their defaults, so the renders have
    // no scene objects to draw and the test can look at the velocity alone.
    culled.culled = true;
    ShaderLab::ShaderPassContext context;
    camera->Render(culled, context, 0);
    camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1.0f, 2.0f, 5.0f));
    camera->Render(culled, context, 0);
    // The first render records z 3 and the second sees z 5, so the velocity is the step of 2
    // divided by the frame time.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 2.0f * inverse), camera->GetVelocity());
    // A camera that cannot render measures nothing.
    camera->SetNear(camera->GetFar());
    camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    camera->Render(culled, context, 0);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 2.0f * inverse), camera->GetVelocity());

    // The manager is taken out of the context before it is destroyed, so the context does not keep
    // a pointer to a dead object.
    StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
    Object::DestroySingleObject(time);
}

TEST_F(CameraComponentTest, ShadowDistanceIsTheSmallerOfTheQualityLevelsAndTheFarPlane)
{
    Camera* camera = Loose();
    camera->SetFar(300.0f);
    EXPECT_EQ(300.0f, camera->CalculateShadowDistance()); // no quality settings

    auto* quality =
        static_cast<QualitySettings*>(QualitySettings::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    Object::CalculateCachedClassID(quality);
    quality->Reset();
    quality->m_QualitySettings.assign(2, QualitySetting());
    quality->m_QualitySettings[1].shadowDistance = 120.0f;
    // The limit is put on the second level and that level is made current, so a lookup that used
    // the first level would not find 120.
    quality->m_CurrentQuality = 1;
    StoreManagerInContext(ManagerContext::kQualitySettings, quality);
    struct Case
    {
        float farClip, expected;
    };
    // The quality limit of 120 wins over a far plane of 300, while a far plane of 80 is already
    // nearer and is used itself.
    for (const Case& c : {Case{300.0f, 120.0f}, Case{80.0f, 80.0f}})
    {
        camera->SetFar(c.farClip);
        EXPECT_EQ(c.expected, camera->CalculateShadowDistance()) << c.farClip;
    }
    // As with the time manager, the pointer leaves the context first, so later tests run without
    // quality settings again.
    StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
    Object::DestroySingleObject(quality);
}
