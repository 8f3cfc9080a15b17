#pragma once
// ProceduralMaterial (class 185): a material whose textures the procedural-texture engine
// computes at run time from a package and a list of named inputs. It owns the generation
// record the worker copies, lists its ProceduralTexture outputs and answers the by-name
// input accessors, presets and the visibility expressions of its inputs.

#include "Runtime/Shaders/Material.h"
#include "Runtime/TexturesProcedural/SubstanceArchive.h"
#include "Runtime/TexturesProcedural/SubstanceTypes.h"

#include <string>
#include <vector>

class ProceduralTexture;

// A value handed to SetInputValue: four components and a texture instance ID.
struct SubstanceInputValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t texture = 0;
};

class ProceduralMaterial : public Zelva::Material
{
    ZELVA_DECLARE_OBJECT_CLASS(ProceduralMaterial, "ProceduralMaterial", Zelva::Material, 185, false, false)
public:
    ProceduralMaterial(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The per-renderer copy (flags 0x88 added, 0x20 removed; same textures until its first
    // rebuild).
    ProceduralMaterial* CloneForInstance();

    // ---- Generation ----
    void ResolveTextures(bool unused = false);
    void FixAlphaSourceUIDs();
    void RebuildTextures();
    void RebuildTexturesImmediately();
    void CreateOwnTextures();
    void ReleaseGenerationState();
    // Adopts a worker copy: values set on the main thread meanwhile win.
    void AdoptFrom(const ProceduralMaterialData& copy);
    int GetPendingBuildCount() const { return m_PendingBuildCount; }
    bool IsProcessing() const { return m_PendingBuildCount != 0; }
    // One rebuild request ended (never below zero).
    void EndRequest();
    void RaisePendingBuildCount() { ++m_PendingBuildCount; }
    // After the count was raised: the rest of RebuildTextures.
    void ContinueRebuild();

    // ---- Inputs ----
    SubstanceInput* FindInput(const std::string& name);
    const SubstanceInput* FindInput(const std::string& name) const;
    void SetInputValue(SubstanceInput& input, const SubstanceInputValue& value);
    void UpdateAnimation(float time);
    bool IsProceduralPropertyCached(const std::string& name) const;
    void CacheProceduralProperty(const std::string& name, bool value);
    void ClearCache();
    bool IsProceduralPropertyVisible(const std::string& name) const;

    // ---- By-name property access ----
    bool HasProceduralProperty(const std::string& name) const { return FindInput(name) != nullptr; }
    bool GetProceduralBoolean(const std::string& name) const;
    void SetProceduralBoolean(const std::string& name, bool value);
    float GetProceduralFloat(const std::string& name) const;
    void SetProceduralFloat(const std::string& name, float value);
    void GetProceduralVector(const std::string& name, float out[4]) const;
    void SetProceduralVector(const std::string& name, const float value[4]);
    void GetProceduralColor(const std::string& name, float out[4]) const { GetProceduralVector(name, out); }
    void SetProceduralColor(const std::string& name, const float color[4])
    {
        SetProceduralVector(name, color);
    }
    int GetProceduralEnum(const std::string& name) const;
    void SetProceduralEnum(const std::string& name, int index);
    Texture2D* GetProceduralTexture(const std::string& name) const;
    void SetProceduralTexture(const std::string& name, Texture2D* texture);

    // ---- Presets and outputs by name ----
    std::string GetPreset() const;
    bool SetPreset(const std::string& text);
    ProceduralTexture* GetGeneratedTexture(const std::string& name) const;

    // ---- Script properties ----
    bool IsLoadTimeGenerated() const;
    void SetLoadTimeGenerated(bool value) { m_Data.loadingBehavior = value ? 1 : 0; }
    int GetLoadingBehavior() const { return m_Data.loadingBehavior; }
    bool IsReadable() const { return (m_Data.flags & kProceduralReadable) != 0; }
    void SetReadable(bool readable);
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    void SetCacheSize(int size);
    int GetCacheSize() const;
    bool IsCachedDataAvailable() const { return m_Data.IsCachedDataAvailable(); }

    // ---- Fields ----
    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    std::vector<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    PPtr<SubstanceArchive>& GetSubstancePackage() { return m_SubstancePackage; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    const std::string& GetPrototypeName() const { return m_Data.prototypeName; }
    void SetPrototypeName(const std::string& name) { m_Data.prototypeName = name; }
    void SetFlags(uint32_t flags) { m_Data.flags = flags; }
    uint32_t GetFlags() const { return m_Data.flags; }
    void SetLoadingBehavior(int behavior) { m_Data.loadingBehavior = behavior; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    int m_PendingBuildCount = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int m_Width = 9;
    int m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_Data;
    int m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
};

// Normalises a value for the input: enumeration snapping, integer rounding, range clamping.
void NormalizeInputValue(const SubstanceInput& input, SubstanceInputValue& value);

// The visibility expression of an input, evaluated against the material's current values;
// errors log and make the input visible. A name that matches no input is visible.
bool IsInputVisible(const ProceduralMaterial& material, const std::string& inputName);
// The same for an expression text (what IsInputVisible evaluates).
bool EvaluateVisibleIf(const ProceduralMaterial& material, const std::string& expression);

// Unloads and/or regenerates every procedural material (texture reloads call it).
void ReloadAllProceduralMaterialsNow(bool unloadFirst, bool regenerate);

// Registers the procedural-material classes and installs their hooks in the texture module,
// the material's per-renderer copy and the loading code. The player calls it at start-up.
void RegisterProceduralMaterialClasses();
