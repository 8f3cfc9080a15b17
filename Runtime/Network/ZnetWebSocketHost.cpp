// The WebSocket host: the library's server context and callback, the sessions with their ID
// ring and ping wheel, and the script side's send, disconnect and receive.

#include "Runtime/Network/ZnetWebSocketHost.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Network/ZnetHost.h"
#include "Runtime/Network/ZnetWire.h"

#include <libwebsockets.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// Connects browser-style clients to the script thread through two event buses. On the worker,
// Service runs the library, whose callbacks admit clients, open and close sessions and gather
// messages into received events; it then writes queued frames and pings quiet sessions. On the
// script thread, Send and Disconnect queue events for the worker, and Receive drains what the
// worker delivered. Both sides meet in each session's atomic state, which decides what a queued
// event still means when it is read. Create must succeed first, since everything else calls the
// library through Lws.
static_assert(LWS_PRE == ZnetWebSocketHost::kFrontRoom, "the library's room before a frame");

namespace
{
// Debian's libwebsockets, opened with the first WebSocket host rather than at start-up: it
// brings the TLS libraries with it, whose loading and relocations every start of the player
// would pay for otherwise.
const char kWebSocketLibraryFileName[] = "libwebsockets.so.17";

// Entry points looked up at run time. Taking each type with decltype from the library's own header
// lets the compiler check calls through the pointers like direct ones.
struct WebSocketLibrary
{
    decltype(&::lws_callback_on_writable) callbackOnWritable;
    decltype(&::lws_context_destroy) contextDestroy;
    decltype(&::lws_context_user) contextUser;
    decltype(&::lws_create_context) createContext;
    decltype(&::lws_get_context) getContext;
    decltype(&::lws_get_vhost_by_name) getVhostByName;
    decltype(&::lws_get_vhost_listen_port) getVhostListenPort;
    decltype(&::lws_hdr_copy) headerCopy;
    decltype(&::lws_hdr_total_length) headerLength;
    decltype(&::lws_is_final_fragment) isFinalFragment;
    decltype(&::lws_partial_buffered) partialBuffered;
    decltype(&::lws_remaining_packet_payload) remainingPacketPayload;
    decltype(&::lws_service) service;
    decltype(&::lws_set_log_level) setLogLevel;
    decltype(&::lws_write) write;
    bool complete = false;
};

WebSocketLibrary LoadWebSocketLibrary()
{
    WebSocketLibrary library{};
    win32::HMODULE module = win32::LoadLibraryA(kWebSocketLibraryFileName);
    if (module == nullptr)
    {
        ZnetLog(kLogModeError, "Cannot load the WebSocket library: %s; WebSocket connections are off",
                win32::DescribeLibraryLoadFailure(kWebSocketLibraryFileName).c_str());
        return library;
    }
    // Gathers the names of entry points that were not found, so that the single check below covers
    // the whole table.
    std::string missing;
    win32::GetProcAddressInto(module, "lws_callback_on_writable", library.callbackOnWritable, missing);
    win32::GetProcAddressInto(module, "lws_context_destroy", library.contextDestroy, missing);
    win32::GetProcAddressInto(module, "lws_context_user", library.contextUser, missing);
    win32::GetProcAddressInto(module, "lws_create_context", library.createContext, missing);
    win32::GetProcAddressInto(module, "lws_get_context", library.getContext, missing);
    win32::GetProcAddressInto(module, "lws_get_vhost_by_name", library.getVhostByName, missing);
    win32::GetProcAddressInto(module, "lws_get_vhost_listen_port", library.getVhostListenPort, missing);
    win32::GetProcAddressInto(module, "lws_hdr_copy", library.headerCopy, missing);
    win32::GetProcAddressInto(module, "lws_hdr_total_length", library.headerLength, missing);
    win32::GetProcAddressInto(module, "lws_is_final_fragment", library.isFinalFragment, missing);
    win32::GetProcAddressInto(module, "lws_partial_buffered", library.partialBuffered, missing);
    win32::GetProcAddressInto(module, "lws_remaining_packet_payload", library.remainingPacketPayload,
                              missing);
    win32::GetProcAddressInto(module, "lws_service", library.service, missing);
    win32::GetProcAddressInto(module, "lws_set_log_level", library.setLogLevel, missing);
    win32::GetProcAddressInto(module, "lws_write", library.write, missing);
    if (!missing.empty())
    {
        ZnetLog(kLogModeError, "The WebSocket library %s has no entry point %s", kWebSocketLibraryFileName,
                missing.c_str());
        // The pointers already filled in dangle once the module is freed. The table is returned
        // with complete still false, which makes GetWebSocketLibrary hand out null instead.
        win32::FreeLibrary(module);
        return library;
    }
    // The library stays loaded for the rest of the process.
    library.complete = true;
    return library;
}

// Loaded on the first call (thread-safe); null when the library could not be loaded.
const WebSocketLibrary* GetWebSocketLibrary()
{
    // A failed load is kept as well: later calls return null without trying again or logging
    // again.
    static const WebSocketLibrary library = LoadWebSocketLibrary();
    return library.complete ? &library : nullptr;
}

// The loaded library, for code that runs only once a host has its context (Create loaded it).
const WebSocketLibrary& Lws()
{
    // Dereferences without a check, so a caller must come after Create's own test of
    // GetWebSocketLibrary. Callbacks that arrive while the context is still being created also
    // meet this.
    return *GetWebSocketLibrary();
}

// The library's callback: the host is the context's user data. The per-session data is one
// pointer to the session (null until the connection is accepted, and again once its close was
// handled).
int ZnetLwsCallback(lws* handle, lws_callback_reasons reason, void* sessionData, void* in, size_t length)
{
    lws_context* context = handle != nullptr ? Lws().getContext(handle) : nullptr;
    // The host comes from the context rather than from a global, so several hosts can share this
    // one callback function.
    ZnetWebSocketHost* host =
        context != nullptr ? static_cast<ZnetWebSocketHost*>(Lws().contextUser(context)) : nullptr;
    if (host == nullptr)
        return 0;
    return host->Callback(handle, int(reason), sessionData, static_cast<const uint8_t*>(in), length);
}

// A request header's value ("" when absent or longer than a handshake header may be).
std::string HeaderOf(lws* handle, lws_token_indexes token)
{
    constexpr int kLongest = 4096;
    const int length = Lws().headerLength(handle, token);
    if (length <= 0 || length > kLongest)
        return std::string();
    // One byte more than the value, because the library also writes a terminating zero. A 10-byte
    // header gets an 11-byte buffer and is cut back to the 10 bytes reported as copied.
    std::string value(size_t(length) + 1, '\0');
    const int copied = Lws().headerCopy(handle, value.data(), length + 1, token);
    value.resize(copied > 0 ? size_t(copied) : 0);
    return value;
}

// True when the comma-separated list of subprotocols names the game's.
bool NamesGameProtocol(const std::string& list)
{
    // Browsers send the list with blanks after the commas, so each name is trimmed before the
    // comparison, which is case-sensitive. An empty list names nothing and gives false.
    std::vector<std::string> names;
    SplitStringByDelimiter(list, ',', names);
    for (const std::string& name : names)
        if (TrimString(name, " \t") == ZnetWebSocketHost::kProtocolName)
            return true;
    return false;
}

// The library's log level is one setting for the whole process, so it is set once under this lock,
// however many hosts are created.
std::mutex s_LogLevelLock;
bool s_LogLevelSet = false;

void SetLibraryLogLevel()
{
    std::lock_guard<std::mutex> lock(s_LogLevelLock);
    if (s_LogLevelSet)
        return;
    Lws().setLogLevel(LLL_ERR, nullptr);
    s_LogLevelSet = true;
}
} // namespace

// The protocol table the context keeps a pointer to for its whole life.
struct ZnetWebSocketProtocols
{
    // One real protocol and one zeroed entry: the library finds the end of the table by the empty
    // entry.
    lws_protocols entries[2];
};

ZnetWebSocketHost::ZnetWebSocketHost(ZnetTransportBuses& buses, CompiledHostTopology&& topology)
    : m_Buses(buses), m_Topology(std::move(topology))
{
    // At least one session, so that the ring arithmetic below never divides by zero. With a count
    // of 1 the ring starts empty and each client is turned away.
    const uint16_t count = m_Topology.m_MaxDefaultConnections > 0 ? m_Topology.m_MaxDefaultConnections : 1;
    // Sized once and not resized afterwards: the wheel's timer nodes and the library's per-session
    // slots point into this array, so its elements must not move.
    m_Sessions = std::vector<ZnetWebSocketSession>(count);
    for (uint16_t i = 0; i < count; ++i)
        m_Sessions[i].m_Id = i;
    // IDs 1 to count, the return position on the last: IDs 1 to count - 1 can be taken.
    m_IdPool.resize(count);
    // With a count of 4 the ring holds 1, 2, 3, 4, taking starts at position 0 and returning at
    // position 3. IDs 1, 2 and 3 go out; the 4 is overwritten by the first returned ID before it
    // can be read. Session 0 is never given to a client.
    for (uint16_t i = 0; i < count; ++i)
        m_IdPool[i] = uint16_t(i + 1);
    m_Take.store(0);
    m_Return.store(count - 1u);
    const CompiledConnectionConfig& config = m_Topology.m_DefaultConfig;
    // The wheel turns in steps of half the ping timeout: 500 gives 250. Timeouts of 0 and 1 both
    // give 1, as a step of zero would not advance.
    uint32_t tick = config.m_PingTimeout == 1 ? 1 : config.m_PingTimeout / 2;
    if (tick < 1)
        tick = 1;
    m_Now = ZnetNow();
    m_PingWheel.reset(new ZnetTimerWheel(tick, config.m_DisconnectTimeout, m_Now));
    m_ReceivedEvents.reset(
        new ZnetBus("ReceivedEventBus", ZnetBus::kEvents, 0, 40960, m_Topology.m_ReceivedPoolSize));
    m_SentEvents.reset(
        new ZnetBus("SentEventBus", ZnetBus::kEvents, 0, 40960, m_Topology.m_SentMessagePoolSize));
    // Five bytes: the word and its terminating zero. They start after the front room because the
    // library writes the frame header into the bytes before the payload.
    memcpy(m_PingFrame + kFrontRoom, "ping", 5);
    m_RefusalLog.reset(new ZnetDatagramLog());
}

// Returns a listening host that the caller owns, or null after logging the reason. Each failure
// path deletes the partly built host.
ZnetWebSocketHost* ZnetWebSocketHost::Create(ZnetTransportBuses& buses, const HostTopology& topology,
                                             const char* address, uint16_t port)
{
    ZnetWebSocketHost* host = new (std::nothrow) ZnetWebSocketHost(buses, CompileHostTopology(topology));
    if (host == nullptr)
        return nullptr;
    if (GetWebSocketLibrary() == nullptr)
    {
        delete host;
        ZnetLog(kLogModeError, "Cannot initialize web socket server");
        return nullptr;
    }
    SetLibraryLogLevel();
    host->m_Protocols.reset(new ZnetWebSocketProtocols());
    lws_protocols* protocol = host->m_Protocols->entries;
    // Zeroing the whole table also makes the second entry the terminator, so it has to come before
    // the fields are filled in.
    memset(host->m_Protocols->entries, 0, sizeof(host->m_Protocols->entries));
    protocol->name = kProtocolName;
    protocol->callback = &ZnetLwsCallback;
    // The library allocates this much for each connection and zeroes it, which is why a slot
    // starts as a null session pointer.
    protocol->per_session_data_size = sizeof(ZnetWebSocketSession*);
    // A frame up to a block's capacity arrives in one piece.
    protocol->rx_buffer_size = buses.m_Received.GetBlockCapacity() + 1;
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = port;
    info.iface = address;
    info.protocols = host->m_Protocols->entries;
    // With -1 for group and user the library leaves the process's identity as it is.
    info.gid = -1;
    info.uid = -1;
    // Set before the context is created, because the library can already call back during creation
    // and ZnetLwsCallback finds the host through this pointer.
    info.user = host;
    host->m_Context = Lws().createContext(&info);
    if (host->m_Context == nullptr)
    {
        ZnetLog(kLogModeError, "libwebsocket init failed");
        delete host;
        ZnetLog(kLogModeError, "Cannot initialize web socket server");
        return nullptr;
    }
    // The port is read back from the library's default vhost, since the bound port can differ from
    // the requested one, as when port 0 asks for a free port.
    lws_vhost* vhost = Lws().getVhostByName(host->m_Context, "default");
    host->m_Port = vhost != nullptr ? uint16_t(Lws().getVhostListenPort(vhost)) : port;
    return host;
}

ZnetWebSocketHost::~ZnetWebSocketHost()
{
    if (m_Context != nullptr)
    {
        // Destroying the context calls back for the connections still open. The flag makes
        // Callback return early, so no session is closed and no event is queued during teardown.
        // The protocol table is a member and so outlives this call.
        m_Destroying = true;
        Lws().contextDestroy(m_Context);
        m_Context = nullptr;
    }
    m_PingWheel.reset();
    ZnetReleaseEvent(m_CurrentEvent);
    ZnetReleaseEvent(m_HeldEvent);
    while (ZnetEvent* event = m_ReceivedEvents->PopReady())
        ZnetReleaseEvent(event);
    while (ZnetEvent* event = m_SentEvents->PopReady())
        ZnetReleaseEvent(event);
    for (ZnetWebSocketSession& session : m_Sessions)
        session.m_Timer.Unlink();
}

// Runs on the worker alone and so needs no lock. The acquire load of the return position pairs
// with the release store in ReturnId, so the ID written there is visible before its position
// counts as filled. Equal positions mean that no ID is left.
bool ZnetWebSocketHost::TakeId(uint16_t& id)
{
    const uint32_t take = m_Take.load(std::memory_order_relaxed);
    if (take == m_Return.load(std::memory_order_acquire))
        return false;
    id = m_IdPool[take];
    m_Take.store((take + 1) % uint32_t(m_IdPool.size()), std::memory_order_release);
    return true;
}

void ZnetWebSocketHost::ReturnId(uint16_t id)
{
    // IDs come back from both threads, from Closed and Established on the worker and from Receive
    // on the script thread, so returning is locked. No check for a full ring is needed: at most
    // one less than its size is ever handed out.
    std::lock_guard<std::mutex> lock(m_ReturnLock);
    const uint32_t at = m_Return.load(std::memory_order_relaxed);
    m_IdPool[at] = id;
    m_Return.store((at + 1) % uint32_t(m_IdPool.size()), std::memory_order_release);
}

// The event belongs to the script side once it is pushed, so its fields and the session's state
// must be set before this call.
void ZnetWebSocketHost::Deliver(ZnetEvent* event)
{
    event->m_HostId = kId;
    m_ReceivedEvents->PushReady(event);
}

// ---- Worker ----

int ZnetWebSocketHost::Callback(lws* handle, int reason, void* sessionData, const uint8_t* bytes,
                                size_t length)
{
    // During teardown a writable callback still answers -1, which tells the library to close that
    // connection.
    if (m_Destroying)
        return reason == LWS_CALLBACK_SERVER_WRITEABLE ? -1 : 0;
    ZnetWebSocketSession** slot = static_cast<ZnetWebSocketSession**>(sessionData);
    switch (reason)
    {
    // Here a non-zero answer refuses the handshake, so the client never reaches the established
    // case.
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        return Admits(handle) ? 0 : 1;
    case LWS_CALLBACK_ESTABLISHED:
        if (slot != nullptr)
            Established(handle, slot);
        else
            Lws().callbackOnWritable(handle);
        return 0;
    case LWS_CALLBACK_CLOSED:
    // This host asks for a writable callback when it wants a connection closed, not to send data,
    // so both cases share one handler. Its -1 makes the library close the connection.
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return Closed(slot);
    case LWS_CALLBACK_RECEIVE:
        if (slot != nullptr && *slot != nullptr)
            Received(**slot, handle, bytes, length);
        return 0;
    case LWS_CALLBACK_RECEIVE_PONG:
        if (slot != nullptr && *slot != nullptr)
        {
            // A pong from a session already being disconnected must not put its timer back on the
            // wheel.
            const int32_t state = (*slot)->m_State.load();
            if (state == kZnetSessionConnectedPending || state == kZnetSessionConnected)
                Touch(**slot);
        }
        return 0;
    default:
        return 0;
    }
}

bool ZnetWebSocketHost::Admits(lws* handle)
{
    // The library takes a client that names no subprotocol, or only others, for its first one:
    // this host speaks only the game's.
    if (!NamesGameProtocol(HeaderOf(handle, WSI_TOKEN_PROTOCOL)))
    {
        RefusalLine("Warning: refused a WebSocket client that does not ask for the protocol %s\n",
                    kProtocolName);
        return false;
    }
    // Held through the comparison, because SetAllowedOrigins may replace the list meanwhile. An
    // empty list admits any origin; with entries in it, a client that sends no origin is refused.
    std::lock_guard<std::mutex> lock(m_OriginsLock);
    if (m_AllowedOrigins.empty())
        return true;
    const std::string origin = HeaderOf(handle, WSI_TOKEN_ORIGIN);
    for (const std::string& allowed : m_AllowedOrigins)
        if (!origin.empty() && StrICmp(origin.c_str(), allowed.c_str()) == 0)
            return true;
    RefusalLine(
        "Warning: refused a WebSocket client from the origin \"%.200s\", not one of the allowed origins\n",
        origin.c_str());
    return false;
}

void ZnetWebSocketHost::RefusalLine(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    m_RefusalLog->Report(m_Now, format, arguments);
    va_end(arguments);
}

void ZnetWebSocketHost::SetAllowedOrigins(const std::vector<std::string>& origins)
{
    std::lock_guard<std::mutex> lock(m_OriginsLock);
    m_AllowedOrigins = origins;
}

ZnetEvent* ZnetWebSocketHost::TakeReceivedEvent()
{
    // Stops taking events when the script thread falls behind. With a limit of 100, an event is
    // still given while 100 are waiting and refused at 101; callers must handle null.
    if (m_ReceivedEvents->GetReadyCount() > int32_t(m_ReceivedEvents->GetLimit()))
        return nullptr;
    return m_ReceivedEvents->TakeEvent();
}

void ZnetWebSocketHost::Established(lws* handle, ZnetWebSocketSession** slot)
{
    uint16_t id = 0;
    if (!TakeId(id))
    {
        Lws().callbackOnWritable(handle); // closes it: the connection has no session
        return;
    }
    ZnetEvent* event = TakeReceivedEvent();
    // Without an event the script could not be told of the connection, so the ID goes back and the
    // client is closed. The slot stays null, so Closed then finds no session to report.
    if (event == nullptr || id >= m_Sessions.size())
    {
        ZnetRecycleEvent(event);
        ReturnId(id);
        Lws().callbackOnWritable(handle);
        return;
    }
    ZnetWebSocketSession& session = m_Sessions[id];
    session.m_Handle = handle;
    session.m_LastActivity = m_Now;
    session.m_DroppingFrame = false;
    session.m_Partial.clear();
    // Stored before the event is delivered: Receive recognises a connect by this state, and the
    // script thread may pop the event at once.
    session.m_State.store(kZnetSessionConnectedPending);
    *slot = &session;
    event->m_ConnectionId = id;
    event->m_ChannelId = 0;
    Deliver(event);
    m_PingWheel->Schedule(ZnetTimerWheel::kPing, &session.m_Timer, m_Topology.m_DefaultConfig.m_PingTimeout,
                          id);
}

int ZnetWebSocketHost::Closed(ZnetWebSocketSession** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return -1;
    // The ID stays reserved after this. It goes back to the ring when Receive reports the
    // disconnect, so that a new client cannot get it while the script still believes in the old
    // one.
    ZnetWebSocketSession& session = **slot;
    *slot = nullptr; // the close that follows a writable callback finds nothing left to do
    session.m_Timer.Unlink();
    session.m_Handle = nullptr;
    session.m_Partial.clear();
    ZnetEvent* event = TakeReceivedEvent();
    if (event == nullptr)
    {
        ZnetLog(kLogModeError, "No free events for disconnection events");
        // With no event, Receive will not see this close, so the session is freed and its ID
        // returned here. The script is not told.
        session.m_State.store(kZnetSessionFree);
        ReturnId(session.m_Id);
        return -1;
    }
    session.m_State.store(kZnetSessionDisconnected);
    event->m_ConnectionId = session.m_Id;
    event->m_ChannelId = 0;
    Deliver(event);
    return -1;
}

void ZnetWebSocketHost::Received(ZnetWebSocketSession& session, lws* handle, const uint8_t* bytes,
                                 size_t length)
{
    const int32_t state = session.m_State.load();
    if (state != kZnetSessionConnectedPending && state != kZnetSessionConnected)
        return;
    // A message may reach us in pieces (the library's buffer, or a fragmented message): the
    // pieces are gathered and a message longer than a block is skipped whole.
    const uint32_t capacity = m_Buses.m_Received.GetBlockCapacity();
    if (!session.m_DroppingFrame)
    {
        // The limit is the channel byte plus a full block. With a capacity of 1024, 1025 gathered
        // bytes pass and 1026 start dropping; the rest of that message is then ignored until its
        // last piece.
        if (session.m_Partial.size() + length > capacity + 1u)
        {
            session.m_DroppingFrame = true;
            session.m_Partial.clear();
        }
        else if (length > 0)
            session.m_Partial.insert(session.m_Partial.end(), bytes, bytes + length);
    }
    // Both tests are needed: the first says the current frame is fully read, the second that no
    // further fragment of the message follows.
    const bool complete = Lws().remainingPacketPayload(handle) == 0 && Lws().isFinalFragment(handle);
    if (!complete)
        return;
    // The flag is cleared at the end of the message, so the next one starts fresh.
    const bool dropped = session.m_DroppingFrame;
    session.m_DroppingFrame = false;
    if (!dropped && !session.m_Partial.empty())
    {
        ZnetEvent* event = TakeReceivedEvent();
        // The block is asked for only when there is an event to carry it. If either is short, the
        // message is dropped with a log line and the connection stays open.
        ZnetBlock* block = event != nullptr ? m_Buses.m_Received.TakeBlock() : nullptr;
        if (block == nullptr)
        {
            ZnetRecycleEvent(event);
            ZnetLog(kLogModeError, "No free events for incoming message");
        }
        else
        {
            // The first gathered byte is the channel and the rest the payload: 101 bytes give
            // channel plus 100. A message of the channel byte alone is delivered with length 0.
            const uint16_t payload = uint16_t(session.m_Partial.size() - 1);
            memcpy(block->Data(), session.m_Partial.data() + 1, payload);
            block->m_Length = payload;
            event->m_Block = block;
            event->m_Data = block->Data();
            event->m_Length = payload;
            event->m_ConnectionId = session.m_Id;
            event->m_ChannelId = session.m_Partial[0];
            Deliver(event);
        }
    }
    session.m_Partial.clear();
    // A dropped or empty message still shows that the client is alive, so it counts as activity
    // too.
    Touch(session);
}

// Restarts the session's ping timer, so a ping goes out after a full quiet interval rather than at
// a fixed rhythm. The node is unlinked first because it can sit in one slot at a time.
void ZnetWebSocketHost::Touch(ZnetWebSocketSession& session)
{
    session.m_LastActivity = m_Now;
    session.m_Timer.Unlink();
    m_PingWheel->Schedule(ZnetTimerWheel::kPing, &session.m_Timer, m_Topology.m_DefaultConfig.m_PingTimeout,
                          session.m_Id);
}

void ZnetWebSocketHost::Service(uint32_t now)
{
    // Set before the library runs, because its callbacks stamp activity and schedule timers with
    // this time.
    m_Now = now;
    // A negative wait returns at once: this library version ignores the time-out otherwise
    // and would sleep until its next event.
    Lws().service(m_Context, -1);
    m_RefusalLog->Flush(now);
    WriteQueued();
    ProcessPings();
}

void ZnetWebSocketHost::WriteQueued()
{
    // Bounds one pass, so that a script thread that keeps sending cannot hold the worker here. A
    // pool size of 128 allows 127 events; sizes 0 and 1 allow one.
    const uint32_t limit = m_Topology.m_SentMessagePoolSize > 1 ? m_Topology.m_SentMessagePoolSize - 1u : 1u;
    for (uint32_t written = 0; written < limit; ++written)
    {
        // The held event goes first to keep the order of sending. While it waits, events for other
        // sessions wait behind it.
        ZnetEvent* event = m_HeldEvent;
        if (event == nullptr)
            event = m_SentEvents->PopReady();
        if (event == nullptr)
            return;
        m_HeldEvent = nullptr;
        const uint16_t id = event->m_ConnectionId;
        ZnetWebSocketSession* session = id < m_Sessions.size() ? &m_Sessions[id] : nullptr;
        // The state at this moment decides, not the one at queuing. Messages still queued when
        // Disconnect changed the state are released unsent, as are those for sessions that are
        // closed or not yet reported to the script.
        const int32_t state = session != nullptr ? session->m_State.load() : 0;
        if (state == kZnetSessionConnected && event->m_Block != nullptr && session->m_Handle != nullptr)
        {
            // A frame the socket could not take yet is still in the library's buffer: this one
            // waits for the next pass instead of being mixed into it.
            if (Lws().partialBuffered(session->m_Handle))
            {
                m_HeldEvent = event;
                // The held event stays in the sent count, which Send compares with its limit,
                // until a later pass releases it.
                return;
            }
            Lws().write(session->m_Handle, event->m_Data, event->m_Length, LWS_WRITE_BINARY);
        }
        else if (state == kZnetSessionDisconnectRequested && session->m_Handle != nullptr)
            Lws().callbackOnWritable(session->m_Handle);
        ZnetReleaseEvent(event);
        m_SentCount.fetch_sub(1);
    }
}

void ZnetWebSocketHost::ProcessPings()
{
    const CompiledConnectionConfig& config = m_Topology.m_DefaultConfig;
    ZnetTimerNode resends, pings, connects;
    // This host schedules nothing but pings on the wheel, so the other two lists are passed
    // because the call needs them and are not read.
    while (m_PingWheel->NextDueSlot(m_Now, resends, pings, connects))
    {
        while (ZnetTimerNode* node = pings.m_Next)
        {
            // Unlinking first is what ends the loop, and it leaves the node free to be scheduled
            // again. Sessions skipped below stay off the wheel.
            node->Unlink();
            ZnetWebSocketSession& session = *ZnetWebSocketSession::FromTimer(node);
            const int32_t state = session.m_State.load();
            if (session.m_Handle == nullptr ||
                (state != kZnetSessionConnectedPending && state != kZnetSessionConnected))
                continue;
            // With a disconnect timeout of 2000 and the last activity at 10000, the session is
            // closed once the time is past 12000. Until then it gets another ping, and its pong
            // moves the last activity forward through Touch.
            if (ZnetTimeAfter(m_Now, session.m_LastActivity + config.m_DisconnectTimeout))
            {
                session.m_State.store(kZnetSessionDisconnectRequested);
                Lws().callbackOnWritable(session.m_Handle);
                continue;
            }
            Lws().write(session.m_Handle, m_PingFrame + kFrontRoom, 5, LWS_WRITE_PING);
            m_PingWheel->Schedule(ZnetTimerWheel::kPing, &session.m_Timer, config.m_PingTimeout,
                                  session.m_Id);
        }
    }
}

// ---- Script thread ----

bool ZnetWebSocketHost::Send(uint16_t connectionId, uint8_t channelId, const uint8_t* buffer, uint16_t length,
                             uint8_t& error)
{
    // ID 0 is outside the ring. The session's state is not looked at here, so a true result means
    // queued, not delivered.
    if (connectionId < 1 || connectionId >= m_Sessions.size())
    {
        error = kZnetErrConnection;
        return false;
    }
    if (m_SentCount.load() > m_Topology.m_SentMessagePoolSize)
    {
        error = kZnetErrResources;
        return false;
    }
    // The library writes the frame header in front of the data, so the block must hold that room,
    // the channel byte, the payload and the back room. The sum is taken in 32 bits, so a length
    // near 65535 cannot wrap.
    const uint32_t needed = uint32_t(kFrontRoom) + 1u + length + uint32_t(kBackRoom);
    ZnetEvent* event = m_SentEvents->TakeEvent();
    ZnetBlock* block = event != nullptr && needed <= m_Buses.m_SentMessages.GetBlockCapacity()
                           ? m_Buses.m_SentMessages.TakeBlock()
                           : nullptr;
    if (block == nullptr)
    {
        ZnetRecycleEvent(event);
        error = kZnetErrResources;
        return false;
    }
    uint8_t* data = block->Data() + kFrontRoom;
    // The channel goes first on the wire, where Received expects it. A 100-byte message therefore
    // becomes 101 bytes of data.
    data[0] = channelId;
    if (length > 0 && buffer != nullptr)
        memcpy(data + 1, buffer, length);
    block->m_Length = uint16_t(length + 1);
    event->m_Block = block;
    event->m_Data = data;
    event->m_Length = uint16_t(length + 1);
    event->m_ConnectionId = connectionId;
    event->m_ChannelId = channelId;
    // Counted before the push, because the worker may write the event and count it down at once.
    m_SentCount.fetch_add(1);
    m_SentEvents->PushReady(event);
    error = 0;
    return true;
}

bool ZnetWebSocketHost::Disconnect(int32_t connectionId, uint8_t& error)
{
    if (connectionId < 0 || size_t(connectionId) >= m_Sessions.size() ||
        m_Sessions[size_t(connectionId)].m_State.load() != kZnetSessionConnected)
    {
        error = kZnetErrRequest;
        return false;
    }
    // Taken before the state changes, so that running out of events leaves the session connected
    // and the call can be repeated.
    ZnetEvent* event = m_SentEvents->TakeEvent();
    if (event == nullptr)
    {
        error = kZnetErrResources;
        return false;
    }
    int32_t connected = kZnetSessionConnected;
    // The worker may have closed or timed out the session since the check above. The exchange
    // succeeds only if it is still connected, so a newer state is not overwritten.
    if (!m_Sessions[size_t(connectionId)].m_State.compare_exchange_strong(connected,
                                                                          kZnetSessionDisconnectRequested))
    {
        ZnetRecycleEvent(event);
        error = kZnetErrRequest;
        return false;
    }
    // The event carries no block. It wakes WriteQueued for this session, which sees the requested
    // state and asks the library for the closing callback.
    event->m_ConnectionId = uint16_t(connectionId);
    m_SentCount.fetch_add(1);
    m_SentEvents->PushReady(event);
    return true;
}

int32_t ZnetWebSocketHost::CopyOut(ZnetEvent* event, int32_t& connectionId, int32_t& channelId,
                                   uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    // Set before the size check, so that the caller learns the size it needs. A 300-byte message
    // with a 256-byte buffer reports 300 and kZnetErrTooLong, and stays the current event; the
    // next Receive offers it again.
    receivedSize = event->m_Length;
    if (buffer == nullptr || bufferSize < int32_t(event->m_Length))
    {
        error = kZnetErrTooLong;
        m_CurrentEvent = event;
        return kZnetReceiveData;
    }
    memcpy(buffer, event->m_Data, event->m_Length);
    connectionId = event->m_ConnectionId;
    channelId = event->m_ChannelId;
    ZnetReleaseEvent(event);
    m_CurrentEvent = nullptr;
    return kZnetReceiveData;
}

// Returns one event per call. A message kept back by CopyOut comes before anything newer, which
// preserves the order.
int32_t ZnetWebSocketHost::Receive(int32_t& connectionId, int32_t& channelId, uint8_t* buffer,
                                   int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    receivedSize = 0;
    if (m_CurrentEvent != nullptr)
        return CopyOut(m_CurrentEvent, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    ZnetEvent* event = m_ReceivedEvents->PopReady();
    if (event == nullptr)
        return kZnetReceiveNothing;
    if (event->m_Block != nullptr)
        return CopyOut(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    // Read before the event is recycled, since the worker may then reuse it for another
    // connection.
    const uint16_t id = event->m_ConnectionId;
    ZnetRecycleEvent(event);
    if (id >= m_Sessions.size())
        return kZnetReceiveNothing;
    ZnetWebSocketSession& session = m_Sessions[id];
    // An event without a block does not say whether it means connect or disconnect; the session's
    // state does. When the exchange fails it writes the actual state into this variable, which the
    // test for a disconnect below relies on.
    int32_t pending = kZnetSessionConnectedPending;
    if (session.m_State.compare_exchange_strong(pending, kZnetSessionConnected))
    {
        connectionId = id;
        channelId = 0;
        return kZnetReceiveConnect;
    }
    if (pending == kZnetSessionDisconnected)
    {
        // The state must be free before the ID is returned. In the other order the worker could
        // give the ID to a new client, and this store would wipe out its pending state.
        session.m_State.store(kZnetSessionFree);
        ReturnId(id);
        connectionId = id;
        channelId = 0;
        return kZnetReceiveDisconnect;
    }
    return kZnetReceiveNothing;
}
