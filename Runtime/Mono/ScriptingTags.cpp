/*
 * Turns a script's tag name into the tag manager's number, or raises a managed exception that does
 * not return.
 */
#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Mono/ScriptingObjectServices.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"

#include <cstdio>
#include <string>
#include <vector>

using Zelva::Component;
using Zelva::GameObject;

uint32_t StringToTagChecked(MonoString* name)
{
    if (name == nullptr)
        Scripting::RaiseNullException("Tag: tag name is null.");
    // The raise leaves the frame without destructors: the name is copied into a fixed buffer
    // and the engine string freed first.
    char undefined[5120];
    // Starting from the undefined tag makes a missing tag manager refuse the name just like an
    // unknown one.
    uint32_t tag = TagManager::kUndefinedTag;
    {
        const std::string utf8 = scripting_cpp_string_for(name);
        TagManager* tags = GetTagManager();
        if (tags != nullptr)
            tag = tags->StringToTag(utf8);
        // Copied for the message while the string still exists; snprintf cuts a longer name to
        // 5119 bytes and terminates it.
        std::snprintf(undefined, sizeof(undefined), "%s", utf8.c_str());
    }
    if (tag == TagManager::kUndefinedTag)
        Scripting::RaiseZelvaException("Tag: %s is not defined.", undefined);
    return tag;
}

