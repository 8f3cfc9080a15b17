#pragma once
// The property name of a script's string argument, for the script bindings of textures, shaders
// and materials (they link the scripting runtime; the texture and shader runtimes themselves do
// not need it).

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingUTF16String.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

// -1 for a null string; otherwise the ID of the string's text. The managed characters are
// read in place: fewer than 256 ASCII units are narrowed into a local buffer, any other text
// is converted to UTF-8 by the engine's converter; both give the ID that Init gives the same
// text, and -1 before the name table exists.
inline ShaderLab::FastPropertyName ScriptingStringToPropertyName(const ICallString& text)
{
    ShaderLab::FastPropertyName name;
    if (text.IsNull())
        return name;
    UTF16String units;
    BorrowFromScriptingString(units, text.str);
    // An empty managed string borrows as no characters: still the empty name.
    static const char16_t kEmpty[1] = {0};
    name.index = PropertyNameToIDFromUTF16(units.text() != nullptr ? units.text() : kEmpty, units.length());
    return name;
}
