// Leak-checker settings of the OpenGL tests.
#include "Platform/Win32/Tests/LeakSanitizerGL.h"
