#pragma once
// Geometry helpers over canvases that the script API offers: snapping a point or a
// rectangle of a UI element to the canvas's pixel grid, and testing whether a screen point
// lies inside a RectTransform. The fitting of screen-space root canvases themselves is
// Canvas::FitToScreen. Main thread only.

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

class Camera;
class Canvas;
class RectTransform;
class Transform;

// The sub-pixel parts of the local positions from the element's parent up to (not including)
// `stop` or the root, at the given scale, back in local units; z is 0.
Vector3f AccumulateSnapOffset(const Transform& element, const Transform* stop, float scale);
// The point of the element's space snapped to the canvas's pixel grid; unchanged for a
// world-space canvas, a null element or canvas, or a scale factor of 0.
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, const Canvas* canvas);
// The element's rect with its four edge midpoints snapped; (0, 0, 0, 0) without element.
Rectf PixelAdjustRect(const RectTransform* element, const Canvas* canvas);
// Without camera: inside or on the edge of the rect's world corners (x and y); with camera:
// the camera's ray through the point hits the rect's two triangles.
bool RectangleContainsScreenPoint(const Vector2f& point, const RectTransform& rect, const Camera* camera);
