#pragma once
// The entry points of the head-set kit library ("OVRPlugin") as the VR module calls them,
// looked up by name at run time, and the library's test control entry points ("ovrpTest_",
// which the VR module never calls). Plain C types only: the library and the engine share
// nothing else.

#include <cstdint>

extern "C"
{

    // Status bits the kit reports.
    enum
    {
        kOvrpStatusReady = 0x20,
        kOvrpStatusPresent = 0x40
    };

    // Keys of ovrp_GetString and ovrp_SetFloat.
    enum
    {
        kOvrpStringModel = 1,
        kOvrpFloatRenderScale = 12,
        kOvrpFloatEyeTextureScale = 13
    };

    struct OvrpPose
    {
        float rotation[4]; // x, y, z, w
        float position[3]; // x, y, z
    };

    struct OvrpFrustum
    {
        float nearPlane;
        float farPlane;
        float horizontalFov; // radians
        float verticalFov;   // radians
    };

    struct OvrpSize
    {
        int32_t width;
        int32_t height;
    };

    typedef void (*OvrpLogCallback)(int32_t level, const char* text);

    typedef int32_t (*OvrpInitializeFunction)(int32_t apiCode, OvrpLogCallback log);
    typedef void (*OvrpShutdownFunction)();
    typedef int32_t (*OvrpPreInitializeFunction)();
    typedef int32_t (*OvrpSetupDistortionWindowFunction)();
    typedef void (*OvrpDestroyDistortionWindowFunction)();
    typedef int32_t (*OvrpRecreateEyeTextureFunction)(int32_t eye, int32_t buffer, int32_t api, int32_t width,
                                                      int32_t height, int32_t samples, int32_t sRGB,
                                                      int32_t last);
    typedef int32_t (*OvrpReleaseEyeTextureFunction)(int32_t eye, int32_t buffer);
    typedef OvrpPose (*OvrpGetEyePoseFunction)(int32_t eye);
    typedef OvrpFrustum (*OvrpGetEyeFrustumFunction)(int32_t eye);
    typedef OvrpSize (*OvrpGetEyeTextureSizeFunction)(int32_t eye);
    typedef void* (*OvrpGetNativePointerFunction)();
    typedef int32_t (*OvrpGetBufferCountFunction)();
    typedef void (*OvrpUpdateFunction)(int32_t frame);
    typedef void (*OvrpBeginFrameFunction)(int32_t frame);
    typedef void (*OvrpEndEyeFunction)(int32_t eye);
    typedef void (*OvrpEndFrameFunction)(int32_t frame);
    typedef const char* (*OvrpGetStringFunction)(int32_t key);
    typedef float (*OvrpGetFloatFunction)(int32_t key);
    typedef void (*OvrpSetFloatFunction)(int32_t key, float value);
    typedef int32_t (*OvrpSetCapsFunction)(uint32_t caps);
    typedef uint32_t (*OvrpGetCapsFunction)();
    typedef void (*OvrpRecenterPoseFunction)();
    // Two 32-bit halves of the adapter identifier, or null.
    typedef const uint32_t* (*OvrpGetAdapterIdFunction)();
    typedef uint32_t (*OvrpGetStatusFunction)();
    typedef uint32_t (*OvrpGetStatus2Function)(uint32_t mask);

    // Test control: every value the kit answers, and a record of the calls it received
    // ("name(arguments)" entries separated by ";").
    typedef void (*OvrpTestResetFunction)();
    typedef void (*OvrpTestSetStatusFunction)(uint32_t status);
    typedef void (*OvrpTestSetBufferCountFunction)(int32_t count);
    typedef void (*OvrpTestSetEyeTextureSizeFunction)(int32_t width, int32_t height);
    // Null makes ovrp_GetString answer null.
    typedef void (*OvrpTestSetModelFunction)(const char* model);
    typedef void (*OvrpTestSetEyePoseFunction)(int32_t eye, OvrpPose pose);
    typedef void (*OvrpTestSetEyeFrustumFunction)(float horizontalFov, float verticalFov);
    // Results of "Initialize", "PreInitialize", "SetCaps", "SetupDistortionWindow",
    // "RecreateEyeTexture", "ReleaseEyeTexture" (all 1 after a reset) and "Caps" (0).
    typedef void (*OvrpTestSetResultFunction)(const char* entry, int32_t value);
    // Null: ovrp_GetAdapterId answers null.
    typedef void (*OvrpTestSetAdapterIdFunction)(const uint32_t* halves);
    typedef const char* (*OvrpTestGetCallsFunction)();
    typedef void (*OvrpTestClearCallsFunction)();
}
