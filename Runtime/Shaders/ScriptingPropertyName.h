#pragma once
// The property name of a script's string argument, for the script bindings of shaders and
// materials (they link the scripting runtime; the shader runtime itself does not).

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/FastPropertyName.h"

// -1 for a null string; otherwise the ID of the string's text, converted to UTF-8 by the
// scripting runtime (the same ID PropertyNameToIDFromUTF16 gives the string's units).
inline ShaderLab::FastPropertyName ScriptingStringToPropertyName(const ICallString& text)
{
    ShaderLab::FastPropertyName name;
    if (!text.IsNull())
        name.index = PropertyNameToID(text.ToUTF8().c_str());
    return name;
}
