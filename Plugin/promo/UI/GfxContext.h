#pragma once
// The immediate-mode drawing layer of the promotion UI. Every call becomes operations of the
// display: images and fills are one textured rectangle each with a per-draw matrix, lines an
// indexed quad, text glyph triangles batched by the font renderer. A drawing state (transform,
// colour, draw mode) with a stack; the draw mode reaches the display only when it changes. Used
// on the thread that renders the UI; nothing here knows the screen size.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Host/IDisplay.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Task.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/UI/GfxTypes.h"

namespace nbprv
{
struct FontAtlas;
}

namespace nbx
{
class GfxImage;
class GfxFont;
class GfxObject;

class GfxContext
{
public:
    class FontRenderer;

    struct State
    {
        Matrix4 transform;
        Color color = Color::White;
        int32_t drawMode = 2;
    };

    // Empty when the display is null or the text renderer cannot be made.
    static std::shared_ptr<GfxContext> Create(IDisplay* display);

    GfxContext();
    virtual ~GfxContext();
    GfxContext(const GfxContext&) = delete;
    GfxContext& operator=(const GfxContext&) = delete;

    virtual bool Initialize(const std::shared_ptr<GfxContext>& self, IDisplay* display);

    void BeginFrame();
    void EndFrame();
    bool IsFrameOpen() const { return m_FrameOpen; }

    // --- state ---
    void ResetState();
    void PushState();
    void PopState();
    void SetTransform(const Matrix4& transform) { m_State.transform = transform; }
    const Matrix4& GetTransform() const { return m_State.transform; }
    void ResetTransform() { m_State.transform.SetIdentity(); }
    void Translate(float x, float y) { m_State.transform.Translate(x, y, 0.0f, Matrix4::kPostMultiply); }
    void Rotate(float degrees) { m_State.transform.Rotate(degrees, Matrix4::kPostMultiply); }
    void Scale(float sx, float sy) { m_State.transform.Scale(sx, sy, 1.0f, Matrix4::kPostMultiply); }
    void MultiplyTransform(const Matrix4& m) { m_State.transform.Multiply(m, Matrix4::kPostMultiply); }
    void SetColor(Color color) { m_State.color = color; }
    void MultiplyColor(Color color) { m_State.color = ModulateColor(color); }
    Color GetColor() const { return m_State.color; }
    void SetDrawMode(int32_t mode) { m_State.drawMode = mode; }
    int32_t GetDrawMode() const { return m_State.drawMode; }
    size_t GetStateDepth() const { return m_Stack.size(); }

    // Each byte of the current colour times the argument's, >> 8; either one white gives the other.
    Color ModulateColor(Color c) const;

    // --- drawing ---
    void DrawImage(std::shared_ptr<GfxImage> image, const Point& position, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const PointF& position, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const Rect& destination, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const RectF& destination, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const Point& position, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const PointF& position, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const Rect& destination, Color color);
    void DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const RectF& destination,
                   Color color);
    void FillRect(const Rect& rect, Color color);
    void FillRect(const RectF& rect, Color color);
    void DrawTriangles(std::shared_ptr<GfxImage> image, const PointF* positions, const PointF* texCoords,
                       const Color* colors, int32_t count);
    void DrawIndexedTriangles(std::shared_ptr<GfxImage> image, const PointF* positions,
                              const PointF* texCoords, const Color* colors, int32_t count,
                              const int32_t* indices, int32_t indexCount);
    void DrawLine(const PointF& from, const PointF& to, Color color, float width);
    void DrawLine(float x0, float y0, float x1, float y1, Color color, float width);
    void DrawText(std::shared_ptr<GfxFont> font, const nb::string& text, const TextStyle& style);
    void DrawText(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& position,
                  const TextStyle& style);
    void DrawText(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& position,
                  const TextStyle& style);
    void DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& size,
                        const TextStyle& style);
    void DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& size,
                        const TextStyle& style);
    void DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Rect& rect,
                        const TextStyle& style);
    void DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const RectF& rect,
                        const TextStyle& style);

    // --- measuring (sends nothing) ---
    RectF MeasureText(std::shared_ptr<GfxFont> font, const nb::string& text, const TextStyle& style);
    RectF MeasureText(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& position,
                      const TextStyle& style);
    RectF MeasureText(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& position,
                      const TextStyle& style);
    RectF MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& size,
                            const TextStyle& style);
    RectF MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& size,
                            const TextStyle& style);
    RectF MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Rect& rect,
                            const TextStyle& style);
    RectF MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const RectF& rect,
                            const TextStyle& style);

    // --- objects ---
    // Drawing objects of package resources, shared while any user holds them: GetImage and
    // GetFont answer at once (empty for a missing resource, one of another kind or a failed
    // load); LoadImage decodes on a background job of its own (requests for a resource that is
    // loading share its task), LoadFont creates the font before returning. Objects must be
    // released before the context.
    std::shared_ptr<GfxImage> GetImage(const nb::string& name);
    std::shared_ptr<GfxFont> GetFont(const nb::string& name);
    Task<std::shared_ptr<GfxImage>> LoadImage(const nb::string& name);
    Task<std::shared_ptr<GfxFont>> LoadFont(const nb::string& name);
    size_t GetLiveObjectCount();
    // The built-in debug font, made once and kept by the context.
    std::shared_ptr<GfxFont> GetDebugFont();
    nbprv::FontAtlas* GetFontAtlas() const;
    // Guards the font atlas: font registration (from any thread) and text operations.
    nbprv::CriticalSection& GetAtlasLock() { return m_AtlasLock; }
    FontRenderer* GetFontRenderer() const { return m_FontRenderer.get(); }

    IDisplay* GetDisplay() const { return m_Display; }
    float GetDisplayScale() const { return m_DisplayScale; }
    TextureHandle GetWhiteTexture() const { return m_WhiteTexture; }

private:
    using ObjectTask = Task<std::shared_ptr<GfxObject>>;
    struct CachedResource
    {
        BasicResourceRef<Resource> reference;
        int32_t version = 0;
        GfxObject* object = nullptr; // not owned
    };

    BasicResourceRef<Resource> FindResource(const nb::string& name, Resource::Type type);
    ObjectTask LoadObject(const BasicResourceRef<Resource>& reference, bool synchronous);
    std::shared_ptr<GfxObject> CreateObject(const BasicResourceRef<Resource>& reference);
    void ReleaseObject(const BasicResourceRef<Resource>& reference, int32_t version, GfxObject* object);

    void FlushText();
    bool IsDrawModePending() const { return m_State.drawMode != m_LastDrawMode; }
    void ApplyDrawMode();

    std::weak_ptr<GfxContext> m_Self;
    IDisplay* m_Display = nullptr;
    float m_DisplayScale = 1.0f;
    bool m_FrameOpen = false;
    nbprv::CriticalSection m_LoaderLock;
    CancellationToken m_Cancellation;
    std::map<BasicResourceRef<Resource>, ObjectTask> m_InFlight;
    std::vector<CachedResource> m_Registry;
    std::shared_ptr<GfxFont> m_DebugFont;
    nbprv::CriticalSection m_AtlasLock;
    State m_State;
    std::vector<State> m_Stack;
    int32_t m_LastDrawMode = 0;
    std::shared_ptr<FontRenderer> m_FontRenderer;
    TextureHandle m_WhiteTexture = nullptr;
};
} // namespace nbx
