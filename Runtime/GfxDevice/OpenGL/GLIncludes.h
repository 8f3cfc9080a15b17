#pragma once
// The OpenGL headers of the back ends: GLEW's declarations of every entry point above
// OpenGL 1.1 (resolved by LoadGLExtensionEntryPoints) and of OpenGL 1.1 itself.

#include <GL/glew.h>
