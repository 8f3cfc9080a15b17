// Under the leak checker: the OpenGL driver and window libraries that the tests on the real
// driver load keep their allocations until the process ends.
#include "Platform/Win32/Tests/LeakSanitizerGL.h"
