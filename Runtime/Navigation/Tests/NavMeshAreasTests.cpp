// The 32 navigation areas: defaults, names, costs, the stored form and the crowd's costs.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks the area table on its own and then against a live crowd. Each instance is held by a small
// owner that destroys it at the end of its block and forwards the arrow operator, so tests use it
// like a pointer. Tests reset the table before relying on its built-in names and costs, and clear
// the shared log before a check that depends on its contents. The crowd test also needs a manager
// with loaded data, because a cost change travels through it to the agents.
struct ScopedAreas
{
    NavMeshAreas* areas = navtest::NewNavObject<NavMeshAreas>();
    ~ScopedAreas() { Object::DestroySingleObject(areas); }
    NavMeshAreas* operator->() const { return areas; }
};
} // namespace

TEST(NavMeshAreasTest, NamesAndCostsAfterReset)
{
    ScopedAreas a;
    a->Reset();
    logcapture::Lines().clear();
    EXPECT_EQ(0, a->GetAreaFromName("Walkable"));
    EXPECT_EQ(1, a->GetAreaFromName("Not Walkable"));
    EXPECT_EQ(2, a->GetAreaFromName("Jump"));
    // Names are compared with case, and -1 means not found.
    EXPECT_EQ(-1, a->GetAreaFromName("jump"));
    // Areas 0 to 2 have names after a reset, so an empty name matches the first unnamed one, 3.
    EXPECT_EQ(3, a->GetAreaFromName(""));
    EXPECT_TRUE(logcapture::Lines().empty());
    EXPECT_EQ(0, a->GetAreaFromName("Default"));
    EXPECT_EQ(1u, logcapture::Lines().size());
    EXPECT_TRUE(logcapture::Has("The area name 'Default' is obsolete, please use 'Walkable' instead."));
    // An area really named "Default" is found without a warning.
    a->SetAreaName(7, "Default");
    logcapture::Lines().clear();
    EXPECT_EQ(7, a->GetAreaFromName("Default"));
    EXPECT_TRUE(logcapture::Lines().empty());

    EXPECT_EQ(2.0f, a->GetAreaCost(2));
    EXPECT_EQ(1.0f, a->GetAreaCost(31));
    for (int bad : {32, -1})
    {
        logcapture::Lines().clear();
        EXPECT_EQ(0.0f, a->GetAreaCost(static_cast<unsigned>(bad)));
        EXPECT_TRUE(logcapture::Has("Index out of bounds"));
        // Writing to a bad index only has to return; the loop checks no stored value for it.
        a->SetAreaCost(static_cast<unsigned>(bad), 5.0f);
    }
    // A cost below 1 is kept as given and not raised.
    a->SetAreaCost(3, 0.5f);
    EXPECT_EQ(0.5f, a->GetAreaCost(3));
}

TEST(NavMeshAreasTest, TheStoredTableHas32RecordsAndDefaultBecomesWalkable)
{
    ScopedAreas a;
    a->Reset();
    a->SetAreaName(0, "Default");
    a->SetAreaName(5, "Water");
    a->SetAreaCost(5, 3.0f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*a.areas, bytes);
    int32_t count = 0;
    // The stream opens with the 32 bit record count, copied out because the bytes have no
    // guaranteed alignment for a direct read.
    memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(32, count);
    // "Default" (4 + 7 + 1 pad), "Not Walkable" (4 + 12), "Jump" (4 + 4), "Water" (4 + 5 + 3),
    // 28 empty names (4 each), and 32 costs.
    EXPECT_EQ(4u + 12 + 16 + 8 + 12 + 28 * 4 + 32 * 4, bytes.size());
    EXPECT_EQ("Walkable", a->GetAreaName(0)) << "the writer renames area 0 too";

    ScopedAreas b;
    // The second table is not reset, so the values checked below come from the stream.
    streamtest::ReadStreamed(*b.areas, bytes);
    EXPECT_EQ("Water", b->GetAreaName(5));
    EXPECT_EQ(3.0f, b->GetAreaCost(5));
    EXPECT_EQ(2.0f, b->GetAreaCost(2));
    EXPECT_EQ("Walkable", b->GetAreaName(0));
}

TEST(NavMeshAreasTest, ACostChangeReachesTheCrowdsAgents)
{
    InitializeNavMeshManager();
    NavMeshManager* manager = GetNavMeshManager();
    navtest::ScopedNavMeshData data;
    data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    data->EditNavMeshTiles().push_back(navtest::TileFromBlob(navtest::MakeGridTile(navtest::TileOptions())));
    ASSERT_EQ(1, manager->LoadData(data.data));
    // The braces zero the fields that are not set below.
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxSpeed = 3.5f;
    p.walkableMask = 0xffffffffu;
    int h = -1;
    ASSERT_TRUE(manager->GetCrowd()->addAgent(Vector3f(0.5f, 0, 0.5f), p, &h));
    {
        ScopedAreas a;
        a->Reset();
        a->SetAreaCost(3, 0.5f);
        // The agent was added before the change, so its own filter must be updated along with the
        // default one.
        EXPECT_EQ(0.5f, manager->GetCrowd()->getFilter(h)->areaCost[3]);
        EXPECT_EQ(0.5f, manager->GetCrowd()->getDefaultFilter()->areaCost[3]);
    }
    // Removal takes a pointer to the handle, so a copy is passed.
    int hh = h;
    manager->GetCrowd()->removeAgent(&hh);
    CleanupNavMeshManager();
}
