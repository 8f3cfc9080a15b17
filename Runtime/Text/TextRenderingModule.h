#pragma once
// The text-rendering module: its registration (RegisterModule_TextRendering puts the class,
// binding, initialise and clean-up callbacks into ModuleManager's lists), the classes it
// registers (Font 128, GUIText 132, TextMesh 102), its script bindings, the ITextModule it installs and
// its frame hook (the player-loop slot kPlayerLoopTextUpdate: releases the text meshes nobody
// asked for in more than five frames). Main thread only.

#include "Runtime/Mono/ScriptBindingTable.h"

struct ClassRegistrationContext;
class ModuleManager;

extern "C" void RegisterModule_TextRendering();

void RegisterTextRenderingClasses(ClassRegistrationContext& context);
void RegisterTextRenderingBindings();
void InitializeTextRenderingModule(ModuleManager& modules);
void CleanupTextRenderingModule();
void TextRenderingFrameHook();

// The module's internal calls ("ZelvaEngine.GUIText", "TextMesh", "Font", "TextGenerator").
const BindingTable& GetTextRenderingBindingTable();
