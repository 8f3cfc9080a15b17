/* A native plug-in for the loader's tests: it exports every entry point and records each
   call, which the tests read back through TestPlugin_GetRecord. Built twice, as
   ZelvaTestPlugin and ZelvaTestPluginB, so that two libraries keep separate records. */

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct
{
    uint32_t w0, w1, w2, w3;
} Guid;

typedef struct
{
    void* (*GetInterface)(Guid guid);
    void (*RegisterInterface)(Guid guid, void* ptr);
} Interfaces;

typedef struct
{
    int32_t (*GetRenderer)(void);
    void (*RegisterDeviceEventCallback)(void (*callback)(int));
    void (*UnregisterDeviceEventCallback)(void (*callback)(int));
} GraphicsInterface;

typedef struct
{
    int loads;
    int rendererAtLoad; /* -1 when the graphics interface was missing */
    void* eventQueue;
    int eventQueueCalls;
    int order[16]; /* 1 load, 2 event queue, 3 graphics device, 4 device-event callback */
    int orderCount;
    int deviceEvents;
    void* devices[16];
    int renderers[16];
    int events[16];
    int callbackEvents[16];
    int callbackCount;
    int renderEvents[16];
    int renderEventCount;
} Record;

static Record s_Record;

static void Note(int what)
{
    if (s_Record.orderCount < 16)
        s_Record.order[s_Record.orderCount++] = what;
}

static void DeviceEventCallback(int eventType)
{
    Note(4);
    if (s_Record.callbackCount < 16)
        s_Record.callbackEvents[s_Record.callbackCount++] = eventType;
}

EXPORT Record* TestPlugin_GetRecord(void)
{
    return &s_Record;
}

/* Empties the record. The engine keeps a plug-in loaded until the process ends, so a test
   program that runs several tests in one process starts each with an empty record this way. */
EXPORT void TestPlugin_ResetRecord(void)
{
    memset(&s_Record, 0, sizeof s_Record);
}

/* For scripts, which reach the library through a native call. */
EXPORT int TestPlugin_LoadCount(void)
{
    return s_Record.loads;
}

EXPORT void ZelvaPluginLoad(Interfaces* interfaces)
{
    static const Guid graphics = {0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u, 0x8C5AD492u};
    ++s_Record.loads;
    Note(1);
    GraphicsInterface* gfx = (GraphicsInterface*)interfaces->GetInterface(graphics);
    s_Record.rendererAtLoad = gfx != NULL ? gfx->GetRenderer() : -1;
    if (gfx != NULL)
    {
        /* A test process may register the plug-in again after the engine's clean-up. */
        gfx->UnregisterDeviceEventCallback(&DeviceEventCallback);
        gfx->RegisterDeviceEventCallback(&DeviceEventCallback);
    }
}

EXPORT void ZelvaPluginUnload(void) {}

EXPORT void ZelvaSetEventQueue(void* queue)
{
    Note(2);
    s_Record.eventQueue = queue;
    ++s_Record.eventQueueCalls;
}

EXPORT void ZelvaSetGraphicsDevice(void* device, int32_t renderer, int32_t eventType)
{
    Note(3);
    if (s_Record.deviceEvents < 16)
    {
        s_Record.devices[s_Record.deviceEvents] = device;
        s_Record.renderers[s_Record.deviceEvents] = renderer;
        s_Record.events[s_Record.deviceEvents] = eventType;
        ++s_Record.deviceEvents;
    }
}

EXPORT void ZelvaRenderEvent(int32_t eventID)
{
    if (s_Record.renderEventCount < 16)
        s_Record.renderEvents[s_Record.renderEventCount++] = eventID;
}

EXPORT int32_t ZelvaGetAudioEffectDefinitions(void** definitions)
{
    static int s_Definitions[3];
    *definitions = s_Definitions;
    return 3;
}
