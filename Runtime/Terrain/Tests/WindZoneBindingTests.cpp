// A wind zone's settings through its script properties, called from a C# script, and the
// property table as the core table the scripting runtime registers.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Terrain/WindZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
class WindZoneBindingTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        gotest::EnsureGameObjectClasses();
        if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
            Behaviour::RegisterClass();
        if (Object::ClassIDToRTTI(WindZone::GetClassIDStatic()) == nullptr)
            WindZone::RegisterClass();
        if (Object::RTTI* record = Object::ClassIDToRTTI(WindZone::GetClassIDStatic());
            record->factory == nullptr)
            record->factory = &WindZone::PRODUCE;
        monotest::ScriptingFixture::SetUp();
        RegisterBindingTable(GetWindZoneBindingTable());
        probe = ScriptClass("WindZoneProbe");
        ASSERT_NE(probe, nullptr);
        InitializeWindManager();
        go = gotest::NewSceneObject("zone");
        zone = static_cast<WindZone*>(
            Object::Produce(WindZone::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(zone);
        go->Activate();
    }
    void TearDown() override { gotest::DestroyWithComponents(go); }

    std::string Call(const char* method, MonoObject* argument)
    {
        MonoMethod* found = gMonoFunctions.mono_class_get_method_from_name(probe, method, 1);
        EXPECT_NE(found, nullptr) << method;
        void* arguments[1] = {argument};
        MonoException* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(found, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method << " raised";
        if (result == nullptr)
            return "<null>";
        char* text = gMonoFunctions.mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
        std::string copy = text;
        gMonoFunctions.g_free(text);
        return copy;
    }

    MonoClass* probe = nullptr;
    Zelva::GameObject* go = nullptr;
    WindZone* zone = nullptr;
};

TEST_F(WindZoneBindingTest, ScriptsReadAndWriteTheSettings)
{
    EXPECT_EQ(Call("Change", Scripting::ScriptingWrapperFor(zone)), "1 12500 -3000 250 0 2000");
    EXPECT_EQ(zone->GetMode(), kWindZoneSpherical);
    EXPECT_EQ(zone->GetRadius(), 12.5f);
    EXPECT_EQ(zone->GetWindPulseFrequency(), 2.0f);
    EXPECT_EQ(Call("NullSelf", nullptr), "NullReferenceException");
}

TEST_F(WindZoneBindingTest, TheTableIsCoreTableFiftyTwo)
{
    const BindingTable& table = GetWindZoneBindingTable();
    EXPECT_EQ(CountBindingTable(table), 12);
    AddWindZoneBindingTable();
    const std::vector<const BindingTable*>& parts = GetCoreBindingTables()[51];
    EXPECT_NE(std::find(parts.begin(), parts.end(), &table), parts.end());
}
} // namespace
