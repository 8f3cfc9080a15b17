#pragma once
// Discrete input events (mouse presses, releases, moves, drags, scroll steps, key presses and
// releases, typed characters) in the order they happened. The window procedure's input
// handling and the touch-driven mouse append them, the immediate-mode GUI and the scripts'
// event API take them, and the frame loop empties the queue at the end of every frame.
// Main thread only; no locks.

#include <cstdint>
#include <deque>

struct InputEvent
{
    // The numbers are part of the script API.
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kIgnore = 11,
        kUsed = 12,
        kRefused16 = 16 // refused by the queue like kIgnore; no platform code makes it
    };
    enum Modifiers
    {
        kShift = 0x1,
        kControl = 0x2,
        kAlt = 0x4,
        kCommand = 0x8,
        kCapsLock = 0x20,
        kFunctionKey = 0x40
    };

    int32_t type;
    float mousePosition[2]; // GUI pixels, origin at the top-left of the render area
    float delta[2];         // pointer movement, or the scroll amount
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    char16_t character;
    uint16_t keyCode;
    char* commandName; // owned zero-terminated text, or null

    // Type kIgnore, every number 0, no command name.
    InputEvent();
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Replaces the command name by a copy of the text (null clears it).
    void SetCommandName(const char* name);
};

class InputEventQueue
{
public:
    // Appends a copy at the back unless its type is kIgnore (11) or 16.
    void AddEvent(const InputEvent& event);
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    // The event at that position from the front (0 the oldest); the index must be below the
    // count.
    InputEvent& GetEvent(int index) { return *m_Events[index]; }
    // False when the queue is empty (the caller's event is left alone); otherwise assigns the
    // front event to it, removes the front and answers true.
    bool PopEvent(InputEvent& out);
    // Removes the event at that position, keeping the order of the others; an index out of
    // range is ignored.
    void RemoveEvent(int index);
    void ClearEvents();

    InputEventQueue() = default;
    ~InputEventQueue() { ClearEvents(); }
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

private:
    // Each event allocated by itself (label kMemInput).
    std::deque<InputEvent*> m_Events;
};

// The process-wide queue ("GUIEventManager"), created when the start-up list runs and
// destroyed by its clean-up. Created on first use when the start-up list has not run (tools
// and tests).
InputEventQueue& GetGUIEventQueue();
