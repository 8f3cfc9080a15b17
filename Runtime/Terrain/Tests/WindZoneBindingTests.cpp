// A wind zone's settings through its script properties, called from a C# script, and the
// property table as the core table the scripting runtime registers.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// Runs methods of the C# class WindZoneProbe against a native wind zone and compares the text they
// return, then checks the native object itself. SetUp registers the binding table before the probe
// class is looked up and makes one zone on a scene object, which TearDown destroys.
class WindZoneBindingTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        windtest::EnsureWindZones();
        monotest::ScriptingFixture::SetUp();
        RegisterBindingTable(GetWindZoneBindingTable());
        probe = ScriptClass("WindZoneProbe");
        ASSERT_NE(probe, nullptr);
        zone = windtest::NewZone("zone", Vector3f(0, 0, 0), &go);
    }
    void TearDown() override { gotest::DestroyWithComponents(go); }

    // Passes one argument to the probe's method; nullptr arrives in the script as a null
    // reference.
    std::string Call(const char* method, MonoObject* argument)
    {
        return monotest::CallForString(probe, method, {argument});
    }

    MonoClass* probe = nullptr;
    Zelva::GameObject* go = nullptr;
    WindZone* zone = nullptr;
};

TEST_F(WindZoneBindingTest, ScriptsReadAndWriteTheSettings)
{
    // The mode comes first, then settings in thousandths: 12500 is the radius 12.5 and 2000 the
    // pulse frequency 2. The getters below confirm that the writes reached the native zone.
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
    const std::vector<std::vector<const BindingTable*>> tables = GetCoreBindingTables();
    // Tables count from 0, so index 51 is the fifty-second.
    const std::vector<const BindingTable*>& parts = tables[51];
    // Compares addresses, so an equal copy of the table would not pass.
    EXPECT_NE(std::find(parts.begin(), parts.end(), &table), parts.end());
}
} // namespace
