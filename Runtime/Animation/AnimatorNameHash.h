#pragma once
// The IDs of animator parameters, states and layers named by scripts: the standard CRC-32 of
// the name's UTF-8 bytes. Names whose every UTF-16 code unit is below 128 are hashed straight
// from the units, without a UTF-8 copy; others are converted first. Both give the ID that
// CRC32OfString gives for the UTF-8 text. Any thread; no state.

#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <cstdint>

uint32_t AnimatorNameHash(const char16_t* units, size_t length);
// 0 for a null string (the empty name hashes to 0 as well).
uint32_t AnimatorNameHash(MonoString* name);
