#pragma once
// The halo component (a camera-facing glow of its own colour and size at its game object's
// position), the halo layer marker component, and the halo manager's life beside the render
// manager: a render-queue callback at queue 3000 that draws every halo a camera sees.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

namespace Zelva
{
class Material;
}

class Halo : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Halo, "Halo", Behaviour, 122, false, false)
public:
    enum
    {
        kSerializedVersion = 1
    };

    Halo(MemLabelId label, ObjectCreationMode mode);
    ~Halo() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The kTransformChanged handler: refreshes the entry while the halo holds one.
    void OnTransformChanged();
    static void InitializeClass();

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHaloHandle() const { return m_HaloHandle; }

private:
    void RefreshEntry();

    ColorRGBA32 m_Color;
    float m_Size;
    int m_HaloHandle;
};

// A marker component with no data; halos are drawn for every camera whose culling mask holds
// the halo's layer.
class HaloLayer : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(HaloLayer, "HaloLayer", Behaviour, 125, false, false)
public:
    HaloLayer(MemLabelId label, ObjectCreationMode mode);
    void AddToManager() override {}
    void RemoveFromManager() override {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Creates the halo manager and adds its callback to the render manager at queue 3000; the
// clean-up removes the callback and frees the manager.
void InitializeHaloManager();
void CleanupHaloManager();

// The halo material from the shader "Hidden/Internal-Halo", made once and kept; while the
// shader cannot be found there is none and the next call tries again.
void EnsureHaloMaterial();
Zelva::Material* GetHaloMaterial();

void RegisterHaloClasses();
