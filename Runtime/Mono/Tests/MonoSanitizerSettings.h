#pragma once
// Sanitizer settings of the test programs that start the managed runtime (include once per
// program).
// - The runtime's collector copies and scans thread stacks with plain memory copies, which
//   read the address checker's poisoned stack guards (and the checker then fails describing
//   them): the checks of intercepted calls (memcpy, memset, string functions) are not
//   reported when the runtime library is on the stack. That includes engine code reached
//   from managed code through internal calls; its own loads and stores are still checked.
// - The runtime keeps its own allocations until the process ends (the tests start it and
//   never shut it down), so they are not reported as leaks. A program whose leak list names
//   other libraries too defines ZELVA_MONO_OWN_LEAK_LIST and lists the runtime there.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_suppressions()
{
    return "interceptor_via_lib:libmonosgen-2.0.so\n";
}
#ifndef ZELVA_MONO_OWN_LEAK_LIST
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
#endif
#endif
