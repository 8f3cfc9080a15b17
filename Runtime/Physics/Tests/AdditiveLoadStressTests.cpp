// Scenes of colliders loaded additively on the loading thread while a car's wheels query the
// world at every fixed step on the main thread: the colliders are produced on the loading
// thread and integrated on the main one, and the collider table the step reads (the wheels'
// prefilter, the pair filter) is written only on the main thread. Run under the thread checker
// (./test.sh --tsan -R PhysicsAdditiveLoadStress), where a table written by the loading thread
// is a report.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace phystest;

namespace
{
// A run of the stress: how many scenes load at once, the colliders in each (a grid of small
// boxes sunk into the floor under the cars, each scene's grid beside the last, so that the
// wheels' rays and the cars' boxes meet the new colliders while later scenes load) and the
// cars standing on the grids (four wheels each).
struct LoadRun
{
    int scenes;
    int collidersPerScene;
    int cars;
};
class PhysicsAdditiveLoadStress : public testing::Test, public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // The loaded transforms are produced by the class's own factory.
        classtest::FillFactories<Transform>();
        char pattern[] = "/tmp/zelva-loadstress-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_Folder = made;
        m_PreviousManager = GetPersistentManagerPtr();
        m_Manager = std::make_unique<PersistentManager>();
        DestroySceneManager();
        CreateSceneManager();
        Object::FindInstanceIDsOfType(Zelva::GameObject::GetClassIDStatic(), m_GameObjectsBefore, true);
    }
    void TearDown() override
    {
        ReleasePreloadManager();
        // The loaded objects go with the test.
        std::vector<int32_t> now;
        Object::FindInstanceIDsOfType(Zelva::GameObject::GetClassIDStatic(), now, true);
        for (int32_t id : now)
        {
            // Those made at run time (negative IDs) go with the physics fixture.
            if (id < 0 || std::binary_search(m_GameObjectsBefore.begin(), m_GameObjectsBefore.end(), id))
                continue;
            auto* go = dynamic_zelva_object_cast<Zelva::GameObject>(Object::IDToPointer(id));
            if (go == nullptr)
                continue;
            go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyTree(go);
        }
        DestroySceneManager();
        m_Manager.reset();
        SetPersistentManager(m_PreviousManager);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    static void AddStored(sfwriter::WriterDescription& d, Object& object, int64_t localID,
                          const sfwriter::ReferenceTable& references)
    {
        if (std::none_of(d.types.begin(), d.types.end(),
                         [&](const sfwriter::WriterType& t) { return t.typeID == object.GetClassID(); }))
        {
            sfwriter::WriterType type;
            type.typeID = object.GetClassID();
            type.tree = sfwriter::BuildObjectTypeTree(object);
            d.types.push_back(std::move(type));
        }
        sfwriter::WriterObject stored;
        stored.localID = localID;
        stored.typeID = object.GetClassID();
        stored.classID = int16_t(object.GetClassID());
        stored.data = sfwriter::WriteObjectBytesWithReferences(object, false, references);
        d.objects.push_back(std::move(stored));
    }

    // A scene file of active root objects, each a transform and a half-metre box collider, in
    // a square grid at 0.5 m whose boxes follow those of the scenes before it.
    std::string WriteColliderScene(int index, int colliders, int side)
    {
        sfwriter::WriterDescription d;
        for (int i = 0; i < colliders; ++i)
        {
            const int cell = index * colliders + i;
            const float corner = -0.25f * float(side);
            const Vector3f place(corner + 0.5f * float(cell % side), 0.3f,
                                 corner + 0.5f * float(cell / side));
            Zelva::GameObject* go = NewBody("loaded box", place);
            BoxCollider* box = AddComponent<BoxCollider>(go);
            box->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
            go->ActivateInternal(true);
            Transform* transform = go->QueryComponentTransform();
            const int64_t first = int64_t(d.objects.size()) + 1;
            sfwriter::ReferenceTable references;
            int64_t next = first;
            for (Object* object :
                 {static_cast<Object*>(go), static_cast<Object*>(transform), static_cast<Object*>(box)})
            {
                LocalSerializedObjectIdentifier local;
                local.localSerializedFileIndex = 0;
                local.localIdentifierInFile = next++;
                references[object->GetInstanceID()] = local;
            }
            AddStored(d, *go, first, references);
            AddStored(d, *transform, first + 1, references);
            AddStored(d, *box, first + 2, references);
            gotest::DestroyTree(go);
        }
        const std::string path = m_Folder + "/colliders" + std::to_string(index);
        EXPECT_TRUE(sfwriter::WriteSerializedFileToPath(path, d)) << path;
        return path;
    }

    // A floor whose top is at 0.5 and `count` 1200 kg cars on four wheels each, in rows 4 m
    // apart around the middle of the floor.
    std::vector<WheelCollider*> NewCarsOnFloor(int count, float floorSide)
    {
        Zelva::GameObject* floorObject = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
        AddComponent<BoxCollider>(floorObject)->SetSize(Vector3f(floorSide, 1.0f, floorSide));
        Activate(floorObject);
        int perRow = 1;
        while (perRow * perRow < count)
            ++perRow;
        std::vector<WheelCollider*> wheels;
        for (int c = 0; c < count; ++c)
        {
            const float x = 4.0f * (float(c % perRow) - 0.5f * float(perRow - 1));
            const float z = 4.0f * (float(c / perRow) - 0.5f * float(perRow - 1));
            Zelva::GameObject* car = Keep(NewBody("car", Vector3f(x, 1.2f, z)));
            AddComponent<BoxCollider>(car);
            AddComponent<Rigidbody>(car)->SetMass(1200.0f);
            for (const Vector3f& place : {Vector3f(-0.6f, -0.2f, 0.7f), Vector3f(0.6f, -0.2f, 0.7f),
                                          Vector3f(-0.6f, -0.2f, -0.7f), Vector3f(0.6f, -0.2f, -0.7f)})
            {
                Zelva::GameObject* child = Keep(NewBody("wheel", place, car));
                child->ActivateInternal(true);
                WheelCollider* wheel = AddComponent<WheelCollider>(child);
                wheel->SetRadius(0.4f);
                wheels.push_back(wheel);
            }
            Activate(car);
        }
        return wheels;
    }

    // Loads the run's scenes additively on the loading thread while the main thread steps the
    // world, then checks that every loaded collider has a shape and a handle of its own that
    // names it, and that every wheel still names its own collider and stands on the ground.
    void LoadWhileTheWheelsStep(const LoadRun& run)
    {
        const int total = run.scenes * run.collidersPerScene;
        int side = 1;
        while (side * side < total)
            ++side;
        std::vector<std::string> paths;
        for (int i = 0; i < run.scenes; ++i)
            paths.push_back(WriteColliderScene(i, run.collidersPerScene, side));
        const std::vector<WheelCollider*> wheels = NewCarsOnFloor(run.cars, 0.5f * float(side) + 10.0f);
        ASSERT_EQ(wheels.size(), size_t(4 * run.cars));
        std::vector<AsyncOperation*> loads;
        for (int i = 0; i < run.scenes; ++i)
        {
            ZelvaScene* scene = nullptr;
            loads.push_back(GetSceneManager().LoadSceneAsync(
                paths[size_t(i)], "", 1 + i, SceneManager::kLoadSceneAdditive, false, &scene));
            ASSERT_NE(loads.back(), nullptr);
        }
        // The main thread steps the world and integrates what the loading thread has read,
        // frame by frame, until every load is done. The loads take 50 to 300 steps on an idle
        // machine but tens of thousands on a busy one: past kMaxSteps they finish without more
        // steps, so the run's length does not depend on the machine's load. The parked cars
        // stay where they settled, within a centimetre, while the boxes come under their wheels
        // (the wheels' own tests hold a parked car to that over 2,000 steps).
        constexpr int kMaxSteps = 2000;
        const auto allDone = [&] {
            return std::all_of(loads.begin(), loads.end(),
                               [](AsyncOperation* load) { return load->IsDone(); });
        };
        int frames = 0;
        while (!allDone())
        {
            if (frames < kMaxSteps)
            {
                Manager().FixedUpdate();
                ++frames;
            }
            GetPreloadManager().UpdatePreloading();
        }
        for (AsyncOperation* load : loads)
            load->Release();
        for (int i = 0; i < 10; ++i)
            Manager().FixedUpdate();
        EXPECT_GT(frames, 0);

        std::vector<Object*> boxes;
        Object::FindObjectsOfType(BoxCollider::GetClassIDStatic(), boxes);
        std::set<uint32_t> handles;
        int loaded = 0;
        for (Object* object : boxes)
        {
            auto* box = static_cast<BoxCollider*>(object);
            if (box->GetInstanceID() < 0)
                continue; // the floor and the cars, made at run time
            ++loaded;
            ASSERT_NE(box->GetShape(), nullptr) << box->GetInstanceID();
            ASSERT_NE(box->GetHandle(), 0u) << box->GetInstanceID();
            ASSERT_EQ(PhysicsManager::ColliderFromHandle(box->GetHandle()), box) << box->GetInstanceID();
            ASSERT_EQ(box->GetShape()->getQueryFilterData().word1, box->GetHandle()) << box->GetInstanceID();
            handles.insert(box->GetHandle());
        }
        EXPECT_EQ(loaded, total);
        EXPECT_EQ(handles.size(), size_t(loaded));
        int grounded = 0;
        for (WheelCollider* wheel : wheels)
        {
            EXPECT_EQ(PhysicsManager::ColliderFromHandle(wheel->GetHandle()), wheel);
            grounded += wheel->IsGrounded() ? 1 : 0;
        }
        EXPECT_EQ(grounded, int(wheels.size()));
    }

    std::string m_Folder;
    PersistentManager* m_PreviousManager = nullptr;
    std::unique_ptr<PersistentManager> m_Manager;
    std::vector<int32_t> m_GameObjectsBefore;
};
} // namespace

TEST_F(PhysicsAdditiveLoadStress, CollidersLoadedWhileWheelsStepEachGetTheirOwnHandle)
{
    LoadWhileTheWheelsStep({12, 64, 1});
}

// Ten thousand colliders, in ten scenes loaded at once, while a hundred wheels query.
TEST_F(PhysicsAdditiveLoadStress, TenThousandCollidersLoadedWhileAHundredWheelsQuery)
{
    LoadWhileTheWheelsStep({10, 1000, 25});
}
