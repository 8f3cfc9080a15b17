// Under the sanitizers: the managed runtime these tests start is not reported for its stack
// copies or for the allocations it keeps until the process ends.
#include "Runtime/Mono/Tests/MonoSanitizerSettings.h"
