#pragma once
// TextMesh (102): text in the 3D scene. It owns a Mesh (hide flags 61, never saved) that it
// rebuilds from the text mesh cache whenever one of its settings changes and hands to the
// MeshRenderer of its game object. Text is laid out in font pixels and scaled to world units
// by the font's m_PixelScale times the character size; y points up in the world.
// Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>

class Font;
class Mesh;

class TextMesh : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(TextMesh, "TextMesh", Zelva::Component, 102, false, false)
public:
    TextMesh(MemLabelId label, ObjectCreationMode mode);
    ~TextMesh() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the did-add-component handler (a MeshRenderer added later gets the mesh).
    static void InitializeClass();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // Setters store a value that differs from the current one and then rebuild the mesh.
    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text);
    void SetFont(PPtr<Font> font);
    PPtr<Font> GetFontReference() const { return m_Font; }
    void SetFontSize(int size);
    int GetFontSize() const { return m_FontSize; }
    void SetFontStyle(int style);
    int GetFontStyle() const { return m_FontStyle; }
    void SetAlignment(int alignment);
    int GetAlignment() const { return m_Alignment; }
    void SetOffsetZ(float offset);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetAnchor(int anchor);
    int GetAnchor() const { return m_Anchor; }
    void SetCharacterSize(float size);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetLineSpacing(float spacing);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetTabSize(float size);
    float GetTabSize() const { return m_TabSize; }
    void SetRichText(bool rich);
    bool GetRichText() const { return m_RichText; }
    void SetColor(ColorRGBA32 color);
    ColorRGBA32 GetColor() const { return m_Color; }

    // Stores settings without building a mesh (tools that write data folders have no device).
    void AssignForWriting(const std::string& text, PPtr<Font> font, int anchor, int alignment,
                          float characterSize)
    {
        m_Text = text;
        m_Font = font;
        m_Anchor = static_cast<int16_t>(anchor);
        m_Alignment = static_cast<int16_t>(alignment);
        m_CharacterSize = characterSize;
    }
    // m_Font, else the built-in "Arial.ttf".
    Font* GetFont() const;
    Mesh* GetMesh();
    void ApplyToMesh();
    void SetupMeshRenderer();
    // How many times the mesh was rebuilt (tests).
    int GetRebuildCount() const { return m_RebuildCount; }

private:
    std::string m_Text;
    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_RichText = true;
    PPtr<Font> m_Font;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    // By instance ID: a mesh destroyed elsewhere is made again, never touched after.
    int32_t m_MeshID = 0;
    int m_RebuildCount = 0;
};

void RegisterTextMeshClass();

template <class TransferFunction> void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
