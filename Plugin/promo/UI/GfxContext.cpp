/*
 * Draws images, rectangles, triangles, lines and text on an IDisplay under a stack of states
 * (transform, colour, draw mode), and loads and shares the images and fonts it draws with. Text
 * waits as queued glyphs in the font renderer while shapes go straight to the display, so shape
 * calls first run FlushText to keep paint order equal to call order. That flush works only between
 * BeginFrame and EndFrame. Text calls hold m_AtlasLock; the object registry and the loads in
 * flight are kept under m_LoaderLock. Callers own the loaded objects, and the last release comes
 * back through ReleaseObject.
 */
#include "Plugin/promo/UI/GfxContext.h"

#include <algorithm>
#include <cmath>

#include "Plugin/kernel/Threading/ScopedCriticalSection.h"
#include "Plugin/promo/UI/FontRenderer.h"
#include "Plugin/promo/UI/GfxObject.h"

namespace nbx
{
static_assert(sizeof(Color) == 4 && sizeof(PointF) == 8, "drawn as packed arrays");

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;

const uint32_t* Packed(const Color* colors)
{
    return reinterpret_cast<const uint32_t*>(colors);
}
// Three points read as six floats: x, y, x, y, x, y. The counts handed to the display stay counts
// of vertices, not of floats.
const float* Packed(const PointF* points)
{
    return reinterpret_cast<const float*>(points);
}
} // namespace

std::shared_ptr<GfxContext> GfxContext::Create(IDisplay* display)
{
    // The shared pointer has to exist before Initialize, which stores it in m_Self; that is why
    // setup is not done in the constructor. If setup fails, the half-built context is destroyed
    // here and the caller gets null.
    std::shared_ptr<GfxContext> context = std::make_shared<GfxContext>();
    if (!context->Initialize(context, display))
        return nullptr;
    return context;
}

GfxContext::GfxContext() = default;

GfxContext::~GfxContext()
{
    // Both pointers are tested because the destructor also runs after an Initialize that stopped
    // early, when there may be a display but no texture yet.
    if (m_Display != nullptr && m_WhiteTexture != nullptr)
    {
        m_Display->DestroyTexture(m_WhiteTexture);
        m_WhiteTexture = nullptr;
    }
    // Released ahead of the renderer, which owns the font atlas.
    m_DebugFont.reset();
    m_FontRenderer.reset();
    // Loads still running end before the members they use go.
    m_Cancellation.CancelAndWait();
}

bool GfxContext::Initialize(const std::shared_ptr<GfxContext>& self, IDisplay* display)
{
    if (!self || display == nullptr)
        return false;
    m_Self = self;
    m_Display = display;
    m_FontRenderer = std::make_shared<FontRenderer>(this);
    // Without an atlas no text can be laid out, so the whole context counts as failed and Create
    // returns null.
    if (m_FontRenderer->GetAtlas() == nullptr)
        return false;
    // Rows of black, white, white, black: fills sample the white texel (1, 1), lines (0.5, 0).
    uint32_t pixels[16];
    for (int row = 0; row < 4; ++row)
    {
        pixels[row * 4 + 0] = Color::Black.value;
        pixels[row * 4 + 1] = Color::White.value;
        pixels[row * 4 + 2] = Color::White.value;
        pixels[row * 4 + 3] = Color::Black.value;
    }
    // The size passed is 64 bytes: sixteen texels of four bytes. A null result does not fail the
    // setup; FillRect tests for it and then draws nothing.
    m_WhiteTexture = m_Display->CreateTexture(4, 4, 0, pixels, int32_t(sizeof(pixels)));
    return true;
}

void GfxContext::BeginFrame()
{
    m_FrameOpen = true;
    // Read once per frame, so a changed display scale takes effect at the next BeginFrame.
    m_DisplayScale = m_Display->GetScale();
}

void GfxContext::EndFrame()
{
    m_FrameOpen = false;
    nbprv::ScopedCriticalSection guard(m_AtlasLock);
    // Called directly rather than through FlushText, which would return at once now that
    // m_FrameOpen is false.
    m_FontRenderer->EndFrame();
}

void GfxContext::ResetState()
{
    // Saved states stay on the stack, and m_LastDrawMode is left alone because it records what the
    // display was last told, not what the state asks for. The next ApplyDrawMode compares the two.
    m_State = State();
}

void GfxContext::PushState()
{
    m_Stack.push_back(m_State);
}

void GfxContext::PopState()
{
    // A pop without a matching push yields the default state instead of reading from an empty
    // stack.
    if (m_Stack.empty())
    {
        m_State = State();
        return;
    }
    m_State = m_Stack.back();
    m_Stack.pop_back();
}

// Multiplies the state's colour with the given one, channel by channel, in 8-bit steps.
Color GfxContext::ModulateColor(Color c) const
{
    const Color s = m_State.color;
    // The two white cases are more than a shortcut: the division below is by 256, not 255, so
    // white times white would give 255 * 255 >> 8 = 254. Returning the other colour keeps it
    // exact.
    if (s == Color::White)
        return c;
    if (c == Color::White)
        return s;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t product = ((s.value >> shift) & 0xFF) * ((c.value >> shift) & 0xFF);
        // The product is at most 65025, so after the shift it fits in eight bits and cannot spill
        // into the next channel. For example 0x80 * 0x80 = 0x4000, which gives 0x40.
        result |= (product >> 8) << shift;
    }
    return Color(result);
}

// Sends the queued glyphs to the display. It must run before a shape is drawn, or earlier text
// would appear on top of it, and before the draw mode changes, or that text would be drawn in the
// new mode. It takes m_AtlasLock itself, so call it before taking that lock.
void GfxContext::FlushText()
{
    if (!m_FrameOpen)
        return;
    nbprv::ScopedCriticalSection guard(m_AtlasLock);
    m_FontRenderer->EndFrame();
}

void GfxContext::ApplyDrawMode()
{
    // The display is told only when the mode differs from the last one sent from here, which saves
    // repeated calls. This relies on m_LastDrawMode matching the display's real mode.
    if (m_State.drawMode != m_LastDrawMode)
    {
        m_LastDrawMode = m_State.drawMode;
        m_Display->SetDrawMode(m_State.drawMode);
    }
}

// --- images --------------------------------------------------------------------------------------
void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const Point& position, Color color)
{
    // The pointer is copied, not moved, into the call: arguments are evaluated in no fixed order,
    // so a move could empty it before GetPixelRect is called on it.
    if (image)
        DrawImage(image, image->GetPixelRect(), position, color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const PointF& position, Color color)
{
    if (image)
        DrawImage(image, image->GetPixelRect(), position, color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const Rect& destination, Color color)
{
    if (image)
        DrawImage(image, image->GetPixelRect(), destination, color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const RectF& destination, Color color)
{
    if (image)
        DrawImage(image, image->GetPixelRect(), destination, color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const Point& position,
                           Color color)
{
    if (!image)
        return;
    const Rect destination{position.x, position.y, image->GetWidth(), image->GetHeight()};
    DrawImage(image, source, ToRectF(destination), color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const PointF& position,
                           Color color)
{
    if (!image)
        return;
    const RectF destination{position.x, position.y, float(image->GetWidth()), float(image->GetHeight())};
    DrawImage(image, source, destination, color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const Rect& destination,
                           Color color)
{
    // No null test is needed here, since the overload called makes it. Moving is fine because no
    // other argument reads the image.
    DrawImage(std::move(image), source, ToRectF(destination), color);
}

void GfxContext::DrawImage(std::shared_ptr<GfxImage> image, const Rect& source, const RectF& destination,
                           Color color)
{
    // An empty source must be turned away here because its width and height are divisors further
    // down.
    if (!image || source.width == 0 || source.height == 0 || destination.width == 0.0f ||
        destination.height == 0.0f)
        return;
    const Color c = ModulateColor(color);
    // An invisible image leaves before FlushText, so it does not split the queued text into more
    // draw calls.
    if (c.Alpha() == 0)
        return;
    FlushText();
    const bool opaque = !image->HasAlpha() && m_State.drawMode == 2;
    if (opaque)
    {
        // The state is saved just to change its mode for this one draw. PopState restores the
        // state but does not touch the display, so a second such image in a row finds the display
        // already in mode 0, and the switch back to 2 waits for a draw that needs it.
        PushState();
        m_State.drawMode = 0;
    }
    ApplyDrawMode();
    const RectF texels = ToRectF(source);
    // With equal sizes at the origin the placement would be the identity matrix, so the state's
    // transform can be used as it is.
    if (destination.width == float(source.width) && destination.height == float(source.height) &&
        destination.x == 0.0f && destination.y == 0.0f)
    {
        m_Display->DrawTexturedRect(image->GetTexture(), m_State.transform.m, &texels, c.value);
    }
    else
    {
        // The display draws the quad at the source's size, so the scale is destination over
        // source. A source 32 wide drawn 64 wide at x = 10 gets scale 2 and offset 10, and its
        // right edge lands at 74.
        AffineTransform placement{destination.width / float(source.width),   0.0f,          0.0f,
                                  destination.height / float(source.height), destination.x, destination.y};
        // Multiplied into a copy, so the placement does not leak into later draws.
        Matrix4 m = m_State.transform;
        m.Multiply(placement.ToMatrix(), Matrix4::kPostMultiply);
        m_Display->DrawTexturedRect(image->GetTexture(), m.m, &texels, c.value);
    }
    if (opaque)
        PopState();
}

void GfxContext::FillRect(const Rect& rect, Color color)
{
    FillRect(ToRectF(rect), color);
}

void GfxContext::FillRect(const RectF& rect, Color color)
{
    if (m_WhiteTexture == nullptr || rect.width == 0.0f || rect.height == 0.0f)
        return;
    const Color c = ModulateColor(color);
    if (c.Alpha() == 0)
        return;
    FlushText();
    ApplyDrawMode();
    // The source is one texel in size, so the quad is a unit square and the rectangle's own width
    // and height serve as the scale. For {10, 20, 200, 50} the corner (1, 1) maps to (210, 70).
    const RectF source{1.0f, 1.0f, 1.0f, 1.0f};
    if (rect.x == 0.0f && rect.y == 0.0f && rect.width == 1.0f && rect.height == 1.0f)
    {
        m_Display->DrawTexturedRect(m_WhiteTexture, m_State.transform.m, &source, c.value);
        return;
    }
    AffineTransform placement{rect.width, 0.0f, 0.0f, rect.height, rect.x, rect.y};
    Matrix4 m = m_State.transform;
    m.Multiply(placement.ToMatrix(), Matrix4::kPostMultiply);
    m_Display->DrawTexturedRect(m_WhiteTexture, m.m, &source, c.value);
}

// Takes one position, texture coordinate and colour per vertex, so the arrays must each hold count
// entries. The colours are passed on as given, without the state's colour.
void GfxContext::DrawTriangles(std::shared_ptr<GfxImage> image, const PointF* positions,
                               const PointF* texCoords, const Color* colors, int32_t count)
{
    if (!image || positions == nullptr || texCoords == nullptr || colors == nullptr || count == 0)
        return;
    FlushText();
    ApplyDrawMode();
    m_Display->DrawTriangles(image->GetTexture(), m_State.transform.m, Packed(positions), Packed(texCoords),
                             Packed(colors), count);
}

// Here count is the number of vertices in the three arrays and indexCount the number of entries in
// indices, which refer to those vertices.
void GfxContext::DrawIndexedTriangles(std::shared_ptr<GfxImage> image, const PointF* positions,
                                      const PointF* texCoords, const Color* colors, int32_t count,
                                      const int32_t* indices, int32_t indexCount)
{
    if (!image || positions == nullptr || texCoords == nullptr || colors == nullptr || count == 0 ||
        indices == nullptr || indexCount == 0)
        return;
    FlushText();
    ApplyDrawMode();
    m_Display->DrawIndexedTriangles(image->GetTexture(), m_State.transform.m, Packed(positions),
                                    Packed(texCoords), Packed(colors), count, indices, indexCount);
}

void GfxContext::DrawLine(float x0, float y0, float x1, float y1, Color color, float width)
{
    DrawLine(PointF{x0, y0}, PointF{x1, y1}, color, width);
}

void GfxContext::DrawLine(const PointF& from, const PointF& to, Color color, float width)
{
    // Built in display space and drawn with the identity matrix.
    Vec4 ends[2] = {{from.x, from.y, 0.0f, 1.0f}, {to.x, to.y, 0.0f, 1.0f}};
    // The ends are transformed here rather than by the display, so the width applied afterwards is
    // in display units and does not grow or shrink with the state's scale.
    m_State.transform.TransformPoints(ends, 2);
    for (Vec4& p : ends)
        if (p.w != 1.0f)
        {
            p.x /= p.w;
            p.y /= p.w;
        }
    // Keeps a zero or negative width from collapsing or flipping the quad.
    width = std::max(width, 0.1f);
    const PointF start{ends[0].x, ends[0].y};
    const PointF end{ends[1].x, ends[1].y};
    const PointF d{end.x - start.x, end.y - start.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Both ends can fall on the same point; the fixed direction then avoids a division by zero.
    const PointF direction = length == 0.0f ? PointF{1.0f, 0.0f} : PointF{d.x / length, d.y / length};
    const PointF h{direction.x * (width * 0.5f), direction.y * (width * 0.5f)};
    // The line's direction turned by a quarter and half the width long. From (0, 0) to (10, 0)
    // with width 2, h is (1, 0) and n is (0, 1), so the corners are (0, -1), (0, 1), (10, -1) and
    // (10, 1).
    const PointF n{-h.y, h.x};
    const PointF positions[4] = {{start.x - n.x, start.y - n.y},
                                 {start.x + n.x, start.y + n.y},
                                 {end.x - n.x, end.y - n.y},
                                 {end.x + n.x, end.y + n.y}};
    // Halfway across four columns is the border between the second and third, both white, so
    // blending neighbouring texels still gives white.
    const PointF texCoords[4] = {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}};
    const Color colors[4] = {color, color, color, color};
    // Two triangles sharing the diagonal from corner 0 to corner 3.
    const int32_t indices[6] = {0, 1, 3, 0, 3, 2};
    FlushText();
    ApplyDrawMode();
    const Matrix4 identity;
    m_Display->DrawIndexedTriangles(m_WhiteTexture, identity.m, Packed(positions), Packed(texCoords),
                                    Packed(colors), 4, indices, 6);
}

// --- text ------------------------------------------------------------------------------------------
void GfxContext::DrawText(std::shared_ptr<GfxFont> font, const nb::string& text, const TextStyle& style)
{
    DrawText(std::move(font), text, PointF{0.0f, 0.0f}, style);
}

void GfxContext::DrawText(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& position,
                          const TextStyle& style)
{
    DrawText(std::move(font), text, PointF{float(position.x), float(position.y)}, style);
}

// Text at a position is text in a box of unbounded width there (the box's height is not used).
void GfxContext::DrawText(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& position,
                          const TextStyle& style)
{
    DrawTextInRect(std::move(font), text, RectF{position.x, position.y, kLargestFloat, 0.0f}, style);
}

void GfxContext::DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& size,
                                const TextStyle& style)
{
    DrawTextInRect(std::move(font), text, RectF{0.0f, 0.0f, float(size.x), float(size.y)}, style);
}

void GfxContext::DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& size,
                                const TextStyle& style)
{
    DrawTextInRect(std::move(font), text, RectF{0.0f, 0.0f, size.x, size.y}, style);
}

void GfxContext::DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Rect& rect,
                                const TextStyle& style)
{
    DrawTextInRect(std::move(font), text, ToRectF(rect), style);
}

void GfxContext::DrawTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const RectF& rect,
                                const TextStyle& style)
{
    if (!font || text.empty())
        return;
    // Text is normally just added to the queue so that several calls go out together. A pending
    // mode change ends that batch, because the glyphs already queued belong to the old mode. The
    // flush comes before the guard since FlushText takes the same lock.
    if (IsDrawModePending())
        FlushText();
    ApplyDrawMode();
    // Font and style are settings of the one shared renderer, so setting them and using them must
    // happen under a single hold of the lock; otherwise a call on another thread could change them
    // in between.
    nbprv::ScopedCriticalSection guard(m_AtlasLock);
    m_FontRenderer->SetFont(font);
    m_FontRenderer->SetStyle(style);
    const char* first = text.data();
    const char* end = first + text.size();
    // The rectangle's width matters only for the wrapped box; a single line ignores it.
    if (style.singleLine)
        m_FontRenderer->DrawText(rect.x, rect.y, first, end);
    else
        m_FontRenderer->DrawTextBox(rect.x, rect.y, rect.width, first, end);
}

RectF GfxContext::MeasureText(std::shared_ptr<GfxFont> font, const nb::string& text, const TextStyle& style)
{
    return MeasureText(std::move(font), text, PointF{0.0f, 0.0f}, style);
}

RectF GfxContext::MeasureText(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& position,
                              const TextStyle& style)
{
    return MeasureText(std::move(font), text, PointF{float(position.x), float(position.y)}, style);
}

RectF GfxContext::MeasureText(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& position,
                              const TextStyle& style)
{
    return MeasureTextInRect(std::move(font), text, RectF{position.x, position.y, kLargestFloat, 0.0f},
                             style);
}

RectF GfxContext::MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Point& size,
                                    const TextStyle& style)
{
    return MeasureTextInRect(std::move(font), text, RectF{0.0f, 0.0f, float(size.x), float(size.y)}, style);
}

RectF GfxContext::MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const PointF& size,
                                    const TextStyle& style)
{
    return MeasureTextInRect(std::move(font), text, RectF{0.0f, 0.0f, size.x, size.y}, style);
}

RectF GfxContext::MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const Rect& rect,
                                    const TextStyle& style)
{
    return MeasureTextInRect(std::move(font), text, ToRectF(rect), style);
}

// Follows the same path as DrawTextInRect, with the same choice between one line and a wrapped
// box, so that the measurement matches what is drawn. It leaves the draw mode alone and gives an
// empty rectangle for a missing font or empty text.
RectF GfxContext::MeasureTextInRect(std::shared_ptr<GfxFont> font, const nb::string& text, const RectF& rect,
                                    const TextStyle& style)
{
    if (!font || text.empty())
        return RectF();
    nbprv::ScopedCriticalSection guard(m_AtlasLock);
    m_FontRenderer->SetFont(font);
    m_FontRenderer->SetStyle(style);
    const char* first = text.data();
    const char* end = first + text.size();
    if (style.singleLine)
        return m_FontRenderer->TextBounds(rect.x, rect.y, first, end);
    return m_FontRenderer->TextBoxBounds(rect.x, rect.y, rect.width, first, end);
}

// --- objects -----------------------------------------------------------------------------------------
BasicResourceRef<Resource> GfxContext::FindResource(const nb::string& name, Resource::Type type)
{
    BasicResourceRef<Resource> reference(name);
    // A resource of another type counts as not found. The casts in GetImage and GetFont are
    // unchecked and depend on this.
    if (!reference || reference.Get()->GetType() != type)
        return BasicResourceRef<Resource>();
    return reference;
}

// Looks for a live object first, then for a load already running, and creates a new object only if
// both fail. An empty reference gives a task that holds null.
GfxContext::ObjectTask GfxContext::LoadObject(const BasicResourceRef<Resource>& reference, bool synchronous)
{
    if (!reference)
        return ObjectTask(std::shared_ptr<GfxObject>(), m_Cancellation);
    {
        nbprv::ScopedCriticalSection guard(m_LoaderLock);
        // Part of the match below, so once a resource has a new version, objects made from the old
        // one are no longer handed out, though their owners keep them.
        const int32_t version = reference.Get()->GetVersion();
        // The entries hold plain pointers, so the registry keeps nothing alive. Reading through
        // them is valid only under this lock, because ReleaseObject removes an entry under it
        // before deleting the object.
        for (const CachedResource& cached : m_Registry)
            if (cached.reference.GetId() == reference.GetId() && cached.version == version)
            {
                // An object whose last owner is letting go right now is not handed out again.
                if (std::shared_ptr<GfxObject> object = cached.object->weak_from_this().lock())
                    return ObjectTask(object, m_Cancellation);
            }
        // Requests for a resource that is still loading share its task instead of starting a
        // second one. A synchronous request joins it too and takes its result from there.
        auto loading = m_InFlight.find(reference);
        if (loading != m_InFlight.end())
            return loading->second;
        const Resource::Type type = reference.Get()->GetType();
        if (!synchronous && (type == Resource::Type::Image || type == Resource::Type::Text))
        {
            // Stored before the job can finish: its removal takes this lock.
            ObjectTask task([this, reference] { return CreateObject(reference); }, m_Cancellation);
            m_InFlight.emplace(reference, task);
            return task;
        }
    }
    // Created on the calling thread, outside the lock (decoding and texture creation).
    return ObjectTask(CreateObject(reference), m_Cancellation);
}

// Runs either inside a loading task or on the caller's thread, and takes the lock only once the
// object is made, so slow creation does not hold up other requests.
std::shared_ptr<GfxObject> GfxContext::CreateObject(const BasicResourceRef<Resource>& reference)
{
    // Read before creation starts. If the resource changes meanwhile, the entry carries the older
    // version and the next request loads again.
    const int32_t version = reference.Get()->GetVersion();
    // Runs when the last owner lets go. It holds a plain pointer to this context, which must
    // therefore still exist at that moment.
    GfxObject::Deleter deleter = [this, reference, version](GfxObject* object)
    { ReleaseObject(reference, version, object); };
    std::shared_ptr<GfxObject> object;
    const Resource::Type type = reference.Get()->GetType();
    if (type == Resource::Type::Image)
        object = GfxImage::Create(this, reference, m_Cancellation, deleter);
    else if (type == Resource::Type::Font)
        object = GfxFont::Create(this, reference, m_Cancellation, deleter);
    nbprv::ScopedCriticalSection guard(m_LoaderLock);
    // Leaving m_InFlight and entering the registry happen under one hold of the lock, so another
    // request cannot slip in between and find neither. The erase also runs when creation failed;
    // nothing is registered then, and a later request tries again.
    m_InFlight.erase(reference);
    if (object)
        m_Registry.push_back(CachedResource{reference, version, object.get()});
    return object;
}

void GfxContext::ReleaseObject(const BasicResourceRef<Resource>& reference, int32_t version,
                               GfxObject* object)
{
    {
        nbprv::ScopedCriticalSection guard(m_LoaderLock);
        m_Registry.erase(std::remove_if(m_Registry.begin(), m_Registry.end(),
                                        [&](const CachedResource& cached)
                                        {
                                            // Only this object's entry: a newer object of the
                                            // same resource may already be registered.
                                            return cached.object == object &&
                                                   cached.reference.GetId() == reference.GetId() &&
                                                   cached.version == version;
                                        }),
                         m_Registry.end());
    }
    // Deleted after the lock is released, so the object's destructor does not run while holding
    // it.
    delete object;
}

// Returns null when the name is unknown or names another type: FindResource then gives an empty
// reference, LoadObject a null object, and the cast keeps it null.
std::shared_ptr<GfxImage> GfxContext::GetImage(const nb::string& name)
{
    return std::static_pointer_cast<GfxImage>(
        LoadObject(FindResource(name, Resource::Type::Image), true).GetResult());
}

std::shared_ptr<GfxFont> GfxContext::GetFont(const nb::string& name)
{
    return std::static_pointer_cast<GfxFont>(
        LoadObject(FindResource(name, Resource::Type::Font), true).GetResult());
}

Task<std::shared_ptr<GfxImage>> GfxContext::LoadImage(const nb::string& name)
{
    // Wraps the shared task in one of the image type; the function only casts the result.
    return Task<std::shared_ptr<GfxImage>>(LoadObject(FindResource(name, Resource::Type::Image), false),
                                           [](const std::shared_ptr<GfxObject>& object)
                                           { return std::static_pointer_cast<GfxImage>(object); });
}

// Fonts are not among the types LoadObject hands to a job, so a font that is neither cached nor in
// flight is created before this call returns, and the task already has its result.
Task<std::shared_ptr<GfxFont>> GfxContext::LoadFont(const nb::string& name)
{
    return Task<std::shared_ptr<GfxFont>>(LoadObject(FindResource(name, Resource::Type::Font), false),
                                          [](const std::shared_ptr<GfxObject>& object)
                                          { return std::static_pointer_cast<GfxFont>(object); });
}

// Counts registry entries: loads in flight are not included, two versions of one resource count
// twice, and an object being released counts until its entry is removed.
size_t GfxContext::GetLiveObjectCount()
{
    nbprv::ScopedCriticalSection guard(m_LoaderLock);
    return m_Registry.size();
}

std::shared_ptr<GfxFont> GfxContext::GetDebugFont()
{
    // Made on first use and then kept by the context until its destructor.
    if (!m_DebugFont)
        m_DebugFont = GfxDebugFont::Create(this);
    return m_DebugFont;
}

nbprv::FontAtlas* GfxContext::GetFontAtlas() const
{
    // Null before Initialize has stored the renderer, which includes the time the renderer's own
    // constructor is running, and again once the destructor has released it.
    return m_FontRenderer ? m_FontRenderer->GetAtlas() : nullptr;
}
} // namespace nbx
