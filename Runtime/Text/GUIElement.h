#pragma once
// The legacy screen-space GUI: elements (GUIElement, 133, abstract) are components placed in
// normalised camera coordinates by their transform; a camera draws them when its game object
// has an enabled GUILayer (92), which also answers which element lies under a screen point.
//
// Every enabled element is listed in one process-wide registry. Enabling and disabling only
// queue an addition or a removal; the queue is applied, in order, when a GUI layer renders.

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include <cstdint>
#include <set>
#include <vector>

class Camera;

class GUIElement : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(GUIElement, "GUIElement", Behaviour, 133, true, false)
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);

    // Draws the element over the camera rectangle (the camera's pixel rectangle).
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in pixels from the camera rectangle's lower-left corner.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Whether the point (pixels from the camera rectangle's origin) lies in the element's
    // rectangle; the right and top edges are outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    void AddToManager() override;
    void RemoveFromManager() override;
};

// The process-wide list of enabled elements and the changes queued since the last render.
struct GUIElementRegistry
{
    std::set<int32_t> elements;
    std::vector<std::pair<bool, int32_t>> pending;

    // Applies the queued additions and removals in the order they were queued.
    void ApplyPendingChanges();
};
// Null before the GUI layer class initialised and after its clean-up.
GUIElementRegistry* GetGUIElementRegistry();

class GUILayer : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(GUILayer, "GUILayer", Behaviour, 92, false, false)
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // A GUI layer is not listed anywhere: its camera finds it on its game object.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Draws the registered elements for the camera of this game object, the greatest local z
    // last; elements outside the camera's culling mask are skipped.
    void RenderGUILayer();
    // The topmost element under a screen point for this layer's camera, or null.
    GUIElement* HitTest(const Vector2f& screenPosition);
};

// The camera services' GUI layer pass: the enabled GUI layer of the camera's game object
// renders (nothing without one).
void RenderCameraGUILayer(Camera& camera);

// Registers GUIElement, GUILayer and GUITexture (with Behaviour when it is not yet).
void RegisterGUIElementClasses();
