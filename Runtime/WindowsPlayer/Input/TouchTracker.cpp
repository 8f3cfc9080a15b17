/*
 * Turns raw touch events into per-frame touches with small reusable ids and tap counts, and turns
 * those touches into mouse input. AddTouchEvent converts the time and hands over to UpdateTouch,
 * which finds or claims a slot; FinishFrame then moves every live slot on to the next frame.
 * MergeQuickTaps compares slots against the current frame number, so it has an effect only before
 * FinishFrame advances it. SimulateMouseWithTouches writes the averaged touches to the input
 * manager and queues GUI events. Touch and key driven mouse events share one remembered button
 * state, gSimulatedMouse.
 */
#include "Runtime/WindowsPlayer/Input/TouchTracker.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"

#include <algorithm>
#include <bit>

namespace
{
// Serves twice: as the longest gap between taps that still add up, and as the time an ended touch
// is kept so that a next tap can find it.
constexpr std::int64_t kTouchNearMicroseconds = 400000;

bool IsFinishedPhase(int phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// The simulated-mouse state shared by every emitter call.
struct SimulatedMouseState
{
    // Tells SimulateMouseWithTouches which mouse buttons it may have pressed and so has to
    // release.
    int previousDownCount = 0;
    float previousAverage[2] = {0.0f, 0.0f};
    // The button states last reported to the GUI; EmitMouseEvents compares with them to find
    // presses and releases.
    bool previousLeft = false;
    bool previousRight = false;
};
SimulatedMouseState gSimulatedMouse;

// An empty slot has id -1 and a finished phase, so the checks for live touches pass it by.
void ResetTouchSlot(Touch& touch)
{
    touch = Touch{};
    touch.id = -1;
    touch.phase = kTouchCanceled;
    touch.pressure = 1.0f;
    touch.maximumPressure = 1.0f;
}

InputEvent MakeTouchPointerEvent(InputManager& input, const TouchTracker* touches)
{
    InputEvent event;
    float x = 0.0f, y = 0.0f, dx = 0.0f, dy = 0.0f;
    input.GetMousePosition(x, y);
    input.GetMouseDelta(dx, dy);
    ScreenManager* screen = GetScreenManagerPtr();
    event.mousePosition[0] = x;
    // The y axis is turned over: at a screen height of 1080, y 200 becomes 880. With no screen
    // manager the height counts as 0.
    event.mousePosition[1] = (screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f) - y;
    event.delta[0] = dx;
    event.delta[1] = dy;
    event.pressure = 1.0f;
    event.clickCount = touches != nullptr ? touches->GetLargestDownTapCount() : 1;
    return event;
}

void EmitTouchButtonEvent(InputManager& input, const TouchTracker* touches, int button, bool down)
{
    InputEvent event = MakeTouchPointerEvent(input, touches);
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    event.button = button;
    GetGUIEventQueue().AddEvent(event);
    if (!down)
    {
        // A release far away, so that nothing in the GUI stays hovered.
        InputEvent away;
        away.type = InputEvent::kMouseUp;
        away.mousePosition[0] = away.mousePosition[1] = 3.4028235e38f;
        GetGUIEventQueue().AddEvent(away);
    }
}
} // namespace

TouchTracker::TouchTracker(float dpi)
{
    const double radius = static_cast<double>(dpi) * 0.4 * 0.3937009871;
    // Kept squared so that IsNear needs no square root: 96 dpi gives a radius of about 15.1,
    // stored as about 228.6.
    m_TapRadiusSquared = radius * radius;
    for (Slot& slot : m_Slots)
    {
        ResetTouchSlot(slot.touch);
        slot.timeStamp = 0;
        slot.systemId = -1;
        slot.updateFrame = slot.beginFrame = slot.pendingPhase = 0;
    }
}

void TouchTracker::AddTouchEvent(int systemId, float x, float y, int phase, std::int64_t time,
                                 std::int64_t ticksPerSecond)
{
    // Keeps the divisions below from dividing by zero.
    if (ticksPerSecond <= 0)
        return;
    // With multi-touch off, the first finger wins: while a touch is counted, only events of system
    // ids that already have a slot get through.
    if (!IsMultiTouchEnabled() && GetTouchCount() > 0)
    {
        bool known = false;
        for (const Slot& slot : m_Slots)
            known = known || (InUse(slot) && slot.systemId == systemId);
        if (!known)
            return;
    }
    // Scales to microseconds in whole numbers: at 10,000,000 ticks per second the time is divided
    // by 10, at 1,000 it is multiplied by 1,000.
    const std::int64_t microseconds =
        ticksPerSecond > 1000000 ? time / (ticksPerSecond / 1000000) : time * (1000000 / ticksPerSecond);
    UpdateTouch(systemId, x, y, phase, microseconds);
}

// Both limits are strict, and the time runs from the slot's last update, not from its beginning.
bool TouchTracker::IsNear(const Slot& slot, std::int64_t time, float x, float y) const
{
    const double dx = static_cast<double>(x) - slot.touch.position[0];
    const double dy = static_cast<double>(y) - slot.touch.position[1];
    return time - slot.timeStamp < kTouchNearMicroseconds && dx * dx + dy * dy < m_TapRadiusSquared;
}

void TouchTracker::FreeSlot(Slot& slot)
{
    if (!InUse(slot))
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    // The bit must be cleared before the reset, which overwrites the id with -1.
    m_UsedIds &= ~(1u << slot.touch.id);
    ResetTouchSlot(slot.touch);
    slot.timeStamp = 0;
    slot.systemId = -1;
    slot.updateFrame = slot.beginFrame = slot.pendingPhase = 0;
}

// Moves a touch to the lowest free id if that is below its own. With ids 0, 2 and 3 used (binary
// 1101), the touch with id 3 becomes 1 and the mask 0111. A full mask leaves the id as it is.
void TouchTracker::CompactId(Slot& slot)
{
    const std::uint32_t freeIds = ~m_UsedIds;
    if (freeIds == 0)
        return;
    const int lowest = std::countr_zero(freeIds);
    if (lowest >= slot.touch.id)
        return;
    m_UsedIds &= ~(1u << slot.touch.id);
    m_UsedIds |= 1u << lowest;
    slot.touch.id = lowest;
}

void TouchTracker::StartTouch(Slot& slot, int systemId, float x, float y, std::int64_t time, int carriedTaps)
{
    // A fresh touch carries 0 and counts as tap 1; one that continues a single tap carries 1 and
    // becomes tap 2.
    slot.touch.tapCount = carriedTaps + 1;
    slot.touch.position[0] = slot.touch.startPosition[0] = x;
    slot.touch.position[1] = slot.touch.startPosition[1] = y;
    slot.systemId = systemId;
    slot.touch.phase = kTouchBegan;
    slot.beginFrame = slot.updateFrame = m_Frame;
    slot.timeStamp = time;
    slot.touch.pressure = slot.touch.maximumPressure = 1.0f;
    CompactId(slot);
}

void TouchTracker::UpdateTouch(int systemId, float x, float y, int phase, std::int64_t time)
{
    // Ended touches whose last update is old enough are forgotten.
    for (Slot& slot : m_Slots)
        if (InUse(slot) && slot.updateFrame < m_Frame && IsFinishedPhase(slot.touch.phase) &&
            time - slot.timeStamp > kTouchNearMicroseconds)
            FreeSlot(slot);

    Slot* target = nullptr;
    int carriedTaps = 0;
    // Events other than a begin go to the live slot of their system id; should there be two, the
    // earlier is freed. A begin looks instead for a slot that finished in an earlier frame and
    // reuses it. Its taps carry over only when near: ended at 1,000,000 and begun again at
    // 1,300,000 close by, a first tap becomes tap 2.
    for (Slot& slot : m_Slots)
    {
        if (!InUse(slot) || slot.systemId != systemId)
            continue;
        const bool finished = IsFinishedPhase(slot.touch.phase) || IsFinishedPhase(slot.pendingPhase);
        if (phase != kTouchBegan)
        {
            if (!finished)
            {
                if (target != nullptr)
                    FreeSlot(*target);
                target = &slot;
            }
        }
        else if (finished && slot.updateFrame < m_Frame)
        {
            target = &slot;
            carriedTaps = IsNear(slot, time, x, y) ? slot.touch.tapCount : 0;
        }
    }

    if (target == nullptr)
    {
        // Only a begin may claim a slot, so a move or end without a live touch is dropped, as is a
        // begin when all ids or slots are taken.
        if (phase != kTouchBegan || m_UsedIds == 0xFFFFFFFFu)
            return;
        Slot* freeSlot = nullptr;
        for (Slot& slot : m_Slots)
            if (!InUse(slot))
            {
                freeSlot = &slot;
                break;
            }
        if (freeSlot == nullptr)
            return;
        const int id = std::countr_zero(~m_UsedIds);
        m_UsedIds |= 1u << id;
        freeSlot->touch.id = id;
        freeSlot->touch.deltaPosition[0] = freeSlot->touch.deltaPosition[1] = 0.0f;
        freeSlot->touch.deltaTime = 0.0f;
        freeSlot->pendingPhase = 0;
        StartTouch(*freeSlot, systemId, x, y, time, 0);
        return;
    }

    Slot& slot = *target;
    switch (phase)
    {
    case kTouchBegan:
        StartTouch(slot, systemId, x, y, time, carriedTaps);
        return;
    case kTouchMoved:
        // A resting touch counts as moved only from a step of 0.5: (0.3, 0.3) squares to 0.18 and
        // stays stationary, (0.4, 0.4) to 0.32 and moves. A touch that began this frame keeps its
        // began phase.
        if (slot.touch.phase == kTouchStationary)
        {
            const float dx = x - slot.touch.position[0], dy = y - slot.touch.position[1];
            if (dx * dx + dy * dy >= 0.25f)
                slot.touch.phase = kTouchMoved;
        }
        break;
    case kTouchEnded:
    case kTouchCanceled:
        if (slot.beginFrame == m_Frame)
            slot.pendingPhase = phase; // the scripts see it begin first
        else
            slot.touch.phase = phase;
        // A cancel takes all other live touches with it. Theirs is left pending, so FinishFrame
        // applies it, and touches that have already finished keep their own phase.
        if (phase == kTouchCanceled)
            for (Slot& other : m_Slots)
                if (&other != &slot && InUse(other) && !IsFinishedPhase(other.touch.phase) &&
                    !IsFinishedPhase(other.pendingPhase))
                    other.pendingPhase = kTouchCanceled;
        break;
    default:
        return;
    }
    const float px = slot.touch.position[0], py = slot.touch.position[1];
    // A former position of practically (0, 0) gives no delta, which leaves the old one in place.
    if (px * px + py * py > 1e-10f)
    {
        slot.touch.deltaPosition[0] = x - px;
        slot.touch.deltaPosition[1] = y - py;
    }
    slot.touch.position[0] = x;
    slot.touch.position[1] = y;
    if (slot.timeStamp != 0)
        slot.touch.deltaTime = static_cast<float>(static_cast<double>(time - slot.timeStamp) / 1000000.0);
    slot.timeStamp = time;
    slot.updateFrame = m_Frame;
}

// Live touches are stamped with the new frame, so they count even without an event; finished ones
// are not and drop out, though their slot stays for a following tap. A touch that begins and ends
// in frame 5 shows as began in 5, as ended in 6 and no longer in 7.
void TouchTracker::FinishFrame()
{
    ++m_Frame;
    for (Slot& slot : m_Slots)
    {
        if (!InUse(slot) || IsFinishedPhase(slot.touch.phase))
            continue;
        slot.touch.deltaPosition[0] = slot.touch.deltaPosition[1] = 0.0f;
        if (IsFinishedPhase(slot.pendingPhase))
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
            slot.touch.phase = kTouchStationary;
        slot.updateFrame = m_Frame;
    }
}

void TouchTracker::MergeQuickTaps()
{
    for (Slot& p : m_Slots)
    {
        if (!InUse(p) || p.beginFrame != m_Frame || p.updateFrame != m_Frame ||
            !IsFinishedPhase(p.pendingPhase) || IsFinishedPhase(p.touch.phase))
            continue;
        // Looks for a later tap of the same system id, begun in this same frame, near, still down
        // and with a higher tap count. If there is one, the earlier slot is given up and the later
        // touch may move to the id this frees.
        for (Slot& q : m_Slots)
        {
            if (&q == &p || !InUse(q) || q.beginFrame != m_Frame || q.updateFrame != m_Frame ||
                q.systemId != p.systemId || q.touch.tapCount <= p.touch.tapCount ||
                IsFinishedPhase(q.touch.phase) || IsFinishedPhase(q.pendingPhase) ||
                !IsNear(p, q.timeStamp, q.touch.position[0], q.touch.position[1]))
                continue;
            p.pendingPhase = 0;
            FreeSlot(p);
            CompactId(q);
            break;
        }
    }
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (const Slot& slot : m_Slots)
        count += InUse(slot) && slot.updateFrame == m_Frame ? 1 : 0;
    return count;
}

// Uses the same filter as GetTouchCount, so indices 0 to count - 1 succeed. The index is counted
// down only on slots that pass, and out stays untouched on failure.
bool TouchTracker::GetTouch(int index, Touch& out) const
{
    if (index < 0)
        return false;
    for (const Slot& slot : m_Slots)
        if (InUse(slot) && slot.updateFrame == m_Frame && index-- == 0)
        {
            out = slot.touch;
            return true;
        }
    return false;
}

int TouchTracker::GetDownTouchCount() const
{
    int count = 0;
    // A touch whose end is still pending counts as down, so a tap within one frame is seen as a
    // press.
    for (const Slot& slot : m_Slots)
        count += InUse(slot) && !IsFinishedPhase(slot.touch.phase) ? 1 : 0;
    return count;
}

int TouchTracker::GetLargestDownTapCount() const
{
    // Starts at 1, so that events have a click count of at least 1 even with no touch down.
    int largest = 1;
    const int down = GetDownTouchCount();
    for (int index = 0; index < down; ++index)
    {
        Touch touch;
        if (!GetTouch(index, touch))
            break;
        largest = std::max(largest, static_cast<int>(touch.tapCount));
    }
    return largest;
}

void TouchTracker::SimulateMouseWithTouches()
{
    InputManager* input = GetInputManager();
    const int down = GetDownTouchCount();
    // The setting governs the key states only; position and events below follow the touches
    // regardless. Going from two fingers to one holds button 0, releases button 1 and leaves
    // button 2 alone, as no touch had pressed it.
    if (input != nullptr && input->GetSimulateMouseWithTouches())
        for (int button = 0; button < 3; ++button)
        {
            if (button < down)
                input->SetKeyState(kMouseButtonKeyCodeBase + button, true);
            else if (button < gSimulatedMouse.previousDownCount)
                input->SetKeyState(kMouseButtonKeyCodeBase + button, false);
        }
    gSimulatedMouse.previousDownCount = down;
    const int current = GetTouchCount();
    // Guards the division by the count. Touches at (100, 200) and (300, 400) put the mouse at
    // (200, 300).
    if (current != 0 && input != nullptr)
    {
        float sum[2] = {0.0f, 0.0f};
        for (int index = 0; index < current; ++index)
        {
            Touch touch;
            GetTouch(index, touch);
            sum[0] += touch.position[0];
            sum[1] += touch.position[1];
        }
        const float average[2] = {sum[0] / static_cast<float>(current), sum[1] / static_cast<float>(current)};
        input->SetMousePosition(average[0], average[1]);
        input->SetMouseDelta(average[0] - gSimulatedMouse.previousAverage[0],
                             average[1] - gSimulatedMouse.previousAverage[1]);
        input->SetScrollDelta(0.0f, 0.0f);
        gSimulatedMouse.previousAverage[0] = average[0];
        gSimulatedMouse.previousAverage[1] = average[1];
    }
    // Comes last because it reads the mouse position and deltas written above.
    EmitMouseEvents(down > 0, down > 1, this);
}

void EmitMouseEvents(bool leftDown, bool rightDown, const TouchTracker* touches)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    float dx = 0.0f, dy = 0.0f, sx = 0.0f, sy = 0.0f;
    input->GetMouseDelta(dx, dy);
    input->GetScrollDelta(sx, sy);
    if (dx * dx + dy * dy + sx * sx + sy * sy > 1e-6f)
    {
        InputEvent event = MakeTouchPointerEvent(*input, touches);
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        // A drag needs the button down both now and at the last report, so the call that first
        // sees a press sends a move and then the button event. With both buttons dragging, the
        // right one names the event.
        if (leftDown && gSimulatedMouse.previousLeft)
            event.type = InputEvent::kMouseDrag, event.button = 0;
        if (rightDown && gSimulatedMouse.previousRight)
            event.type = InputEvent::kMouseDrag, event.button = 1;
        GetGUIEventQueue().AddEvent(event);
    }
    // Only a change is reported, so repeated calls with the same state queue no further button
    // events.
    if (leftDown != gSimulatedMouse.previousLeft)
    {
        EmitTouchButtonEvent(*input, touches, 0, leftDown);
        gSimulatedMouse.previousLeft = leftDown;
    }
    if (rightDown != gSimulatedMouse.previousRight)
    {
        EmitTouchButtonEvent(*input, touches, 1, rightDown);
        gSimulatedMouse.previousRight = rightDown;
    }
}

void EmitMouseEventsFromKeys()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    // A button that went down this frame counts even if it is no longer held, so a click shorter
    // than a frame still gives a press; the release follows once InputEndFrame has forgotten the
    // down state.
    const bool left = input->GetKey(kMouseButtonKeyCodeBase) || input->GetKeyDown(kMouseButtonKeyCodeBase);
    const bool right =
        input->GetKey(kMouseButtonKeyCodeBase + 1) || input->GetKeyDown(kMouseButtonKeyCodeBase + 1);
    EmitMouseEvents(left, right, GetInputTouchTracker());
}

void ResetSimulatedMouseState()
{
    // Queues no release for a button still remembered as down; if it is down at the next call, a
    // new press is reported.
    gSimulatedMouse = SimulatedMouseState{};
}
