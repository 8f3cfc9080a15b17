#pragma once
// The engine types whose managed objects own a native record: GUIStyle, RectOffset,
// AnimationCurve and Gradient. The managed class keeps the record's address in its IntPtr
// field "m_Ptr" and creates and frees it through its "Init" and "Cleanup" internal calls;
// script fields of these types are serialized from and into that record.

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>

// One look of a style: its background texture and text colour.
struct GUIStyleState
{
    PPtr<Object> m_Background; // a texture
    ColorRGBAf m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class CachedTextMesh;
class Font;
class GUIState;
class UTF16String;
struct GUIContent;

// The fields in their declared order; the serialized order differs (font size and style
// come before the alignment). The fonts, measuring and drawing are the immediate-mode GUI
// module's (Runtime/IMGUI/GUIStyle.cpp); only code that links that module calls them.
struct GUIStyle
{
    std::string m_Name;
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
    GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    PPtr<Object> m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    float m_ContentOffset[2] = {0.0f, 0.0f};
    uint8_t m_NotSerialized[8] = {};
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The eight states (0 normal ... 7 on-focused) and the four offsets (0 border, 1 margin,
    // 2 padding, 3 overflow); null outside those ranges.
    GUIStyleState* GetStyleStatePtr(int index);
    RectOffset* GetRectOffsetPtr(int index);
    // The text-field scroll shift kept in the bytes the serializer skips.
    Vector2f GetClipOffset() const;
    void SetClipOffset(const Vector2f& offset);
    // m_Alignment, with a value outside 0-8 read as 0.
    int GetAlignment() const;

    // m_Font, else the default GUI font, else the built-in font.
    Font* GetCurrentFont() const;
    static void SetDefaultFont(Font* font);
    float GetLineHeight() const;
    // The text module's cached layout of the content's text inside the rectangle, or null.
    CachedTextMesh* GetGenerator(const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const;
    CachedTextMesh* GetGenerator(const Rectf& rect, const GUIContent& content) const;
    Vector2f CalcSize(const GUIContent& content) const;
    float CalcHeight(const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIContent& content, float* minWidth, float* maxWidth) const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, const GUIContent& content, int index) const;
    int GetCursorStringIndex(const Rectf& rect, const GUIContent& content, const Vector2f& point) const;
    int GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;

    // Drawing on repaint.
    const GUIStyleState& GetStyleState(const GUIState& state, bool hover, bool active, bool on,
                                       bool keyboardFocus) const;
    void DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& look) const;
    void DrawContent(GUIState& state, const Rectf& rect, const GUIContent& content,
                     const GUIStyleState& look) const;
    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool keyboardFocus) const;
    void DrawWithControlID(GUIState& state, const Rectf& rect, const GUIContent& content, int controlID,
                           bool on) const;
    // A text field: background, then (with keyboard focus) the composition underline or the
    // cursor and selection between the two indices, then the content.
    void DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover,
                               bool active, bool on, bool keyboardFocus, bool drawSelectionAsComposition,
                               int firstSelected, int lastSelected, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) const;
    void DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int index,
                    const ColorRGBAf& color) const;
};

// The native record a managed wrapper of one of these classes points at, or null (no
// wrapper, or a wrapper whose constructor did not run). The pointer is read through the
// class's field "m_Ptr".
void* GetStructuredRecord(MonoObject* wrapper);
// Gives a managed AnimationCurve its native curve (no keys, clamped at both ends) unless it
// has one.
void InitAnimationCurveRecord(MonoObject* self);

// The command for a field (or, with arrayElement, an array or list element) whose class is
// one of the four, for the back end of kind; null for any other class. handlesReferences is
// set for GUIStyle, whose data holds object references.
SerializationCommandFunction SelectStructuredFieldCommand(SerializationCommandKind kind, MonoClass* klass,
                                                          const CommonScriptingClasses& common,
                                                          bool arrayElement, bool& handlesReferences);

// Registers the internal calls that create and free the native records (the gradient's are
// in its core table instead).
void RegisterStructuredTypeBindings();
// Gradient.Init and Gradient.Cleanup: the first part of core table 7.
struct BindingTable;
const BindingTable& GetGradientRecordBindingTable();
