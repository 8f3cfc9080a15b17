#pragma once
// Touch contacts as the scripts see them: at most 32 at a time, each with a small stable ID,
// a phase per frame, movement and time since its last update, and a tap count that grows
// when a finger taps again quickly at the same place. Once per input poll the touches also
// drive the mouse (position, and buttons 0-2 when the input manager asks for it); the button
// changes are queued as GUI mouse events. Main thread only.

#include <cstdint>

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4
};

// The public record the script API copies (48 bytes).
struct Touch
{
    std::int32_t id;
    float position[2];
    float startPosition[2];
    float deltaPosition[2];
    float deltaTime;
    std::int32_t tapCount;
    std::int32_t phase;
    float pressure;
    float maximumPressure;
};
static_assert(sizeof(Touch) == 48, "the public touch record is 48 bytes");

class TouchTracker
{
public:
    static constexpr int kMaxTouches = 32;

    explicit TouchTracker(float dpi);
    virtual ~TouchTracker() = default;

    // One contact from the touch intake; time in ticks of ticksPerSecond.
    void AddTouchEvent(int systemId, float x, float y, int phase, std::int64_t time,
                       std::int64_t ticksPerSecond);
    // The frame end, after every frame.
    void FinishFrame();
    // A tap that began and lifted in this frame merged into a later tap of the same finger.
    void MergeQuickTaps();
    // Mouse buttons, position and events from the touches.
    void SimulateMouseWithTouches();

    // Touches updated in the current frame.
    int GetTouchCount() const;
    bool GetTouch(int index, Touch& out) const;
    // Touches neither ended nor canceled.
    int GetDownTouchCount() const;
    bool IsMultiTouchEnabled() const { return m_MultiTouchEnabled && !m_MultiTouchUnsupported; }
    void SetMultiTouchEnabled(bool enabled) { m_MultiTouchEnabled = enabled && !m_MultiTouchUnsupported; }
    int GetFrame() const { return m_Frame; }
    // The largest tap count among the first GetDownTouchCount current-frame touches (at least 1).
    int GetLargestDownTapCount() const;

private:
    struct Slot
    {
        Touch touch;
        std::int64_t timeStamp;
        std::int32_t systemId;
        std::int32_t updateFrame;
        std::int32_t beginFrame;
        std::int32_t pendingPhase;
    };

    void UpdateTouch(int systemId, float x, float y, int phase, std::int64_t time);
    void FreeSlot(Slot& slot);
    void StartTouch(Slot& slot, int systemId, float x, float y, std::int64_t time, int carriedTaps);
    void CompactId(Slot& slot);
    bool IsNear(const Slot& slot, std::int64_t time, float x, float y) const;
    bool InUse(const Slot& slot) const { return slot.touch.id >= 0; }

    Slot m_Slots[kMaxTouches];
    std::uint32_t m_UsedIds = 0;
    std::int32_t m_Frame = 1;
    // The tap radius (0.4 cm at the tracker's DPI) squared, in pixels.
    double m_TapRadiusSquared;
    bool m_MultiTouchEnabled = true;
    bool m_MultiTouchUnsupported = false;
};

// The mouse event emitter: queues a move or drag when the mouse moved and a button event for
// each button whose state changed since the last call.
// The click count of the events is the largest tap count of the tracker's down touches.
void EmitMouseEvents(bool leftDown, bool rightDown, const TouchTracker* touches);
// The same with buttons 0 and 1 read from the input manager's key state (held or down this
// frame) and the touches of the input back end.
void EmitMouseEventsFromKeys();
// Forgets the simulated-mouse state (previous touch count, average and buttons).
void ResetSimulatedMouseState();
