/*
 * Tracks the enabled GUI elements by instance ID and draws or hit-tests them for a camera.
 * Enabling and disabling queue changes in the registry; RenderGUILayer applies that queue, sorts
 * the elements by depth and draws those on layers the camera's culling mask admits. HitTest walks
 * the same set but leaves the queue alone, so it sees the elements as they stood at the last
 * render. The registry lives from GUILayer::InitializeClass to GUILayer::CleanupClass, and the
 * functions that use it do nothing, or report no hit, outside that span.
 */
#include "Runtime/Text/GUIElement.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <algorithm>
#include <limits>

namespace
{
GUIElementRegistry* s_Registry = nullptr;

// Depth is the local z, so moving a parent along z does not change an element's order. An element
// without a transform counts as z 0.
float LocalZ(const GUIElement& element)
{
    const Zelva::GameObject* go = element.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
// An element without a game object is treated as being on layer 0 (mask 1).
uint32_t LayerMaskOf(const GUIElement& element)
{
    const Zelva::GameObject* go = element.GetGameObjectPtr();
    return go != nullptr ? go->GetLayerMask() : 1u;
}
// The lookup is made with Camera's own class ID, which is what makes the unchecked static_cast
// valid.
Camera* LayerCamera(const GUILayer& layer)
{
    const Zelva::GameObject* go = layer.GetGameObjectPtr();
    return go != nullptr
               ? static_cast<Camera*>(go->QueryComponentExactTypeImplementation(Camera::GetClassIDStatic()))
               : nullptr;
}
} // namespace

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    return GetScreenRect(cameraRect).Contains(point.x, point.y);
}

void GUIElement::AddToManager()
{
    // The ID is queued, not the pointer, so an element destroyed before the next render leaves
    // nothing dangling. Without a registry the change is dropped.
    if (s_Registry != nullptr)
        s_Registry->pending.emplace_back(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (s_Registry != nullptr)
        s_Registry->pending.emplace_back(false, GetInstanceID());
}

void GUIElementRegistry::ApplyPendingChanges()
{
    // Queue order decides the outcome: add 7 then remove 7 leaves it out, remove then add leaves
    // it in. Adding a listed ID or removing an absent one changes nothing, because the elements
    // are a set.
    for (const std::pair<bool, int32_t>& change : pending)
    {
        if (change.first)
            elements.insert(change.second);
        else
            elements.erase(change.second);
    }
    pending.clear();
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return s_Registry;
}

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

void GUILayer::InitializeClass()
{
    // A repeated call keeps the existing registry with its elements and queue.
    if (s_Registry == nullptr)
        s_Registry = new GUIElementRegistry();
}

void GUILayer::CleanupClass()
{
    delete s_Registry;
    s_Registry = nullptr;
}

void GUILayer::RenderGUILayer()
{
    if (s_Registry == nullptr)
        return;
    // This comes before the early returns, so newly enabled elements are drawn in this pass and
    // the queue is drained even when the layer has no camera.
    s_Registry->ApplyPendingChanges();
    if (s_Registry->elements.empty())
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(s_Registry->elements.size());
    // IDs that no longer resolve are skipped here but stay in the set.
    for (int32_t id : s_Registry->elements)
        if (GUIElement* element = PPtr<GUIElement>::FromInstanceID(id))
            elements.push_back(element);
    // Ascending z paints the greatest z last, on top. The sort is not stable, so elements with
    // equal z have no guaranteed order.
    std::sort(elements.begin(), elements.end(),
              [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    Camera* camera = LayerCamera(*this);
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetScreenViewportRect();
    GfxDevice& device = GetGfxDevice();
    // The device's sRGB write setting is shared state: it is off only while the elements draw and
    // is then put back. A return added in between would leave it off.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if ((mask & LayerMaskOf(*element)) != 0)
            element->RenderGUIElement(cameraRect);
    device.SetSRGBWrite(srgb);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = LayerCamera(*this);
    if (camera == nullptr || s_Registry == nullptr)
        return nullptr;
    const Vector3f viewport =
        camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // The range is half-open: 0 is inside, 1 is outside.
    if (viewport.x < 0.0f || viewport.x >= 1.0f || viewport.y < 0.0f || viewport.y >= 1.0f)
        return nullptr;
    const Rectf cameraRect = camera->GetScreenViewportRect();
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    const Vector2f point(viewport.x * width, viewport.y * height);
    // Elements on layer 2 are never hit.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    // Starting from minus infinity lets an element with a negative z win. The strict comparison
    // below keeps the first of several equal z values, which is the lowest instance ID because the
    // set iterates in ascending order.
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : s_Registry->elements)
    {
        if (id == 0)
            continue;
        GUIElement* element = PPtr<GUIElement>::FromInstanceID(id);
        if (element == nullptr || (mask & LayerMaskOf(*element)) == 0)
            continue;
        const float z = LocalZ(*element);
        if (element->HitTest(point, cameraRect) && z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void RenderCameraGUILayer(Camera& camera)
{
    const Zelva::GameObject* go = camera.GetGameObjectPtr();
    GUILayer* layer = go != nullptr ? go->QueryComponent<GUILayer>() : nullptr;
    // RenderGUILayer does not test the enabled state itself, so it has to be tested here.
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderGUILayer();
}

// Three class hooks share this function, so it may run more than once; the null tests keep a class
// from being registered twice. Behaviour goes first because the others derive from it.
void RegisterGUIElementClasses()
{
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    if (Object::ClassIDToRTTI(GUIElement::GetClassIDStatic()) == nullptr)
        GUIElement::RegisterClass();
    if (Object::ClassIDToRTTI(GUILayer::GetClassIDStatic()) == nullptr)
        GUILayer::RegisterClass();
    if (Object::ClassIDToRTTI(GUITexture::GetClassIDStatic()) == nullptr)
        GUITexture::RegisterClass();
}

namespace
{
void InitializeGUILayerClass()
{
    GUILayer::InitializeClass();
}
void CleanupGUILayerClass()
{
    GUILayer::CleanupClass();
}
void CleanupGUITextureClass()
{
    GUITexture::CleanupClass();
}
// The classes register with the engine's class hooks; the GUI layer's initialisation makes the
// registry and its clean-up frees it.
struct GUIElementHooks
{
    // Runs during static initialisation. Only GUILayer passes an initialise function.
    GUIElementHooks()
    {
        RegisterInitializeClassCallback(GUIElement::GetClassIDStatic(), &RegisterGUIElementClasses, nullptr,
                                        nullptr, nullptr);
        RegisterInitializeClassCallback(GUILayer::GetClassIDStatic(), &RegisterGUIElementClasses,
                                        &InitializeGUILayerClass, nullptr, &CleanupGUILayerClass);
        RegisterInitializeClassCallback(GUITexture::GetClassIDStatic(), &RegisterGUIElementClasses, nullptr,
                                        nullptr, &CleanupGUITextureClass);
    }
} s_GUIElementHooks;
} // namespace
