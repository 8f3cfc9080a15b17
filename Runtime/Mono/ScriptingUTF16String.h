#pragma once
// Managed strings and the engine's UTF-16 text: a managed string's characters borrowed for the
// duration of a call (no copy, never freed by the engine), and a managed string made from
// engine text.

#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/Mono/MonoTypes.h"

// Points `target` at the characters of `string` (a null or empty string: the empty text). The
// managed string must stay alive, and unmoved, while `target` is used: keep it on the stack of
// the internal call that received it.
void BorrowFromScriptingString(UTF16String& target, MonoString* string);

// A new managed string holding the text's code units; null for an empty text.
MonoString* UTF16StringToScripting(const UTF16String& text);
