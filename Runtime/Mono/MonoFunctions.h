#pragma once
// MonoFunctionTable: every embedding function of the managed runtime the engine calls,
// resolved by name from the runtime library at start-up. The engine calls the runtime only
// through gMonoFunctions; every entry is null before LoadMonoRuntime and after
// UnloadMonoRuntime. One entry is resolved under another name where the runtime has it:
// mono_add_internal_call adds internal calls without the runtime's switch of thread state
// around each call (see MonoRuntime.cpp).

#include "Runtime/Mono/MonoTypes.h"

struct MonoFunctionTable
{
#define DO_API(ret, name, params) ret(*name) params;
#include "Runtime/Mono/MonoFunctionList.h"
#undef DO_API
    // The loaded library (dlopen handle), null when none is loaded.
    void* module;
};

constexpr int kMonoFunctionCount = 211;

extern MonoFunctionTable gMonoFunctions;

// The names of the table's entries, in table order.
const char* const* GetMonoFunctionNames();
// Pointer to the entry at index (0..kMonoFunctionCount-1), for resolution and tests.
void** GetMonoFunctionSlot(int index);
