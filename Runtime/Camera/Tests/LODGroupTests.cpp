// The LODGroup component: registration with the scene's LOD manager, a renderer listed by two
// groups, forcing levels, and the level count cut to eight.

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
template <class T> T* ProduceRegistered()
{
    gotest::EnsureGameObjectClasses();
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
    {
        T::RegisterClass();
        Object::InitializeAllClasses();
    }
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

std::vector<LOD> LevelsOf(const std::vector<std::vector<Renderer*>>& levels)
{
    std::vector<LOD> lods;
    float height = 0.6f;
    for (const std::vector<Renderer*>& renderers : levels)
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        height *= 0.5f;
        for (Renderer* renderer : renderers)
        {
            LODRenderer entry;
            entry.renderer = PPtr<Renderer>::FromInstanceID(renderer->GetInstanceID());
            lod.renderers.push_back(entry);
        }
        lods.push_back(lod);
    }
    return lods;
}

TEST(LODGroupTest, ARendererListedByTwoGroupsStaysWithTheFirstAndWarns)
{
    MeshRenderer* shared = ProduceRegistered<MeshRenderer>();
    LODGroup* first = ProduceRegistered<LODGroup>();
    LODGroup* second = ProduceRegistered<LODGroup>();
    first->SetLODs(LevelsOf({{shared}, {shared}}));
    second->SetLODs(LevelsOf({{shared}}));
    const int records = GetLODGroupManager().GetRecordCount();
    first->Register();
    EXPECT_EQ(first->GetManagerIndex(), records);
    EXPECT_EQ(shared->GetLODGroup(), first);
    int index = 0, mask = 0;
    first->GetRendererLODInfo(*shared, index, mask);
    EXPECT_EQ(mask, 3); // listed in levels 0 and 1
    logcapture::Lines().clear();
    second->Register();
    EXPECT_TRUE(
        logcapture::Has("Renderer 'MeshRenderer' is registered with more than one LODGroup ('LODGroup' and "
                        "'LODGroup')."));
    EXPECT_EQ(shared->GetLODGroup(), first);
    EXPECT_TRUE(second->GetRegisteredRenderers().empty());

    // Removing the first group's record hands its index to the second group's record.
    first->Unregister();
    EXPECT_EQ(shared->GetLODGroup(), nullptr);
    EXPECT_EQ(second->GetManagerIndex(), records);
    EXPECT_EQ(GetLODGroupManager().GetRecordCount(), records + 1);
    second->Unregister();
    EXPECT_EQ(GetLODGroupManager().GetRecordCount(), records);
    Object::DestroySingleObject(second);
    Object::DestroySingleObject(first);
    Object::DestroySingleObject(shared);
}

TEST(LODGroupTest, ForcingALevelOutsideTheGroupWarnsAndDisabledGroupsUseIndexZero)
{
    MeshRenderer* renderer = ProduceRegistered<MeshRenderer>();
    LODGroup* group = ProduceRegistered<LODGroup>();
    group->SetLODs(LevelsOf({{renderer}, {}, {}}));
    group->Register();
    logcapture::Lines().clear();
    group->ForceLOD(5);
    EXPECT_TRUE(logcapture::Has("SetLODs: Attempting to force a LOD outside the number available LODs"));
    EXPECT_EQ(GetLODGroupManager().GetRecord(group->GetManagerIndex()).forcedMask, 0);
    group->ForceLOD(1);
    EXPECT_EQ(GetLODGroupManager().GetRecord(group->GetManagerIndex()).forcedMask, 2);
    group->Unregister();

    group->SetEnabled(false);
    group->Register();
    EXPECT_EQ(group->GetManagerIndex(), 0);
    EXPECT_EQ(renderer->GetLODGroup(), group);
    group->Unregister();
    EXPECT_EQ(group->GetManagerIndex(), -1);
    Object::DestroySingleObject(group);
    Object::DestroySingleObject(renderer);
}

TEST(LODGroupTest, MoreThanEightLevelsAreCutToEight)
{
    LODGroup* group = ProduceRegistered<LODGroup>();
    group->SetLODs(std::vector<LOD>(11));
    EXPECT_EQ(group->GetLODCount(), 8);
    group->SmartReset();
    EXPECT_EQ(group->GetLODCount(), 11);
    group->CheckConsistency();
    EXPECT_EQ(group->GetLODCount(), 8);
    Object::DestroySingleObject(group);
}
} // namespace
