// The head-set kit layer for Linux, where no head-set runtime exists: every entry point the
// VR module looks up, answering from one state record. After a reset no head-set is present
// and the kit is not ready; a successful ovrp_Initialize makes it ready (present stays as
// set), ovrp_Shutdown makes it not ready again. The "ovrpTest_" entry points let tests set
// what it answers and read the calls it received.

#include "Platform/OVRPlugin/OVRPluginInterface.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

// C linkage keeps each name unmangled, so a lookup by plain name finds it, and default visibility
// exports it even when the library is built with hidden symbols.
#define OVRP_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The member initialisers are the reset state: ovrpTest_Reset assigns a freshly built KitState
// over the live one, so a new field needs its default here to be reset with the rest.
struct KitState
{
    uint32_t status = 0;
    int32_t bufferCount = 2;
    OvrpSize eyeTextureSize = {1024, 1024};
    bool hasModel = true;
    std::string model = "Zelva Linux Head-set Kit";
    // Index 0 sits 0.032 to the negative x side and index 1 the same to the positive side, 0.064
    // apart, both with the identity rotation.
    OvrpPose eyePoses[2] = {{{0.0f, 0.0f, 0.0f, 1.0f}, {-0.032f, 0.0f, 0.0f}},
                            {{0.0f, 0.0f, 0.0f, 1.0f}, {0.032f, 0.0f, 0.0f}}};
    OvrpFrustum frustum = {0.1f, 1000.0f, 1.5707964f, 1.5707964f};
    // Holds just the entries a test has overridden; Result answers 1 for a name that is not in the
    // map.
    std::map<std::string, int32_t> results;
    uint32_t caps = 0;
    bool hasAdapterId = false;
    uint32_t adapterId[2] = {0, 0};
    std::map<int32_t, float> floats;
    std::string calls;
    // Backs the pointer ovrpTest_GetCalls hands out, so that later recording into calls doesn't
    // move or change text a test is still reading.
    std::string callsCopy;
    // Its address, not its value, is what ovrp_GetNativePointer answers.
    int32_t nativeObject = 0;
};

// The mutex is not recursive. Each entry point takes it once, while Result and Record expect it to
// be held already and must not lock it themselves.
std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

// Built on first use and kept at one address for the life of the library; a reset assigns into it
// rather than replacing it.
KitState& State()
{
    static KitState state;
    return state;
}

// An override is returned as it stands, so a test can set any number; the callers that branch on
// it treat 0 as failure and all else as success.
int32_t Result(KitState& state, const char* entry)
{
    auto found = state.results.find(entry);
    return found != state.results.end() ? found->second : 1;
}

// The format attribute lets the compiler check the arguments against the format string; 2 and 3
// are the positions of the format and of its first argument.
void Record(KitState& state, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Record(KitState& state, const char* format, ...)
{
    // vsnprintf cuts a longer entry to 159 characters plus the terminator. The longest
    // integer-only entry, RecreateEyeTexture with eight arguments of up to 11 characters, needs
    // 115.
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    state.calls += line;
    // The separator follows each entry, the last one too: two calls give
    // "Update(1);BeginFrame(1);".
    state.calls += ';';
}
} // namespace

OVRP_EXPORT int32_t ovrp_Initialize(int32_t apiCode, OvrpLogCallback log)
{
    std::lock_guard<std::mutex> guard(StateLock());
    KitState& state = State();
    Record(state, "Initialize(%d)", apiCode);
    const int32_t result = Result(state, "Initialize");
    // Only the ready bit is added. With status 0x40 set beforehand a success gives 0x60; a failure
    // leaves the status untouched, including a ready bit from an earlier success.
    if (result != 0)
        state.status |= kOvrpStatusReady;
    // The callback runs while the state lock is held, so it must not call back into the kit: the
    // second lock on the same thread would never be granted.
    if (log != nullptr)
        log(0, result != 0 ? "head-set kit initialised" : "head-set kit could not be initialised");
    return result;
}

OVRP_EXPORT void ovrp_Shutdown()
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "Shutdown()");
    // Clears the ready bit alone, so 0x60 becomes 0x40 and the present bit survives.
    State().status &= ~uint32_t(kOvrpStatusReady);
}

OVRP_EXPORT int32_t ovrp_PreInitialize()
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "PreInitialize()");
    // The answer has no effect on the status; ovrp_Initialize doesn't depend on this call having
    // been made.
    return Result(State(), "PreInitialize");
}

OVRP_EXPORT int32_t ovrp_SetupDistortionWindow()
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "SetupDistortionWindow()");
    return Result(State(), "SetupDistortionWindow");
}

OVRP_EXPORT void ovrp_DestroyDistortionWindow()
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "DestroyDistortionWindow()");
}

OVRP_EXPORT int32_t ovrp_RecreateEyeTexture(int32_t eye, int32_t buffer, int32_t api, int32_t width,
                                            int32_t height, int32_t samples, int32_t sRGB, int32_t last)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "RecreateEyeTexture(%d,%d,%d,%d,%d,%d,%d,%d)", eye, buffer, api, width, height, samples,
           sRGB, last);
    return Result(State(), "RecreateEyeTexture");
}

OVRP_EXPORT int32_t ovrp_ReleaseEyeTexture(int32_t eye, int32_t buffer)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "ReleaseEyeTexture(%d,%d)", eye, buffer);
    return Result(State(), "ReleaseEyeTexture");
}

OVRP_EXPORT OvrpPose ovrp_GetEyePose(int32_t eye)
{
    std::lock_guard<std::mutex> guard(StateLock());
    // Any eye other than 1 falls back to index 0, which keeps the index inside the array;
    // ovrpTest_SetEyePose maps the eye the same way.
    return State().eyePoses[eye == 1 ? 1 : 0];
}

OVRP_EXPORT OvrpFrustum ovrp_GetEyeFrustum(int32_t eye)
{
    std::lock_guard<std::mutex> guard(StateLock());
    // Both eyes share one frustum, so the eye number doesn't change the answer.
    return State().frustum;
}

OVRP_EXPORT OvrpSize ovrp_GetEyeTextureSize(int32_t eye)
{
    std::lock_guard<std::mutex> guard(StateLock());
    return State().eyeTextureSize;
}

OVRP_EXPORT void* ovrp_GetNativePointer()
{
    std::lock_guard<std::mutex> guard(StateLock());
    // The address is never null and stays the same across ovrpTest_Reset, because the state object
    // itself is not replaced.
    return &State().nativeObject;
}

OVRP_EXPORT int32_t ovrp_GetBufferCount()
{
    std::lock_guard<std::mutex> guard(StateLock());
    return State().bufferCount;
}

OVRP_EXPORT void ovrp_Update(int32_t frame)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "Update(%d)", frame);
}

OVRP_EXPORT void ovrp_BeginFrame(int32_t frame)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "BeginFrame(%d)", frame);
}

#if !defined(OVRP_OMIT_ENDEYE)
// Defining OVRP_OMIT_ENDEYE builds the library without this symbol, so a lookup of the name finds
// nothing.
OVRP_EXPORT void ovrp_EndEye(int32_t eye)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "EndEye(%d)", eye);
}
#endif

OVRP_EXPORT void ovrp_EndFrame(int32_t frame)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "EndFrame(%d)", frame);
}

OVRP_EXPORT const char* ovrp_GetString(int32_t key)
{
    std::lock_guard<std::mutex> guard(StateLock());
    KitState& state = State();
    // Null is the answer both for a key other than the model and for a model removed by
    // ovrpTest_SetModel(nullptr); an empty model still gives a non-null, empty string.
    if (key != kOvrpStringModel || !state.hasModel)
        return nullptr;
    // Points into the state, so the text holds only until the next ovrpTest_SetModel or
    // ovrpTest_Reset.
    return state.model.c_str();
}

OVRP_EXPORT float ovrp_GetFloat(int32_t key)
{
    std::lock_guard<std::mutex> guard(StateLock());
    auto found = State().floats.find(key);
    // A key that was never set reads as 0, and the lookup doesn't add it to the map.
    return found != State().floats.end() ? found->second : 0.0f;
}

OVRP_EXPORT void ovrp_SetFloat(int32_t key, float value)
{
    std::lock_guard<std::mutex> guard(StateLock());
    // The key and value go into the record as text: key 12 with 0.5 gives "SetFloat(12,0.5);".
    Record(State(), "SetFloat(%d,%g)", key, double(value));
    State().floats[key] = value;
}

OVRP_EXPORT int32_t ovrp_SetCaps(uint32_t caps)
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "SetCaps(0x%x)", caps);
    const int32_t result = Result(State(), "SetCaps");
    // A refused call is still recorded but leaves the earlier caps in place, so ovrp_GetCaps keeps
    // answering the last accepted value.
    if (result != 0)
        State().caps = caps;
    return result;
}

OVRP_EXPORT uint32_t ovrp_GetCaps()
{
    std::lock_guard<std::mutex> guard(StateLock());
    return State().caps;
}

OVRP_EXPORT void ovrp_RecenterPose()
{
    std::lock_guard<std::mutex> guard(StateLock());
    Record(State(), "RecenterPose()");
}

OVRP_EXPORT const uint32_t* ovrp_GetAdapterId()
{
    std::lock_guard<std::mutex> guard(StateLock());
    // Points at the live pair, so a later ovrpTest_SetAdapterId shows through a pointer already
    // handed out.
    return State().hasAdapterId ? State().adapterId : nullptr;
}

OVRP_EXPORT uint32_t ovrp_GetStatus()
{
    std::lock_guard<std::mutex> guard(StateLock());
    return State().status;
}

#if !defined(OVRP_OMIT_GETSTATUS2)
// Returns just the bits asked for: status 0x60 with mask 0x20 gives 0x20. OVRP_OMIT_GETSTATUS2
// removes the symbol, leaving ovrp_GetStatus.
OVRP_EXPORT uint32_t ovrp_GetStatus2(uint32_t mask)
{
    std::lock_guard<std::mutex> guard(StateLock());
    return State().status & mask;
}
#endif

// Test control.

OVRP_EXPORT void ovrpTest_Reset()
{
    std::lock_guard<std::mutex> guard(StateLock());
    // Also drops the overrides, floats and recorded calls, and invalidates strings handed out
    // earlier.
    State() = KitState();
}

OVRP_EXPORT void ovrpTest_SetStatus(uint32_t status)
{
    std::lock_guard<std::mutex> guard(StateLock());
    // Replaces the whole word, so a ready bit set by ovrp_Initialize is lost unless it is part of
    // the new value.
    State().status = status;
}

OVRP_EXPORT void ovrpTest_SetBufferCount(int32_t count)
{
    std::lock_guard<std::mutex> guard(StateLock());
    State().bufferCount = count;
}

OVRP_EXPORT void ovrpTest_SetEyeTextureSize(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> guard(StateLock());
    State().eyeTextureSize = {width, height};
}

OVRP_EXPORT void ovrpTest_SetModel(const char* model)
{
    std::lock_guard<std::mutex> guard(StateLock());
    State().hasModel = model != nullptr;
    // A std::string must not be assigned from a null pointer, hence the substitute; hasModel is
    // what tells null from empty.
    State().model = model != nullptr ? model : "";
}

OVRP_EXPORT void ovrpTest_SetEyePose(int32_t eye, OvrpPose pose)
{
    std::lock_guard<std::mutex> guard(StateLock());
    State().eyePoses[eye == 1 ? 1 : 0] = pose;
}

OVRP_EXPORT void ovrpTest_SetEyeFrustum(float horizontalFov, float verticalFov)
{
    std::lock_guard<std::mutex> guard(StateLock());
    // The near and far planes keep their values; the angles are in radians.
    State().frustum.horizontalFov = horizontalFov;
    State().frustum.verticalFov = verticalFov;
}

OVRP_EXPORT void ovrpTest_SetResult(const char* entry, int32_t value)
{
    std::lock_guard<std::mutex> guard(StateLock());
    if (entry == nullptr)
        return;
    // "Caps" is no call result but the value ovrp_GetCaps answers, so it goes straight to the
    // field. Other names are stored unchecked, and a misspelt one simply never matches in Result.
    if (std::string(entry) == "Caps")
        State().caps = uint32_t(value);
    else
        State().results[entry] = value;
}

OVRP_EXPORT void ovrpTest_SetAdapterId(const uint32_t* halves)
{
    std::lock_guard<std::mutex> guard(StateLock());
    State().hasAdapterId = halves != nullptr;
    // With null the old halves stay in the array but are hidden by hasAdapterId.
    if (halves != nullptr)
    {
        State().adapterId[0] = halves[0];
        State().adapterId[1] = halves[1];
    }
}

OVRP_EXPORT const char* ovrpTest_GetCalls()
{
    std::lock_guard<std::mutex> guard(StateLock());
    // The returned text is a snapshot that survives ovrpTest_ClearCalls and further recording,
    // until the next ovrpTest_GetCalls or ovrpTest_Reset.
    State().callsCopy = State().calls;
    return State().callsCopy.c_str();
}

OVRP_EXPORT void ovrpTest_ClearCalls()
{
    std::lock_guard<std::mutex> guard(StateLock());
    State().calls.clear();
}
