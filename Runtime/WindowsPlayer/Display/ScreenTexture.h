#pragma once
// The texture that stands for the screen in the copy of an offscreen image to the screen: a 2D
// texture without pixel data whose size is the screen's. It lives hidden, is never saved and
// never unloaded, and has nothing to upload to the device.

#include "Runtime/Textures/Texture.h"

class ScreenTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(ScreenTexture, "ScreenTexture", Texture, 317, false, true)
public:
    ScreenTexture(MemLabelId label, ObjectCreationMode mode);
    ~ScreenTexture() override;

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // Width, height and the texel size 1/width, 1/height (1 for a side of 0 or less).
    void SetSize(int width, int height);

private:
    int m_Width = 0;
    int m_Height = 0;
};

// The hide flags of the screen texture: hidden in the hierarchy and inspector, never saved in
// the editor or a build, never unloaded.
constexpr int kScreenTextureHideFlags = 61;

// Makes the screen texture (the class is registered when the class table lacks it); null when
// it cannot be made.
Object* CreateScreenTexture();
// SetSize on a screen texture; nothing for another object.
void SetScreenTextureSize(Object* texture, int width, int height);
// Installs the two above as the screen manager's screen-texture hooks.
void InstallScreenTextureHooks();
