#pragma once
// Tags and object texts as scripts see them: the conversion of a script's tag name into a tag
// number that refuses undefined tags, and the internal calls of the tag members of
// GameObject and Component, the tag searches, Camera.main and Object.ToString.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// The tag manager's number of the name. Raises into the script: a null-reference error
// "Tag: tag name is null." for a null string, and "Tag: <name> is not defined." for a name
// the tag manager does not know; neither returns.
uint32_t StringToTagChecked(MonoString* name);

