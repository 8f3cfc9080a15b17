#pragma once
// The canvas UI module: its one entry point RegisterModule_UI hands the module manager the
// class registration (CanvasRenderer 222, CanvasGroup 225, Canvas 223, in that order), the
// script bindings (none yet), the initialisation (the canvas frame hook after LateUpdate:
// the scripts' "SendWillRenderCanvases", then UpdateCanvasRecords) and the clean-up.
// Main thread only.

extern "C" void RegisterModule_UI();

// The module's class callback.
void RegisterUIClasses();
// The frame hook after LateUpdate: every listed canvas, and the nested canvases below it,
// collects its records again when asked to and applies its renderers' queued updates.
void UpdateCanvasRecords();
