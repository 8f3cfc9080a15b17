#pragma once
// The extension entry points of the OpenGL back ends, among them the framebuffer-object
// functions (glGenFramebuffersEXT, glBindFramebufferEXT, glFramebufferTexture2DEXT,
// glFramebufferRenderbufferEXT, glCheckFramebufferStatusEXT, glDeleteFramebuffersEXT,
// glGenRenderbuffersEXT, glBindRenderbufferEXT, glRenderbufferStorageEXT,
// glRenderbufferStorageMultisampleEXT, glDeleteRenderbuffersEXT, glBlitFramebufferEXT,
// glGenerateMipmapEXT). They are GLEW's named pointers (GLIncludes.h).

// Resolves the entry points for the context current on the calling thread: GLEW (with its
// experimental flag, so that core-profile contexts get them too) and then, for any
// framebuffer-object function GLEW left null, the driver's own look-up through the window
// layer (GLEW answers "no GLX display" over the EGL contexts a headless run has, after it
// has resolved the OpenGL functions). True when every framebuffer-object entry point above
// is there. Needs a current context; false without one.
bool LoadGLExtensionEntryPoints();
