// Under the sanitizers: the managed runtime's stack copies and its own allocations are not
// reported.
#include "Runtime/Mono/Tests/MonoSanitizerSettings.h"
