/*
 * Keeps input events first in, first out, each stored event being a separate heap object that the
 * queue owns. Adding an event copies it deeply, command name included, so the caller keeps its
 * own; taking one assigns it to the caller's event and frees the stored object. Events and their
 * texts use the same kMemInput label for allocation and release, and the two must stay matched.
 */
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"

#include <cstring>

namespace
{
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text) + 1;
    char* copy =
        static_cast<char*>(malloc_internal(length, 1, kMemInput, kAllocateOptionNone, __FILE__, __LINE__));
    // A failed allocation gives null, which reads the same as no text.
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

// Takes the pointer by reference so that it can be nulled; a second call then does nothing.
void FreeText(char*& text)
{
    if (text != nullptr)
        free_alloc_internal(text, kMemInput);
    text = nullptr;
}

// Created when the start-up list runs (order 0) and destroyed by its clean-up.
RuntimeStatic<InputEventQueue> s_GUIEventManager(kMemInput, "GUIEventManager", "GUIEventManager", 0);
} // namespace

InputEvent::InputEvent()
    : type(kIgnore), mousePosition{0.0f, 0.0f}, delta{0.0f, 0.0f}, button(0), modifiers(0), pressure(0.0f),
      clickCount(0), character(0), keyCode(0), commandName(nullptr)
{
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition{other.mousePosition[0], other.mousePosition[1]}, delta{other.delta[0],
                                                                                             other.delta[1]},
      button(other.button), modifiers(other.modifiers), pressure(other.pressure),
      clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      commandName(CopyText(other.commandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Without this test, self-assignment would free the name before copying it.
    if (this == &other)
        return *this;
    FreeText(commandName);
    type = other.type;
    mousePosition[0] = other.mousePosition[0];
    mousePosition[1] = other.mousePosition[1];
    delta[0] = other.delta[0];
    delta[1] = other.delta[1];
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    commandName = CopyText(other.commandName);
    return *this;
}

InputEvent::~InputEvent()
{
    FreeText(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // The copy comes before the release because name may point into the current commandName.
    char* copy = CopyText(name);
    FreeText(commandName);
    commandName = copy;
}

void InputEventQueue::AddEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kRefused16)
        return;
    InputEvent* copy = new (kMemInput, false, alignof(InputEvent), __FILE__, __LINE__) InputEvent(event);
    if (copy != nullptr)
        m_Events.push_back(copy);
}

bool InputEventQueue::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    InputEvent* front = m_Events.front();
    // The assignment gives out its own copy of the command name, so deleting front does not affect
    // it.
    out = *front;
    m_Events.pop_front();
    delete_internal(front, kMemInput);
    return true;
}

void InputEventQueue::RemoveEvent(int index)
{
    if (index < 0 || index >= GetEventCount())
        return;
    // Erasing removes only the pointer from the deque, so it is kept here to delete the event
    // afterwards.
    InputEvent* event = m_Events[index];
    m_Events.erase(m_Events.begin() + index);
    delete_internal(event, kMemInput);
}

void InputEventQueue::ClearEvents()
{
    for (InputEvent* event : m_Events)
        delete_internal(event, kMemInput);
    m_Events.clear();
}

InputEventQueue& GetGUIEventQueue()
{
    s_GUIEventManager.Initialize();
    return *s_GUIEventManager;
}
