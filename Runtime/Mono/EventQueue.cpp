/*
 * Carries typed events from any sending thread to handlers through a ring buffer. SendEvent writes
 * a 16-byte type followed by the payload as one record; DispatchEvents reads the records back,
 * looks the type up in the handler table and calls that type's chain, then its final handler.
 * Adding and removing handlers can itself travel as events, which built-in handlers turn into
 * direct calls on the queue. The thread that constructs the queue is its owner and drains the ring
 * itself when a send finds it full. One global instance is created and destroyed explicitly and
 * its address is offered to scripts.
 */
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/ScriptBindingTable.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <cstring>
#include <map>
#include <string>

// Entries are created by adding a handler or setting a final one, and are not erased before the
// table goes. An entry may therefore have an empty chain, a null final handler or both.
struct EventQueue::HandlerTable
{
    struct Entry
    {
        // The chain runs through the handlers' own m_Next, so a handler can be in one chain at a
        // time and has to report the same type for as long as it is linked.
        EventQueueHandler* head = nullptr;
        // One per type, called after the chain and not linked into it; setting another replaces
        // it.
        EventQueueHandler* finalHandler = nullptr;
    };
    std::map<PluginInterfaceGUID, Entry> entries;
};

namespace
{
EventQueue* s_GlobalEventQueue = nullptr;

// Answers null after logging when the payload is shorter than a pointer, so callers skip the
// event. With 8-byte pointers a 4-byte payload is refused, while a longer one is accepted and only
// its first 8 bytes are read.
EventQueueHandler* ReadHandlerAddress(const EventQueue& queue, const void* payload, const char* what)
{
    if (queue.GetDeliveredPayloadSize() < sizeof(EventQueueHandler*))
    {
        const std::string message = std::string("Event queue: the ") + what +
                                    " event carries no handler address (" +
                                    std::to_string(queue.GetDeliveredPayloadSize()) + " bytes); ignored.";
        ErrorString(message.c_str());
        return nullptr;
    }
    EventQueueHandler* handler = nullptr;
    std::memcpy(&handler, payload, sizeof(handler));
    return handler;
}

class AddHandlerHandler : public EventQueue::BuiltinHandler
{
public:
    void HandleEvent(const PluginInterfaceGUID*, void* payload) override
    {
        if (EventQueueHandler* handler = ReadHandlerAddress(*m_Queue, payload, "add-handler"))
            m_Queue->AddHandler(handler);
    }
    void GetEventType(PluginInterfaceGUID* type) override { *type = kEventQueueAddHandlerType; }
};

class RemoveHandlerHandler : public EventQueue::BuiltinHandler
{
public:
    void HandleEvent(const PluginInterfaceGUID*, void* payload) override
    {
        if (EventQueueHandler* handler = ReadHandlerAddress(*m_Queue, payload, "remove-handler"))
            m_Queue->RemoveHandler(handler);
    }
    void GetEventType(PluginInterfaceGUID* type) override { *type = kEventQueueRemoveHandlerType; }
};

class LogHandler : public EventQueue::BuiltinHandler
{
public:
    // The text ends at its zero byte or, for a sender that left it out, at the payload's end.
    void HandleEvent(const PluginInterfaceGUID*, void* payload) override
    {
        const char* text = static_cast<const char*>(payload);
        // The bound is the delivered size, so three characters sent without a zero byte print as
        // three, and an empty payload prints an empty line.
        const size_t length = strnlen(text, m_Queue->GetDeliveredPayloadSize());
        printf_console("%.*s\n", static_cast<int>(length), text);
    }
    void GetEventType(PluginInterfaceGUID* type) override { *type = kEventQueueLogType; }
};

template <typename T> EventQueue::BuiltinHandler* MakeBuiltin(EventQueue* queue)
{
    T* handler = new (kMemManager, false, 16, __FILE__, __LINE__) T();
    handler->m_Queue = queue;
    return handler;
}
} // namespace

// A ring that cannot be made is only logged: the built-in handlers are still registered, and sends
// are then refused by the size test in SendEvent.
EventQueue::EventQueue(uint32_t ringSize)
    : m_DeliveryBlock{}, m_Handlers(new (kMemManager, false, 16, __FILE__, __LINE__) HandlerTable()),
      m_AddHandler(MakeBuiltin<AddHandlerHandler>(this)),
      m_RemoveHandler(MakeBuiltin<RemoveHandlerHandler>(this)), m_OwnerThread(Thread::GetCurrentThreadID()),
      m_LogHandler(MakeBuiltin<LogHandler>(this))
{
    if (!m_Ring.Create(ringSize))
    {
        const std::string message = "Event queue: a ring of " + std::to_string(ringSize) +
                                    " bytes cannot be made (a power of two is needed)";
        ErrorString(message.c_str());
    }
    AddHandler(m_AddHandler);
    AddHandler(m_RemoveHandler);
    AddHandler(m_LogHandler);
}

EventQueue::~EventQueue()
{
    // The queue owns these three, so they are unlinked while alive and destroyed only after the
    // chains have been walked.
    RemoveHandler(m_AddHandler);
    RemoveHandler(m_RemoveHandler);
    RemoveHandler(m_LogHandler);
    // Plug-in handlers are not the queue's to destroy; they only leave their chains.
    for (auto& entry : m_Handlers->entries)
        for (EventQueueHandler* handler = entry.second.head; handler != nullptr;)
        {
            // Read before the link is cleared, or the walk would end at the first handler.
            EventQueueHandler* next = handler->m_Next;
            handler->m_Next = nullptr;
            handler = next;
        }
    delete_internal(m_Handlers, kMemManager);
    delete_internal(m_AddHandler, kMemManager);
    delete_internal(m_RemoveHandler, kMemManager);
    delete_internal(m_LogHandler, kMemManager);
    m_Ring.Destroy();
}

void EventQueue::AddHandler(EventQueueHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginInterfaceGUID type{};
    handler->GetEventType(&type);
    HandlerTable::Entry& entry = m_Handlers->entries[type];
    bool chained = false;
    for (EventQueueHandler* current = entry.head; current != nullptr; current = current->m_Next)
        if (current == handler)
            chained = true;
    // Linking a chained handler again would make its chain a loop.
    if (!chained)
    {
        // New handlers go to the front: adding A and then B calls B first. One added to the chain
        // being dispatched is behind the walk and does not see the current event.
        handler->m_Next = entry.head;
        entry.head = handler;
    }
    // Runs for an already chained handler too. The final handler is filed under the type it
    // reports itself, not the type of the handler that supplied it.
    if (EventQueueHandler* finalHandler = handler->GetFinalHandler())
        SetFinalHandler(finalHandler);
}

void EventQueue::RemoveHandler(EventQueueHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginInterfaceGUID type{};
    handler->GetEventType(&type);
    // A lookup rather than indexing, so removing a handler of an unknown type leaves no empty
    // entry behind.
    auto found = m_Handlers->entries.find(type);
    if (found == m_Handlers->entries.end())
        return;
    // Walking the links instead of the handlers lets the head be unlinked the same way as one
    // further down.
    for (EventQueueHandler** link = &found->second.head; *link != nullptr; link = &(*link)->m_Next)
        if (*link == handler)
        {
            *link = handler->m_Next;
            break;
        }
    handler->m_Next = nullptr;
}

void EventQueue::SetFinalHandler(EventQueueHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginInterfaceGUID type{};
    handler->GetEventType(&type);
    m_Handlers->entries[type].finalHandler = handler;
}

void EventQueue::SendEvent(EventQueueEvent event)
{
    // The limit is tested before the 16 type bytes are added: a size of 0xFFFFFFF8 would otherwise
    // wrap to a 32-bit length of 8.
    if (event.payloadSize > kMaxPayloadSize || (event.payload == nullptr && event.payloadSize != 0))
    {
        const std::string message = "Event queue: an event payload of " + std::to_string(event.payloadSize) +
                                    " bytes is refused (at most " + std::to_string(kMaxPayloadSize) +
                                    " bytes, and a payload must be given when its size is not 0)";
        ErrorString(message.c_str());
        return;
    }
    const uint32_t length = 16 + event.payloadSize;
    // A ring too small for the message could never take it: refuse instead of waiting.
    if (m_Ring.GetSize() == 0 || RecordRingBuffer::RecordBytes(length) >= m_Ring.GetSize())
    {
        ErrorString("Event queue: the event does not fit the queue's ring; it is dropped");
        return;
    }
    void* slot = m_Ring.Reserve(length);
    // A null slot means there is no room yet. The owner thread makes room by dispatching, since
    // sleeping could leave it waiting for itself; handlers may therefore run inside this call.
    // Other threads sleep and retry until records have been read.
    while (slot == nullptr)
    {
        if (Thread::EqualsCurrentThreadID(m_OwnerThread))
            DispatchEvents();
        else
            Thread::Sleep(0.000001);
        slot = m_Ring.Reserve(length);
    }
    // The message is composed on the stack, so the ring sees one copy of type and payload.
    alignas(16) uint8_t message[kDeliveryBlockSize];
    std::memcpy(message, &event.type, 16);
    if (event.payloadSize != 0)
        std::memcpy(message + 16, event.payload, event.payloadSize);
    m_Ring.Commit(slot, message, length);
}

void EventQueue::DispatchEvents()
{
    uint32_t length = 0;
    // Events that handlers send meanwhile are picked up by this same loop.
    while (m_Ring.Read(m_DeliveryBlock, &length))
    {
        // Too short to hold a type; the record is already consumed, as is one whose type has no
        // entry.
        if (length < 16)
            continue;
        PluginInterfaceGUID type;
        std::memcpy(&type, m_DeliveryBlock, 16);
        auto found = m_Handlers->entries.find(type);
        if (found == m_Handlers->entries.end())
            continue;
        // The handlers see the type and the payload of the block; a text payload without its
        // zero byte still ends inside the block.
        m_DeliveredPayloadSize = length - 16;
        // This zero is not counted in the delivered size: a 20-byte payload gives length 36, the
        // zero goes to index 36 and handlers still see 20.
        m_DeliveryBlock[length] = 0;
        for (EventQueueHandler* handler = found->second.head; handler != nullptr;)
        {
            EventQueueHandler* next = handler->m_Next; // a handler may remove itself
            handler->HandleEvent(&type, m_DeliveryBlock + 16);
            handler = next;
        }
        // Map entries stay in place while handlers add others; the final handler is read
        // now, as a handler may have replaced it.
        if (EventQueueHandler* finalHandler = found->second.finalHandler)
            finalHandler->HandleEvent(&type, m_DeliveryBlock + 16);
    }
    m_DeliveredPayloadSize = 0;
}

EventQueue* GetGlobalEventQueue()
{
    return s_GlobalEventQueue;
}

void CreateGlobalEventQueue()
{
    // A second call keeps the existing queue and its handlers.
    if (s_GlobalEventQueue != nullptr)
        return;
    s_GlobalEventQueue =
        new (kMemManager, false, 16, __FILE__, __LINE__) EventQueue(EventQueue::kDefaultRingSize);
    if (s_GlobalEventQueue != nullptr)
        s_GlobalEventQueue->m_AllocatedWithLabel = kMemManager;
}

void DestroyGlobalEventQueue()
{
    EventQueue* queue = s_GlobalEventQueue;
    // Cleared before the delete, so the getter answers null while the queue is being destroyed.
    s_GlobalEventQueue = nullptr;
    if (queue != nullptr)
        delete_internal(queue, queue->m_AllocatedWithLabel);
}

namespace
{
// Scripts get the bare address, which is null before creation and after destruction.
void* ZelvaEventQueueSystem_GetGlobalEventQueue()
{
    return GetGlobalEventQueue();
}

#define EVENT_QUEUE_BINDINGS(X)                                                                              \
    X("ZelvaEngine.ZelvaEventQueueSystem::GetGlobalEventQueue", ZelvaEventQueueSystem_GetGlobalEventQueue)
ZELVA_DEFINE_BINDING_TABLE(kEventQueueBindings, EVENT_QUEUE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetEventQueueBindingTable, kEventQueueBindings)

void RegisterEventQueueScriptBindings()
{
    RegisterBindingTable(kEventQueueBindings);
}
