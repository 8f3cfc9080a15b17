#pragma once
// The text module's interface as the engine and the immediate-mode GUI reach it (null when
// the text module is not part of the build). Every call runs on the main thread.
//
// The slot (GetITextModule, SetITextModule): null until the text module installs its
// implementation (as a rule from its setup callback) and null again after its clean-up. Callers
// check for null and fall back; no accessor logs. Setters run on the main thread; getters take
// no lock.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"

#include <string>
#include <string_view>

class CachedTextMesh;
class Font;

class ITextModule
{
public:
    virtual ~ITextModule() = default;
    // The cached text mesh of these settings (built on a miss); null without any font.
    virtual CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, int anchor, int alignment,
                                              float width, float tabSize, float lineSpacing, bool richText,
                                              bool pixelCorrect, ColorRGBA32 color, float sizeScale,
                                              int fontSize, int fontStyle) = 0;
    virtual void GetCursorPosition(Vector2f& position, const CachedTextMesh& entry, const Rectf& rect,
                                   int index) = 0;
    virtual int GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect,
                                         const Vector2f& point) = 0;
    virtual void FlushTextMeshCache() = 0;
    virtual int GetNumCharactersThatFitWithinWidth(Font& font, const char16_t* text, int length, float width,
                                                   int size, int style) = 0;
    // Frees the text meshes the module keeps (engine clean-up, before objects are deleted).
    virtual void ReleaseFontData() = 0;
};

ITextModule* GetITextModule();
void SetITextModule(ITextModule* value);
