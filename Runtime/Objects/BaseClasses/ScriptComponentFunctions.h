#pragma once
// What the component rules, destruction and cloning ask of the scripting bridge about
// script objects (class 114 and derived: script components and scriptable objects) and
// their script classes: the registered script of a class and its type code, names,
// derivation, the classes a script requires and the type that allows a single instance per
// game object, and the script a clone takes from its source. The bridge sits above the
// object model, so it installs its functions here when the managed runtime starts
// (SetScriptComponentFunctions). Without them no script class is known: the script checks
// find nothing to check and a script component is treated by its class ID alone.
//
// A script class is the runtime's opaque class handle, passed as void* like the script
// class of a component plan entry.

#include "Runtime/Objects/BaseClasses/ClassIDType.h"

#include <string>
#include <vector>

class Object;
namespace Zelva
{
class Component;
}

struct ScriptComponentFunctions
{
    // The registered script asset of a script class, or null.
    Object* (*findScriptForClass)(void* scriptClass);
    // The script's type code: 0 usable as a component, -1 not compiled yet, -3 the file
    // name does not match the class, -4 abstract, -5 interface, -6 generic, other
    // negative values not derived from the script component class.
    int (*scriptTypeCode)(Object* script);
    bool (*isEditorScript)(Object* script);
    // The script's name for messages.
    std::string (*scriptName)(Object* script);

    const char* (*className)(void* scriptClass);
    const char* (*classNamespace)(void* scriptClass);
    // A class counts as derived from itself.
    bool (*isDerivedFrom)(void* scriptClass, void* baseClass);
    // The classes the script class requires beside it, in declaration order (entries may
    // be null; empty when none, or when the look-up failed).
    void (*requiredComponents)(void* scriptClass, std::vector<void*>& types);
    // The class (the script class or one of its bases) of which a game object may carry
    // only one, or null.
    void* (*parentTypeDisallowingMultipleInclusion)(void* scriptClass);
    // The managed class bound to an engine class, or null.
    void* (*classIDToScriptingClass)(ClassIDType classID);
    // A script class of that name, or null.
    void* (*findScriptClassByName)(const char* name);

    // The script class of a script component, or null.
    void* (*componentScriptClass)(Zelva::Component& component);
    // The class name of a script component for messages.
    std::string (*componentScriptClassName)(Zelva::Component& component);
    // True once the script component's destruction has begun.
    bool (*isScriptComponentBeingDestroyed)(Zelva::Component& component);
    // Binds a new script component to its script (when given) or else its script class;
    // script code that runs may destroy the component.
    void (*bindScriptComponent)(Zelva::Component& component, Object* script, void* scriptClass);
    // The script of a class derived from the script component class: the registered one,
    // else one made for it at run time (as adding a component for the class does). Null for
    // any other class, which cannot be a component.
    Object* (*ensureScriptForClass)(void* scriptClass);
    // Gives a new clone of a script object (class 114 or derived) the script or script class
    // of its source and a managed instance of its own, so that the copy of the source's data
    // has fields to fill; nothing when the source has neither.
    void (*initializeCloneScript)(Object& clone, Object& source);
};

// Installs the bridge's functions (null removes them); returns the previous table.
const ScriptComponentFunctions* SetScriptComponentFunctions(const ScriptComponentFunctions* functions);
// The installed table, or null.
const ScriptComponentFunctions* GetScriptComponentFunctions();
