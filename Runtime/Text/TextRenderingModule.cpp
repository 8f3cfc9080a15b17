/*
 * Connects the text code to the engine's module manager. One C entry point hands over four
 * callbacks: two register the classes and the script bindings, one installs the module and one
 * tears it down. The installed object is a thin adapter with no state of its own, which forwards
 * ITextModule calls to free functions, a cached mesh or a font. The text mesh cache behind those
 * calls is flushed on request, on scene unload and at clean-up, and trimmed by a per-frame hook.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Foundation/Interfaces/ITextModule.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

namespace
{
class TextModule : public ITextModule
{
public:
    CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, int anchor, int alignment,
                                      float width, float tabSize, float lineSpacing, bool richText,
                                      bool pixelCorrect, ColorRGBA32 color, float sizeScale, int fontSize,
                                      int fontStyle) override
    {
        // The leading :: picks the free function. Without it the name would find this method
        // first, and the call would recurse without end.
        return ::GetCachedTextMesh(text, font, anchor, alignment, width, tabSize, lineSpacing, richText,
                                   pixelCorrect, color, sizeScale, fontSize, fontStyle);
    }
    void GetCursorPosition(Vector2f& position, const CachedTextMesh& entry, const Rectf& rect,
                           int index) override
    {
        position = entry.GetCursorPosition(rect, index);
    }
    int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect,
                                 const Vector2f& point) override
    {
        return entry.GetCursorIndexAtPosition(rect, point);
    }
    void FlushTextMeshCache() override { ::FlushTextMeshCache(); }
    int GetNumCharactersThatFitWithinWidth(Font& font, const char16_t* text, int length, float width,
                                           int size, int style) override
    {
        return font.GetNumCharactersThatFitWithinWidth(text, length, width, size, style);
    }
    void ReleaseFontData() override { ::FlushTextMeshCache(); }
};

TextModule* gTextModule = nullptr;

void RegisterFontClassWithBase()
{
    RegisterFontClass();
}

void FlushWhenScenesUnload()
{
    FlushTextMeshCache();
}
} // namespace

void RegisterTextRenderingClasses(ClassRegistrationContext&)
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the registrations and not reset at clean-up, so the classes are registered once
    // per process however often the module is started.
    s_Registered = true;
    RegisterInitializeClassCallback(Font::GetClassIDStatic(), &RegisterFontClassWithBase,
                                    &InitializeFontClass, nullptr, &CleanupFontClass);
    RegisterGUITextClass();
    RegisterTextMeshClass();
}

void RegisterTextRenderingBindings()
{
    RegisterBindingTable(GetTextRenderingBindingTable());
}

void InitializeTextRenderingModule(ModuleManager&)
{
    // A repeated initialise keeps the existing adapter instead of leaking it. After a clean-up the
    // pointer is null, so a fresh one is made and installed.
    if (gTextModule == nullptr)
        gTextModule = new TextModule();
    SetITextModule(gTextModule);
    SetPlayerLoopSlot(kPlayerLoopTextUpdate, &TextRenderingFrameHook);
    GlobalCallbacks::Get().didUnloadScene.Register(&FlushWhenScenesUnload);
}

void CleanupTextRenderingModule()
{
    delete gTextModule;
    // Nulling the pointer lets a later initialise build a new adapter, and turns the delete of a
    // second clean-up into a no-op.
    gTextModule = nullptr;
    SetITextModule(nullptr);
    ClearPlayerLoopSlot(kPlayerLoopTextUpdate, &TextRenderingFrameHook);
    FlushTextMeshCache();
}

void TextRenderingFrameHook()
{
    ReleaseUnusedTextMeshes();
}

extern "C" void RegisterModule_TextRendering()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterTextRenderingClasses);
    modules.AddRegisterICallsCallback(&RegisterTextRenderingBindings);
    modules.AddInitCallback(&InitializeTextRenderingModule);
    modules.AddCleanupAllModulesCallback(&CleanupTextRenderingModule);
}
