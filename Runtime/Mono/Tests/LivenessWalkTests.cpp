// The runtime library's liveness walk: objects of the filter class reached from static
// fields (through fields, arrays and cycles) or from a root are reported once each, in
// batches, up to the maximum count.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
struct LivenessReports
{
    std::vector<MonoObject*> objects;
    int batches = 0;
};

void RecordLivenessBatch(MonoObject** objects, int count, void* userData)
{
    LivenessReports& reports = *static_cast<LivenessReports*>(userData);
    ++reports.batches;
    reports.objects.insert(reports.objects.end(), objects, objects + count);
}

class LivenessWalkTest : public monotest::ScriptingFixture
{
protected:
    MonoObject* CallStatics(const char* method, const char* className = "LivenessStatics")
    {
        ScriptingInvocation invocation(
            scripting_class_get_method_from_name(ScriptClass(className), method, -1));
        return invocation.Invoke();
    }

    std::vector<MonoObject*> ReportedFromStatics(MonoClass* target)
    {
        LivenessReports reports;
        MonoLivenessState* state =
            scripting_liveness_calculation_begin(target, 100, &RecordLivenessBatch, &reports);
        scripting_liveness_calculation_from_statics(state);
        scripting_liveness_calculation_end(state);
        return reports.objects;
    }
};
} // namespace

TEST_F(LivenessWalkTest, StaticsReportEveryReachedTargetOnceAndRespectTheMaximum)
{
    MonoClass* target = ScriptClass("LivenessTarget");
    ASSERT_NE(target, nullptr);
    CallStatics("Fill");

    struct Case
    {
        uint32_t maxCount;
        size_t reported;
    };
    for (const Case& c : {Case{100, 3}, Case{2, 2}, Case{0, 0}})
    {
        LivenessReports reports;
        MonoLivenessState* state =
            scripting_liveness_calculation_begin(target, c.maxCount, &RecordLivenessBatch, &reports);
        ASSERT_NE(state, nullptr);
        scripting_liveness_calculation_from_statics(state);
        scripting_liveness_calculation_end(state);
        EXPECT_EQ(reports.objects.size(), c.reported) << c.maxCount;
        EXPECT_EQ(std::set<MonoObject*>(reports.objects.begin(), reports.objects.end()).size(), c.reported)
            << "each object once";
        for (MonoObject* object : reports.objects)
            EXPECT_EQ(gMonoFunctions.mono_object_get_class(object), target);
    }

    CallStatics("Clear");
    LivenessReports none;
    MonoLivenessState* state = scripting_liveness_calculation_begin(target, 100, &RecordLivenessBatch, &none);
    scripting_liveness_calculation_from_statics(state);
    scripting_liveness_calculation_end(state);
    EXPECT_TRUE(none.objects.empty()) << "nothing static holds a target any more";
}

TEST_F(LivenessWalkTest, ARootReportsWhatItReachesIncludingItselfAndNoFilterMeansNoWalk)
{
    MonoClass* target = ScriptClass("LivenessTarget");
    MonoObject* root = CallStatics("MakeChain");
    ASSERT_NE(root, nullptr);
    LivenessReports reports;
    MonoLivenessState* state =
        scripting_liveness_calculation_begin(target, 100, &RecordLivenessBatch, &reports);
    scripting_liveness_calculation_from_root(root, state);
    scripting_liveness_calculation_from_root(root, state); // already seen: nothing new
    scripting_liveness_calculation_end(state);
    EXPECT_EQ(reports.objects.size(), 3u) << "the root, its next and the array's element";
    EXPECT_EQ(reports.objects.front(), root);

    EXPECT_EQ(scripting_liveness_calculation_begin(nullptr, 100, &RecordLivenessBatch, &reports), nullptr);
    EXPECT_EQ(scripting_liveness_calculation_begin(target, 100, nullptr, nullptr), nullptr);
    scripting_liveness_calculation_from_statics(nullptr);
    scripting_liveness_calculation_end(nullptr);
}

// The walk reads from the assembly's tables which classes declare a static that may hold a
// reference, and looks only at those: a volatile field (a custom modifier before its type), a
// generic class instance, an interface, a multi-dimensional array, a struct's static and a
// nested class's static are each the only static of their class, and each is found.
TEST_F(LivenessWalkTest, StaticsOfEveryReferenceShapeAreFoundInTheirOwnClasses)
{
    MonoClass* target = ScriptClass("LivenessTarget");
    ASSERT_NE(target, nullptr);
    CallStatics("Clear");
    CallStatics("Fill", "LivenessShapes");
    const std::vector<MonoObject*> reported = ReportedFromStatics(target);
    EXPECT_EQ(reported.size(), 6u) << "one target behind each of the six statics";
    EXPECT_EQ(std::set<MonoObject*>(reported.begin(), reported.end()).size(), reported.size());

    CallStatics("Clear", "LivenessShapes");
    EXPECT_TRUE(ReportedFromStatics(target).empty());
}
