// zelva_ws_test_client PORT: connects to ws://127.0.0.1:PORT/ with the "zelvagame" protocol,
// sends the binary frame 02 41 42 (channel 2, "AB"), waits for the same bytes to come back
// and closes. Prints what it saw; exit code 0 when the echo arrived intact, 1 otherwise
// (including a refused connection or ten seconds without an echo).

#include <libwebsockets.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
const unsigned char kMessage[] = {0x02, 0x41, 0x42};

// Progress shared between the callback and the loop in main. Once set, a flag is not cleared, so a
// failure outweighs an echo that arrives later.
struct ClientState
{
    bool sent = false;
    bool echoed = false;
    bool closed = false;
    bool failed = false;
};
ClientState s_State;

// Returning 0 keeps the connection and -1 makes the library close it. The callback runs inside
// library calls made on main's thread, so the state needs no lock.
int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length)
{
    switch (reason)
    {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        printf("client: connected\n");
        // Sending has to wait for the writable callback, which comes only when requested.
        lws_callback_on_writable(wsi);
        return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
    {
        if (s_State.echoed)
            return -1; // closes the connection
        if (s_State.sent)
            return 0;
        // The library writes the frame header into the LWS_PRE bytes before the payload, so that
        // room must belong to the buffer.
        unsigned char frame[LWS_PRE + sizeof(kMessage)];
        memcpy(frame + LWS_PRE, kMessage, sizeof(kMessage));
        if (lws_write(wsi, frame + LWS_PRE, sizeof(kMessage), LWS_WRITE_BINARY) != int(sizeof(kMessage)))
        {
            s_State.failed = true;
            return -1;
        }
        s_State.sent = true;
        printf("client: sent channel 2 \"AB\"\n");
        return 0;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE:
        if (length == sizeof(kMessage) && memcmp(in, kMessage, sizeof(kMessage)) == 0)
        {
            s_State.echoed = true;
            printf("client: echo received intact\n");
        }
        else
        {
            printf("client: unexpected %zu bytes\n", length);
            s_State.failed = true;
        }
        // Another writable callback is needed after the echo, because the close is started there.
        lws_callback_on_writable(wsi);
        return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        printf("client: connection failed: %s\n", in != nullptr ? static_cast<const char*>(in) : "");
        s_State.failed = true;
        // A connection that was never established gets no closed callback, so the loop in main is
        // released here.
        s_State.closed = true;
        return 0;
    case LWS_CALLBACK_CLIENT_CLOSED:
        s_State.closed = true;
        return 0;
    default:
        return 0;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: zelva_ws_test_client PORT\n");
        // Wrong usage has its own exit code, apart from the 1 of a failed exchange.
        return 2;
    }
    lws_set_log_level(LLL_ERR, nullptr);
    lws_protocols protocols[2];
    // The zeroed second entry ends the protocol list.
    memset(protocols, 0, sizeof(protocols));
    protocols[0].name = "zelvagame";
    protocols[0].callback = &Callback;
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    lws_context* context = lws_create_context(&info);
    if (context == nullptr)
        return 1;
    lws_client_connect_info connect;
    memset(&connect, 0, sizeof(connect));
    connect.context = context;
    connect.address = "127.0.0.1";
    connect.port = atoi(argv[1]);
    connect.path = "/";
    connect.host = connect.address;
    connect.origin = connect.address;
    connect.protocol = "zelvagame";
    // With no connection to wait for, setting closed skips the loop and leads straight to the
    // cleanup.
    if (lws_client_connect_via_info(&connect) == nullptr)
        s_State.failed = s_State.closed = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s_State.closed && std::chrono::steady_clock::now() < deadline)
    {
        lws_service(context, -1);
        // The pause keeps the loop from spinning when the service call returns at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    lws_context_destroy(context);
    // An intact echo counts even if the close has not completed by the deadline.
    const bool ok = s_State.echoed && !s_State.failed;
    printf("client: %s\n", ok ? "done" : "FAILED");
    return ok ? 0 : 1;
}
