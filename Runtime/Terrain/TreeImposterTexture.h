#pragma once
// The pictures far trees are drawn with: one render texture, 256 texels high, holding a side
// view of every tree prototype side by side, rendered by a hidden orthographic camera that
// looks at each prototype from the direction the rendering camera looks from. The pictures
// are rendered again only when the camera's pitch or yaw moved by 0.1 degree or more, or the
// texture lost its surfaces. Without render textures the object is unsupported: no texture,
// no camera. Main thread only, inside camera rendering.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"

#include <vector>

class Camera;
class RenderTexture;
class TreeDatabase;

class TreeImposterTexture
{
public:
    enum
    {
        kTextureHeight = 256,
        kMaxTextureWidth = 2048
    };

    explicit TreeImposterTexture(TreeDatabase& database);
    ~TreeImposterTexture();
    TreeImposterTexture(const TreeImposterTexture&) = delete;
    TreeImposterTexture& operator=(const TreeImposterTexture&) = delete;

    // Renders the pictures again when the camera turned far enough (or on the first call).
    void UpdateImposters(const Camera& camera);
    // From the pitch of the last render: how much billboards tilt towards a camera looking
    // down (angle factor) and how far they are pushed (offset factor, at least 0.1).
    void GetBillboardFactors(float& angleFactor, float& offsetFactor) const;

    RenderTexture* GetCurrentTexture() const { return m_Texture; }
    const std::vector<Rectf>& GetAreas() const { return m_Areas; }
    const Matrix4x4f& GetImposterCameraMatrix() const { return m_CameraMatrix; }
    bool IsSupported() const { return m_Supported; }
    // The hidden camera that renders the pictures (null when unsupported).
    Camera* GetImposterCamera() const { return m_Camera; }

    // The texture width for the prototypes' aspect ratios (width over height) and each one's
    // area in 0..1 texture space, one texel kept clear on either side.
    static int ComputeLayout(const std::vector<float>& aspectRatios, std::vector<Rectf>& areas);
    // The billboard factors for a pitch in radians (above 90 degrees counts as negative).
    static void ComputeBillboardFactors(float pitch, float& angleFactor, float& offsetFactor);

private:
    void RenderPrototype(int index, const Rectf& area);

    TreeDatabase* m_Database;
    std::vector<Rectf> m_Areas;
    Camera* m_Camera = nullptr;
    int32_t m_CameraObjectID = 0;
    RenderTexture* m_Texture = nullptr;
    bool m_Supported = false;
    float m_LastPitch;
    float m_LastYaw;
    Matrix4x4f m_CameraMatrix;
};
