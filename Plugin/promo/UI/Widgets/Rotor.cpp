/*
 * Each frame, Update turns the scroll position, a float counted in tiles, into poses for a fixed
 * row of slot widgets: it advances the motion, sizes the tiles, calibrates the curve when needed,
 * places the slots and then drives the captions. Pointer handlers write the same position directly
 * while a drag lasts, and Update leaves it alone until release. Release, clicks, Next and Previous
 * go through StartMotion, which picks a whole-number target and the time in which to ease towards
 * it. Tiles are looked up modulo the shown list, so the position may grow or go negative without
 * limit.
 */
#include "Plugin/promo/UI/Widgets/Rotor.h"

#include <algorithm>
#include <cmath>

#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Platform/Shell.h"
#include "Plugin/promo/UI/BaseUI.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/UI.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"

namespace nbx
{
namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kStep = 0.016f;
constexpr float kFadeIn = 0.15f;
constexpr float kFadeOut = 0.1f;
constexpr float kCaptionWait = 0.15f;

// Zero counts as positive, so the result can be used as a direction factor that is never 0.
float Sign(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

// The nearest whole number, halves away from 0.
float Nearest(float x)
{
    return Sign(x) * std::trunc(std::fabs(x) + 0.5f);
}

// The rate by which Advance slows the velocity per second. With these constants it is about
// -2.458, so one step of 0.016 s keeps about 96% of the velocity.
float Damping()
{
    const float k = 80.0f;
    const float denominator = 1.0f + k * kStep * kStep;
    return -(2.0f * k * kStep) / (denominator * denominator);
}

// Seconds on the performance counter since the first call: small values keep a float's
// resolution well below a millisecond however long the machine has been running.
float TrackerClock()
{
    static const int64_t origin = nbprv::Internal::GetPerformanceCounter();
    const int64_t frequency = nbprv::Internal::GetPerformanceFrequency();
    if (frequency <= 0)
        return 0.0f;
    // The added second keeps the time away from 0, which AddSample takes to mean that no sample
    // has been stored yet.
    return float(double(nbprv::Internal::GetPerformanceCounter() - origin) / double(frequency)) + 1.0f;
}
} // namespace

void RotateY(Matrix4& matrix, float degrees, int32_t order)
{
    const float r = degrees * 3.1415927f / 180.0f;
    Matrix4 rotation;
    // Just six elements are set below, so the others are cleared first, whatever a new Matrix4
    // holds.
    for (float& v : rotation.m)
        v = 0.0f;
    rotation.m[0] = std::cos(r);
    rotation.m[2] = -std::sin(r);
    rotation.m[5] = 1.0f;
    rotation.m[8] = std::sin(r);
    rotation.m[10] = std::cos(r);
    rotation.m[15] = 1.0f;
    matrix.Multiply(rotation, order);
}

// --- velocity tracker ----------------------------------------------------------------------------
void VelocityTracker::AddSample(const PointF& position)
{
    AddSample(position, TrackerClock());
}

// Keeps a running average of the velocity. A sample less than a millisecond after the last one is
// dropped, which keeps the divisor below from being zero or negative. The first sample takes its
// own position as the previous one and so gives a velocity of 0.
void VelocityTracker::AddSample(const PointF& position, float now)
{
    if (now - m_LastTime < 0.001f)
        return;
    m_PreviousPosition = m_Position;
    m_Position = position;
    if (m_LastTime == 0.0f)
        m_PreviousPosition = m_Position;
    const float dts = now - m_LastTime;
    const PointF instant{(m_Position.x - m_PreviousPosition.x) / dts,
                         (m_Position.y - m_PreviousPosition.y) / dts};
    // The weight follows the time passed, so the smoothing depends little on the event rate: 16 ms
    // gives a new reading 16%, and 100 ms or more replaces the average outright.
    const float weight = std::min(dts * 10.0f, 1.0f);
    m_Velocity.x += (instant.x - m_Velocity.x) * weight;
    m_Velocity.y += (instant.y - m_Velocity.y) * weight;
    m_LastTime = now;
}

// --- rotor ---------------------------------------------------------------------------------------
RotorWidget::RotorWidget(UI* ui) : Widget(ui)
{
    SetFlag(kInteractive, true);
    // The container must exist before SetSideCount, which creates slots and parents them to it.
    m_Container = new Widget(ui);
    m_Container->SetParent(this);
    SetSideCount(3);
}

RotorWidget::~RotorWidget()
{
    // m_Tiles owns the tiles; m_ShownTiles only points at some of them.
    for (Tile* tile : m_Tiles)
        delete tile;
    m_Tiles.clear();
    m_ShownTiles.clear();
    m_MissingImage.reset();
    m_ShadowImage.reset();
}

void RotorWidget::AddTile(const nb::string& id, float left, float top, float right, float bottom,
                          const std::vector<nb::string>& categories)
{
    Tile* tile = new Tile(this, id);
    m_Tiles.push_back(tile);
    // A new tile is shown whatever its categories are, until ShowCategory next rebuilds the list.
    m_ShownTiles.push_back(tile);
    tile->SetInsets(left, top, right, bottom);
    tile->SetCategories(categories);
}

void RotorWidget::AddTagDescriptor(const nb::string& tileId, const picojson::value& description,
                                   TagCreator creator)
{
    for (Tile* tile : m_Tiles)
        if (tile->GetId() == tileId)
        {
            // Moving the creator inside the loop is sound because the function returns at once.
            // With duplicate ids only the first tile gets the tag, and an unknown id is ignored.
            tile->AddTagDescriptor(description, std::move(creator));
            return;
        }
}

void RotorWidget::SetMissingTileImage(const nb::string& name)
{
    GfxContext* context = m_UI != nullptr ? m_UI->GetContext() : nullptr;
    m_MissingImage = name.empty() || context == nullptr ? nullptr : context->GetImage(name);
}

void RotorWidget::SetTileShadow(const nb::string& name, float x, float y, float width, float height)
{
    GfxContext* context = m_UI != nullptr ? m_UI->GetContext() : nullptr;
    m_ShadowImage = name.empty() || context == nullptr ? nullptr : context->GetImage(name);
    m_ShadowRect = RectF{x, y, width, height};
}

// n tiles are visible on each side of the centre, and one further slot per side covers the tile
// fading in or out. For n = 3 that makes 9 slots, matching the offsets -4 to 4 that PlaceSlots
// walks.
void RotorWidget::SetSideCount(int32_t n)
{
    n = std::max(n, 0);
    m_SideCount = n;
    m_SideCountPlusOne = n + 1;
    SetSlotCount(2 * n + 3);
}

void RotorWidget::SetSpacing(float factor)
{
    m_Spacing = factor;
    // Calibrate fits the curve to the spacing, so the next PlaceSlots has to run it again.
    ResetCalibration();
}

// The position is kept, since GetTileAt wraps it into whatever list results. Hidden tiles stay
// alive in m_Tiles.
void RotorWidget::ShowCategory(const nb::string& categoryId)
{
    m_ShownTiles.clear();
    for (Tile* tile : m_Tiles)
    {
        const std::vector<nb::string>& categories = tile->GetCategories();
        if (std::find(categories.begin(), categories.end(), categoryId) != categories.end())
            m_ShownTiles.push_back(tile);
    }
}

// Counts from the target, not from the current position, so quick calls add up: at 2.4 on the way
// to 3, another call aims for 4.
void RotorWidget::Next()
{
    ScrollTo(m_Position, m_Target + 1.0f, 0.0f);
}

void RotorWidget::Previous()
{
    ScrollTo(m_Position, m_Target - 1.0f, 0.0f);
}

void RotorWidget::ReloadTiles()
{
    for (Tile* tile : m_Tiles)
        tile->ReloadResources();
}

void RotorWidget::SetSlotCount(int32_t count)
{
    count = std::max(count, 0);
    while (int32_t(m_Slots.size()) < count)
    {
        TileWidget* slot = new TileWidget(m_UI, this);
        slot->SetParent(m_Container);
        m_Slots.push_back(slot);
    }
    // Slots removed from the row are deleted: nothing refers to them afterwards.
    while (int32_t(m_Slots.size()) > count)
    {
        TileWidget* slot = m_Slots.back();
        m_Slots.pop_back();
        // The slot lets go of its tile before it is destroyed, as the tile lives on in m_Tiles.
        slot->SetTile(nullptr, 0.0f);
        slot->Destroy();
    }
}

// --- geometry ------------------------------------------------------------------------------------
int32_t RotorWidget::GetCentreIndex() const
{
    return int32_t(Nearest(m_Position));
}

// Wraps in both directions: with 5 tiles, index -1 gives tile 4 and index 5 gives tile 0. With
// fewer tiles than slots, the same tile appears in several slots.
RotorWidget::Tile* RotorWidget::GetTileAt(int32_t index) const
{
    if (m_ShownTiles.empty())
        return nullptr;
    const int32_t count = int32_t(m_ShownTiles.size());
    int32_t k = index % count;
    if (k < 0)
        k += count;
    return m_ShownTiles[size_t(k)];
}

// Pose of a slot o tiles from the centre. t runs from 0 at the centre to 1 at the last visible
// position, where x is R away from the middle and depth is 1. Between those ends x blends a power
// curve (g) into a circular arc (q), so m_CurveExponent can change the gaps without moving the
// centre or the ends.
RotorWidget::SlotLayout RotorWidget::GetSlotLayout(float o) const
{
    const float n = float(m_SideCount);
    const float W = m_Container->GetWidth();
    const float Tw = m_TileWidth;
    const float s = Sign(o);
    const float a = std::fabs(o);
    const float A = std::trunc(a + 0.5f);
    const float fr = std::fmod(a + 0.5f, 1.0f) - 0.5f;
    const float t = m_SideCount == 0 ? 0.0f : a / n;
    const float tc = std::clamp(t, 0.0f, 1.0f);
    const float R = 0.5f * W - 0.25f * Tw;
    // The t at which the arc has moved a tile 0.45 of its width from the middle. The blend weight
    // m reaches 0.5 there and 1 at t = 1.
    const float a0 = std::asin(0.45f * Tw / R) / (kPi / 2.0f);
    const float u = a0 > t ? t / a0 : 1.0f;
    const float v = t >= a0 ? (t - a0) / (1.0f - a0) : 0.0f;
    const float m = (u + v) * 0.5f;
    // Beyond the last visible position 1 - t is negative, and a negative base with a fractional
    // exponent would give NaN, hence the absolute value.
    const float g = 1.0f - std::pow(std::fabs(1.0f - t), m_CurveExponent);
    const float q = std::sin(t * kPi / 2.0f);
    const float X = g + (q - g) * m;
    const float D = 0.2f;
    const float k = 1.0f - std::cos(t * kPi / 2.0f);
    const float nearDepth = D * k;
    const float farDepth = D + (1.0f - D) * k;
    const float Z = nearDepth + (farDepth - nearDepth) * m;

    SlotLayout layout;
    layout.x = 0.5f * W + s * X * R;
    layout.y = 0.0f;
    layout.depth = Z;
    layout.angle = s * 30.0f * tc;
    // Fading takes one tile of travel around offset n. For n = 3 the fade is 0 at 2.5, 0.5 at 3
    // and 1 from 3.5 on.
    if (A <= n - 1.0f)
        layout.fade = 0.0f;
    else if (A > n)
        layout.fade = 1.0f;
    else
        layout.fade = fr + 0.5f;
    return layout;
}

// The widest shown tile sets the common width, so a newly loaded image or another category can
// change it and make the curve fit stale. With no shown tiles the width is 0 and PlaceSlots
// refuses to run.
void RotorWidget::UpdateTileSize()
{
    m_TileHeight = GetHeight();
    float aspect = 0.0f;
    for (Tile* tile : m_ShownTiles)
        aspect = std::max(aspect, tile->GetAspect());
    m_TileWidth = m_TileHeight * aspect;
    if (m_TileWidth != m_CalibratedWidth)
        ResetCalibration();
}

// Searches for the curve exponent at which two neighbours, half a tile either side of the centre,
// just touch on screen. Slots 0 and 1 are borrowed as probes, since only the real widgets apply
// the perspective; PlaceSlots gives them their proper poses right afterwards. The result is kept
// until the tile width or spacing changes.
void RotorWidget::Calibrate()
{
    if (m_CalibratedWidth == m_TileWidth || m_Slots.size() < 2 || !(m_Container->GetWidth() > 0.0f))
        return;
    m_CalibratedWidth = m_TileWidth;
    TileWidget* slotA = m_Slots[0];
    TileWidget* slotB = m_Slots[1];
    slotA->SetSize(m_TileWidth, m_TileHeight);
    slotB->SetSize(m_TileWidth, m_TileHeight);
    m_CurveExponent = 1.0f;
    float step = 1.0f;
    for (int i = 0; i < 1000; ++i)
    {
        const SlotLayout la = GetSlotLayout(0.5f);
        const SlotLayout lb = GetSlotLayout(-0.5f);
        // Dividing by the spacing puts the probes closer together than the real slots when it is
        // above 1, so the fitted row comes out wider.
        slotA->SetPosition(la.x / m_Spacing, 0.0f);
        slotA->SetDepth(la.depth);
        slotA->SetAngle(la.angle);
        slotB->SetPosition(lb.x / m_Spacing, 0.0f);
        slotB->SetDepth(lb.depth);
        slotB->SetAngle(lb.angle);
        const float ax = slotA->LocalToGlobal(PointF{0.0f, 0.0f}).x;
        const float bx = slotB->LocalToGlobal(PointF{m_TileWidth, 0.0f}).x;
        if (std::fabs(ax - bx) < 0.01f)
            break;
        // An overlap raises the exponent, which pushes the tiles outwards. A gap goes back one
        // step and retries with half of it: 1, 2, 3 with a gap at 3 continues at 2.5.
        if (bx > ax)
        {
            m_CurveExponent += step;
        }
        else if (ax > bx)
        {
            m_CurveExponent -= step;
            step *= 0.5f;
            m_CurveExponent += step;
        }
    }
}

bool RotorWidget::PlaceSlots()
{
    if (m_Slots.empty() || m_TileWidth < 1.0f || m_TileHeight < 1.0f)
        return false;
    // The size comes first because GetSlotLayout, used by Calibrate and the loop below, reads the
    // container's width.
    m_Container->SetSize(GetContentWidth(), GetContentHeight());
    Calibrate();
    const int32_t c = GetCentreIndex();
    // The signed distance from the centre index: at position 2.3 the centre is 2 and fr is 0.3, so
    // the slot for i = 1 lies at offset 0.7.
    const float fr = Sign(m_Position) * (std::fmod(std::fabs(m_Position) + 0.5f, 1.0f) - 0.5f);
    const int32_t count = int32_t(m_Slots.size());
    for (int32_t i = -m_SideCountPlusOne; i <= m_SideCountPlusOne; ++i)
    {
        // The centre takes the last slot and the outermost tiles the first. With 9 slots, i = 0,
        // -1, 1 and 4 give 8, 7, 6 and 0.
        const int32_t index = count - 1 - (2 * std::abs(i) - (i < 0 ? 1 : 0));
        if (index < 0 || index >= count)
            continue;
        TileWidget* slot = m_Slots[size_t(index)];
        const float o = float(i) - fr;
        Tile* tile = GetTileAt(c + i);
        const SlotLayout layout = GetSlotLayout(o);
        const float w = tile != nullptr ? tile->GetAspect() * m_TileHeight : 0.0f;
        // The slot remembers the whole-number offset i, not o; FinishDrag reads it back to know
        // how many tiles a click has to scroll.
        slot->SetTile(tile, float(i));
        slot->SetPosition(layout.x - 0.5f * w, layout.y);
        slot->SetSize(w, m_TileHeight);
        slot->SetDepth(layout.depth);
        slot->SetAngle(layout.angle);
        // Fade becomes inverse alpha: 0.5 gives p = 127 and an alpha of 128.
        const int32_t p = int32_t(std::trunc(layout.fade * 255.0f));
        slot->SetColor(Color::FromBytes(255, 255, 255, uint8_t(255 + (0 - 255) * p / 255)));
    }
    return true;
}

// --- frame ---------------------------------------------------------------------------------------
bool RotorWidget::Update()
{
    if (!Widget::Update())
        return false;
    const float dt = m_UI != nullptr ? m_UI->GetFrameTime() : 0.0f;
    if (!m_Dragging)
    {
        // Time too short for a full step is carried into the next frame, and the drawn position is
        // extrapolated over it so that the row moves smoothly at any frame rate.
        m_TimeLeftOver = Advance(m_RestPosition, m_Velocity, dt + m_TimeLeftOver, AdvanceMode::kConsume);
        m_Position = m_RestPosition + m_Velocity * m_TimeLeftOver;
        // The free motion is blended into the target, with its weight rising from 0 to 1 along a
        // quarter sine. The test also keeps a zero duration out of the division.
        if (m_EaseDuration > m_EaseTime)
        {
            const float f = m_EaseTime / m_EaseDuration;
            const float w = std::sin(f * kPi / 2.0f);
            m_Position = (1.0f - w) * m_Position + w * m_Target;
            m_EaseTime += dt;
        }
        else
        {
            // Once the easing is over the row sits exactly on the target, and resetting the rest
            // position each frame discards what any remaining velocity added.
            m_Position = m_Target;
            m_RestPosition = m_Target;
        }
    }
    UpdateTileSize();
    if (PlaceSlots())
        m_Container->Show();
    else
        m_Container->Hide();
    UpdateCaptions(dt, GetCentreTile());
    Invalidate();
    return true;
}

bool RotorWidget::Draw(GfxContext& context)
{
    DrawChildren(context);
    return false;
}

// States: -1 no tile yet, 0 fading in, 1 fading out, 2 hidden and waiting, 3 fully shown.
// m_CaptionTile is the tile whose text is shown, and it changes only in -1 and 2, so an old
// caption fades out before a new one replaces it.
void RotorWidget::UpdateCaptions(float dt, Tile* c)
{
    const bool same = c == m_CaptionTile;
    switch (m_CaptionState)
    {
    case -1:
        m_CaptionTile = c;
        if (c != nullptr)
            m_CaptionState = 0;
        break;
    case 0:
        if (same)
        {
            m_CaptionTimer += dt;
            m_CaptionAlpha += dt / kFadeIn;
            if (m_CaptionTimer >= kFadeIn || m_CaptionAlpha >= 1.0f)
            {
                m_CaptionAlpha = 1.0f;
                m_CaptionState = 3;
            }
        }
        else
        {
            m_CaptionTimer = 0.0f;
            m_CaptionState = 1;
        }
        break;
    case 1:
        // The old tile came back to the centre, so its caption fades in again from its present
        // alpha.
        if (same)
        {
            m_CaptionTimer = 0.0f;
            m_CaptionState = 0;
        }
        else
        {
            m_CaptionTimer += dt;
            m_CaptionAlpha -= dt / kFadeOut;
            if (m_CaptionTimer >= kFadeOut || m_CaptionAlpha <= 0.0f)
            {
                m_CaptionAlpha = 0.0f;
                m_CaptionState = 2;
            }
        }
        break;
    case 2:
        if (same)
        {
            m_CaptionTimer += dt;
            if (m_CaptionTimer >= kCaptionWait)
            {
                m_CaptionTimer = 0.0f;
                m_CaptionState = 0;
            }
        }
        else
        {
            // Each change of centre tile restarts the wait, so tiles that pass by quickly never
            // show their captions.
            m_CaptionTimer = 0.0f;
            m_CaptionTile = c;
        }
        break;
    case 3:
        if (!same)
        {
            m_CaptionTimer = 0.0f;
            m_CaptionState = 1;
        }
        break;
    default:
        break;
    }
    LabelWidget* labels[2] = {m_TitleLabel, m_SubtitleLabel};
    for (int i = 0; i < 2; ++i)
    {
        if (labels[i] == nullptr)
            continue;
        labels[i]->SetOpacity(m_CaptionAlpha);
        // The text is set again every frame outside the fade-out, so titles that change on a
        // reload are picked up.
        if (m_CaptionTile != nullptr && m_CaptionState != 1)
            labels[i]->SetText(i == 0 ? m_CaptionTile->GetTitle() : m_CaptionTile->GetSubtitle());
    }
}

// --- motion --------------------------------------------------------------------------------------
float RotorWidget::Advance(float& p, float& v, float x, AdvanceMode mode, int32_t* steps)
{
    static const float d = Damping();
    int32_t k = 0;
    float result = 0.0f;
    if (mode == AdvanceMode::kConsume)
    {
        float left = x;
        while (left >= kStep)
        {
            left = x - float(k) * kStep;
            p = p + v * kStep;
            v = v + v * d * kStep;
            ++k;
        }
        result = left;
    }
    else
    {
        float p0 = 0.0f;
        do
        {
            p0 = p;
            p = p + v * kStep;
            v = v + v * d * kStep;
            // The step limit ends the loop even when the movement never gets down to x.
            ++k;
        } while (!(k > 1000 || std::fabs(p0 - p) <= x));
        result = float(k) * kStep;
    }
    if (steps != nullptr)
        *steps = k;
    return result;
}

void RotorWidget::ScrollTo(float from, float to, float velocity)
{
    StartMotion(from, to, Nearest(to), velocity);
}

void RotorWidget::StartMotion(float from, float to, float target, float velocity)
{
    const float d = to - from;
    const float ad = std::fabs(d);
    const bool moving = velocity != 0.0f;
    m_RestPosition = from;
    m_Target = target;
    m_EaseDuration = 0.0f;
    m_EaseTime = 0.0f;
    m_Velocity = velocity;
    // A real fling: at least half a tile dragged and at least one tile per second. Anything else
    // is settled by easing alone.
    if (ad >= 0.5f && std::fabs(velocity) >= 1.0f)
    {
        const float s = Sign(m_Velocity);
        float T = 0.0f;
        // Bounded: a velocity so large that 0.1 no longer changes it, or one lowered through 0,
        // would otherwise repeat the prediction for ever.
        for (int trial = 0; trial < 10000; ++trial)
        {
            float p = to;
            float w = m_Velocity;
            T = Advance(p, w, 0.01f, AdvanceMode::kPrediction);
            m_Target = Nearest(p);
            // Stops when the predicted end lies just short of the target, so the easing pulls
            // onwards and not back. Moving forwards, an end at 4.3 rounds to 4 and the velocity is
            // lowered; an end at 3.9 is accepted with target 4.
            if ((p - m_Target) * s < 0.0f)
                break;
            const float lowered = m_Velocity - 0.1f * s;
            if (lowered == m_Velocity || lowered * s <= 0.0f)
                break;
            m_Velocity = lowered;
        }
        m_EaseDuration = 0.5f * T;
    }
    else
    {
        m_EaseDuration = std::fabs(std::sin(ad * kPi)) * 0.35f;
        if (!moving && ad > 0.5f)
            m_EaseDuration = 0.35f;
        // A short drag still turns the row by one tile: from 2 to 2.3 rounds to 2 and becomes 3.
        // At 0.17 or less it returns to the nearest tile.
        if (0.17f < ad && ad < 0.5f)
            m_Target += Sign(d);
    }
}

// --- pointer -------------------------------------------------------------------------------------
bool RotorWidget::OnPointer(const PointF& local, int32_t button, int32_t action, int32_t device)
{
    Widget::OnPointer(local, button, action, device);
    if (button != 0)
        return false;
    // Action 0 is the press and 1 the release.
    if (action == 0)
        return BeginDrag(local);
    if (action == 1)
        return EndDrag(local);
    return false;
}

bool RotorWidget::OnPointerMove(const PointF& local)
{
    Widget::OnPointerMove(local);
    const PointF g = LocalToGlobal(local);
    if (g.x < 0.0f || g.y < 0.0f)
        return CancelDrag();
    return Drag(local);
}

bool RotorWidget::BeginDrag(const PointF& p)
{
    if (m_Dragging)
        return false;
    m_Dragging = true;
    m_PressPoint = m_LastPoint = p;
    m_Tracker.Reset();
    m_Tracker.AddSample(p);
    m_Velocity = 0.0f;
    m_ClickCandidate = true;
    m_DragStartPosition = m_Position;
    return true;
}

bool RotorWidget::Drag(const PointF& p)
{
    // Rejected points leave m_LastPoint as it was, so a later release uses the last accepted one.
    if (!m_Dragging || std::fabs(p.x) > 1000000.0f || std::fabs(p.y) > 1000000.0f)
        return false;
    TrackDrag(p);
    m_LastPoint = p;
    return true;
}

void RotorWidget::TrackDrag(const PointF& p)
{
    m_Tracker.AddSample(p);
    const float dx = p.x - m_PressPoint.x;
    const float dy = p.y - m_PressPoint.y;
    // The flag is never set again during a drag, so returning to the press point does not make it
    // a click.
    if (m_ClickCandidate && dx * dx + dy * dy > m_ClickRadius * m_ClickRadius)
        m_ClickCandidate = false;
    const float ww = GetWidth();
    if (ww != 0.0f)
    {
        // Dragging across the full width scrolls n tiles, against the pointer: with n = 3 and a
        // width of 900, 300 to the left adds 1.
        m_Position = m_DragStartPosition - dx * float(m_SideCount) / ww;
        m_RestPosition = m_Position;
    }
}

bool RotorWidget::CancelDrag()
{
    if (!m_Dragging)
        return false;
    m_ClickCandidate = false;
    // The target was not touched by the drag, so Update then takes the row where it was heading
    // before the press.
    m_Position = m_RestPosition = m_DragStartPosition;
    m_Velocity = 0.0f;
    m_Dragging = false;
    return true;
}

bool RotorWidget::EndDrag(const PointF& p)
{
    if (!m_Dragging)
        return false;
    FinishDrag(p);
    m_Dragging = false;
    return true;
}

void RotorWidget::FinishDrag(const PointF& p)
{
    m_Tracker.AddSample(p);
    const float dx = p.x - m_PressPoint.x;
    const float dy = p.y - m_PressPoint.y;
    if (m_ClickCandidate && dx * dx + dy * dy > m_ClickRadius * m_ClickRadius)
        m_ClickCandidate = false;
    m_TimeLeftOver = 0.0f;
    float v = m_Velocity;
    float r = m_Position;
    const float ww = GetWidth();
    const float n = float(m_SideCount);
    if (ww != 0.0f)
    {
        v = -m_Tracker.GetVelocity().x * n / ww;
        r = m_DragStartPosition - (m_LastPoint.x - m_PressPoint.x) * n / ww;
    }
    Widget* hovered = m_UI != nullptr ? m_UI->GetHoveredWidget() : nullptr;
    if (m_ClickCandidate && hovered != nullptr && m_Container->HasChild(hovered))
    {
        // The cast relies on the container having no children but slot widgets.
        TileWidget* slot = static_cast<TileWidget*>(hovered);
        const float o = slot->GetSlotOffset();
        ScrollTo(r, r + o, 0.0f);
        if (o == 0.0f && slot->GetTile() != nullptr)
        {
            const nbprv::Uri link = slot->GetTile()->GetLink();
            if (!link.IsEmpty())
                nbprv::Internal::OpenUrl(link.ToString(), false);
        }
    }
    else
    {
        ScrollTo(m_DragStartPosition, r, 0.5f * v);
    }
    // This must follow ScrollTo: the fling above passes the drag's start as its origin, while the
    // motion has to continue from where the row was released.
    m_Position = r;
    m_RestPosition = r;
}
} // namespace nbx
