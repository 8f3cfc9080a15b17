#pragma once
// Set-up shared by the clip binding set, binding constant and override controller tests:
// clips with given generic bindings whose muscle clip has a number of streamed and dense
// curves and a constant part with given values; transform, float and object-reference
// bindings by path; and a controller constant of some layers over a parameter table, built in
// a block allocator.

#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"

#include <vector>

namespace bindingtest
{
inline GenericBinding TransformBinding(uint32_t path, uint32_t channel)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = channel;
    binding.classID = 4;
    return binding;
}

inline GenericBinding FloatBinding(uint32_t path, uint32_t attribute, uint16_t classID = 114)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    return binding;
}

inline GenericBinding ObjectReferenceBinding(uint32_t path, uint32_t attribute)
{
    GenericBinding binding = FloatBinding(path, attribute, 212);
    binding.isPPtrCurve = 1;
    return binding;
}

inline GenericBinding MuscleBinding(uint32_t attribute)
{
    GenericBinding binding = FloatBinding(0, attribute, 95);
    binding.customType = 8;
    return binding;
}

// A non-legacy clip with the bindings, `varying` streamed-or-dense curve values first (as
// `streamed` streamed and the rest dense) and the constant values after them.
inline AnimationClip* NewBoundClip(const char* name, std::vector<GenericBinding> bindings, uint32_t varying,
                                   std::vector<float> constants, uint32_t streamed = 0)
{
    AnimationClip* clip = animtest::NewClip(false, name);
    clip->GetBindingConstant().genericBindings = std::move(bindings);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(0);
    ChainedBlockAllocator& blocks = clip->GetClipAllocator();
    Clip* runtime = NewBlobRecord<Clip>(blocks);
    runtime->m_StreamedClip.curveCount = streamed;
    runtime->m_DenseClip.m_CurveCount = varying - streamed;
    AllocateBlobArray(runtime->m_ConstantClip.dataSize, runtime->m_ConstantClip.data,
                      uint32_t(constants.size()), blocks);
    for (size_t i = 0; i < constants.size(); ++i)
        runtime->m_ConstantClip.data.Get()[i] = constants[i];
    muscle->m_Clip.Set(runtime);
    return clip;
}

// Layers whose skeleton masks hold the given (path, weight) entries (an empty list: no mask),
// over a parameter table.
struct ControllerFixture
{
    ChainedBlockAllocator blocks{4096};
    ControllerConstant* constant = nullptr;

    ControllerFixture(const std::vector<std::vector<SkeletonMaskElement>>& masks,
                      const std::vector<ValueConstant>& parameters,
                      const std::vector<float>& floatDefaults = {})
    {
        constant = NewBlobRecord<ControllerConstant>(blocks);
        AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, uint32_t(masks.size()), blocks);
        for (size_t l = 0; l < masks.size(); ++l)
        {
            LayerConstant* layer = NewBlobRecord<LayerConstant>(blocks);
            constant->m_LayerArray.Get()[l].Set(layer);
            if (masks[l].empty())
                continue;
            SkeletonMask* mask = NewBlobRecord<SkeletonMask>(blocks);
            AllocateBlobArray(mask->m_DataCount, mask->m_Data, uint32_t(masks[l].size()), blocks);
            for (size_t k = 0; k < masks[l].size(); ++k)
                mask->m_Data.Get()[k] = masks[l][k];
            layer->m_SkeletonMask.Set(mask);
        }
        ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(blocks);
        AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, uint32_t(parameters.size()),
                          blocks);
        for (size_t i = 0; i < parameters.size(); ++i)
            values->m_ValueArray.Get()[i] = parameters[i];
        constant->m_Values.Set(values);
        ValueArray* defaults = NewBlobRecord<ValueArray>(blocks);
        AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, uint32_t(floatDefaults.size()),
                          blocks);
        for (size_t i = 0; i < floatDefaults.size(); ++i)
            defaults->m_FloatValues.Get()[i] = floatDefaults[i];
        constant->m_DefaultValues.Set(defaults);
    }
    ControllerFixture(const ControllerFixture&) = delete;
};
} // namespace bindingtest
