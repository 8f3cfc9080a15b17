#pragma once
// GUIText (132): a screen-space GUI element that shows a line or block of text over a camera's
// picture. Its transform's world position places it in normalised camera coordinates; the text
// comes from the text mesh cache on every draw and goes straight through the graphics device
// with the element's material (else its font's default material), either in whole screen
// pixels (pixel correct) or scaled in viewport space by the transform's scale.
//
// Without a font or a material of its own the element borrows them from the built-in default
// font, which is looked up on first need and then kept (CleanupClass forgets it).
// Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Text/GUIElement.h"

#include <cstdint>
#include <string>

class CachedTextMesh;
class Font;
namespace Zelva
{
class Material;
}

class GUIText : public GUIElement
{
    ZELVA_DECLARE_OBJECT_CLASS(GUIText, "GUIText", GUIElement, 132, false, false)
public:
    GUIText(MemLabelId label, ObjectCreationMode mode);
    // Forgets the kept default font.
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Line spacing 1, tab size 4, anchor and alignment 0, pixel correct, no pixel offset.
    void Reset() override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    // Pixel correct: measured in whole pixels of the screen; else scaled in viewport space.
    // (0, 0, 0, 0) for an empty text or when no font can be found.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material the element draws with: its own, else its font's default
    // material, and for whatever is still missing the default font and its material. Both
    // null when the default font (or, on the call that loads it, its material) is missing.
    void GetFontAndMaterial(Font*& font, Zelva::Material*& material);
    // m_Font, else the built-in "Arial.ttf".
    Font* GetFont() const;
    Zelva::Material* GetMaterial();

    // Fields the script bindings read and write directly.
    std::string m_Text;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    Vector2f m_PixelOffset;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Zelva::Material> m_Material;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_PixelCorrect = true;
    bool m_RichText = true;

private:
    // The cache entry of the current text and its offset for the anchor, or null when there
    // is nothing to lay out (empty text, no font; no material either when `needMaterial`).
    CachedTextMesh* GetTextMesh(bool needMaterial, Font*& font, Zelva::Material*& material, Vector2f& offset);
    // The transform's world position and lossy scale ((0, 0, 0) and (1, 1, 1) without one).
    void GetPlacement(Vector3f& position, Vector3f& scale) const;
};

// Registers GUIText (with GUIElement and Behaviour first when they are not yet) through the
// class hooks, with CleanupClass as its clean-up.
void RegisterGUITextClass();

template <class TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kDebugPropertyMask);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", kDebugPropertyMask);
    transfer.Transfer(m_Alignment, "m_Alignment", kDebugPropertyMask);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
