// Which fields of a script class are serialized, and which classes may be serialized by
// value inside their owner.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdio>
#include <cstring>

namespace
{
// Decides by a chain of early exits whether a script field is serialized: modifiers, field type,
// nesting depth and name can each refuse it before visibility and attributes are consulted.
// Refusal for depth also logs a warning, and a flag in the caller's command list keeps that to one
// per list. Whether a class may be embedded by value is a separate test on its type flags and its
// assembly.
constexpr uint32_t kFieldStatic = 0x0010;
constexpr uint32_t kFieldInitOnly = 0x0020;
constexpr uint32_t kFieldNotSerialized = 0x0080;
constexpr uint32_t kFieldAccessMask = 0x000F;
constexpr uint32_t kFieldPublic = 6;
constexpr uint32_t kTypeSerializable = 0x2000;
constexpr uint32_t kTypeAbstract = 0x0080;
constexpr uint32_t kTypeInterface = 0x0020;
constexpr int32_t kMaxSerializationDepth = 7;

// Takes ownership of info and frees it whatever the answer, so pass a freshly obtained one and
// don't use it afterwards. A null attribute class counts as not present.
bool HasAttribute(MonoCustomAttrInfo* info, MonoClass* attribute)
{
    if (info == nullptr)
        return false;
    const bool has = attribute != nullptr && gMonoFunctions.mono_custom_attrs_has_attr(info, attribute);
    gMonoFunctions.mono_custom_attrs_free(info);
    return has;
}
} // namespace

bool IsArrayOrGenericList(MonoClass* klass)
{
    if (klass == nullptr)
        return false;
    if (gMonoFunctions.mono_type_get_type(gMonoFunctions.mono_class_get_type(klass)) == kScriptTypeSZArray)
        return true;
    // The name alone would also match a script's own List`1, hence the image comparison.
    return gMonoFunctions.mono_class_get_image(klass) == gMonoFunctions.mono_get_corlib() &&
           std::strcmp(gMonoFunctions.mono_class_get_name(klass), "List`1") == 0;
}

void LogSerializationDepthExceeded(MonoClass* declaringClass)
{
    const char* nameSpace = gMonoFunctions.mono_class_get_namespace(declaringClass);
    const char* name = gMonoFunctions.mono_class_get_name(declaringClass);
    std::string fullName = nameSpace != nullptr && nameSpace[0] != '\0' ? std::string(nameSpace) + "::" + name
                                                                        : std::string(name);
    char message[1024];
    std::snprintf(
        message, sizeof(message),
        "Serialization depth limit exceeded at '%s'. There may be an object composition cycle in one or "
        "more of your serialized classes.",
        fullName.c_str());
    // Stays 0, tying the message to no script, when called off the main thread or when no manager
    // or script is found.
    int32_t instanceID = 0;
    if (Thread::CurrentThreadIsMainThread())
        if (MonoManager* manager = GetScriptingManager())
            if (MonoScript* script = manager->GetMonoScriptManager().FindRuntimeScript(declaringClass))
                instanceID = script->GetInstanceID();
    ZELVA_LOG_AT_LINE(message, 67, 1, instanceID);
}

bool IsSerializableScriptField(SerializationCommandList& list, MonoClass* declaringClass, int32_t depth,
                               ScriptFieldCandidate& candidate, const CommonScriptingClasses& common)
{
    candidate.metaFlags = 0x800;
    // A public static field, 0x0016, still has bit 0x0010 under this mask and is refused.
    if ((candidate.attributes & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (candidate.typeCode == kScriptTypeClass)
    {
        if (common.multicastDelegate != nullptr &&
            gMonoFunctions.mono_class_is_subclass_of(candidate.fieldClass, common.multicastDelegate, 1))
            return false;
        // Embedding a class in itself by value would never end. Engine objects are exempt. Longer
        // cycles, such as A holding B holding A, pass here and are stopped by the depth limit.
        if (candidate.fieldClass == gMonoFunctions.mono_field_get_parent(candidate.field) &&
            (common.engineObject == nullptr ||
             !gMonoFunctions.mono_class_is_subclass_of(candidate.fieldClass, common.engineObject, 0)))
            return false;
    }
    // Depth 7 is still accepted and 8 is not. Plain values such as an int go on to the later tests
    // at any depth, as they nest no further.
    if (depth > kMaxSerializationDepth &&
        (candidate.typeCode == kScriptTypeClass || IsArrayOrGenericList(candidate.fieldClass)))
    {
        if (!list.depthWarningGiven)
        {
            LogSerializationDepthExceeded(declaringClass);
            list.depthWarningGiven = true;
        }
        return false;
    }
    if (std::strchr(candidate.name, '.') != nullptr)
        return false;
    // Access is a number, not a set of bits, so it is compared whole: 4 shares a bit with 6 but
    // isn't public.
    if ((candidate.attributes & kFieldAccessMask) == kFieldPublic)
        return true;
    if (HasAttribute(gMonoFunctions.mono_custom_attrs_from_class(declaringClass),
                     common.serializePrivateVariables))
        return true;
    return HasAttribute(gMonoFunctions.mono_custom_attrs_from_field(declaringClass, candidate.field),
                        common.serializeField);
}

bool IsSerializableScriptClass(MonoClass* klass)
{
    if (klass == nullptr)
        return false;
    const uint32_t flags = gMonoFunctions.mono_class_get_flags(klass);
    if ((flags & kTypeSerializable) == 0 || (flags & kTypeAbstract) != 0 || (flags & kTypeInterface) != 0)
        return false;
    MonoImage* image = gMonoFunctions.mono_class_get_image(klass);
    // Core library classes are refused even when marked serializable.
    if (image == gMonoFunctions.mono_get_corlib())
        return false;
    MonoManager* manager = GetScriptingManager();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}
