// The 2D physics module's binding table: its names grouped by managed class in registration
// order, and settings calls reaching the solver through the table's functions.

#include "Runtime/Physics2D/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/Solver/SolverCommon2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace phys2dtest;

// Looks up native functions by their managed names and calls them as the script side would, then
// checks the settings object and the solver's global tunables. BindingNamed scans the table up to
// its null name and returns null for an unknown one. One test walks the whole table for its
// grouping and uniqueness, and the other casts single entries to function pointers and calls them.
const void* BindingNamed(const char* name)
{
    const BindingTable& table = GetPhysics2DBindingTable();
    for (int i = 0; table.names[i] != nullptr; ++i)
        if (std::strcmp(table.names[i], name) == 0)
            return table.functions[i];
    return nullptr;
}

TEST(Physics2DScriptBindings, TableHoldsEachClassGroupInRegistrationOrder)
{
    const BindingTable& table = GetPhysics2DBindingTable();
    std::vector<std::pair<std::string, int>> groups;
    std::set<std::string> names;
    // Names and functions are parallel arrays that share an index, and a null name marks the end.
    for (int i = 0; table.names[i] != nullptr; ++i)
    {
        const std::string name = table.names[i];
        SCOPED_TRACE(name);
        EXPECT_NE(table.functions[i], nullptr);
        EXPECT_TRUE(names.insert(name).second) << "registered twice";
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The prefix is 12 characters long, which is the offset used to cut out the class
        // name.
        ASSERT_EQ(name.rfind("ZelvaEngine.", 0), 0u);
        const size_t colons = name.find("::");
        ASSERT_NE(colons, std::string::npos);
        const std::string klass = name.substr(12, colons - 12);
        // A group opens whenever the class differs from the previous entry's, so a class split
        // into two runs would appear twice and fail the comparison.
        if (groups.empty() || groups.back().first != klass)
            groups.emplace_back(klass, 0);
        ++groups.back().second;
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"Physics2D", 64},        {"Rigidbody2D", 55},
        {"Collider2D", 15},       {"CircleCollider2D", 2},
        {"BoxCollider2D", 2},     {"EdgeCollider2D", 5},
        {"PolygonCollider2D", 8}, {"Joint2D", 4},
        {"AnchoredJoint2D", 4},   {"SpringJoint2D", 8},
        {"DistanceJoint2D", 6},   {"HingeJoint2D", 15},
        {"SliderJoint2D", 15},    {"WheelJoint2D", 9},
        {"PhysicsMaterial2D", 5}, {"ConstantForce2D", 6},
        {"Effector2D", 7},        {"AreaEffector2D", 14},
        {"PointEffector2D", 16},  {"PlatformEffector2D", 10},
        {"SurfaceEffector2D", 12}};
    EXPECT_EQ(groups, expected);
    // The group counts above add up to 282, so both must change when a binding is added or
    // removed.
    EXPECT_EQ(names.size(), 282u);
    // The two names of the frozen rotation share their functions.
    EXPECT_EQ(BindingNamed("ZelvaEngine.Rigidbody2D::get_freezeRotation"),
              BindingNamed("ZelvaEngine.Rigidbody2D::get_fixedAngle"));
}

TEST_F(Physics2DTest, SettingsCallsOfTheTableReachTheSolver)
{
    // The cast must repeat the binding's exact signature, since the compiler cannot check it
    // against an untyped pointer.
    auto setFloat = reinterpret_cast<void (*)(float)>(
        const_cast<void*>(BindingNamed("ZelvaEngine.Physics2D::set_maxAngularCorrection")));
    auto getFloat = reinterpret_cast<float (*)()>(
        const_cast<void*>(BindingNamed("ZelvaEngine.Physics2D::get_maxAngularCorrection")));
    ASSERT_NE(setFloat, nullptr);
    ASSERT_NE(getFloat, nullptr);
    setFloat(8.0f);
    EXPECT_EQ(getFloat(), 8.0f);
    // The table takes and returns degrees while the solver holds radians: 8 degrees is 0.1396 rad.
    EXPECT_EQ(g_SolverTunables2D.maxAngularCorrection, 0.13962634f);

    auto setLinear = reinterpret_cast<void (*)(float)>(
        const_cast<void*>(BindingNamed("ZelvaEngine.Physics2D::set_maxLinearCorrection")));
    // Zero is raised to the minimum of 0.0001, whereas 0.05 passes through with no unit
    // conversion.
    setLinear(0.0f);
    EXPECT_EQ(Settings().GetMaxLinearCorrection(), 0.0001f);
    setLinear(0.05f);
    EXPECT_EQ(g_SolverTunables2D.maxLinearCorrection, 0.05f);

    auto setIterations = reinterpret_cast<void (*)(int32_t)>(
        const_cast<void*>(BindingNamed("ZelvaEngine.Physics2D::set_velocityIterations")));
    auto setFlag = reinterpret_cast<void (*)(int32_t)>(
        const_cast<void*>(BindingNamed("ZelvaEngine.Physics2D::set_queriesHitTriggers")));
    setIterations(-5);
    EXPECT_EQ(Settings().GetVelocityIterations(), 1);
    // Only the low byte of a managed bool counts.
    setFlag(0x100);
    EXPECT_FALSE(Settings().GetQueriesHitTriggers());
    // 0x100 has a low byte of 0 and clears the flag that SetUp had turned on; 0x101 has a low byte
    // of 1 and sets it again.
    setFlag(0x101);
    EXPECT_TRUE(Settings().GetQueriesHitTriggers());
}
} // namespace
