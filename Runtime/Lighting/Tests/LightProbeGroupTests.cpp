// Light probe groups: their place in the global list as they are enabled, disabled and
// re-enabled, and a stored form holding only the Behaviour fields.

#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Puts groups on scene objects and reads the global list back as a vector, so one comparison
// checks membership, order and duplicates together. The list outlives a test, so the destructor
// destroys the objects still in owners; a group left listed would appear in a later test's result.
class LightProbeGroupTest : public ::testing::Test
{
protected:
    LightProbeGroupTest()
    {
        lighttest::EnsureLightingClasses();
        lighttest::UseRealFactory<LightProbeGroup>();
    }
    ~LightProbeGroupTest() override
    {
        for (Zelva::GameObject* go : owners)
            gotest::DestroyWithComponents(go);
    }
    // With activate false the group is attached and enabled but stays out of the list until its
    // object is activated.
    LightProbeGroup* Group(const char* name, bool activate = true)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(name);
        owners.push_back(go);
        auto* group = lighttest::NewObjectOf<LightProbeGroup>();
        go->AddComponentInternal(group);
        if (activate)
            go->Activate();
        return group;
    }
    static std::vector<LightProbeGroup*> Listed()
    {
        std::vector<LightProbeGroup*> groups;
        List<LightProbeGroup>& list = GetLightProbeGroups();
        for (ListNode<LightProbeGroup>* node = list.front(); node != list.end(); node = node->GetNext())
            groups.push_back(node->GetData());
        return groups;
    }
    // In creation order. A test that destroys an object itself must also erase it here, or the
    // destructor would destroy it a second time.
    std::vector<Zelva::GameObject*> owners;
};

TEST_F(LightProbeGroupTest, EnabledGroupsOfActiveObjectsAreListedOnceNewestFirst)
{
    EXPECT_EQ(LightProbeGroup::GetClassIDStatic(), 220);
    LightProbeGroup* a = Group("a");
    EXPECT_TRUE(a->GetEnabled()) << "a new group is enabled";
    EXPECT_EQ(a->GetClassID(), 220);
    LightProbeGroup* b = Group("b");
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{b, a}));

    // Enabling again, or adding to the list again, keeps one entry.
    a->SetEnabled(true);
    // Adding a listed group moves it to the front: {b, a} becomes {a, b}, still with two entries.
    a->AddToManager();
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{a, b}));

    // A group never enabled in the list (its object inactive) changes nothing when disabled.
    LightProbeGroup* idle = Group("idle", false);
    idle->SetEnabled(false);
    // Removal must also be harmless for a group that was never listed.
    idle->RemoveFromManager();
    EXPECT_FALSE(idle->IsListed());
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{a, b}));

    b->SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{a}));
    idle->SetEnabled(true);
    // Enabled and active are both needed: b is active but disabled and stays out, while idle now
    // has both and enters at the front.
    idle->GetGameObject().Activate();
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{idle, a}));

    // A destroyed group leaves the list.
    gotest::DestroyWithComponents(owners.front());
    owners.erase(owners.begin());
    EXPECT_EQ(Listed(), (std::vector<LightProbeGroup*>{idle}));
}

TEST_F(LightProbeGroupTest, TheStoredFormIsTheBehaviourFieldsOnly)
{
    LightProbeGroup* source = Group("stored", false);
    // Differs from the enabled state a new group starts with, so the value read back below can
    // only have come from the bytes.
    source->SetEnabled(false);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "LightProbeGroup");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // Comparing the whole vector also fails on an extra field or a changed order.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    LightProbeGroup* target = Group("loaded", false);
    ASSERT_TRUE(target->GetEnabled());
    ReadObjectFromBytes(*target, bytes, 0);
    EXPECT_FALSE(target->GetEnabled());
}
} // namespace
