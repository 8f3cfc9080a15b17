/*
 * Checks that the native display list reaches the managed Display class. The test loads the Mono
 * runtime and the engine assembly by hand, without starting the player, and compares the list kept
 * on the native side with the one read back from the managed static field.
 * PassDisplayListToScripts reaches managed code only once a MonoManager with the
 * RecreateDisplayList method is stored in the manager context, so it is called both before and
 * after that.
 */
#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The managed display list: the native index of each entry of "Display.displays".
std::vector<int> ManagedDisplayIndexes(MonoClass* displayClass)
{
    // A missing field or vtable gives an empty result, which makes the caller's comparison fail
    // instead of crashing the test. Null entries are kept as -1, so the positions still match the
    // managed array.
    std::vector<int> indexes;
    MonoClassField* listField = gMonoFunctions.mono_class_get_field_from_name(displayClass, "displays");
    MonoClassField* indexField =
        gMonoFunctions.mono_class_get_field_from_name(displayClass, "m_DisplayIndex");
    MonoVTable* vtable = gMonoFunctions.mono_class_vtable(gMonoFunctions.mono_domain_get(), displayClass);
    if (listField == nullptr || indexField == nullptr || vtable == nullptr)
        return indexes;
    MonoArray* list = nullptr;
    gMonoFunctions.mono_field_static_get_value(vtable, listField, &list);
    for (uint32_t i = 0; list != nullptr && i < scripting_array_length(list); ++i)
    {
        int32_t index = -1;
        if (MonoObject* display = scripting_array_get_object(list, i))
            gMonoFunctions.mono_field_get_value(display, indexField, &index);
        indexes.push_back(index);
    }
    return indexes;
}

TEST(DisplayListScripts, TheScriptsDisplayClassGetsOneDisplayPerListedDisplay)
{
    // The test loads the runtime itself, so it is skipped in a process where one has already been
    // started or ended.
    SKIP_IF_MANAGED_RUNTIME_ENDED();
    SKIP_IF_MANAGED_RUNTIME_STARTED();
    const std::string data = ZELVA_BINDINGS_TEST_DATA;
    ASSERT_TRUE(
        LoadMonoRuntime({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono/libmono.so"));
    MonoDomain* domain = gMonoFunctions.mono_domain_get();
    MonoAssembly* engine =
        gMonoFunctions.mono_domain_assembly_open(domain, (data + "/Managed/ZelvaEngine.dll").c_str());
    ASSERT_NE(engine, nullptr);
    MonoClass* displayClass = gMonoFunctions.mono_class_from_name(
        gMonoFunctions.mono_assembly_get_image(engine), "ZelvaEngine", "Display");
    ASSERT_NE(displayClass, nullptr);

    std::vector<DisplayDevice> displays(3);
    for (DisplayDevice& display : displays)
        display.available = true;
    SetDisplaysForTests(displays, 0);

    // Without the scripting runtime's manager only the list is kept.
    PassDisplayListToScripts();
    EXPECT_EQ(GetDisplayListPassedToScripts(), (std::vector<int>{0, 1, 2}));
    EXPECT_NE(ManagedDisplayIndexes(displayClass), (std::vector<int>{0, 1, 2}));

    Object::StaticInitialize();
    shelltest::EnsureFactory<MonoManager>();
    MonoManager* manager = shelltest::Make<MonoManager>();
    ASSERT_NE(manager, nullptr);
    CommonScriptingClasses& common = manager->GetCommonClassesMutable();
    common.intptr = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_get_corlib(), "System", "IntPtr");
    // Looked up by name and by its single parameter; an overload with another number of parameters
    // would not be found.
    common.displayRecreateDisplayList.method =
        gMonoFunctions.mono_class_get_method_from_name(displayClass, "RecreateDisplayList", 1);
    ASSERT_NE(common.displayRecreateDisplayList.method, nullptr);
    StoreManagerInContext(ManagerContext::kMonoManager, manager);

    PassDisplayListToScripts();
    EXPECT_EQ(ManagedDisplayIndexes(displayClass), (std::vector<int>{0, 1, 2}));
    // Going from three displays to one shows that the managed list is replaced and not appended
    // to.
    SetDisplaysForTests({displays[0]}, 0);
    PassDisplayListToScripts();
    EXPECT_EQ(ManagedDisplayIndexes(displayClass), std::vector<int>{0});

    // The context slot is emptied before the manager is destroyed, so that it never holds a
    // pointer to a deleted object.
    StoreManagerInContext(ManagerContext::kMonoManager, nullptr);
    Object::DestroySingleObject(manager);
    SetDisplaysForTests({}, 0);
}
} // namespace
