// Occlusion: the kit's tome refusals and block sizes, the module's load warning, portal
// states, camera queries through open and closed gates and the merge of job results, the
// scene settings' tome across loads and writes, and portals' open state.
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/Tests/LightCullingTestCamera.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/LightingEffects/OcclusionCulling.h"
#include "Runtime/LightingEffects/OcclusionCullingModule.h"
#include "Runtime/LightingEffects/OcclusionPortal.h"
#include "Runtime/LightingEffects/SceneSettings.h"
#include "Runtime/Serialization/TransferUtility.h"

#include "Runtime/LightingEffects/Tests/EffectsTestSupport.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using OcclusionKit::Box;
using OcclusionKit::TomeGate;
using OcclusionKit::TomeObject;

// Two rooms along x, A [0, 10] and B [10, 20], joined by a gate at x = 10; one object in
// each (user indices 0 and 1); the gate's user index 2 (the first portal entry after the two
// objects).
std::vector<uint8_t> TwoRoomTome()
{
    // The order of the clusters gives their indices: room A is 0 and room B is 1. Objects and
    // gates refer to rooms by these numbers.
    const std::vector<Box> clusters = {{{0, 0, 0}, {10, 10, 10}}, {{10, 0, 0}, {20, 10, 10}}};
    // An object is a box, the index of its cluster and its user index, in that order.
    const std::vector<TomeObject> objects = {{{{2, 2, 2}, {3, 3, 3}}, 0, 0},
                                             {{{15, 2, 2}, {16, 3, 3}}, 1, 1}};
    // A gate is a box, the two clusters it joins and its user index. User indices count the object
    // entries first and the portals after them, so with two objects index 2 means portal entry 0.
    const std::vector<TomeGate> gates = {{{{9.5f, 4, 4}, {10.5f, 6, 6}}, 0, 1, 2}};
    return OcclusionKit::BuildTome(clusters, objects, gates);
}

// Reads `source` written out, with `tomeBytes` spliced in as its m_PVSData, into `target`
// with the tolerant reader.
bool ReadWithTome(SceneSettings& source, const std::vector<uint8_t>& tomeBytes, SceneSettings& target)
{
    // The tree must describe the same layout as the bytes written below, because the tolerant
    // reader follows it through the spliced stream.
    TypeTree tree;
    BuildTypeTreeForObject(source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, source, 0);
    // The empty m_PVSData's size word comes before the two reference arrays.
    const size_t arrays =
        (4 + 12 * source.GetPVSObjectsArray().size()) + (4 + 12 * source.GetPVSPortalsArray().size());
    // Found by counting back from the end. A reference takes 12 bytes and an array starts with a
    // 4-byte count, so two objects and two portals take 28 + 28 = 56 bytes and the size word
    // starts 60 bytes before the end. The source's own m_PVSData must be empty, since just its
    // size word is replaced, not any data after it.
    const size_t sizeOffset = bytes.size() - arrays - 4;
    std::vector<uint8_t> spliced(bytes.begin(), bytes.begin() + sizeOffset);
    // Written below with the low byte first, as the serialized size word expects: 172 becomes AC
    // 00 00 00.
    const uint32_t count = uint32_t(tomeBytes.size());
    for (int i = 0; i < 4; ++i)
        spliced.push_back(uint8_t(count >> (8 * i)));
    spliced.insert(spliced.end(), tomeBytes.begin(), tomeBytes.end());
    // The arrays after the byte vector start on a 4-byte boundary. Without the padding, a tome of
    // odd length would shift the counts the reader takes next.
    while (spliced.size() % 4 != 0)
        spliced.push_back(0);
    spliced.insert(spliced.end(), bytes.begin() + sizeOffset + 4, bytes.end());
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(spliced.data(), spliced.data() + spliced.size());
    return lighttest::ReadTolerant(target, tree, input);
}

// Forwards to the installed module and counts the tomes it releases.
class CountingUmbra : public IUmbra
{
public:
    // Keeps a reference, so the real module has to outlive this wrapper. Calls it does not
    // override, such as SetPortalState and CullLights, use IUmbra's own implementation and do not
    // reach the wrapped module.
    explicit CountingUmbra(IUmbra& real) : m_Real(real) {}
    void DestroyOcclusionData(UmbraOcclusionData* data) override
    {
        ++released;
        m_Real.DestroyOcclusionData(data);
    }
    UmbraOcclusionData* LoadTome(const void* bytes, size_t size) override
    {
        // Counted before forwarding, so a load the module refuses counts as well.
        ++loads;
        return m_Real.LoadTome(bytes, size);
    }
    size_t GetTomeSize(const UmbraOcclusionData* data) override { return m_Real.GetTomeSize(data); }
    int GetStaticObjectCount(const UmbraOcclusionData* d) override { return m_Real.GetStaticObjectCount(d); }
    int GetStaticObjectIndex(const UmbraOcclusionData* d, int i) override
    {
        return m_Real.GetStaticObjectIndex(d, i);
    }
    const UmbraVisibility* GetVisibility(const UmbraQueryBuffer* b) override
    {
        return m_Real.GetVisibility(b);
    }
    UmbraQueryBuffer* CreateQueryBuffer(const UmbraOcclusionData* d, IndexList* o, MemLabelId l) override
    {
        return m_Real.CreateQueryBuffer(d, o, l);
    }
    void ReleaseQueryBuffer(UmbraQueryBuffer* b) override { m_Real.ReleaseQueryBuffer(b); }
    UmbraSceneBuffer* CreateSceneBuffer(const UmbraOcclusionData* d) override
    {
        return m_Real.CreateSceneBuffer(d);
    }
    void ReleaseSceneBuffer(UmbraSceneBuffer* b) override { m_Real.ReleaseSceneBuffer(b); }
    void MergeQueryBuffers(UmbraQueryBuffer* const* b, int c, IndexList& o) override
    {
        m_Real.MergeQueryBuffers(b, c, o);
    }
    int QueryVisibility(UmbraQueryBuffer* b, const UmbraSceneBuffer* s, const CullingParameters& p, int q,
                        int j, int n) override
    {
        return m_Real.QueryVisibility(b, s, p, q, j, n);
    }
    int TestDynamicObjects(const UmbraVisibility* v, const AABB* b, int* i, int c) override
    {
        return m_Real.TestDynamicObjects(v, b, i, c);
    }
    int released = 0;
    int loads = 0;

private:
    IUmbra& m_Real;
};

// The module installed for the test, removed after.
class OcclusionFixture : public ::testing::Test
{
protected:
    OcclusionFixture()
    {
        // The module has to be installed before GetIUmbra is asked for it; the tests then work
        // through that pointer.
        InstallOcclusionCulling();
        umbra = GetIUmbra();
    }
    ~OcclusionFixture() override { RemoveOcclusionCulling(); }

    // The caller owns the tome and gives it back with DestroyOcclusionData. The result is null
    // when the bytes are refused.
    UmbraOcclusionData* Load(const std::vector<uint8_t>& bytes)
    {
        return umbra->LoadTome(bytes.data(), bytes.size());
    }
    // Visible static objects of a camera at `position` with no planes, in job `job` of `jobs`.
    std::vector<int> Query(UmbraOcclusionData* tome, const UmbraSceneBuffer* states, const Vector3f& position)
    {
        // Without an output list the buffer supplies its own storage for the visible objects.
        UmbraQueryBuffer* buffer = umbra->CreateQueryBuffer(tome, nullptr, kMemTempJobAlloc);
        CullingParameters parameters;
        parameters.position = position;
        // Zero means success; the last two arguments are job 0 of 1. EXPECT is used because a
        // fatal ASSERT cannot return from a function that has a result.
        EXPECT_EQ(0, umbra->QueryVisibility(buffer, states, parameters, 0, 0, 1));
        const OcclusionKit::Visibility* visibility = ToKitVisibility(buffer);
        // Copied out before the release, since the visibility and its object list are reached
        // through the query buffer.
        std::vector<int> objects(visibility->objects, visibility->objects + visibility->objectCount);
        umbra->ReleaseQueryBuffer(buffer);
        return objects;
    }

    IUmbra* umbra = nullptr;
};
} // namespace

TEST(OcclusionKit, BlocksFitTheirSizesAndForeignOrDamagedTomesAreRefused)
{
    // The occlusion buffer must have exactly this size, while the query and the shadow workspace
    // may be smaller than their limits.
    EXPECT_EQ(67584u, sizeof(OcclusionKit::OcclusionBuffer));
    EXPECT_LE(sizeof(OcclusionKit::Query), 102400u);
    EXPECT_LE(sizeof(OcclusionKit::ShadowCasterWorkspace), 53248u);

    const std::vector<uint8_t> good = TwoRoomTome();
    const OcclusionKit::Tome* tome = OcclusionKit::LoadTome(good.data(), good.size());
    ASSERT_NE(nullptr, tome);
    EXPECT_EQ(good.size(), OcclusionKit::GetTomeSize(tome));
    EXPECT_EQ(2u, OcclusionKit::GetClusterCount(tome));
    EXPECT_EQ(2u, OcclusionKit::GetObjectCount(tome));
    EXPECT_EQ(1u, OcclusionKit::GetGateCount(tome));
    EXPECT_EQ(1u, OcclusionKit::GetObjectUserIndex(tome, 1));
    EXPECT_EQ(2u, OcclusionKit::GetGateUserIndex(tome, 0));
    OcclusionKit::ReleaseTome(tome);

    // Copies the good tome and overwrites one 32-bit field, low byte first, so each damaged case
    // differs from a valid tome in a single value.
    auto with = [&](size_t offset, uint32_t value)
    {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
        return bytes;
    };
    // The header takes 24 bytes, a cluster 24, an object 32 and a gate 36. Objects therefore start
    // at 72, gates at 136, and the whole tome is 172 bytes.
    const size_t objects = 24 + 2 * 24;
    const size_t gates = objects + 2 * 32;
    // The counts are chosen around the size check. Three objects would need 24 + 48 + 96 + 36 =
    // 204 bytes, more than the 172 present. 0x40000000 clusters of 24 bytes come to a multiple of
    // 2^32, so a 32-bit product would be 0; 0x71C71C72 gates of 36 bytes make 2^36 + 8, which
    // would wrap to 8. The last two cases have a correct size but name clusters 2 and 7, where
    // only 0 and 1 exist.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"foreign bytes", std::vector<uint8_t>(good.size(), 0x5A)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"other version", with(4, 2)},
        {"stored size differs", with(8, uint32_t(good.size() + 36))},
        {"cluster count beyond the block", with(12, 0x40000000u)},
        {"object count beyond the block", with(16, 3)},
        {"gate count wrapping the size", with(20, 0x71C71C72u)},
        {"object in no cluster", with(objects + 24, 2)},
        {"gate into no cluster", with(gates + 28, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, OcclusionKit::LoadTome(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST_F(OcclusionFixture, ForeignBytesAreRefusedWithTheRebakeWarning)
{
    const char* warning =
        "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
    // The log is shared with earlier tests, so the checks compare against a count taken here and
    // not against fixed numbers.
    const int before = gotest::CountLogged(warning);
    const std::vector<uint8_t> foreign(64, 0xAB);
    EXPECT_EQ(nullptr, Load(foreign));
    EXPECT_EQ(before + 1, gotest::CountLogged(warning));
    EXPECT_EQ(nullptr, umbra->LoadTome(nullptr, 10));
    EXPECT_EQ(nullptr, umbra->LoadTome(foreign.data(), 0));
    EXPECT_EQ(before + 1, gotest::CountLogged(warning)) << "no bytes: no tome and no warning";

    UmbraOcclusionData* tome = Load(TwoRoomTome());
    ASSERT_NE(nullptr, tome);
    EXPECT_EQ(TwoRoomTome().size(), umbra->GetTomeSize(tome));
    EXPECT_EQ(2, umbra->GetStaticObjectCount(tome));
    umbra->DestroyOcclusionData(tome);
}

TEST_F(OcclusionFixture, WithoutPortalStatesEveryGateIsOpen)
{
    UmbraOcclusionData* tome = Load(TwoRoomTome());
    ASSERT_NE(nullptr, tome);
    // Null states stand for open gates. The query is made from both rooms because a gate has to
    // let sight through in either direction.
    EXPECT_EQ((std::vector<int>{0, 1}), Query(tome, nullptr, Vector3f(5, 5, 5)));
    EXPECT_EQ((std::vector<int>{0, 1}), Query(tome, nullptr, Vector3f(15, 5, 5)));
    EXPECT_EQ(nullptr, umbra->CreateSceneBuffer(tome)) << "not the current scene's tome: no portal states";
    umbra->DestroyOcclusionData(tome);
}

TEST_F(OcclusionFixture, PortalStatesFollowTheScenesPortalsAndRefuseBadIndices)
{
    fxtest::UseRealClass<SceneSettings>();
    Zelva::GameObject* owner = nullptr;
    OcclusionPortal* portal = fxtest::NewComponentOnObject<OcclusionPortal>(owner, "door");

    // Written by one settings object, read by another: the tome loads through the module.
    camtest::Held<SceneSettings> source = camtest::ProduceHeld<SceneSettings>();
    // Two object entries put the start of the portals at user index 2, the index the gate carries.
    source->GetPVSObjectsArray().resize_initialized(2);
    source->GetPVSPortalsArray().push_back(PPtr<OcclusionPortal>(portal));
    // An entry whose object cannot be found. The list is now longer than the tome's single gate,
    // which matters for the index checks below.
    source->GetPVSPortalsArray().push_back(PPtr<OcclusionPortal>::FromInstanceID(-987654));
    camtest::Held<SceneSettings> settings = camtest::ProduceHeld<SceneSettings>();
    ASSERT_TRUE(ReadWithTome(*source, TwoRoomTome(), *settings));
    ASSERT_NE(nullptr, settings->GetTome());
    EXPECT_TRUE(settings->ShouldWriteForBuild());
    // The slot is put back at the end, because the settings object is local and must not stay
    // installed after it has gone.
    Object* previous = GetManagerOfSlot<Object>(ManagerContext::kSceneSettings);
    StoreManagerInContext(ManagerContext::kSceneSettings, settings.get());

    // Closed before the states are created, while the portal has no index yet: the new buffer must
    // pick up the stored state by itself.
    portal->SetOpen(false);
    UmbraSceneBuffer* states = umbra->CreateSceneBuffer(settings->GetTome());
    ASSERT_NE(nullptr, states);
    // Creating the states also told the portal its index: gate user index 2 minus two objects is
    // portal 0.
    EXPECT_EQ(0, portal->GetPortalIndex());
    EXPECT_FALSE(IsPortalOpen(states, 0)) << "the closed portal closes its gate";
    EXPECT_EQ((std::vector<int>{0}), Query(settings->GetTome(), states, Vector3f(5, 5, 5)));
    // With the gate open again, the same camera position sees object 1 as well, so the states
    // alone decide the difference.
    umbra->SetPortalState(settings->GetTome(), states, 0, true);
    EXPECT_EQ((std::vector<int>{0, 1}), Query(settings->GetTome(), states, Vector3f(5, 5, 5)));
    EXPECT_EQ((std::vector<int>{0, 1}), Query(settings->GetTome(), states, Vector3f(50, 5, 5)))
        << "a camera outside every cluster sees everything";

    const int before = gotest::CountLogged("Invalid portal index");
    // Indices are checked against the tome's one gate, not the portal list with its two entries,
    // so 1 is already out of range. Each refused call logs one message.
    umbra->SetPortalState(settings->GetTome(), states, 1, false);
    umbra->SetPortalState(settings->GetTome(), states, -1, false);
    EXPECT_EQ(before + 2, gotest::CountLogged("Invalid portal index"));
    EXPECT_TRUE(IsPortalOpen(states, 0)) << "the states are unchanged";
    umbra->SetPortalState(nullptr, states, 5, false);
    EXPECT_EQ(before + 2, gotest::CountLogged("Invalid portal index")) << "no tome: nothing happens";
    umbra->ReleaseSceneBuffer(states);

    // Written back byte for byte.
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    WriteObjectToBytes(rewritten, *settings, 0);
    const std::vector<uint8_t> tomeBytes = TwoRoomTome();
    // The search finds the tome's bytes anywhere in the written object, so the test does not
    // depend on the offset of the field.
    EXPECT_NE(std::search(rewritten.begin(), rewritten.end(), tomeBytes.begin(), tomeBytes.end()),
              rewritten.end());

    // The states were released above and the settings leave the context here, before the held
    // objects are destroyed at the end of the scope.
    StoreManagerInContext(ManagerContext::kSceneSettings, previous);
    gotest::DestroyWithComponents(owner);
}

TEST_F(OcclusionFixture, MergingSixJobsListsEachObjectOnceAndTooSmallAVisibilityFails)
{
    std::vector<Box> clusters;
    std::vector<TomeObject> objects;
    for (uint32_t c = 0; c < 4; ++c)
        clusters.push_back(Box{{float(c) * 10, 0, 0}, {float(c) * 10 + 10, 10, 10}});
    // Objects 40 to 49 repeat the places of 0 to 9: object 47 lies at x 7.5 in cluster 0, as
    // object 7 does, while object 39 at 39.5 is in cluster 3. The user index, not the box, tells
    // them apart.
    for (uint32_t i = 0; i < 50; ++i)
    {
        const float x = float(i % 40) + 0.5f;
        objects.push_back(TomeObject{{{x, 1, 1}, {x + 0.1f, 2, 2}}, uint32_t(x) / 10, i});
    }
    // Three gates chain the four clusters in a row. Their user indices 50 to 52 follow the 50
    // objects.
    const std::vector<TomeGate> gates = {{{{9, 0, 0}, {11, 10, 10}}, 0, 1, 50},
                                         {{{19, 0, 0}, {21, 10, 10}}, 1, 2, 51},
                                         {{{29, 0, 0}, {31, 10, 10}}, 2, 3, 52}};
    const std::vector<uint8_t> bytes = OcclusionKit::BuildTome(clusters, objects, gates);
    UmbraOcclusionData* tome = Load(bytes);
    ASSERT_NE(nullptr, tome);

    dynamic_array<int> storage(kMemTempAlloc);
    storage.resize_initialized(50);
    IndexList output;
    output.indices = storage.data();
    output.reservedSize = 50;
    std::vector<UmbraQueryBuffer*> buffers;
    // The first buffer writes into the caller's list, which is also the target of the merge; the
    // other five keep their results in storage of their own.
    buffers.push_back(umbra->CreateQueryBuffer(tome, &output, kMemTempJobAlloc));
    for (int i = 1; i < 6; ++i)
        buffers.push_back(umbra->CreateQueryBuffer(tome, nullptr, kMemTempJobAlloc));
    CullingParameters parameters;
    parameters.position = Vector3f(5, 5, 5);
    for (int job = 0; job < 6; ++job)
        ASSERT_EQ(0, umbra->QueryVisibility(buffers[size_t(job)], nullptr, parameters, 0, job, 6));
    // Every job repeats the clusters; each has its own share of the objects.
    EXPECT_EQ(4u, ToKitVisibility(buffers[3])->clusterCount);
    umbra->MergeQueryBuffers(buffers.data(), 6, output);
    // Fifty entries and, below, fifty distinct values together show that no object is missing and
    // none is listed twice.
    ASSERT_EQ(50, output.size);
    std::set<int> listed(output.indices, output.indices + output.size);
    EXPECT_EQ(50u, listed.size());
    // Six jobs with four clusters apiece would give 24 if the merge just joined the lists.
    EXPECT_EQ(4u, ToKitVisibility(buffers[0])->clusterCount) << "clusters merged without repeats";
    for (UmbraQueryBuffer* buffer : buffers)
        umbra->ReleaseQueryBuffer(buffer);

    // A visibility sized for fewer objects than the tome holds fails the query.
    IndexList small;
    small.indices = storage.data();
    // Room for 10 objects against the 50 in the tome. The query reports failure with a nonzero
    // result instead of filling part of the list.
    small.reservedSize = 10;
    UmbraQueryBuffer* tooSmall = umbra->CreateQueryBuffer(tome, &small, kMemTempJobAlloc);
    EXPECT_NE(0, umbra->QueryVisibility(tooSmall, nullptr, parameters, 0, 0, 1));
    umbra->ReleaseQueryBuffer(tooSmall);

    // Boxes: hidden only inside a cluster that meets no visible one.
    UmbraQueryBuffer* single = umbra->CreateQueryBuffer(tome, nullptr, kMemTempJobAlloc);
    umbra->QueryVisibility(single, nullptr, parameters, 0, 0, 1);
    // The first box spans x 34 to 36 in the last cluster, reachable through three open gates. The
    // second lies outside the clusters, so nothing proves it hidden. Both are therefore kept.
    const AABB boxes[] = {AABB(Vector3f(35, 5, 5), Vector3f(1, 1, 1)),
                          AABB(Vector3f(100, 5, 5), Vector3f(1, 1, 1))};
    int indices[] = {0, 1};
    EXPECT_EQ(2, umbra->TestDynamicObjects(umbra->GetVisibility(single), boxes, indices, 2)) << "all open";
    umbra->ReleaseQueryBuffer(single);
    umbra->DestroyOcclusionData(tome);
}

TEST_F(OcclusionFixture, SceneSettingsReleaseTheirTomeBeforeTheNextLoad)
{
    fxtest::UseRealClass<SceneSettings>();
    CountingUmbra counting(*umbra);
    // Installed before the settings objects are made, so that the loads and releases they cause
    // are counted.
    SetIUmbra(&counting);
    camtest::Held<SceneSettings> source = camtest::ProduceHeld<SceneSettings>();
    camtest::Held<SceneSettings> settings = camtest::ProduceHeld<SceneSettings>();
    {
        TypeTree tree;
        BuildTypeTreeForObject(*source, tree, 0);
        // The order matters beyond this check: ReadWithTome finds the size word by assuming that
        // the two reference arrays come last, right after m_PVSData.
        std::vector<std::string> fields;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            fields.push_back(std::string(child.Name()) + ":" + child.Type());
        EXPECT_EQ((std::vector<std::string>{"m_PVSData:vector", "m_PVSObjectsArray:vector",
                                            "m_PVSPortalsArray:vector"}),
                  fields);
        // A vector node holds one array node, whose children are the size and then the element.
        // Descending to the array and stepping past the size reaches the element's type.
        const TypeTreeIterator data = lighttest::LightingTreeChild(tree.Root(), "m_PVSData").Children();
        EXPECT_STREQ("UInt8", data.Children().Next().Type());
        EXPECT_STREQ("PPtr<Renderer>", lighttest::LightingTreeChild(tree.Root(), "m_PVSObjectsArray")
                                           .Children()
                                           .Children()
                                           .Next()
                                           .Type());
        EXPECT_STREQ("PPtr<OcclusionPortal>", lighttest::LightingTreeChild(tree.Root(), "m_PVSPortalsArray")
                                                  .Children()
                                                  .Children()
                                                  .Next()
                                                  .Type());
    }
    ASSERT_TRUE(ReadWithTome(*source, std::vector<uint8_t>(), *settings));
    EXPECT_EQ(nullptr, settings->GetTome()) << "empty data: no tome";
    EXPECT_FALSE(settings->ShouldWriteForBuild());
    // Empty data is settled before the module is asked, so the load count stays at 0.
    EXPECT_EQ(0, counting.loads);

    ASSERT_TRUE(ReadWithTome(*source, TwoRoomTome(), *settings));
    UmbraOcclusionData* first = settings->GetTome();
    ASSERT_NE(nullptr, first);
    // Reads over settings that already hold a tome. The old one has to go back to the module, or
    // it would leak with each reload.
    ASSERT_TRUE(ReadWithTome(*source, TwoRoomTome(), *settings));
    EXPECT_EQ(1, counting.released) << "the first tome goes before the second loads";
    EXPECT_NE(nullptr, settings->GetTome());

    // Foreign bytes: the warning, no tome, and the reference arrays are still read.
    source->GetPVSObjectsArray().resize_initialized(3);
    ASSERT_TRUE(ReadWithTome(*source, std::vector<uint8_t>(40, 7), *settings));
    EXPECT_EQ(nullptr, settings->GetTome());
    // The second tome was released although its replacement was refused, so the settings end up
    // with none and not with stale data.
    EXPECT_EQ(2, counting.released);
    EXPECT_EQ(3u, settings->GetPVSObjectsArray().size());
    // The settings are destroyed while the counting wrapper is still installed. The real module is
    // put back afterwards, before the wrapper leaves scope and before the fixture removes the
    // module.
    settings.reset();
    source.reset();
    SetIUmbra(umbra);
}

TEST_F(OcclusionFixture, AnInactivePortalNeverBlocksWhateverItsStoredState)
{
    fxtest::UseRealClass<SceneSettings>();
    Zelva::GameObject* owner = nullptr;
    OcclusionPortal* portal = fxtest::NewComponentOnObject<OcclusionPortal>(owner, "door");
    camtest::Held<SceneSettings> source = camtest::ProduceHeld<SceneSettings>();
    source->GetPVSObjectsArray().resize_initialized(2);
    source->GetPVSPortalsArray().push_back(PPtr<OcclusionPortal>(portal));
    camtest::Held<SceneSettings> settings = camtest::ProduceHeld<SceneSettings>();
    ASSERT_TRUE(ReadWithTome(*source, TwoRoomTome(), *settings));
    Object* previous = GetManagerOfSlot<Object>(ManagerContext::kSceneSettings);
    StoreManagerInContext(ManagerContext::kSceneSettings, settings.get());
    RendererScene& scene = GetRendererScene();
    // The rebuild does its work just when the scene is marked dirty. It then takes the tome from
    // the settings in the context, creates the portal states and gives the portal its index.
    scene.SetOcclusionDirty();
    scene.RebuildOcclusionIfDirty();
    ASSERT_EQ(settings->GetTome(), scene.GetOcclusionData());
    ASSERT_EQ(0, portal->GetPortalIndex());
    EXPECT_TRUE(IsPortalOpen(scene.GetOcclusionBuffer(), 0));

    // The portal has an index now, so the change reaches the scene's live states without another
    // rebuild.
    portal->SetOpen(false);
    EXPECT_FALSE(IsPortalOpen(scene.GetOcclusionBuffer(), 0)) << "closed by script";
    owner->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_TRUE(IsPortalOpen(scene.GetOcclusionBuffer(), 0)) << "deactivating a closed portal opens it";
    // Called while the owner is inactive: the stored state is closed, but the gate in the scene's
    // states must remain open until the portal is active again.
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetOpen()) << "the script reads the stored state";
    EXPECT_TRUE(IsPortalOpen(scene.GetOcclusionBuffer(), 0)) << "an inactive portal stays open";
    // Activation pushes the stored state into the scene, so the close made while inactive takes
    // effect here.
    owner->Activate();
    EXPECT_FALSE(IsPortalOpen(scene.GetOcclusionBuffer(), 0)) << "reactivated, it closes again";

    // A portal without an index keeps its state to itself.
    portal->SetPortalIndex(-1);
    portal->SetOpen(true);
    EXPECT_FALSE(IsPortalOpen(scene.GetOcclusionBuffer(), 0));

    // The scene refers to the tome the settings own, so cleanup has to detach it from the scene
    // before the tome is released.
    settings->MainThreadCleanup();
    EXPECT_EQ(nullptr, settings->GetTome());
    EXPECT_EQ(nullptr, scene.GetOcclusionData()) << "the scene dropped the tome before it went";
    StoreManagerInContext(ManagerContext::kSceneSettings, previous);
    gotest::DestroyWithComponents(owner);
}

TEST_F(OcclusionFixture, LightsAndSpheresAreCulledLikeBoxesAndShadowCastersAreAllKept)
{
    fxtest::UseRealClass<SceneSettings>();
    Zelva::GameObject* owner = nullptr;
    OcclusionPortal* portal = fxtest::NewComponentOnObject<OcclusionPortal>(owner, "door");
    camtest::Held<SceneSettings> source = camtest::ProduceHeld<SceneSettings>();
    source->GetPVSObjectsArray().resize_initialized(2);
    source->GetPVSPortalsArray().push_back(PPtr<OcclusionPortal>(portal));
    camtest::Held<SceneSettings> settings = camtest::ProduceHeld<SceneSettings>();
    ASSERT_TRUE(ReadWithTome(*source, TwoRoomTome(), *settings));
    Object* previous = GetManagerOfSlot<Object>(ManagerContext::kSceneSettings);
    StoreManagerInContext(ManagerContext::kSceneSettings, settings.get());
    // Closed before the states are created, so they start with the door shut.
    portal->SetOpen(false);
    UmbraSceneBuffer* states = umbra->CreateSceneBuffer(settings->GetTome());

    // A camera in room A with the door closed: room B is hidden.
    UmbraQueryBuffer* camera = umbra->CreateQueryBuffer(settings->GetTome(), nullptr, kMemTempJobAlloc);
    CullingParameters parameters;
    parameters.position = Vector3f(5, 5, 5);
    ASSERT_EQ(0, umbra->QueryVisibility(camera, states, parameters, 0, 0, 1));
    // Belongs to the query buffer, which therefore stays alive until the light and sphere checks
    // are done.
    const UmbraVisibility* visibility = umbra->GetVisibility(camera);
    // 0 in A without flag, 1 in B, 2 in A flagged, 3 outside every room, 4 across the door.
    const Vector4f spheres[] = {Vector4f(5, 5, 5, 1), Vector4f(15, 5, 5, 1), Vector4f(3, 3, 3, 1),
                                Vector4f(50, 5, 5, 1), Vector4f(10, 5, 5, 1)};
    // A flag affects the order of the result, not the visibility: light 1 is flagged and is still
    // dropped.
    const uint8_t flags[] = {0, 1, 1, 0, 1};
    int lights[] = {0, 1, 2, 3, 4};
    EXPECT_EQ(4, umbra->CullLights(visibility, spheres, flags, lights, 5));
    EXPECT_EQ((std::vector<int>{2, 4, 0, 3}), std::vector<int>(lights, lights + 4))
        << "flagged visible lights first, then the others; the light in B is dropped";

    uint8_t bytes[5] = {0x80, 0x80, 0x80, 0x80, 0x80};
    // The range runs from 1 up to but not including 4, so bytes 0 and 4 keep 0x80 although their
    // spheres are visible. Spheres 2 and 3 gain bit 1 and become 0x81; sphere 1 is hidden and gets
    // nothing. The 0x80 already there shows that other bits survive.
    umbra->CullSpheres(spheres, visibility, 1, 4, bytes, 1, false);
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x80, 0x81, 0x81, 0x80}), std::vector<uint8_t>(bytes, bytes + 5));
    // Set by hand so that the clearing call has a bit to remove. Without the clear option a hidden
    // sphere's byte is left as it was, as the call above showed.
    bytes[1] = 0x81;
    umbra->CullSpheres(spheres, visibility, 0, 2, bytes, 1, true);
    EXPECT_EQ(0x81, bytes[0]);
    EXPECT_EQ(0x80, bytes[1]) << "hidden with clear: the bit goes";

    UmbraShadowCasterWorkspace* workspace = umbra->CreateShadowCasterWorkspace();
    ASSERT_NE(nullptr, workspace);
    const Vector3f pairs[2] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    EXPECT_EQ(0, umbra->QueryShadowCasterVisibility(workspace, 0, settings->GetTome(), states,
                                                    Vector3f(0, -1, 0), pairs, 1));
    // The first caster stands in room B, behind the closed door, and is kept like the second one
    // in A.
    const AABB casters[] = {AABB(Vector3f(15, 5, 5), Vector3f(1, 1, 1)),
                            AABB(Vector3f(5, 5, 5), Vector3f(1, 1, 1))};
    int casterIndices[] = {0, 1};
    EXPECT_EQ(2, umbra->CullShadowCasters(workspace, casters, casterIndices, 2, 0)) << "casters are all kept";
    umbra->DestroyShadowCasterWorkspace(workspace);

    // The query and the states are released while the settings still hold the tome they were made
    // from.
    umbra->ReleaseQueryBuffer(camera);
    umbra->ReleaseSceneBuffer(states);
    StoreManagerInContext(ManagerContext::kSceneSettings, previous);
    gotest::DestroyWithComponents(owner);
}

TEST_F(OcclusionFixture, GatesWhosePortalEntryIsOutsideThePortalListStayOpen)
{
    fxtest::UseRealClass<SceneSettings>();
    Zelva::GameObject* owner = nullptr;
    OcclusionPortal* portal = fxtest::NewComponentOnObject<OcclusionPortal>(owner, "door");
    portal->SetOpen(false);
    camtest::Held<SceneSettings> source = camtest::ProduceHeld<SceneSettings>();
    // Three object entries: the gate's user index 2 now falls before the portal list.
    source->GetPVSObjectsArray().resize_initialized(3);
    source->GetPVSPortalsArray().push_back(PPtr<OcclusionPortal>(portal));
    camtest::Held<SceneSettings> settings = camtest::ProduceHeld<SceneSettings>();
    ASSERT_TRUE(ReadWithTome(*source, TwoRoomTome(), *settings));
    Object* previous = GetManagerOfSlot<Object>(ManagerContext::kSceneSettings);
    StoreManagerInContext(ManagerContext::kSceneSettings, settings.get());
    UmbraSceneBuffer* states = umbra->CreateSceneBuffer(settings->GetTome());
    ASSERT_NE(nullptr, states);
    // The gate is open even though the portal was closed above, and the portal's index stays -1
    // because nothing was matched to it.
    EXPECT_TRUE(IsPortalOpen(states, 0));
    EXPECT_EQ(-1, portal->GetPortalIndex());
    umbra->ReleaseSceneBuffer(states);
    StoreManagerInContext(ManagerContext::kSceneSettings, previous);
    gotest::DestroyWithComponents(owner);
}

namespace
{
// Combines the lighting fixture's scene lights with a light manager, which is created here so that
// it exists before the first light is added.
struct OcclusionLightScene : lighttest::LightingFixtureBase
{
    OcclusionLightScene() { CreateLightManager(); }
};
} // namespace

TEST_F(OcclusionFixture, TheCamerasLightCullingDropsLightsInRoomsItCannotSee)
{
    OcclusionLightScene scene;
    // A camera at the origin looking along +z from room A (z 0..10) towards room B (z 10..30).
    LightCullingCamera camera = camtest::LightCullingTestCamera();
    Plane planes[6];
    ExtractProjectionPlanes(camera.worldToClip, planes);
    // The camera keeps a pointer to this local array, and the same planes go into the occlusion
    // query, so the array has to last through both passes of the loop.
    camera.planes = planes;
    camera.planeCount = 6;
    Light* inA = scene.SceneLight(kLightPoint, "in A");
    inA->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    // With range 2 the light reaches from z 3 to 7 and stays clear of the wall at z 10. The other
    // one spans 18 to 22, so neither touches both rooms.
    inA->SetRange(2.0f);
    Light* inB = scene.SceneLight(kLightPoint, "in B");
    inB->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 20.0f));
    inB->SetRange(2.0f);

    // Room A starts at z -1 so that the camera at the origin is inside it. A camera outside the
    // clusters would see everything and the test would show nothing.
    const std::vector<Box> rooms = {{{-10, -10, -1}, {10, 10, 10}}, {{-10, -10, 10}, {10, 10, 30}}};
    // There are no objects, so the gate's user index starts at 0.
    const std::vector<TomeGate> door = {{{{-2, -2, 9.5f}, {2, 2, 10.5f}}, 0, 1, 0}};
    struct Case
    {
        std::vector<TomeGate> gates;
        std::vector<Light*> lit;
    };
    // Planes and lights are the same in both passes; the gate is the sole difference. With it, and
    // null states meaning open, both lights are lit. Without it the rooms are not connected and
    // just the light in A remains.
    for (const Case& c : {Case{door, {inA, inB}}, Case{{}, {inA}}})
    {
        const std::vector<uint8_t> bytes = OcclusionKit::BuildTome(rooms, {}, c.gates);
        UmbraOcclusionData* tome = Load(bytes);
        ASSERT_NE(nullptr, tome);
        UmbraQueryBuffer* query = umbra->CreateQueryBuffer(tome, nullptr, kMemTempJobAlloc);
        CullingParameters parameters;
        parameters.SetPlanes(planes, 6);
        ASSERT_EQ(0, umbra->QueryVisibility(query, nullptr, parameters, 0, 0, 1));
        // Points into the query, so the query is released after the lights have been culled and
        // compared.
        camera.occlusion = umbra->GetVisibility(query);
        camera.lights = GetLightManager()->GetRenderRecords();
        VisibleLightList list;
        CullCameraLights(camera, list);
        // The lit lights are collected as instance IDs, leaving out records without light data,
        // which would otherwise be dereferenced. Comparing whole vectors checks the order too: the
        // light in A comes before the one in B.
        std::vector<int32_t> lit, expected;
        for (const VisibleLight& light : list.lights)
            if (light.lightsView && light.data != nullptr)
                lit.push_back(light.data->instanceID);
        for (const Light* light : c.lit)
            expected.push_back(light->GetInstanceID());
        EXPECT_EQ(expected, lit) << c.gates.size() << " gates";
        umbra->ReleaseQueryBuffer(query);
        umbra->DestroyOcclusionData(tome);
    }
}
