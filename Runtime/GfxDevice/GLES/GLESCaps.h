#pragma once
// What the driver of the OpenGL core/ES device can do: read once per context initialisation
// from the GL strings, integer limits, extension list and the requested API level into the
// process-wide capability record and its core/ES section, which every other part of the back
// end decides by. Runs on the thread that owns the current context, after the entry points
// are loaded; nothing here fails: a missing entry, extension or limit only turns a
// capability off, and an entry the driver lacks is never called.
//
// The record's five texts hold: rendererString GL_RENDERER, vendorString GL_VENDOR,
// fixedVersionString the version text ("OpenGL " put before GL_VERSION unless it starts with
// that word), driverVersionString the driver part of an ES version text (else "n/a") and
// extraString GL_VERSION itself.

#include "Runtime/GraphicsCaps/GraphicsCaps.h"

class GLESApi;

// The section of the device initialised last; published first by the detection. Null
// before any detection ran.
extern GraphicsCapsGLES* g_GraphicsCapsGLES;
// The process-wide current GL API level (the section's first field); 0 before detection.
int GetCurrentGLApiLevel();

// The main detection: fills `caps` (with its `gles` section) and the call layer's feature
// switches (`api.Features()`) for `apiLevel`, and logs the driver strings and the extension
// list to the console. The entry-point table's switches decide clamped mode and the desktop
// context flag.
void InitGLESCaps(GLESApi& api, GraphicsCaps& caps, int apiLevel);

// Which render-texture formats can be rendered to, by creating a small texture of each
// candidate format and attaching it to a framebuffer. Needs the translation tables of
// `api` (built after InitGLESCaps) and a current context.
void InitRenderTextureFormatSupportGLES(GLESApi& api, GraphicsCaps& caps);
