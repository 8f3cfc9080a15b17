#pragma once
// RenderTexture (class 84): a texture the device renders into. It owns up to three device
// surfaces (colour, multisample resolve target, depth) that exist only between Create and
// Release; every setting is fixed while they exist. Binding targets (SetActive) and the
// record of active render textures live in RenderTextureActivation.cpp.

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdint>

// Capabilities of render textures the device record does not carry yet; the defaults are
// what the OpenGL core device and the null device offer.
struct RenderTextureDeviceCaps
{
    bool supportsRenderTextureMipMaps = true;
    bool noMipMappedCubeRenderTextures = false;
    bool noMipMappedVolumeRenderTextures = false;
    bool multisampleAutoResolve = false;
    bool supportsSampledDepthWithColor = false;
    bool disableSampledDepthWithColor = false;
    bool halfRenderTextureFiltering = true;
    bool floatRenderTextureFiltering = true;
};
RenderTextureDeviceCaps& GetRenderTextureDeviceCaps();

// What render textures ask of the camera layer above them; the player installs the hooks at
// start-up. Without a hook the answer is "no camera" and nothing is dropped.
struct RenderTextureCameraHooks
{
    // The pixel viewport of the render manager's current camera; false without one.
    bool (*getCurrentCameraViewport)(RectInt& viewport) = nullptr;
    // The pixel rectangle of the current camera when one is current and rendering.
    bool (*getRenderingCameraRect)(Rectf& rect) = nullptr;
    // The screen size used for the back buffer's viewport.
    bool (*getScreenSize)(int& width, int& height) = nullptr;
    // Lets the render manager drop any camera that targets a surface about to be destroyed.
    void (*surfaceWillBeDestroyed)(RenderSurfaceBase* surface) = nullptr;
};
void SetRenderTextureCameraHooks(const RenderTextureCameraHooks& hooks);
const RenderTextureCameraHooks& GetRenderTextureCameraHooks();

enum
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 22,
};
enum
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

// SetActive flag bits.
enum
{
    kRTActiveKeepViewport = 1,
    kRTActiveFlag2 = 2,
    kRTActiveDontLoadColor = 4,
    kRTActiveDontLoadDepth = 8,
    kRTActiveFlag16 = 16,
};
// Setup flags a SetActive call passes to the device.
enum
{
    kRTSetupColorNotLoaded = 1,
    kRTSetupDepthNotLoaded = 2,
    kRTSetupFlag8 = 8,
    kRTSetupFlag16 = 16,
};

// Bytes per colour pixel of a render-texture format (4 for values out of range).
int GetRenderTextureFormatBytes(RenderTextureFormat format);
// 7 and 9 become the device's default and default HDR formats.
RenderTextureFormat ResolveRenderTextureFormat(RenderTextureFormat format);
// Colour bytes (with slices, faces and a third for mips) plus depth bytes of one sample.
int64_t GetRenderTextureMemorySize(int width, int height, int volumeDepth, RenderTextureFormat format,
                                   DepthBufferFormat depthFormat, TextureDimension dimension, bool mipMap);
// The largest sample count up to `samples` both sample masks allow (1 without multisampling).
int ChooseAntiAliasingSamples(RenderTextureFormat deviceFormat, int samples, bool sRGB,
                              DepthBufferFormat depthFormat);

namespace ShaderLab
{
class FastPropertyName;
class TexEnv;
} // namespace ShaderLab

// Puts a texture on a name of the global shader property sheet and returns its environment
// (null when there is no sheet). The shader layer, which owns the sheet, installs it; without
// one nothing is bound.
typedef ShaderLab::TexEnv* (*GlobalTexturePropertySetter)(const ShaderLab::FastPropertyName& name,
                                                          Texture& texture);
void SetGlobalTexturePropertySetter(GlobalTexturePropertySetter setter);

class RenderTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(RenderTexture, "RenderTexture", Texture, 84, false, false)
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    // Setters refuse with a message once the texture is created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetDepthFormat(DepthBufferFormat format);
    void SetColorFormat(RenderTextureFormat format);
    void SetDimension(TextureDimension dimension);
    void SetVolumeDepth(int depth);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetVR(bool vr);
    void SetEnableRandomWrite(bool enable);
    void SetCreatedFromScript(bool value) { m_CreatedFromScript = value; }
    void SetSampleOnlyDepth(bool value) { m_SampleOnlyDepth = value; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    DepthBufferFormat GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetVR() const { return m_VRUsage; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetSampleOnlyDepth() const { return m_SampleOnlyDepth; }
    const TextureID& GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool HasSampledDepthTexture() const { return m_HasSampledDepthTexture; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    bool IsAntiAliased() const { return m_AntiAliasing > 1; }
    bool GetIsPowerOfTwo() const;
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    int64_t GetRegisteredMemory() const { return m_RegisteredMemory; }

    // Creates the device surfaces; true when created (also when already created).
    bool Create();
    // Destroys the surfaces (a message first when this is the active texture).
    void Release();
    void DestroySurfaces();
    void DiscardContents();
    void DiscardContents(bool color, bool depth);
    void MarkRestoreExpected();
    void ResolveAntiAliasedSurface();
    void GrabPixels(int x, int y, int width, int height);
    // Binds this texture as a global shader texture under the name, with scale (1, 1) and
    // offset (0, 0); its environment, or null when nothing could be bound.
    ShaderLab::TexEnv* SetGlobalProperty(const ShaderLab::FastPropertyName& name);
    void CorrectVerticalTexelSize(bool positive);
    // The supported mip flag for this texture's dimension.
    bool GetSupportedMipMapFlag(bool mipMap) const;

    TextureDimension GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference*, int) const override { return false; }
    void ApplySettings() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    int64_t GetRuntimeMemorySize() const override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Render textures are usable: the device makes them and the global switch is on.
    static bool IsEnabled();
    static void SetEnabled(bool enable);
    // Selects the screen and releases every live render texture (after a device reset).
    static void ReleaseAll();
    static int GetLiveRenderTextureCount();
    // The created texture, or null (render textures unusable, creation failed).
    static RenderTexture* GetCreatedRenderTexture(RenderTexture* texture);
    // For null: the back buffer's surfaces.
    static void DiscardRenderTextureSurfaces(RenderTexture* texture, bool color, bool depth);
    static bool RenderTextureSupportsStencil(RenderTexture* texture);
    // The device's render-texture memory total (bytes of created render textures).
    static int64_t GetTotalRenderTextureMemory();
    // Pixel grabs made into render textures.
    static int GetGrabCount();

    // Binding targets (RenderTextureActivation.cpp). Textures: the render texture of each
    // colour target (entries past the colour count are ignored).
    static bool SetActive(const GfxRenderTargetSetup& setup, RenderTexture** textures, unsigned flags);
    static bool SetActive(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture** textures, int mipLevel, int face, unsigned flags);
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, unsigned flags = 0);
    static RenderTexture* GetActive();
    static RenderTexture* GetActive(int index);
    // Clears the whole record of active render textures without binding anything.
    static void ClearActiveRecord();

private:
    // Steps of Create.
    bool CheckCreateSettings(int id);
    void CreateSurfaces(bool nativeDepth, bool mips, int samples, RenderTextureFormat deviceFormat);
    void OnUpdateExtents(bool mips);
    bool RefuseWhenCreated(const char* message) const;
    void LinkLive();
    void UnlinkLive();

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    RenderTextureFormat m_ColorFormat = kRTFormatARGB32;
    DepthBufferFormat m_DepthFormat = kDepthFormat24;
    TextureDimension m_Dimension = kTexDim2D;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_VRUsage = false;
    bool m_EnableRandomWrite = false;
    bool m_CreatedFromScript = false;
    bool m_SampleOnlyDepth = false;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    int64_t m_RegisteredMemory = 0;
    RenderTexture* m_LivePrev = nullptr;
    RenderTexture* m_LiveNext = nullptr;
    bool m_Linked = false;
    bool m_HasSampledDepthTexture = false;
};
