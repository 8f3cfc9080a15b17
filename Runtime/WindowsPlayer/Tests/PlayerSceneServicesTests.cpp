// The loaded scene's name as scripts read it, and keeping an object across scene loads.

#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/WindowsPlayer/PlayerSceneServices.h"

#include <gtest/gtest.h>

// It counts the process's kept objects: the test runs in a process of its own (its name says so).
TEST(PlayerSceneServicesTest, TheLoadedSceneIsNamedByTheBuildOrByTheBoundBundleSceneInItsOwnProcess)
{
    // Factories have to be registered before InitializeAllClasses, and the classes initialised
    // before Produce can build an object from its class ID.
    gotest::EnsureGameObjectClasses();
    classtest::UseOwnFactories<BuildSettings>();
    Object::InitializeAllClasses();
    auto* build = static_cast<BuildSettings*>(
        Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    build->scenes = {"Assets/Menu.scene", "Assets/Levels/Forest.scene"};
    build->AwakeFromLoad(kDidLoadFromDisk);
    StoreManagerInContext(ManagerContext::kBuildSettings, build);

    SceneManager& scenes = GetSceneManager();
    struct Case
    {
        int index;
        bool lateBound;
        const char* lateName;
        const char* expected;
    };
    // A valid build index wins even when a bundle scene is bound: index 1 gives "Forest", the file
    // name without folder and extension. With index -1 the bundle's name counts only while the
    // bound flag is set, and index 5 lies past the two scenes and gives an empty name.
    const Case cases[] = {
        {0, false, "", "Menu"},
        {1, true, "Bundle", "Forest"},
        {-1, true, "Bundle", "Bundle"},
        {-1, false, "Bundle", ""},
        {5, false, "", ""},
    };
    for (const Case& c : cases)
    {
        scenes.SetLoadedSceneIndex(c.index);
        scenes.SetHasLateBoundScene(c.lateBound);
        scenes.SetLateBoundSceneName(c.lateName);
        EXPECT_EQ(GetLoadedSceneName(), c.expected) << c.index;
    }

    Zelva::GameObject* go = gotest::NewGameObject("kept");
    DontDestroyOnLoad(*go);
    // An exact count of one holds only if nothing else in the process has kept an object.
    ASSERT_EQ(scenes.GetDontDestroyOnLoadIDs().size(), 1u);
    EXPECT_EQ(scenes.GetDontDestroyOnLoadIDs()[0], go->GetInstanceID());

    // The context must let go of the build settings before they are destroyed, or it would hold a
    // dangling pointer.
    StoreManagerInContext(ManagerContext::kBuildSettings, nullptr);
    Object::DestroySingleObject(go);
    Object::DestroySingleObject(build);
}
