#pragma once
// The fixture of the 2D physics component tests: the classes and settings of
// Physics2DTestSupport.h, the settings reset before each test with gravity (0, -9.81) and
// queries that start in colliders and hit triggers, the heard messages and logged lines
// cleared, scene objects made by Object2D destroyed afterwards, and fixed steps on demand.

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phys2dtest
{
class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Ensure2D();
        Settings().Reset();
        // Reset leaves the world's gravity alone: a test that changed it puts it back here.
        Settings().SetGravity(Vector2f(0.0f, -9.81f));
        Settings().SetQueriesStartInColliders(true);
        Settings().SetQueriesHitTriggers(true);
        Heard().clear();
        objtest::LoggedMessages().clear();
    }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        {
            (*it)->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
            gotest::DestroyTree(*it);
        }
    }

    Zelva::GameObject* Object2D(const char* name, const Vector3f& position,
                                Zelva::GameObject* father = nullptr)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(name, father);
        go->QueryComponentTransform()->SetLocalPosition(position);
        if (father == nullptr)
            m_Made.push_back(go);
        else
            go->SetActiveBitInternal(true);
        return go;
    }
    // A listener that hears the 2D messages sent to the game object.
    void Listen(Zelva::GameObject* go, const char* tag)
    {
        go->AddComponentInternal(gotest::NewComponent(kListenerClass, tag));
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Manager().SimulateFixedStep();
    }
    int Count(const std::string& tag, const std::string& message) const
    {
        int n = 0;
        for (const Heard2D& h : Heard())
            n += h.tag == tag && h.message == message;
        return n;
    }

    std::vector<Zelva::GameObject*> m_Made;
};
} // namespace phys2dtest
