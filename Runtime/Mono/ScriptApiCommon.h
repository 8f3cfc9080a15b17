#pragma once
// What the script API's binding files of every module share: the scripting manager's common
// managed classes and the wrappers of objects by instance ID. Main thread only.

#include <cstdint>

struct MonoClass;
struct MonoObject;
struct CommonScriptingClasses;

// The scripting manager's frequently used managed classes; null without a scripting manager.
const CommonScriptingClasses* GetScriptApiCommonClasses();
// One of those classes (null without a scripting manager).
MonoClass* GetScriptApiCommonClass(MonoClass* CommonScriptingClasses::*member);

// The wrapper of the object with this instance ID; null for 0 or when nothing is found.
MonoObject* ScriptWrapperOfInstanceID(int32_t instanceID);
// The instance ID of the live native object behind a wrapper; 0 for null or destroyed.
int32_t ScriptLiveInstanceID(MonoObject* wrapper);
