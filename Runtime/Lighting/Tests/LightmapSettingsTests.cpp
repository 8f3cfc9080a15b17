// The lightmap manager's class: registered under its ID and name, it takes manager slot 23
// and the slot accessor finds it.

#include "Runtime/Lighting/LightmapSettings.h"

#include <gtest/gtest.h>

namespace
{
TEST(LightmapSettingsClass, FillsTheLightmapSlot)
{
    Object::StaticInitialize();
    LightmapSettings::RegisterClass();
    Object::InitializeAllClasses();
    InitializeManagerContext();
    EXPECT_EQ(Object::StringToClassID("LightmapSettings"), 157);
    EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[ManagerContext::kLightmapSettings], 157);
    EXPECT_STREQ(GetManagerClassName(ManagerContext::kLightmapSettings), "LightmapSettings");

    Object* manager = Object::Produce(157, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsDerivedFrom(LevelGameManager::GetClassIDStatic()));
    StoreManagerInContext(ManagerContext::kLightmapSettings, manager);
    EXPECT_EQ(GetLightmapSettings(), static_cast<LightmapSettings*>(manager));
    StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    Object::DestroyObjectLocked(manager);
}
} // namespace
