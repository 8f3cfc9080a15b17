#pragma once
// The player settings: the options the game's author chose for the player (names, default
// screen, window behaviour, rendering, logging and analytics), and the fields of other
// platforms that the main data carries along. A global game manager in context slot 0,
// read from "mainData" before the window exists. Main thread only.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class PlayerSettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(PlayerSettings, "PlayerSettings", GlobalGameManager, 129, false, false)
public:
    enum
    {
        kSerializedVersion = 7
    };

    // The display aspect ratios the resolution list offers.
    struct AspectRatios
    {
        bool m_4_3 = true;
        bool m_5_4 = true;
        bool m_16_10 = true;
        bool m_16_9 = true;
        bool m_Others = true;

        static const char* GetTypeString() { return "AspectRatios"; }
        static bool MightContainPPtr() { return false; }
        static bool IsAnimationChannel() { return false; }
        static bool AllowTransferOptimization() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Registers the old field names for the tolerant reader.
    static void InitializeClass();
    // Sets the default cursor of the loaded settings (after the graphics device exists).
    static void PostInitializeClass();

    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // The colour space when the device supports sRGB frame buffers, else 0 (gamma).
    int GetValidatedColorSpace() const;
    bool IsAspectRatioSupported(int width, int height) const;

    // The cursor installer of the hardware cursor: (texture instance ID, hot spot). Unset:
    // nothing is installed.
    typedef void (*SetDefaultCursorFunction)(int32_t textureInstanceID, const Vector2f& hotspot);
    static void SetDefaultCursorHook(SetDefaultCursorFunction function);
    // Whether a graphics device exists, and whether it supports sRGB frame buffers; unset:
    // no device, no sRGB.
    typedef bool (*GraphicsQuery)();
    static void SetGraphicsQueries(GraphicsQuery hasDevice, GraphicsQuery supportsSRGB);

    // The serialized record, in file order.
    bool AndroidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    int32_t targetResolution;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    std::string companyName;
    std::string productName;
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    bool m_ShowZelvaSplashScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_RenderingPath;
    int32_t m_MobileRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_Stereoscopic3D;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    int32_t xboxOneResolution;
    PPtr<Object> ps3SplashScreen;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    std::string bundleIdentifier;
    std::string bundleVersion;
    std::vector<PPtr<Object>> preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
    bool virtualRealitySupported;
    std::string cloudProjectId;
    std::string projectName;
    std::string organizationId;
    bool cloudEnabled;

    // Run-time members, not serialized; nothing in this player sets them.
    std::string absoluteURL;
    std::string srcValue;
};

// The application's identity as scripts read it: copies of the settings' "bundleIdentifier"
// and "bundleVersion" texts (empty without player settings).
std::string GetApplicationBundleIdentifier();
std::string GetApplicationBundleVersion();
