// The navigation script classes' internal calls: the five tables in their registration order,
// their sizes, and the names that share one operation. Their behaviour is shown by a game
// script in the real player (player_navmesh_carve.sh).

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavigationModule.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Replaces the Mono function that registers internal calls with a recorder, runs the real
// registration once, and compares the recorded names and pointers with the binding tables. The
// list is global because the recorder has to be a plain function pointer and cannot carry state of
// its own. It is emptied before the run, and its order matters, since the tables are checked as
// consecutive stretches of it.
std::vector<std::pair<std::string, const void*>> gRegistered;
void RecordInternalCall(const char* name, const void* method)
{
    gRegistered.emplace_back(name, method);
}
} // namespace

TEST(NavMeshBindings, FiveTablesInOrderWithTheirAliases)
{
    auto saved = gMonoFunctions.mono_add_internal_call;
    gMonoFunctions.mono_add_internal_call = &RecordInternalCall;
    gRegistered.clear();
    RegisterNavigationBindings();
    // The real function goes back before the first check, so a failed assertion cannot leave the
    // recorder installed for other tests.
    gMonoFunctions.mono_add_internal_call = saved;

    // The counts add up to 68 + 18 + 21 + 6 + 19 = 132, the total expected below. The last prefix
    // is cut short because that table holds names of both OffMeshLink and OffMeshLinkData.
    const struct
    {
        const char* prefix;
        int count;
    } tables[] = {{"ZelvaEngine.NavMeshAgent::", 68},
                  {"ZelvaEngine.NavMesh::", 18},
                  {"ZelvaEngine.NavMeshObstacle::", 21},
                  {"ZelvaEngine.NavMeshPath::", 6},
                  {"ZelvaEngine.Off", 19}};
    std::vector<const BindingTable*> list = GetNavigationBindingTables();
    ASSERT_EQ(5u, list.size());
    ASSERT_EQ(132u, gRegistered.size());
    // This index runs on across the tables, so a call registered out of order shows up as a wrong
    // prefix.
    size_t next = 0;
    for (size_t t = 0; t < list.size(); ++t)
    {
        SCOPED_TRACE(tables[t].prefix);
        EXPECT_EQ(tables[t].count, CountBindingTable(*list[t]));
        for (int i = 0; i < tables[t].count; ++i, ++next)
        {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the name begins with the prefix.
            EXPECT_EQ(0u, gRegistered[next].first.rfind(tables[t].prefix, 0)) << gRegistered[next].first;
            EXPECT_NE(nullptr, gRegistered[next].second) << gRegistered[next].first;
        }
    }
    std::map<std::string, const void*> byName;
    // Inserting reports false for a name already present, which exposes double registration.
    for (const auto& entry : gRegistered)
        EXPECT_TRUE(byName.emplace(entry.first, entry.second).second) << "twice: " << entry.first;

    const std::pair<const char*, const char*> aliases[] = {
        {"ZelvaEngine.NavMeshAgent::SetLayerCost", "ZelvaEngine.NavMeshAgent::SetAreaCost"},
        {"ZelvaEngine.NavMeshAgent::GetLayerCost", "ZelvaEngine.NavMeshAgent::GetAreaCost"},
        {"ZelvaEngine.NavMeshAgent::get_walkableMask", "ZelvaEngine.NavMeshAgent::get_areaMask"},
        {"ZelvaEngine.NavMeshAgent::set_walkableMask", "ZelvaEngine.NavMeshAgent::set_areaMask"},
        {"ZelvaEngine.NavMesh::SetLayerCost", "ZelvaEngine.NavMesh::SetAreaCost"},
        {"ZelvaEngine.NavMesh::GetLayerCost", "ZelvaEngine.NavMesh::GetAreaCost"},
        {"ZelvaEngine.NavMesh::GetNavMeshLayerFromName", "ZelvaEngine.NavMesh::GetAreaFromName"},
        {"ZelvaEngine.NavMesh::AddOffMeshLinks", "ZelvaEngine.NavMesh::RestoreNavMesh"},
        {"ZelvaEngine.OffMeshLink::get_navMeshLayer", "ZelvaEngine.OffMeshLink::get_area"},
        {"ZelvaEngine.OffMeshLink::set_navMeshLayer", "ZelvaEngine.OffMeshLink::set_area"},
    };
    for (const auto& alias : aliases)
    {
        // Presence is checked first because indexing a map inserts a null pointer for an absent
        // name, and two absent names would then compare equal.
        ASSERT_TRUE(byName.count(alias.first) && byName.count(alias.second)) << alias.first;
        EXPECT_EQ(byName[alias.first], byName[alias.second]) << alias.first;
    }
    // Two unrelated calls must differ, or the alias checks would also pass if one pointer were
    // registered for everything.
    EXPECT_NE(byName["ZelvaEngine.NavMeshAgent::get_speed"], byName["ZelvaEngine.NavMeshAgent::get_radius"]);
    EXPECT_TRUE(byName.count("ZelvaEngine.NavMeshPath::.ctor"));
    EXPECT_TRUE(byName.count("ZelvaEngine.OffMeshLinkData::GetOffMeshLinkInternal"));
}
