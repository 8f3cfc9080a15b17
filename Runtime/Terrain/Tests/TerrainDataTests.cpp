// The terrain asset: its sorted user set, the notifications every user gets (its Terrain
// first, then "OnTerrainChanged"), the load and clean-up messages, and the module's classes.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tests how a TerrainData keeps its users and what it tells them. Listener makes a scene object
// whose component appends each message to the shared Heard list as its tag and the flag value,
// such as "user:8", and the tests compare that list with the expected order. Heard outlives a
// single test, so SetUp clears it, and tests clear it again between steps. Game objects in objects
// and assets in assets are destroyed by TearDown, so whatever a test destroys itself must not be
// left in those lists.
class TerrainDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        terraintest::Heard().clear();
    }
    void TearDown() override
    {
        // The game objects go before the assets, so a terrain among them is deactivated and
        // destroyed while its data still exists.
        for (Zelva::GameObject* go : objects)
        {
            go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyWithComponents(go);
        }
        for (Object* object : assets)
            Object::DestroySingleObject(object);
    }
    Zelva::GameObject* Listener(const char* tag)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(tag);
        go->AddComponentInternal(gotest::NewComponent(terraintest::kTerrainListenerClass, tag));
        objects.push_back(go);
        return go;
    }
    TerrainData* Data()
    {
        TerrainData* data = terraintest::NewTerrainData();
        assets.push_back(data);
        return data;
    }
    std::vector<Zelva::GameObject*> objects;
    std::vector<Object*> assets;
};

// Users are stored as instance IDs. A null user is kept as ID 0 and can be found and removed like
// the others, while the second add of b leaves no trace.
TEST_F(TerrainDataTest, TheUserSetIsSortedWithoutDuplicates)
{
    TerrainData* data = Data();
    Zelva::GameObject* a = Listener("a");
    Zelva::GameObject* b = Listener("b");
    data->AddUser(b);
    data->AddUser(a);
    data->AddUser(b);
    data->AddUser(nullptr);
    const std::vector<int32_t> users(data->GetUsers().begin(), data->GetUsers().end());
    std::vector<int32_t> expected = {0, a->GetInstanceID(), b->GetInstanceID()};
    // The set is ordered by ID and not by the order of adding, so the expected list is sorted the
    // same way.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(users, expected);
    EXPECT_TRUE(data->HasUser(a));
    EXPECT_TRUE(data->HasUser(nullptr));
    // The return value says whether the user was there, hence true and then false for the same
    // object.
    EXPECT_TRUE(data->RemoveUser(b));
    EXPECT_FALSE(data->RemoveUser(b));
    EXPECT_FALSE(data->HasUser(b));
    EXPECT_TRUE(data->RemoveUser(nullptr));
    // Only a is left of the three entries once b and the null user are removed.
    EXPECT_EQ(data->GetUsers().size(), 1u);
}

TEST_F(TerrainDataTest, EveryUserIsToldInIDOrderAndMissingOnesAreSkipped)
{
    TerrainData* data = Data();
    Zelva::GameObject* first = Listener("first");
    Zelva::GameObject* second = Listener("second");
    Zelva::GameObject* gone = Listener("gone");
    data->AddUser(second);
    data->AddUser(first);
    data->AddUser(gone);
    data->AddUser(nullptr);
    // The listener made last is the last entry, so this takes exactly that one off the list.
    // TearDown would otherwise destroy it a second time.
    objects.pop_back();
    gotest::DestroyWithComponents(gone);
    data->UpdateUsers(kTerrainTreesChanged | kTerrainDetailsChanged);
    // The second listener was added first, so the order heard has to come from the IDs. Which ID
    // is lower is worked out here and not assumed.
    const bool firstIsLower = first->GetInstanceID() < second->GetInstanceID();
    const std::string lower = firstIsLower ? "first" : "second", higher = firstIsLower ? "second" : "first";
    EXPECT_EQ(terraintest::Heard(), (std::vector<std::string>{lower + ":18", higher + ":18"}));
    // The four are the two live listeners, the destroyed one and ID 0 for null. Sending skips the
    // last two without dropping them.
    EXPECT_EQ(data->GetUsers().size(), 4u) << "a vanished user stays until removed";
    terraintest::Heard().clear();
    // The users hear only the flag 2. The instance index 3 is not part of the message.
    data->UpdateUsersTreeInstance(3);
    EXPECT_EQ(terraintest::Heard(), (std::vector<std::string>{lower + ":2", higher + ":2"}));
}

TEST_F(TerrainDataTest, LoadingFlushesUsersAndDestroyingSends256First)
{
    // Made directly and not through Data(), because the test destroys it itself and TearDown must
    // not do so again.
    TerrainData* data = terraintest::NewTerrainData();
    Zelva::GameObject* user = Listener("user");
    Terrain* terrain = terraintest::NewTerrain(data, Vector3f(0, 0, 0));
    objects.push_back(&terrain->GetGameObject());
    data->AddUser(user);
    terraintest::Heard().clear();
    {
        terraintest::InstalledPhysics installed;
        data->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_TRUE(data->GetHeightmap().HasPhysicsHeightField()) << "made on load with a physics module";
        EXPECT_EQ(installed.physics.descriptions.size(), 1u);
    }
    // The prototypes' refresh and the load itself each flush (8).
    EXPECT_EQ(terraintest::Heard(), (std::vector<std::string>{"user:8", "user:8"}));
    terraintest::Heard().clear();
    // Only the first message is checked below, so others may follow it. The reference in the
    // terrain then keeps its nonzero ID but resolves to null.
    Object::DestroySingleObject(data);
    ASSERT_FALSE(terraintest::Heard().empty());
    EXPECT_EQ(terraintest::Heard().front(), "user:256");
    EXPECT_EQ(terrain->GetTerrainData().GetInstanceID() != 0, true);
    EXPECT_EQ(static_cast<TerrainData*>(terrain->GetTerrainData()), nullptr)
        << "the reference no longer resolves";
}

TEST_F(TerrainDataTest, TheModuleRegistersItsClassesAndItsManager)
{
    EXPECT_NE(Object::ClassIDToRTTI(156), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(218), nullptr);
    EXPECT_EQ(Object::ClassIDToRTTI(156)->base, Object::ClassIDToRTTI(130));
    EXPECT_EQ(Object::ClassIDToRTTI(218)->base, Object::ClassIDToRTTI(8));
    ITerrainManager* installed = GetITerrainManager();
    ASSERT_NE(installed, nullptr);
    CleanupTerrainManager();
    EXPECT_EQ(GetITerrainManager(), nullptr);
    // Puts a manager back after the clean-up, so that tests running later in the same process find
    // one installed.
    InitializeTerrainManager();
    EXPECT_NE(GetITerrainManager(), nullptr);
}
} // namespace
