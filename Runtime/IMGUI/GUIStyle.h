#pragma once
// Immediate-mode GUI styles as the module uses them: the style record (GUIStyle, declared with
// the script-field serializer) with its fonts, measuring and drawing, the content placement
// shared by measuring and drawing, the internal GUI materials and the clip texture, the
// built-in skin, and the three native controls (label, button, toggle). Main thread only.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"

class GUIState;
class Texture2D;
class Texture;
namespace Zelva
{
class Material;
}

// The button's control hint.
const int kGUIButtonHint = 2001146706;

// The horizontal and vertical factors of an alignment (values outside 0-8 act as 0).
Vector2f GUIAlignmentFactors(int alignment);

struct GUIContentRects
{
    Rectf imageRect;
    Rectf textRect;
    Vector2f contentSize;
};
// Places the image and the text inside the padded rectangle (image sizes are never scaled up).
GUIContentRects CalcContentRects(const Rectf& padded, float imageWidth, float imageHeight, float textWidth,
                                 float textHeight, int imagePosition, int alignment,
                                 const Vector2f& contentOffset);
// The rectangle inside the style's paddings.
Rectf GUIStylePaddedRect(const GUIStyle& style, const Rectf& rect);

void SetDefaultGUIFont(Font* font);

// The colours drawing uses: GUI colour times background colour (backgrounds), times content
// colour (images), and that times the state's text colour (text); alpha halved while the GUI is
// disabled.
ColorRGBAf GUIBackgroundTint(const GUIState& state);
ColorRGBAf GUIContentTint(const GUIState& state);
ColorRGBAf GUITextTint(const GUIState& state, const GUIStyleState& look);

Zelva::Material* GetGUIBlitMaterial();
Zelva::Material* GetGUIBlendMaterial();
Zelva::Material* GetGUITextMaterial();
// The hidden 16x16 alpha texture "ZelvaGUIClip" (transparent outer ring), made once.
Texture2D* InitializeGUIClipTexture();
// The clip texture and a clip-texture matrix on a clip material, as it draws with them.
void BindGUIClipState(Zelva::Material& material, const Matrix4x4f& clipMatrix);
// Slot 0: the built-in "GameSkin/GameSkin.guiskin", loaded on first request; 1, 2: none.
Object* GetBuiltinGUISkin(int slot);
// Draws a texture through DrawGUITexture with the clip material (borders truncated).
void DrawGUITextureClipped(const Rectf& rect, Texture* texture, float left, float right, float top,
                           float bottom, const ColorRGBAf& color);

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoToggle(GUIState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content,
              const GUIStyle& style);
