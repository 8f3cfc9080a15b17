// Culling groups: distance bands, visibility against the camera planes, the two event rounds,
// the script-side validations and the job split against the calling thread.

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Each inner vector holds the batch of one callback, so a test can tell the first event round from
// the second, and a round without events still counts as a call.
struct SentEvents
{
    std::vector<std::vector<CullingGroupEvent>> calls;
};
// RecordEvents is a plain function with no context argument, so it reaches the running test's
// record through this pointer. It is null whenever no fixture is set up.
SentEvents* s_Sent = nullptr;

// Copies the batch, so the record does not depend on the sender's array after the call returns. A
// count of 0 appends an empty vector, which the checks for empty rounds rely on.
void RecordEvents(CullingGroup&, const CullingGroupEvent* events, int count)
{
    if (s_Sent != nullptr)
        s_Sent->calls.emplace_back(events, events + count);
}

// Culling parameters whose one plane keeps z >= 0 (a sphere behind the camera is culled).
CullingParameters FrontHalfSpace()
{
    CullingParameters parameters;
    // The normal points along +z through the origin: a point at z 5 lies at signed distance 5 and
    // is kept, one at z -5 lies at -5 and is culled.
    const Plane plane(0.0f, 0.0f, 1.0f, 0.0f);
    parameters.SetPlanes(&plane, 1);
    return parameters;
}

class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Sent = &m_Sent;
        SetCullingGroupSendEventsFunction(&RecordEvents);
        m_Group.SetTargetCamera(kCamera);
        m_Group.SetEnabled(true);
    }
    void TearDown() override
    {
        // The group leaves the manager while it is still alive, and the recorder is detached
        // before m_Sent is destroyed with the fixture.
        m_Group.SetEnabled(false);
        SetCullingGroupSendEventsFunction(nullptr);
        s_Sent = nullptr;
    }
    // The group works on the storage of m_Spheres itself, not on the argument, so m_Spheres must
    // not be resized while the group is attached to it.
    void Spheres(const std::vector<CullingGroupSphere>& spheres)
    {
        // Detaching also has to come before the assignment below, which may reallocate m_Spheres
        // while the group still refers to the old storage.
        m_Group.SetBoundingSpheres(nullptr, 0); // fresh states
        m_Spheres = spheres;
        m_Group.SetBoundingSpheres(m_Spheres.data(), int(m_Spheres.size()));
    }

    // The value is arbitrary; a cull reaches the group when it passes the same number.
    static constexpr int32_t kCamera = 4242;
    SentEvents m_Sent;
    CullingGroup m_Group;
    std::vector<CullingGroupSphere> m_Spheres;
};

TEST_F(CullingGroupTest, DistanceBandsAndTheLastBandHiddenUnlessTheLastDistanceIsInfinite)
{
    // One row of the table: z, bands and visible run in parallel, one entry per sphere, while
    // distances has its own length.
    struct Case
    {
        std::vector<float> distances;
        std::vector<float> z;
        std::vector<int> bands;
        std::vector<bool> visible;
    };
    // In the first row z 25 lies past both distances and lands in band 2, equal to the distance
    // count, so it is hidden although it is in front of the plane. In the second row no finite z
    // can pass the infinite distance, so z 1000 stays in band 1 and visible.
    const Case cases[] = {
        {{10.0f, 20.0f}, {5.0f, 15.0f, 25.0f}, {0, 1, 2}, {true, true, false}},
        {{10.0f, INFINITY}, {5.0f, 1000.0f}, {0, 1}, {true, true}},
        {{}, {5.0f, -5.0f}, {0, 0}, {true, false}}, // no distances: visibility only
    };
    const CullingParameters parameters = FrontHalfSpace();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        std::vector<CullingGroupSphere> spheres;
        for (float z : c.z)
            spheres.push_back({0.0f, 0.0f, z, 0.0f});
        Spheres(spheres);
        // The group is reused across rows, so the last row's count of 0 must also drop the
        // distances left by the row before it.
        ASSERT_TRUE(m_Group.SetBoundingDistances(c.distances.data(), int(c.distances.size())));
        // With the reference at the origin, radius 0 and spheres on the z axis, the distance is
        // simply the absolute value of z.
        m_Group.SetDistanceReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
        CullGroupsWith(parameters, kCamera, false);
        for (size_t i = 0; i < c.z.size(); ++i)
        {
            EXPECT_EQ(m_Group.GetDistance(int(i)), c.bands[i]) << "z " << c.z[i];
            EXPECT_EQ(m_Group.IsVisible(int(i)), c.visible[i]) << "z " << c.z[i];
        }
    }
}

TEST_F(CullingGroupTest, TheFirstEventRoundCarriesTheChangesIntoVisibleStates)
{
    const float distances[] = {10.0f};
    m_Group.SetBoundingDistances(distances, 1);
    // Sphere 0 becomes visible, sphere 1 moves from band 0 to band 1 (hidden, beyond the last).
    Spheres({{0.0f, 0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 50.0f, 0.0f}, {0.0f, 0.0f, -5.0f, 0.0f}});
    const CullingParameters parameters = FrontHalfSpace();
    CullGroupsWith(parameters, kCamera, false);
    // Each cull that covers the group sends two rounds. This is an ASSERT because the lines below
    // index into both.
    ASSERT_EQ(m_Sent.calls.size(), 2u);
    ASSERT_EQ(m_Sent.calls[0].size(), 1u);
    EXPECT_EQ(m_Sent.calls[0][0].index, 0);
    EXPECT_EQ(m_Sent.calls[0][0].previousState, 0);
    // A state combines the band number with the visible bit. Sphere 0 is in band 0, so its state
    // is the bit alone; sphere 1 below has state 1, which is band 1 without the bit.
    EXPECT_EQ(m_Sent.calls[0][0].currentState, kCullingGroupVisibleBit);
    ASSERT_EQ(m_Sent.calls[1].size(), 1u);
    EXPECT_EQ(m_Sent.calls[1][0].index, 1);
    EXPECT_EQ(m_Sent.calls[1][0].currentState, 1);
    // Sphere 2 (band 0, culled) equals its previous state: never reported.

    // Nothing changes in the next cull: two empty rounds.
    m_Sent.calls.clear();
    CullGroupsWith(parameters, kCamera, false);
    ASSERT_EQ(m_Sent.calls.size(), 2u);
    EXPECT_TRUE(m_Sent.calls[0].empty());
    EXPECT_TRUE(m_Sent.calls[1].empty());

    // Another camera's cull tests nothing and sends nothing.
    m_Sent.calls.clear();
    // No calls at all is a stronger result than the two empty rounds above: the group is skipped
    // before any event is sent.
    CullGroupsWith(parameters, kCamera + 1, false);
    EXPECT_TRUE(m_Sent.calls.empty());
}

TEST_F(CullingGroupTest, BadScriptInputIsRefusedWithItsMessageAndChangesNothing)
{
    Spheres({{0.0f, 0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 15.0f, 0.0f}});
    // Lines captured earlier could otherwise satisfy the Has checks below.
    logcapture::Lines().clear();
    EXPECT_FALSE(m_Group.SetBoundingSphereCount(3));
    EXPECT_TRUE(logcapture::Has("Bounding sphere count must be less or equal to the bounding sphere array."));
    EXPECT_EQ(m_Group.GetBoundingSphereCount(), 2);

    const float unsorted[] = {20.0f, 10.0f};
    EXPECT_FALSE(m_Group.SetBoundingDistances(unsorted, 2));
    EXPECT_TRUE(logcapture::Has("CullingGroup bounding distances must be sorted in ascending order."));
    EXPECT_EQ(m_Group.GetBoundingDistanceCount(), 0);
    // Ascending order allows equal neighbours. This accepted pair also sets the count of 2 that
    // the next refusal must leave untouched.
    const float equal[] = {10.0f, 10.0f};
    EXPECT_TRUE(m_Group.SetBoundingDistances(equal, 2));

    // The values 0 to 127 are sorted, so only their number can cause the refusal; the same data
    // passes with a count of 127. That many distances give bands 0 to 127, which fill the seven
    // bits a uint8_t state has left beside the visible bit.
    std::vector<float> many(128);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i);
    EXPECT_FALSE(m_Group.SetBoundingDistances(many.data(), 128));
    EXPECT_TRUE(logcapture::Has("CullingGroup only supports a maximum of 127 bounding distances."));
    EXPECT_EQ(m_Group.GetBoundingDistanceCount(), 2);
    EXPECT_TRUE(m_Group.SetBoundingDistances(many.data(), 127));
    EXPECT_EQ(m_Group.GetBoundingDistanceCount(), 127);

    // Index 2 equals the sphere count, so it is the first one out of range.
    EXPECT_FALSE(m_Group.EraseSwapBack(2));
    EXPECT_TRUE(logcapture::Has("CullingGroup index is out of bounds"));
    EXPECT_EQ(m_Group.GetBoundingSphereCount(), 2);
    // The last sphere, at z 15, is copied over slot 0 in the caller's own array. The group's count
    // drops to 1, but the m_Spheres vector keeps its size of 2.
    EXPECT_TRUE(m_Group.EraseSwapBack(0));
    EXPECT_EQ(m_Group.GetBoundingSphereCount(), 1);
    EXPECT_EQ(m_Spheres[0].z, 15.0f);
}

TEST_F(CullingGroupTest, QueryIndicesFiltersAndBoundsItsRange)
{
    const float distances[] = {10.0f, 20.0f};
    m_Group.SetBoundingDistances(distances, 2);
    // Spheres 0, 2 and 3 fall into band 0, with 2 hidden behind the plane. Sphere 1 is in band 1,
    // and sphere 4 is in band 2, past the last distance and therefore hidden.
    Spheres({{0, 0, 5, 0}, {0, 0, 15, 0}, {0, 0, -5, 0}, {0, 0, 6, 0}, {0, 0, 25, 0}});
    CullGroupsWith(FrontHalfSpace(), kCamera, false);
    int result[8] = {};
    EXPECT_EQ(m_Group.QueryIndices(true, 0, 0, result, 8, 0), 2); // visible, band 0
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[1], 3);
    // A null result array only counts the matches, and the length of 0 does not limit that count.
    // The option value 1 drops the visibility filter, so hidden sphere 2 is included.
    EXPECT_EQ(m_Group.QueryIndices(false, 0, 1, nullptr, 0, 0), 3); // band 0, any visibility
    // The option value 3 drops both filters. With an array given, the length bounds the range:
    // start 1 and length 2 cover spheres 1 and 2 of the five.
    EXPECT_EQ(m_Group.QueryIndices(false, 0, 3, result, 2, 1), 2);  // everything in [1, 3)
    EXPECT_EQ(result[0], 1);
    EXPECT_EQ(m_Group.QueryIndices(false, 0, 3, nullptr, 0, 5), 0); // first index at the end
}

// An occlusion module whose query leaves only spheres with x > 0 visible.
class RightHalfOcclusion : public IUmbra
{
public:
    void DestroyOcclusionData(UmbraOcclusionData*) override {}
    int GetStaticObjectCount(const UmbraOcclusionData*) override { return 0; }
    int GetStaticObjectIndex(const UmbraOcclusionData*, int) override { return 0; }
    const UmbraVisibility* GetVisibility(const UmbraQueryBuffer*) override { return nullptr; }
    UmbraQueryBuffer* CreateQueryBuffer(const UmbraOcclusionData*, IndexList*, MemLabelId) override
    {
        return nullptr;
    }
    void ReleaseQueryBuffer(UmbraQueryBuffer*) override {}
    UmbraSceneBuffer* CreateSceneBuffer(const UmbraOcclusionData*) override { return nullptr; }
    void ReleaseSceneBuffer(UmbraSceneBuffer*) override {}
    void MergeQueryBuffers(UmbraQueryBuffer* const*, int, IndexList&) override {}
    int QueryVisibility(UmbraQueryBuffer*, const UmbraSceneBuffer*, const CullingParameters&, int, int,
                        int) override
    {
        return 0;
    }
    // Returning count with the index list untouched reports every object as visible.
    int TestDynamicObjects(const UmbraVisibility*, const AABB*, int*, int count) override { return count; }
    // Changes just the given bit, so the band stored in the same byte survives. The range is half
    // open and i indexes both arrays directly. With a bit of 0x80 and clear set, a rejected
    // sphere's byte goes from 0x81 to 0x01; without clear it stays 0x81.
    void CullSpheres(const Vector4f* spheres, const UmbraVisibility*, int first, int end, uint8_t* flagBytes,
                     uint8_t bit, bool clear) override
    {
        ++calls;
        for (int i = first; i < end; ++i)
        {
            if (spheres[i].x > 0.0f)
                flagBytes[i] |= bit;
            else if (clear)
                flagBytes[i] = uint8_t(flagBytes[i] & ~bit);
        }
    }
    // Proves that the query was really used. A plain int is enough because the test culls with
    // jobs off.
    int calls = 0;
};

TEST_F(CullingGroupTest, WithOcclusionTheVisibilityComesFromTheOcclusionQuery)
{
    RightHalfOcclusion umbra;
    const float distances[] = {10.0f};
    m_Group.SetBoundingDistances(distances, 1);
    m_Group.SetDistanceReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
    // Behind the plane but right of centre, in front but left, and right but beyond the last
    // distance (the band hides it whatever the query says).
    Spheres({{1.0f, 0.0f, -5.0f, 0.0f}, {-1.0f, 0.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 50.0f, 0.0f}});
    JobFence noFence;
    CullingGroupOcclusion occlusion;
    occlusion.umbra = &umbra;
    // Only being non-null matters here: this module never dereferences the buffer, and a null one
    // switches back to the planes.
    occlusion.queryBuffer = reinterpret_cast<const UmbraQueryBuffer*>(&umbra); // opaque to the group
    occlusion.fence = &noFence;
    CullGroupsWith(FrontHalfSpace(), kCamera, false, &occlusion);
    EXPECT_GT(umbra.calls, 0);
    // Sphere 0 is behind the plane yet visible, so the planes are not applied on top of the query.
    EXPECT_TRUE(m_Group.IsVisible(0));
    EXPECT_FALSE(m_Group.IsVisible(1));
    EXPECT_FALSE(m_Group.IsVisible(2));
    EXPECT_EQ(m_Group.GetDistance(2), 1);
    // Without a query buffer the planes decide again.
    occlusion.queryBuffer = nullptr;
    // The same spheres now swap results, which shows that a cull replaces the visibility left by
    // the previous one.
    CullGroupsWith(FrontHalfSpace(), kCamera, false, &occlusion);
    EXPECT_FALSE(m_Group.IsVisible(0));
    EXPECT_TRUE(m_Group.IsVisible(1));
}

// Event handlers that dispose groups: their own (from the first round) or another one.
CullingGroup* s_DisposeInHandler = nullptr;
int s_HandlerCalls = 0;
void DisposingHandler(CullingGroup&, const CullingGroupEvent*, int)
{
    ++s_HandlerCalls;
    if (CullingGroup* group = s_DisposeInHandler)
    {
        // Cleared before disposing, because the handler runs again in later rounds and must not
        // dispose the same group twice.
        s_DisposeInHandler = nullptr;
        DisposeCullingGroup(group);
    }
}

TEST(CullingGroupEventsTest, AGroupDisposedByAnEventHandlerIsNotUsedAfterwards)
{
    SetCullingGroupSendEventsFunction(&DisposingHandler);
    std::vector<CullingGroupSphere> spheres = {{0.0f, 0.0f, 5.0f, 0.0f}};
    // Counts are compared with this starting value, so groups that already exist do not disturb
    // the test.
    const int before = GetCullingGroupCount();
    for (bool own : {true, false})
    {
        CullingGroup* first = CreateCullingGroup(nullptr);
        // Groups are enabled on creation, and the expected call counts depend on the first one
        // being culled before the second.
        CullingGroup* second = CreateCullingGroup(nullptr);
        for (CullingGroup* group : {first, second})
        {
            group->SetBoundingSpheres(spheres.data(), 1);
            group->SetTargetCamera(7);
        }
        // The first group's first round disposes itself, or the group after it.
        s_DisposeInHandler = own ? first : second;
        s_HandlerCalls = 0;
        CullGroupsWith(FrontHalfSpace(), 7, false);
        // Own: its second round is dropped and the second group sends both rounds; other: the
        // first group sends both rounds and the disposed group none.
        EXPECT_EQ(s_HandlerCalls, own ? 3 : 2) << own;
        EXPECT_EQ(GetCullingGroupCount(), before + 1) << own;
        // Only the survivor may be disposed here; the other pointer has dangled since the handler
        // ran.
        DisposeCullingGroup(own ? second : first);
    }
    EXPECT_EQ(GetCullingGroupCount(), before);
    SetCullingGroupSendEventsFunction(nullptr);
}

TEST(CullingGroupManagerTest, RemovingAGroupMovesTheLastIntoItsSlot)
{
    CullingGroup a, b, c;
    a.SetEnabled(true);
    b.SetEnabled(true);
    c.SetEnabled(true);
    // The groups take consecutive slots: a at base, b at base + 1 and c at base + 2. Removing a
    // moves c into base and leaves b where it is.
    const int base = a.GetManagerIndex();
    a.SetEnabled(false);
    EXPECT_EQ(a.GetManagerIndex(), -1);
    EXPECT_EQ(c.GetManagerIndex(), base);
    EXPECT_EQ(b.GetManagerIndex(), base + 1);
    b.SetEnabled(false);
    // c was moved, so its stored index must have been updated for this removal to hit the right
    // slot.
    c.SetEnabled(false);
    EXPECT_FALSE(c.IsEnabled());
}

TEST(CullingGroupManagerTest, ACreatedGroupIsEnabledAndAnUndisposedOneLogsAtFinalisation)
{
    const int before = GetCullingGroupCount();
    CullingGroup* group = CreateCullingGroup(nullptr);
    EXPECT_TRUE(group->IsEnabled());
    EXPECT_EQ(GetCullingGroupCount(), before + 1);
    logcapture::Lines().clear();
    // Besides logging, this removes the group from the count, so no dispose call follows.
    CullingGroupFinalizerFailure(group);
    EXPECT_TRUE(
        logcapture::Has("Culling group was not disposed. You have to call Dispose explicitly from the main "
                        "thread. This will likely result in a crash."));
    EXPECT_EQ(GetCullingGroupCount(), before);
}

TEST(CullingGroupJobsTest, JobsGiveTheSameStatesAsTheCallingThread)
{
    // Three groups whose spheres span several jobs and cut through group boundaries.
    std::mt19937 random(7);
    // The fixed seed above repeats the same spheres on every run with a given library.
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<std::vector<CullingGroupSphere>> spheres(3);
    CullingGroup groups[3];
    const float distances[] = {10.0f, 20.0f, 40.0f};
    const int sizes[] = {700, 1, 2000};
    for (int g = 0; g < 3; ++g)
    {
        for (int i = 0; i < sizes[g]; ++i)
            spheres[size_t(g)].push_back({coordinate(random), coordinate(random), coordinate(random), 1.0f});
        groups[g].SetBoundingSpheres(spheres[size_t(g)].data(), sizes[g]);
        // The middle group gets no distances, so groups with and without bands meet in the same
        // cull.
        groups[g].SetBoundingDistances(distances, g == 1 ? 0 : 3);
        groups[g].SetTargetCamera(g == 2 ? 0 : 99);
        groups[g].SetEnabled(true);
    }
    const CullingParameters parameters = FrontHalfSpace();
    // The run on the calling thread provides the reference states.
    CullGroupsWith(parameters, 99, false);
    std::vector<uint8_t> expected;
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < sizes[g]; ++i)
            expected.push_back(groups[g].GetState(i));
    // Without this reset, states left by the first cull would make the comparison pass even if the
    // jobs wrote nothing.
    for (int g = 0; g < 3; ++g)
        groups[g].SetBoundingSpheres(spheres[size_t(g)].data(), sizes[g]); // states back to 0
    CullGroupsWith(parameters, 99, true);
    std::vector<uint8_t> jobs;
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < sizes[g]; ++i)
            jobs.push_back(groups[g].GetState(i));
    EXPECT_EQ(jobs, expected);
    // Two runs that both left every sphere hidden would also compare equal, so at least one
    // visible sphere is required.
    int visible = 0;
    for (uint8_t state : expected)
        visible += (state & kCullingGroupVisibleBit) != 0;
    EXPECT_GT(visible, 0);
    // The groups leave the manager before they and their sphere arrays go out of scope.
    for (CullingGroup& group : groups)
        group.SetEnabled(false);
}
} // namespace
