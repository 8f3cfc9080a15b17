#pragma once
// The immediate-mode GUI clip stack: one entry per open group (root first) with its visible
// area on the screen, already cut by every parent, its scroll and render offsets; the GUI
// matrix and its inverse; the event's mouse position taken at the start of the pass. Every
// push, pop and matrix change re-applies the top entry to the event (mouse position and delta
// in the group's coordinates, the mouse-inside flag) and, on repaint, to the graphics device
// (viewport, projection, the clip-texture matrix). Conversions answer zeros on an empty stack.
// Main thread only.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"

#include <vector>

struct InputEvent;

struct GUIClipEntry
{
    Rectf physicalRect;
    Rectf screenRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

class GUIClipState
{
public:
    GUIClipState();

    // Records the event's mouse position, resets both matrices and pushes the root entry.
    void BeginOnGUI(InputEvent& event);
    // Checks the balance (one entry left) unless the event is ignored or used, removes the top
    // and restores the event's screen position and delta.
    void EndOnGUI(InputEvent& event);
    // Empties the stack without any check (after a script exception).
    void EndThroughException();
    void Push(InputEvent& event, const Rectf& screenRect, float scrollX, float scrollY,
              const Vector2f& renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    // Keeps the previous matrix (and logs) when the new one has no full inverse.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }

    Vector2f Unclip(const Vector2f& point) const;
    Rectf Unclip(const Rectf& rect) const;
    Vector2f Clip(const Vector2f& point) const;
    Rectf Clip(const Rectf& rect) const;
    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool GetEnabled() const { return m_MouseInside; }
    bool IsMouseInside() const { return m_MouseInside; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    size_t GetCount() const { return m_Stack.size(); }

    // Points at the owner's points-to-pixels factor (read by the device load on repaint).
    void SetPixelsPerPointSource(const float* pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }

    // x' = row 0 . (p, 0, 1), y' = row 1 . (same), w = row 3 . (same); (x'/w, y'/w) when
    // |w| > 1e-7, else (0, 0).
    static Vector2f TransformPoint(const Matrix4x4f& matrix, const Vector2f& point);

private:
    void Apply(InputEvent& event);
    void LoadDevice(const GUIClipEntry& top);

    std::vector<GUIClipEntry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    bool m_MouseInside;
    const float* m_PixelsPerPoint;
};

// The matrix that maps the rectangle onto [1/16, 15/16] of the 16-texel clip texture; m00 and
// m11 are +infinity for a rectangle without positive width or height.
Matrix4x4f CalculateGUIClipTextureMatrix(const Rectf& rect);
// Makes the matrix of the rectangle the current clip-texture matrix: the device's built-in
// shader matrix "_GUIClipTextureMatrix", which the GUI's clip materials read.
void SetGUIClipTextureMatrix(const Rectf& rect);
const Matrix4x4f& GetGUIClipTextureMatrix();
// The rectangle the current clip-texture matrix was made for.
const Rectf& GetGUIClipTextureRect();
// Loads a clip-texture matrix into the device (the built-in matrix) and nothing else: the
// current one stays what SetGUIClipTextureMatrix made.
void LoadGUIClipTextureMatrix(const Matrix4x4f& matrix);
