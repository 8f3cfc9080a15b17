/*
 * Turns a skybox material into ambient spherical harmonics by drawing it into six cube faces and
 * summing their texels. RenderSkyboxFaces draws and reads back one face at a time and passes it to
 * a handler; the handler used here projects the face and adds it to the probe. The probe must
 * therefore start at zero and receive all six faces, each worth a sixth of the sphere.
 * RenderSettings runs the whole path twice, once for the linear and once for the gamma probe. The
 * sky itself is drawn by a function registered beforehand.
 */
#include "Runtime/Lighting/SkyboxAmbientProbe.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cmath>
#include <cstring>

namespace
{
// Set through SetSkyboxAmbientDrawFunction; while it is null the faces stay at their cleared black
// and the probe comes out zero.
SkyboxAmbientDrawFunction s_DrawSkybox = nullptr;

struct SkyboxFaceBasis
{
    // Orthonormal axes with right × up = forward. The faces run +X, -X, +Y, -Y, +Z, -Z: face 0 has
    // forward (-1, 0, 0), so its centre is (1, 0, 0).
    Vector3f right, up, forward;
};
// Each face's view looks along -forward.
const SkyboxFaceBasis kSkyboxFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// The factors applied to each coefficient after the sums, in single precision.
struct SHFactors
{
    float k[9];
    SHFactors()
    {
        const float sqrtPi = std::sqrt(3.14159265358979323846f);
        const float sqrt3 = std::sqrt(3.0f), sqrt5 = std::sqrt(5.0f), sqrt15 = std::sqrt(15.0f);
        // Each factor is the basis constant times the cosine lobe's band weight: 1 for band 0, 2/3
        // for band 1 and 1/4 for band 2. For example, k[1] is -0.4886 × 2/3 = -0.3257. The order
        // must match SkyboxBasis.
        k[0] = 1.0f / (2.0f * sqrtPi);
        k[1] = -sqrt3 / (3.0f * sqrtPi);
        k[2] = sqrt3 / (3.0f * sqrtPi);
        k[3] = -sqrt3 / (3.0f * sqrtPi);
        k[4] = sqrt15 / (8.0f * sqrtPi);
        k[5] = -sqrt15 / (8.0f * sqrtPi);
        k[6] = sqrt5 / (16.0f * sqrtPi);
        k[7] = -sqrt15 / (8.0f * sqrtPi);
        k[8] = sqrt15 / (16.0f * sqrtPi);
    }
};
const SHFactors& GetSHFactors()
{
    static const SHFactors factors;
    return factors;
}

void SkyboxBasis(const Vector3f& d, float b[9])
{
    // The nine basis values for a unit direction. Entries 1, 3, 5 and 7 are negative here and in
    // SHFactors, so the signs cancel in the finished coefficients. Changing the sign in one place
    // alone would mirror the lighting.
    b[0] = 0.2820948f;
    b[1] = -0.488603f * d.y;
    b[2] = 0.488603f * d.z;
    b[3] = -0.488603f * d.x;
    b[4] = 1.092548f * d.x * d.y;
    b[5] = -1.092548f * d.y * d.z;
    b[6] = 0.946175f * (d.z * d.z - 1.0f / 3.0f);
    b[7] = -1.092548f * d.x * d.z;
    b[8] = 0.546274f * (d.x * d.x - d.y * d.y);
}

// One face's projection; readTexel gives a texel's red, green and blue.
template <class ReadTexel>
void AddFaceToSH(const Vector3f& centre, const ImageReference& image, const Vector3f& right,
                 const Vector3f& up, float inputScale, float exponent, SphericalHarmonicsL2& probe,
                 ReadTexel readTexel)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    // Sizes below 2 would divide by zero in the steps below; such an image adds nothing to the
    // probe.
    if (width < 2 || height < 2 || image.GetImageData() == nullptr)
        return;
    double accumulator[27] = {};
    double weightSum = 0.0;
    // The steps put samples at texel centres. At width 4 the step is 0.75 × 2 / 3 = 0.5 and u runs
    // -0.75, -0.25, 0.25, 0.75.
    const float stepU = (1.0f - 1.0f / float(width)) * 2.0f / float(width - 1);
    const float stepV = (1.0f - 1.0f / float(height)) * 2.0f / float(height - 1);
    for (int j = 0; j < height; ++j)
    {
        const uint8_t* row = image.GetRowPtr(j);
        const float v = float(j) * stepV + (1.0f / float(height) - 1.0f);
        for (int i = 0; i < width; ++i)
        {
            const float u = float(i) * stepU + (1.0f / float(width) - 1.0f);
            const Vector3f d = Normalize(centre + u * right + v * up);
            // Weight by the solid angle a texel covers: 4 at the centre of the face, falling to
            // about 0.77 towards a corner where u and v near 1. Without it the cube's corners
            // would count too much.
            const float w = 4.0f / std::pow(1.0f + u * u + v * v, 1.5f);
            float rgb[3];
            readTexel(row, i, rgb);
            float b[9];
            SkyboxBasis(d, b);
            for (int c = 0; c < 3; ++c)
            {
                // Scaling comes before the power, so that bytes are in 0..1 when the exponent
                // changes their encoding.
                const float value = std::pow(rgb[c] * inputScale, exponent);
                for (int n = 0; n < 9; ++n)
                    accumulator[c * 9 + n] += double(value) * w * b[n];
            }
            weightSum += w;
        }
    }
    const SHFactors& factors = GetSHFactors();
    // Makes the face's weights add up to 4π / 6, whatever the image size. A sky of constant 1 then
    // gives 0.2820948² × 4π = 1 in coefficient 0 after six faces.
    const float scale = float(12.566370964050293 / weightSum / 6.0);
    SphericalHarmonicsL2 face;
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < 9; ++n)
            face.sh[c * 9 + n] = float(accumulator[c * 9 + n]) * factors.k[n];
    probe.AddWeighted(face, scale);
}

void AddFaceToSHBytes(const Vector3f& centre, const ImageReference& image, const Vector3f& right,
                      const Vector3f& up, float inputScale, float exponent, SphericalHarmonicsL2& probe)
{
    AddFaceToSH(centre, image, right, up, inputScale, exponent, probe,
                [](const uint8_t* row, int i, float rgb[3])
                {
                    // Four bytes per texel with alpha first, so red starts at byte 1.
                    const uint8_t* texel = row + size_t(i) * 4;
                    rgb[0] = float(texel[1]);
                    rgb[1] = float(texel[2]);
                    rgb[2] = float(texel[3]);
                });
}

void AddFaceToSHFloat(const Vector3f& centre, const ImageReference& image, const Vector3f& right,
                      const Vector3f& up, float inputScale, float exponent, SphericalHarmonicsL2& probe)
{
    AddFaceToSH(centre, image, right, up, inputScale, exponent, probe,
                [](const uint8_t* row, int i, float rgb[3])
                {
                    float texel[4];
                    // Four floats per texel, alpha first; the copy avoids relying on the row's
                    // alignment.
                    std::memcpy(texel, row + size_t(i) * 16, 16);
                    rgb[0] = texel[1];
                    rgb[1] = texel[2];
                    rgb[2] = texel[3];
                });
}

struct ProjectionTarget
{
    // Not owned: it points at the caller's probe, which must outlive the render call.
    SphericalHarmonicsL2* probe;
    bool linear;
};

void ProjectFaceHandler(void* userData, const ImageReference& image, int face, const Vector3f& right,
                        const Vector3f& up, const Vector3f& centre)
{
    ProjectionTarget* target = static_cast<ProjectionTarget*>(userData);
    ProjectSkyboxFaceToSH(*target->probe, target->linear, image, face, right, up, centre);
}
} // namespace

void GetSkyboxFaceBasis(int face, Vector3f& right, Vector3f& up, Vector3f& centre)
{
    // An index outside 0 to 5 falls back to face 0, while GetSkyboxFacePass answers -1 for it.
    const SkyboxFaceBasis& basis = kSkyboxFaces[face >= 0 && face < 6 ? face : 0];
    right = basis.right;
    up = basis.up;
    centre = -basis.forward;
}

int GetSkyboxFacePass(int face)
{
    // Six-pass materials hold the Z faces first: face 4 (+Z) uses pass 0 and face 0 (+X) uses pass
    // 2.
    static const int kPasses[6] = {2, 3, 4, 5, 0, 1};
    return face >= 0 && face < 6 ? kPasses[face] : -1;
}

void SetSkyboxAmbientDrawFunction(SkyboxAmbientDrawFunction draw)
{
    s_DrawSkybox = draw;
}

void ProjectSkyboxFaceToSH(SphericalHarmonicsL2& probe, bool linear, const ImageReference& image, int face,
                           const Vector3f& right, const Vector3f& up, const Vector3f& centre)
{
    (void)face;
    const int format = image.GetFormat();
    // Other formats leave the probe untouched.
    if (format != kTexFormatARGB32 && format != kTexFormatARGBFloat)
        return;
    const bool floatImage = format == kTexFormatARGBFloat;
    float exponent;
    // Here float texels count as linear already, so just the gamma probe needs the 1/2.2 power. In
    // the other cases texels count as gamma encoded: byte 128 is 0.502, which gives about 0.22 for
    // the linear probe and stays 0.502 for the gamma one.
    if (floatImage && GetActiveColorSpace() == 1)
        exponent = linear ? 1.0f : 0.45454547f;
    else
        exponent = linear ? 2.2f : 1.0f;
    if (floatImage)
        AddFaceToSHFloat(centre, image, right, up, 1.0f, exponent, probe);
    else
        AddFaceToSHBytes(centre, image, right, up, 0.003921569f, exponent, probe);
}

bool RenderSkyboxFaces(Zelva::Material& material, int size, SkyboxFaceHandler handler, void* userData)
{
    if (!RenderTexture::IsEnabled() || !IsGfxDevice() || size < 2)
        return false;
    GfxDevice& device = GetGfxDevice();
    // A frame is begun only when none is open, and each later exit ends just a frame begun here,
    // leaving the caller's own frame open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* target = nullptr;
    int imageFormat = kTexFormatARGB32;
    if (pool != nullptr && GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf])
    {
        // Half-float keeps sky values above 1; its readback image uses full floats. If the format
        // is unsupported or no buffer is had, the 8-bit target below takes over and imageFormat
        // must change with it.
        target = pool->GetTempBuffer(size, size, DepthBufferFormat(1), kRTFormatARGBHalf, 0, 0, 1);
        imageFormat = kTexFormatARGBFloat;
    }
    if (target == nullptr && pool != nullptr)
    {
        target = pool->GetTempBuffer(size, size, DepthBufferFormat(1), kRTFormatARGB32, 0, 0, 1);
        imageFormat = kTexFormatARGB32;
    }
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    // The state the faces change, put back at the end.
    RenderTexture* previousTarget = RenderTexture::GetActive();
    const Matrix4x4f previousView = device.GetViewMatrix();
    const Matrix4x4f previousWorld = device.GetWorldMatrix();
    const Matrix4x4f previousProjection = device.GetProjectionMatrix();

    // One image serves all six faces, so a handler must use or copy the pixels before it returns.
    Image image(size, size, imageFormat);
    RenderTexture::SetActive(target, 0, -1, 0);
    device.SetUserBackfaceMode(true);
    Matrix4x4f projection;
    // A square 90 degree view covers exactly one cube face, matching the -1..1 range of u and v in
    // the projection.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);

    // The direction towards the sun, used as it stands when the settings, light, game object or
    // transform is absent.
    Vector3f sun(0.0f, 0.0f, -1.0f);
    if (RenderSettings* settings = GetRenderSettings())
        if (Light* light = settings->GetSun())
            if (Zelva::GameObject* gameObject = light->GetGameObjectPtr())
                if (Transform* transform = gameObject->QueryComponentTransform())
                    sun = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    SetDeviceBuiltinVector("_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetDeviceBuiltinVector("_WorldSpaceLightPos0", Vector4f(sun.x, sun.y, sun.z, 0.0f));

    const bool sixPasses = material.GetPassCount() == 6;
    for (int face = 0; face < 6; ++face)
    {
        const SkyboxFaceBasis& basis = kSkyboxFaces[face];
        Matrix4x4f view;
        view.SetBasisTransposed(basis.right, basis.up, basis.forward);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        if (s_DrawSkybox != nullptr)
            s_DrawSkybox(material, sixPasses ? GetSkyboxFacePass(face) : -1);
        device.ReadbackImage(image, 0, 0, size, size, 0, 0);
        // The handler gets -forward as the centre, the direction this view looks along.
        handler(userData, image, face, basis.right, basis.up, -basis.forward);
    }

    device.SetUserBackfaceMode(false);
    // The earlier target is made active again before the temporary one goes back to the pool, so
    // the pool never receives a target still in use here. A non-null target also implies a
    // non-null pool.
    RenderTexture::SetActive(previousTarget, 0, -1, 0);
    device.SetViewMatrix(previousView);
    device.SetWorldMatrix(previousWorld);
    device.SetProjectionMatrix(previousProjection);
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    return true;
}

bool CalculateSkyboxAmbientProbe(Zelva::Material* material, bool linear, SphericalHarmonicsL2& probe)
{
    // Zeroed before any exit, because the faces are added to what the probe holds and a failed
    // call must leave zero.
    probe.SetZero();
    if (material == nullptr)
        return false;
    ProjectionTarget target = {&probe, linear};
    return RenderSkyboxFaces(*material, kSkyboxAmbientFaceSize, &ProjectFaceHandler, &target);
}

void RenderSettings::CalculateAmbientProbeFromSkybox()
{
    Zelva::Material* skybox = dynamic_zelva_object_cast<Zelva::Material>(
        PPtr<Object>::FromInstanceID(GetSkyboxMaterialID()).operator Object*());
    // A missing material is handled like another ambient mode: no faces are drawn and
    // SetAmbientProbe is not called.
    if (GetAmbientMode() != 0 || skybox == nullptr)
    {
        UpdateFinalAmbientProbe();
        return;
    }
    SphericalHarmonicsL2 linearProbe, gammaProbe;
    // The sky is drawn separately for each probe, twelve faces in all, because the power is
    // applied per texel before summing and one probe cannot be derived from the other's sums.
    CalculateSkyboxAmbientProbe(skybox, true, linearProbe);
    CalculateSkyboxAmbientProbe(skybox, false, gammaProbe);
    SetAmbientProbe(linearProbe, gammaProbe);
}
