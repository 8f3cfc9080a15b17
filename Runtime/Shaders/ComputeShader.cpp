// The compute shader asset: its serialized form, class registration and the choice of the
// variant for the running device. The run-time tables are built in ComputeShaderBinding.cpp.

#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

namespace
{
struct ComputeShaderClassHooks
{
    static void Register() { ComputeShader::RegisterClass(); }
    ComputeShaderClassHooks()
    {
        RegisterInitializeClassCallback(ComputeShader::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_ComputeShaderClassHooks;

bool IsOpenGLFamilyRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// The OpenGL level families: embedded 1-4, desktop core 6-13.
bool IsComputeLevelInFamily(int level, bool embedded)
{
    // Levels 0 and 5 fall in neither range, so a variant stored with one of them is never a
    // fallback.
    return embedded ? (level >= 1 && level <= 4) : (level >= 6 && level <= 13);
}
} // namespace

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

ComputeShader::~ComputeShader()
{
    // Only the tables are freed here; device objects are released by MainThreadCleanup, which has
    // to come first.
    FreeKernelStates();
}

template <class TransferFunction> void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Variants, "variants");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

ComputeShaderVariant& ComputeShader::FindVariant(int renderer, int level)
{
    bool automatic = false;
    bool embedded = false;
    if (renderer == kRunningDeviceRenderer)
    {
        // Without a device the null renderer is looked up, which takes the path that matches by
        // renderer alone.
        renderer = IsGfxDevice() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull);
        automatic = true;
        if (IsOpenGLFamilyRenderer(renderer))
        {
            // The caller's level is replaced by the device's, which also fixes the family a
            // fallback may come from.
            level = GetGraphicsCaps().glLevel;
            embedded = level >= 1 && level <= 4;
        }
    }

    if (IsOpenGLFamilyRenderer(renderer))
    {
        ComputeShaderVariant* candidate = nullptr;
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.targetRenderer != renderer)
                continue;
            if (variant.targetLevel == level)
                return variant;
            // A fallback is for the running device only; an explicit request needs the exact
            // level. On a desktop device of level 9 with variants 3, 6, 8 and 10, level 3 is the
            // wrong family and 10 is too high, so 8 replaces 6 as the candidate. The loop goes on
            // because an exact match may still follow.
            if (automatic && IsComputeLevelInFamily(variant.targetLevel, embedded) &&
                variant.targetLevel < level &&
                (candidate == nullptr || variant.targetLevel > candidate->targetLevel))
                candidate = &variant;
        }
        if (candidate != nullptr)
            return *candidate;
    }
    else
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }

    // The empty variant carries the renderer and level that were looked up, so the next identical
    // look-up finds it instead of appending another. Growing the vector can invalidate references
    // returned earlier.
    ComputeShaderVariant added;
    added.targetRenderer = renderer;
    added.targetLevel = level;
    m_Variants.push_back(std::move(added));
    return m_Variants.back();
}
