#pragma once
// The plug-in event queue: typed messages between native plug-ins and the engine. Any thread
// sends; the main thread delivers once per frame, in sending order, to the handlers of the
// event's type (most recently added first), then to the type's final handler. Payloads are
// copied into a lock-free ring of length-prefixed messages, so sending never allocates.
//
// Handlers, delivery and the handler table belong to the main thread: other threads add or
// remove handlers by sending the built-in add-handler and remove-handler events, whose
// payload is the handler's address (8 bytes).

#include "Runtime/Foundation/Jobs/RecordRingBuffer.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/PluginInterface.h"

#include <cstdint>

// What SendEvent takes by value: the type, the payload address and the payload size.
struct EventQueueEvent
{
    PluginInterfaceGUID type;
    const void* payload;
    uint32_t payloadSize;
};

// Implemented by plug-ins and the engine. The queue owns the `next` link (it chains the
// handlers of one type); a handler is in at most one chain at a time.
class EventQueueHandler
{
public:
    virtual ~EventQueueHandler() {}
    virtual void HandleEvent(const PluginInterfaceGUID* type, void* payload) = 0;
    virtual void GetEventType(PluginInterfaceGUID* type) = 0;
    // A handler the queue installs as the final handler of that handler's type when this
    // one is added; null for none.
    virtual EventQueueHandler* GetFinalHandler() { return nullptr; }

    EventQueueHandler* m_Next = nullptr;
};

constexpr PluginInterfaceGUID kEventQueueAddHandlerType = {0x0584B24Bu, 0x19D73640u, 0x26D3F3C9u,
                                                           0x98B9EFBEu};
constexpr PluginInterfaceGUID kEventQueueRemoveHandlerType = {0x4F577F4Au, 0x8D4A317Cu, 0x7566A905u,
                                                              0x851D6E45u};
constexpr PluginInterfaceGUID kEventQueueLogType = {0x51731644u, 0x8F0D8982u, 0x04BAB17Cu, 0x904C3F1Du};

class EventQueue
{
public:
    enum
    {
        kMaxPayloadSize = 2048,
        kDeliveryBlockSize = 16 + kMaxPayloadSize,
        kDefaultRingSize = 0x400000
    };

    // The ring size must be a power of two; the constructing thread becomes the owner (the
    // thread that delivers).
    explicit EventQueue(uint32_t ringSize);
    virtual ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Puts the handler at the head of its type's chain; a handler already in that chain is
    // not linked again. Its final handler, when it names one, becomes the type's final
    // handler.
    virtual void AddHandler(EventQueueHandler* handler);
    // Unlinks the handler from its type's chain and clears its link.
    virtual void RemoveHandler(EventQueueHandler* handler);
    // Copies the event into the ring. A full ring makes the sender wait; on the owner thread
    // the pending events are delivered first. A payload over kMaxPayloadSize bytes (or a
    // missing one) is refused with a logged error.
    virtual void SendEvent(EventQueueEvent event);
    // The type's final handler (replacing any earlier one); the chain is not touched.
    virtual void SetFinalHandler(EventQueueHandler* handler);

    // Delivers every committed message, including those handlers send while it runs.
    void DispatchEvents();

    // The size of the payload being delivered (the built-in handlers check theirs with it).
    uint32_t GetDeliveredPayloadSize() const { return m_DeliveredPayloadSize; }
    const RecordRingBuffer& GetRing() const { return m_Ring; }
    bool IsValid() const { return m_Ring.GetSize() != 0; }

    struct HandlerTable;

    // The built-in handlers: add-handler, remove-handler and log.
    class BuiltinHandler : public EventQueueHandler
    {
    public:
        EventQueue* m_Queue = nullptr;
    };

private:
    // First byte of the delivery block: the event type, then the payload area.
    alignas(16) uint8_t m_DeliveryBlock[kDeliveryBlockSize + 1];
    RecordRingBuffer m_Ring;
    HandlerTable* m_Handlers;
    BuiltinHandler* m_AddHandler;
    BuiltinHandler* m_RemoveHandler;
    Thread::ThreadID m_OwnerThread;
    BuiltinHandler* m_LogHandler;
    uint32_t m_DeliveredPayloadSize = 0;

public:
    MemLabelId m_AllocatedWithLabel = kMemManager;
};

// The process's queue: created by the player's run-time initialisation (label kMemManager,
// ring 4 MB) and destroyed by its clean-up. Null outside that span.
EventQueue* GetGlobalEventQueue();
void CreateGlobalEventQueue();
void DestroyGlobalEventQueue();

// The script binding that answers the queue's address (part of a core binding table), and its
// registration on its own.
struct BindingTable;
const BindingTable& GetEventQueueBindingTable();
void RegisterEventQueueScriptBindings();
