// Internal calls of ZelvaEngine.Resources (loading by path from the game's resources table,
// built-in resources, unloading unused assets), TextAsset and AsyncOperation. Argument
// checks raise before any object with a destructor lives in the frame: a raise leaves the
// frame without unwinding it.

#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/SceneLoading/AssetLoadOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// MatchEntry tests this class id with IsDerivedFrom before it casts an Object to
// Zelva::GameObject. The cast is a static_cast, so without the test a texture, say, would be read
// as a game object.
constexpr int32_t kResourcesGameObjectClassID = 1;

// A resource request: the entries' objects and their dependencies, read on the loading thread.
// A path without entries gives an operation that is done at once.
AsyncOperation* CreateResourceRequestOperation(const std::string& path)
{
    // The caller owns the returned operation's reference until it passes it to WrapAsyncOperation,
    // which either stores it in the wrapper or releases it.
    return CreateResourceLoadOperation(GetResourceManager(), path);
}

// Loading by path returns only once the procedural system has no queued or running work.
void WaitForProceduralWork()
{
    // Blocks the calling thread by polling. The hooks are function pointers that may be unset, and
    // without isProcessing there is nothing to ask, so the wait ends at once.
    const PreloadManager::SubstanceHooks& hooks = PreloadManager::GetSubstanceHooks();
    if (hooks.isProcessing == nullptr)
        return;
    while (hooks.isProcessing())
    {
        // The main thread is held in this loop, so it has to drive the pending work itself through
        // update. Other threads leave that alone and just poll again.
        if (hooks.update != nullptr && Thread::CurrentThreadIsMainThread())
            hooks.update(false);
        // A short sleep between polls keeps the loop from spinning at full speed while the work
        // runs elsewhere.
        Thread::Sleep(0.001);
    }
}

// True for the class itself and for classes derived from it. The wrapper must not be null, as its
// class is read without a check; both callers test it first.
bool IsOfClass(MonoObject* wrapper, MonoClass* klass)
{
    MonoClass* own = scripting_object_get_class(wrapper);
    return own == klass || scripting_class_is_subclass_of(own, klass);
}

// The entry's object, loaded with its dependencies, as the wrapper matching the class: the
// object itself, or for a game object its first component of the type. Null when none.
MonoObject* MatchEntry(ResourceManager& resources, int32_t instanceID, MonoObject* type, MonoClass* klass)
{
    // Instance id 0 stands for no object, so nothing is looked up or read for it.
    if (instanceID == 0)
        return nullptr;
    // An object already in memory is used as it is; the persistent manager is asked to read it
    // only when the id has no live object.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    if (object == nullptr)
        return nullptr;
    // Dependencies are loaded before the wrapper is handed out, so a script does not receive an
    // object whose references are still to be read.
    resources.PreloadDependencies(instanceID);
    // The id is resolved a second time because preloading runs engine code in between; the pointer
    // from before the call is not relied on afterwards.
    object = Object::IDToPointer(instanceID);
    MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // A direct match wins over the component search: asking for GameObject itself returns the
    // object and does not reach the query below.
    if (IsOfClass(wrapper, klass))
        return wrapper;
    // Components are searched for only on game objects. A texture entry asked for as a material,
    // for example, ends here with null.
    if (!object->IsDerivedFrom(kResourcesGameObjectClassID))
        return nullptr;
    // With single set, the query's answer is one component and not an array, which is what lets it
    // be returned as this entry's match. Inactive objects are included, so an entry saved as
    // inactive can still be found.
    ScriptingComponentQuery query;
    query.gameObject = static_cast<Zelva::GameObject*>(object);
    query.type = type;
    query.single = true;
    query.includeInactive = true;
    query.typedResult = true;
    return ScriptingGetComponentsOfType(query);
}

// Returns the first entry under the path that matches the type, or null. Several entries can share
// one path, for example a texture and a sprite, and the requested type decides between them.
MonoObject* Resources_Load(MonoString* path, MonoObject* type)
{
    // This check has to stay above the string: a raise skips destructors, so a string built
    // earlier would leak its buffer.
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtype(type);
    std::string lowered = ICallString{path}.AsUTF8();
    // Lowering the path makes the lookup independent of ASCII case: "UI/Icon" and "ui/icon" search
    // for the same key. Letters outside ASCII are left to match exactly.
    ToLowerASCII(lowered);
    MonoObject* result = nullptr;
    if (ResourceManager* resources = GetResourceManager(); resources != nullptr && klass != nullptr)
    {
        const ResourceManager::Range range = resources->FindResourcesByPath(lowered);
        // The loop stops at the first match, so the order of the entries in the range decides the
        // result and later entries are not loaded.
        for (auto it = range.first; it != range.second && result == nullptr; ++it)
            result = MatchEntry(*resources, it->second.GetInstanceID(), type, klass);
    }
    // The wait also runs when nothing was found, so a null result can still take time while
    // procedural work is pending.
    WaitForProceduralWork();
    return result;
}

// Works in two passes: first it loads the matches and notes their instance ids, then, after the
// wait, it turns the ids into wrappers in a managed array.
MonoArray* Resources_LoadAll(MonoString* path, MonoObject* type)
{
    // Both arguments are checked before the string and the vector exist, since a raise would skip
    // their destructors.
    if (path == nullptr)
        Scripting::RaiseArgumentException("Input path is null.");
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtype(type);
    std::string lowered = ICallString{path}.AsUTF8();
    ToLowerASCII(lowered);
    // Ids are kept, not wrappers: a vector's heap memory is not a place the garbage collector
    // looks for references, while plain integers stay valid whatever it does.
    std::vector<int32_t> found;
    if (ResourceManager* resources = GetResourceManager(); resources != nullptr && klass != nullptr)
    {
        for (const auto& entry : resources->FindResourcesInFolder(lowered))
            if (MonoObject* wrapper = MatchEntry(*resources, entry->second.GetInstanceID(), type, klass))
                found.push_back(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    }
    WaitForProceduralWork();
    const CommonScriptingClasses* classes = GetScriptApiCommonClasses();
    MonoClass* objectClass = classes != nullptr ? classes->engineObject : nullptr;
    MonoArray* array =
        scripting_array_new(objectClass, sizeof(MonoObject*), static_cast<uint32_t>(found.size()));
    // The array's length was fixed by the first pass. An object that has gone since is read again,
    // and if that fails its slot holds null, so the result does not shrink.
    for (uint32_t i = 0; i < found.size(); ++i)
    {
        Object* object = Object::IDToPointer(found[i]);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(found[i]);
        scripting_array_set_object(array, i,
                                   object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr);
    }
    return array;
}

// Starts the load and returns a request object at once. Unlike Load it does not wait for
// procedural work.
MonoObject* Resources_LoadAsync(MonoString* path, MonoObject* type)
{
    std::string lowered = ICallString{path}.AsUTF8();
    ToLowerASCII(lowered);
    const CommonScriptingClasses* classes = GetScriptApiCommonClasses();
    MonoObject* request = WrapAsyncOperation(CreateResourceRequestOperation(lowered),
                                             classes != nullptr ? classes->resourceRequest : nullptr);
    // By now WrapAsyncOperation has released the operation, so there is nothing left to clean up
    // here.
    if (request == nullptr)
        return nullptr;
    MonoClass* requestClass = scripting_object_get_class(request);
    if (gMonoFunctions.mono_field_set_value == nullptr)
        return request;
    // The request keeps the path as the script wrote it, not the lowered copy. For a field of
    // reference type, Mono's setter takes the object pointer itself, not the address of a variable
    // holding it.
    if (MonoClassField* field = scripting_class_get_field_from_name(requestClass, "m_Path"))
        gMonoFunctions.mono_field_set_value(request, field, path);
    if (MonoClassField* field = scripting_class_get_field_from_name(requestClass, "m_Type"))
        gMonoFunctions.mono_field_set_value(request, field, type);
    return request;
}

// Finds a built-in resource by native class id and name. An empty path raises just as a null one
// does.
MonoObject* Resources_GetBuiltinResource(MonoObject* type, MonoString* path)
{
    Scripting::RaiseIfNull(type);
    if (path == nullptr || ICallString{path}.Length() == 0)
        Scripting::RaiseArgumentException("Invalid path");
    MonoClass* klass = scripting_class_from_systemtype(type);
    // A class that could not be resolved is treated like one without a native class id: both give
    // a negative number and end in null.
    const int32_t classID = klass != nullptr ? Scripting::GetClassIDOfScriptingClass(klass) : -1;
    if (classID < 0)
        return nullptr;
    std::string argumentError;
    Object* resource = GetBuiltinResource(classID, ICallString{path}.AsUTF8(), argumentError);
    MonoObject* wrapper = resource != nullptr ? Scripting::ScriptingWrapperFor(resource) : nullptr;
    // The class id is coarser than the managed class, so the wrapper is checked once more and a
    // resource of another class comes back as null.
    return wrapper != nullptr && IsOfClass(wrapper, klass) ? wrapper : nullptr;
}

MonoObject* Resources_UnloadUnusedAssets()
{
    const CommonScriptingClasses* classes = GetScriptApiCommonClasses();
    return WrapAsyncOperation(QueueUnloadUnusedAssets(true),
                              classes != nullptr ? classes->asyncOperation : nullptr);
}

// Each entry pairs a managed method's full name with the function that serves it. The call goes
// through a plain function pointer, so parameters and return type must agree with the managed
// declaration; no compiler check covers that.
#define RESOURCES_LOADING_BINDINGS(X)                                                                        \
    X("ZelvaEngine.Resources::Load", Resources_Load)                                                         \
    X("ZelvaEngine.Resources::LoadAsync", Resources_LoadAsync)                                               \
    X("ZelvaEngine.Resources::LoadAll", Resources_LoadAll)                                                   \
    X("ZelvaEngine.Resources::GetBuiltinResource", Resources_GetBuiltinResource)                             \
    X("ZelvaEngine.Resources::UnloadUnusedAssets", Resources_UnloadUnusedAssets)

// TextAsset: the text ends at its first zero byte; the bytes keep every byte.
MonoString* TextAsset_get_text(MonoObject* self)
{
    // Passing c_str() is what cuts the text: for the bytes 41 00 42 the string is "A", while
    // get_bytes returns all three.
    return scripting_string_new(ScriptingSelf<TextAsset>(self).GetScript().c_str());
}
MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const std::string& text = ScriptingSelf<TextAsset>(self).GetScript();
    const CommonScriptingClasses* classes = GetScriptApiCommonClasses();
    MonoArray* array = scripting_array_new(classes != nullptr ? classes->byte : nullptr, 1,
                                           static_cast<uint32_t>(text.size()));
    // An empty asset gives an array of length 0, where there is no element 0 to take the address
    // of, so the copy is skipped.
    if (array != nullptr && !text.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, 1), text.data(), text.size());
    return array;
}

#define TEXT_ASSET_BINDINGS(X)                                                                               \
    X("ZelvaEngine.TextAsset::get_text", TextAsset_get_text)                                                 \
    X("ZelvaEngine.TextAsset::get_bytes", TextAsset_get_bytes)

// AsyncOperation: the wrapper's native operation, raising "GetRef" without one.
AsyncOperation& OperationOf(MonoObject* self)
{
    // A null wrapper and a wrapper without a native operation end in the same exception.
    AsyncOperation* operation =
        self != nullptr ? static_cast<AsyncOperation*>(GetNativePointerOfManaged(self)) : nullptr;
    // The raise does not return, so the reference formed below is not made from null.
    if (operation == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *operation;
}
ManagedBool AsyncOperation_get_isDone(MonoObject* self)
{
    return OperationOf(self).IsDone() ? 1 : 0;
}
float AsyncOperation_get_progress(MonoObject* self)
{
    return OperationOf(self).GetProgress();
}
int32_t AsyncOperation_get_priority(MonoObject* self)
{
    return OperationOf(self).GetPriority();
}
// A negative priority is refused (logged) and 0 used, before the wrapper is looked at.
void AsyncOperation_set_priority(MonoObject* self, int32_t priority)
{
    // With -5 the error is logged and 0 is set. On a wrapper without an operation the message
    // still appears, followed by the exception from OperationOf.
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    OperationOf(self).SetPriority(priority);
}
ManagedBool AsyncOperation_get_allowSceneActivation(MonoObject* self)
{
    return OperationOf(self).GetAllowSceneActivation() ? 1 : 0;
}
void AsyncOperation_set_allowSceneActivation(MonoObject* self, ManagedBool allow)
{
    OperationOf(self).SetAllowSceneActivation(allow != 0);
}

#define ASYNC_OPERATION_STATE_BINDINGS(X)                                                                    \
    X("ZelvaEngine.AsyncOperation::get_isDone", AsyncOperation_get_isDone)                                   \
    X("ZelvaEngine.AsyncOperation::get_progress", AsyncOperation_get_progress)                               \
    X("ZelvaEngine.AsyncOperation::get_priority", AsyncOperation_get_priority)                               \
    X("ZelvaEngine.AsyncOperation::set_priority", AsyncOperation_set_priority)                               \
    X("ZelvaEngine.AsyncOperation::get_allowSceneActivation", AsyncOperation_get_allowSceneActivation)       \
    X("ZelvaEngine.AsyncOperation::set_allowSceneActivation", AsyncOperation_set_allowSceneActivation)

ZELVA_DEFINE_BINDING_TABLE(kResourcesLoadingBindings, RESOURCES_LOADING_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kTextAssetBindings, TEXT_ASSET_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAsyncOperationStateBindings, ASYNC_OPERATION_STATE_BINDINGS)
} // namespace

// Takes over the caller's reference to the operation. On success the wrapper holds it; on failure
// it is released here, so callers must not release it in either case. The operation must not be
// null, since the failure path calls Release on it.
MonoObject* WrapAsyncOperation(AsyncOperation* operation, MonoClass* klass)
{
    MonoObject* wrapper = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (wrapper == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    // This stored pointer is what OperationOf reads back when a script asks for progress or
    // priority.
    SetNativePointerOfManaged(wrapper, operation);
    return wrapper;
}

// The getters stand outside the unnamed namespace so that other files can link to them, while the
// tables themselves stay local.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetResourcesBindingTable, kResourcesLoadingBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetTextAssetBindingTable, kTextAssetBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAsyncOperationStateBindingTable, kAsyncOperationStateBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddResourcesBindingTables,
                                 {kCoreTableAsyncOperation, kAsyncOperationPlaceState,
                                  &GetAsyncOperationStateBindingTable},
                                 {kCoreTableResources, kResourcesPlaceLoading, &GetResourcesBindingTable},
                                 {kCoreTableTextAsset, 0, &GetTextAssetBindingTable})
