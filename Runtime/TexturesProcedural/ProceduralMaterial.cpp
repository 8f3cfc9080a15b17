/*
 * Loads a procedural material, gives access to its inputs by name and asks the substance system to
 * generate its textures. Setting a value marks the input in m_Data; a rebuild request then goes
 * through ContinueRebuild to one of the system's queues. m_PendingBuildCount rises with a request,
 * and EndRequest lowers it, also on the paths here that queue nothing. ResolveTextures ties inputs
 * and outputs to the texture objects and must run again when m_Textures changes. AdoptFrom takes
 * over a copy of the generation data but keeps the input values held here.
 */
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <cmath>
#include <cstring>
#include <type_traits>

ProceduralMaterial::ProceduralMaterial(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

// ---------------------------------------------------------------------------------------
// Serialized form

template <class TransferFunction> void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    // The order of the fields is part of the format, because streamed reads take them in sequence.
    // New fields need a matching place in reading and writing.
    Super::Transfer(transfer);
    bool oldLayout = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Files of object version 2 and lower store one size for both sides.
        oldLayout = transfer.IsVersionSmallerOrEqual(2);
        if (oldLayout)
        {
            // One stored size serves both sides: 512 gives a width and height of 512. If the
            // property was not found, both keep their present values.
            int maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            if (transfer.DidReadLastProperty())
                m_Width = m_Height = maximumSize;
        }
    }
    if (!oldLayout)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Data.flags, "m_Flags");
    // This bit describes changes made at run time, so it is dropped and does not survive a load.
    m_Data.flags &= ~uint32_t(kProceduralInputsChanged);
    if (transfer.IsReading())
    {
        // The old flag supplies a starting value of 1 or 0, and is then removed. This must precede
        // the transfer of m_LoadingBehavior, which overwrites the value when the data has that
        // field.
        m_Data.loadingBehavior = (m_Data.flags & kProceduralGenerateAtLoadOld) != 0 ? 1 : 0;
        m_Data.flags &= ~uint32_t(kProceduralGenerateAtLoadOld);
    }
    transfer.Transfer(m_Data.loadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Data.inputs, "m_Inputs");
    // Freshly loaded values have not reached the engine, so each input is marked for a push. The
    // cached bit is a run-time setting and starts cleared.
    if (transfer.IsReading())
        for (SubstanceInput& input : m_Data.inputs)
            input.flags = (input.flags & ~uint32_t(kSubstanceInputCached)) | kSubstanceInputMustPush;
    transfer.Transfer(m_Data.prototypeName, "m_PrototypeName");
    transfer.Align();
    // A material stored without a prototype name uses its own name as the prototype.
    if (m_Data.prototypeName.empty())
        m_Data.prototypeName = GetName();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Data.hash, "m_Hash");
}

// The template body is in this source file, so each transfer type used elsewhere has to be
// instantiated here to link.
template void ProceduralMaterial::Transfer(StreamedBinaryWrite<1>&);
template void ProceduralMaterial::Transfer(StreamedBinaryWrite<0>&);
template void ProceduralMaterial::Transfer(StreamedBinaryRead<1>&);
template void ProceduralMaterial::Transfer(StreamedBinaryRead<0>&);
template void ProceduralMaterial::Transfer(SafeBinaryRead&);
template void ProceduralMaterial::Transfer(ProxyTransfer&);
template void ProceduralMaterial::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

// ---------------------------------------------------------------------------------------
// Per-renderer copy

ProceduralMaterial* ProceduralMaterial::CloneForInstance()
{
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(
        Object::Produce(GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    // This runs while the copy has no fields from the source yet, and gives m_Data the copy's own
    // instance ID. With no textures in the list, ResolveTextures marks the copy as broken; the
    // flags assigned below replace that mark. Copying m_Data as a whole would bring in the
    // source's ID and handle.
    copy->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_Data.prototypeName = m_Data.prototypeName;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_GenerateMipmaps = m_GenerateMipmaps;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_Data.inputs = m_Data.inputs;
    // The copy is not held to a fixed output size, so ApplyInputs will not skip its size and seed
    // inputs.
    copy->m_Data.flags = (m_Data.flags & ~uint32_t(kProceduralFixedOutputSize)) | kProceduralSharesTextures |
                         kProceduralKeepLinkedInPackage;
    copy->m_Data.SetPackageData(m_Data.packageData);
    copy->m_Data.loadingBehavior = m_Data.loadingBehavior;
    // Outputs and texture inputs are not copied above; they are built here from the copied lists.
    copy->ResolveTextures(false);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Load, resolve, release

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The generation data refers to its material by ID, which the worker passes along with errors
    // and commands.
    m_Data.material = GetInstanceID();
    ResolveTextures(false);
    // This needs the outputs that ResolveTextures has just filled in.
    FixAlphaSourceUIDs();
    SubstanceSystem* system = GetSubstanceSystem();
    const int behavior = m_Data.loadingBehavior;
    if (system != nullptr &&
        (behavior == kSubstanceGenerate || behavior == kSubstanceBakeAndKeep || behavior == kSubstanceCache))
    {
        // The rebuild is queued directly and not through RebuildTextures, so its pending request
        // is counted by hand.
        m_PendingBuildCount = 1;
        system->QueueRebuild(this, false);
    }
    if (system != nullptr && (m_Data.flags & kProceduralAnimated) != 0)
        system->AddAnimated(GetInstanceID());
}

// Rebuilds the links between m_Data and the objects it refers to. A missing texture, or a missing
// package where one is needed, sets the broken flag, which stops Generate and SetInputValue. The
// flag is only set here, not cleared.
void ProceduralMaterial::ResolveTextures(bool)
{
    if (m_Textures.empty())
    {
        m_Data.flags |= kProceduralBroken;
        return;
    }
    SubstanceArchive* archive = m_SubstancePackage;
    if (archive == nullptr)
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        // Baked textures whose source is discarded can do without a package; with other loading
        // behaviors there is nothing to generate from.
        if (m_Data.loadingBehavior != kSubstanceBakeAndDiscard)
        {
            m_Data.flags |= kProceduralBroken;
            return;
        }
    }
    m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (input.internalType != 5)
            continue;
        Texture2D* texture = input.value.texture;
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        // Texture inputs are numbered by their order among the image inputs. ApplyInputs and
        // ApplyTextureInput count the same way, so this order must be kept.
        if (m_Data.textureInputs.size() < imageIndex + 1)
            m_Data.textureInputs.resize(imageIndex + 1);
        m_Data.textureInputs[imageIndex].sourceTexture = texture != nullptr ? texture->GetInstanceID() : 0;
        ++imageIndex;
    }
    // Outputs run parallel to m_Textures: entry i of one describes entry i of the other.
    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i];
        if (texture == nullptr)
        {
            // One missing texture stops the loop, and the entries after it are not resolved.
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.outputs[i] = TextureOutputDescription();
            m_Data.flags |= kProceduralBroken;
            return;
        }
        m_Data.outputs[i] = texture->GetOutputDescription();
        m_Data.outputs[i].usageMode = texture->GetUsageMode();
        m_Data.outputs[i].hasData = texture->GetOutputDescription().hasData;
        texture->SetSubstanceMaterial(this);
    }
}

// Completes alpha references that name a source type but have no package UID yet. The first output
// of that type is used, and without a match the reference stays as it was.
void ProceduralMaterial::FixAlphaSourceUIDs()
{
    for (TextureOutputDescription& output : m_Data.outputs)
    {
        if (output.alphaSource == 0 || output.AlphaPackageUID() != 0)
            continue;
        for (const TextureOutputDescription& other : m_Data.outputs)
            if (other.type == output.alphaSource)
            {
                // The package UID goes into the upper 32 bits and the current UID below is kept.
                // Package UID 7 and current UID 9 give 0x0000000700000009.
                output.alphaSourceUID = (uint64_t(other.PackageUID()) << 32) | output.AlphaCurrentUID();
                break;
            }
    }
}

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    ReleaseGenerationState();
}

// Drops the handle and package so that generation has to be set up again. Both MainThreadCleanup
// and a change of a fixed size or seed input come through here.
void ProceduralMaterial::ReleaseGenerationState()
{
    if (m_Data.handle != nullptr)
    {
        // The system has to be told first, because the engine handle is read from the handle that
        // is let go next.
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->ForgetMaterialHandle(m_Data.handle->engineHandle, GetInstanceID());
        m_Data.SetHandle(nullptr);
    }
    m_Data.SetPackageData(nullptr);
    // A later handle has received none of the values, so all inputs must be pushed again.
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kSubstanceInputMustPush;
}

// Replaces the generation data with the given copy. Input values are saved first and put back by
// index, so values set on this material win over those in the copy.
void ProceduralMaterial::AdoptFrom(const ProceduralMaterialData& copy)
{
    std::vector<SubstanceValue> kept;
    kept.reserve(m_Data.inputs.size());
    for (const SubstanceInput& input : m_Data.inputs)
        kept.push_back(input.value);
    m_Data = copy;
    for (size_t i = 0; i < kept.size() && i < m_Data.inputs.size(); ++i)
        m_Data.inputs[i].value = kept[i];
    for (TextureOutputDescription& output : m_Data.outputs)
    {
        ProceduralTexture* texture =
            dynamic_zelva_object_cast<ProceduralTexture>(LoadProceduralObject(output.owner));
        if (texture == nullptr)
            continue;
        texture->SetOutputRecord(output);
        // The flag is read back after the texture has taken the record, so that m_Data agrees with
        // the texture.
        output.hasData = texture->GetOutputDescription().hasData;
    }
}

void ProceduralMaterial::EndRequest()
{
    // The test keeps the count from going below zero when a request is ended more than once.
    if (m_PendingBuildCount > 0)
        --m_PendingBuildCount;
}

// ---------------------------------------------------------------------------------------
// Rebuild requests

void ProceduralMaterial::RebuildTextures()
{
    ++m_PendingBuildCount;
    ContinueRebuild();
}

// Sends an already counted request on its way. Callers raise the pending count first, since the
// paths that queue nothing lower it again.
void ProceduralMaterial::ContinueRebuild()
{
    if ((m_Data.flags & kProceduralSharesTextures) != 0)
    {
        // Shared textures are replaced by own ones first, and that path queues the material
        // itself.
        CreateOwnTextures();
        return;
    }
    // In play, a material of this kind keeps its baked textures, so the request ends at once.
    if (IsWorldPlaying() && m_Data.loadingBehavior == kSubstanceBakeAndDiscard)
    {
        EndRequest();
        return;
    }
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueRebuild(this, false);
    else
        EndRequest();
}

// Same as RebuildTextures, but blocks until the system is done with this material.
void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(this);
}

void ProceduralMaterial::CreateOwnTextures()
{
    // Cleared before anything else, so that the next ContinueRebuild takes the normal queue and
    // does not copy the textures again.
    m_Data.flags &= ~uint32_t(kProceduralSharesTextures);
    if (IsWorldPlaying() && m_Data.loadingBehavior == kSubstanceBakeAndDiscard)
    {
        EndRequest();
        return;
    }
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* stored = entry;
        ProceduralTexture* copy =
            stored != nullptr ? ProceduralTexture::CreateRuntimeTexture(stored, this) : nullptr;
        // A texture that is missing or could not be copied leaves ID 0, which ResolveTextures
        // below turns into the broken flag.
        entry = PPtr<ProceduralTexture>::FromInstanceID(copy != nullptr ? copy->GetInstanceID() : 0);
    }
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kSubstanceInputMustPush;
    // The outputs still describe the shared textures, so they are read again from the new ones.
    ResolveTextures(false);
    // These behaviors do not generate by themselves, so the request is recorded explicitly before
    // the material is queued for linking.
    if (m_Data.loadingBehavior == kSubstanceDoNothing ||
        m_Data.loadingBehavior == kSubstanceDoNothingAndCache)
        m_Data.flags |= kProceduralGenerateRequested;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueForLink(this);
    else
        EndRequest();
}

// ---------------------------------------------------------------------------------------
// Inputs

SubstanceInput* ProceduralMaterial::FindInput(const std::string& name)
{
    for (SubstanceInput& input : m_Data.inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

const SubstanceInput* ProceduralMaterial::FindInput(const std::string& name) const
{
    // The cast is sound because the search changes nothing, and the result is const again for the
    // caller.
    return const_cast<ProceduralMaterial*>(this)->FindInput(name);
}

// Brings a value into the form its input accepts before it is stored. Enum inputs must name a
// listed value, integer inputs get whole numbers, and ranged inputs are limited to minimum and
// maximum.
void NormalizeInputValue(const SubstanceInput& input, SubstanceInputValue& value)
{
    const int count = std::max(0, InputComponentCount(input.internalType));
    if (input.type == 7 && !input.enumValues.empty())
    {
        // With the values 1, 2 and 4, an input of 2.7 is truncated to 2, found and left as given.
        // An input of 3 is not in the list and becomes 1, the first entry.
        const int truncated = SaturatedFloatToInt(value.scalar[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == truncated)
                return;
        value.scalar[0] = float(input.enumValues.front().value);
        return;
    }
    const bool integer = IsIntegerInputType(input.internalType);
    if ((input.flags & kSubstanceInputRanged) == 0)
    {
        // Adding one half before truncation turns 2.6 into 3 and 2.4 into 2.
        if (integer)
            for (int c = 0; c < count; ++c)
                value.scalar[c] = float(std::trunc(double(value.scalar[c]) + 0.5));
        return;
    }
    for (int c = 0; c < count; ++c)
    {
        if (integer)
        {
            // The limits are truncated too, so the result is a whole number even for fractional
            // limits. With a maximum of 7.9, a value of 9.2 becomes 9 and is then limited to 7.
            double v = std::trunc(double(value.scalar[c]) + 0.5);
            const double low = std::trunc(double(input.minimum));
            const double high = std::trunc(double(input.maximum));
            if (v < low)
                v = low;
            else if (v > high)
                v = high;
            value.scalar[c] = float(v);
        }
        else if (input.minimum > value.scalar[c])
            value.scalar[c] = input.minimum;
        else if (input.maximum < value.scalar[c])
            value.scalar[c] = input.maximum;
    }
}

// The setters and the animation end up here. The value is normalized and stored, and the input is
// marked for the next push; no rebuild is started for an ordinary input. A broken material ignores
// the call.
void ProceduralMaterial::SetInputValue(SubstanceInput& input, const SubstanceInputValue& given)
{
    if (m_Data.IsBroken())
        return;
    SubstanceInputValue value = given;
    NormalizeInputValue(input, value);
    bool changed = false;
    if (input.type == 8)
    {
        if (input.value.texture.GetInstanceID() != value.texture)
            input.value.texture = PPtr<Texture2D>::FromInstanceID(value.texture);
        // Texture inputs count as changed even when the same texture is set again, which lets a
        // caller have its pixels pushed anew.
        changed = true;
    }
    else
    {
        // Only the components the type has are compared and copied (never past the four).
        const int count = std::min(4, std::max(0, InputComponentCount(input.internalType)));
        const size_t bytes = sizeof(float) * size_t(count);
        // The comparison is bitwise, so 0.0 and -0.0 count as different. Components beyond those
        // of the type are ignored.
        if (bytes != 0 && std::memcmp(input.value.scalar, value.scalar, bytes) != 0)
        {
            std::memcpy(input.value.scalar, value.scalar, bytes);
            changed = true;
        }
    }
    if (changed)
    {
        input.flags |= kSubstanceInputChanged;
        if (m_Data.loadingBehavior == kSubstanceCache ||
            m_Data.loadingBehavior == kSubstanceDoNothingAndCache)
            m_Data.flags |= kProceduralInputsChanged;
    }
    // While this flag is set ApplyInputs skips size and seed inputs, so the new value would have
    // no effect. The flag is lifted and the material linked again, even if the value itself did
    // not change.
    if ((m_Data.flags & kProceduralFixedOutputSize) != 0 && input.IsFixedSizeOrSeed())
    {
        m_Data.flags &= ~uint32_t(kProceduralFixedOutputSize);
        ReleaseGenerationState();
        SubstanceArchive* archive = m_SubstancePackage;
        // ReleaseGenerationState has just cleared the package data, so it must be set again before
        // the material is queued.
        m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->QueueForLink(this);
    }
}

// Called with the current time; rebuilds once the update interval has passed. A rate of zero or
// less turns the animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    const int rate = m_AnimationUpdateRate;
    if (rate <= 0)
        return;
    // The rate is in milliseconds and the time in seconds. With a rate of 40 and a last update at
    // 1.0, the next one comes after 1.04. A time earlier than the last one also updates, so a
    // restarted clock does not stall the animation.
    if (!(time < m_LastAnimationTime || time > m_LastAnimationTime + float(rate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    if (SubstanceInput* input = FindInput("$time"))
    {
        SubstanceInputValue value;
        value.scalar[0] = time;
        SetInputValue(*input, value);
    }
    RebuildTextures();
}

bool ProceduralMaterial::IsProceduralPropertyCached(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

// The bit makes the hint pass of ApplyInputs announce this input in each generation. Unknown names
// are ignored.
void ProceduralMaterial::CacheProceduralProperty(const std::string& name, bool value)
{
    if (SubstanceInput* input = FindInput(name))
        input->flags = value ? (input->flags | kSubstanceInputCached)
                             : (input->flags & ~uint32_t(kSubstanceInputCached));
}

void ProceduralMaterial::ClearCache()
{
    // The cached marks go together with the stored results, so no input keeps being hinted after
    // the cache is cleared.
    for (SubstanceInput& input : m_Data.inputs)
        input.flags &= ~uint32_t(kSubstanceInputCached);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->ClearCache(this);
}

bool ProceduralMaterial::IsProceduralPropertyVisible(const std::string& name) const
{
    return IsInputVisible(*this, name);
}

// ---------------------------------------------------------------------------------------
// By-name access

bool ProceduralMaterial::GetProceduralBoolean(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    // Booleans are stored as 0 or 1 in the first component, with one half as the threshold. An
    // unknown name reads as false.
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

void ProceduralMaterial::SetProceduralBoolean(const std::string& name, bool value)
{
    const float v[4] = {value ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
    SetProceduralVector(name, v);
}

float ProceduralMaterial::GetProceduralFloat(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

void ProceduralMaterial::SetProceduralFloat(const std::string& name, float value)
{
    // Goes through the vector setter with the other components at zero. They matter only for
    // inputs with more than one component, where they overwrite what was there.
    const float v[4] = {value, 0.0f, 0.0f, 0.0f};
    SetProceduralVector(name, v);
}

void ProceduralMaterial::GetProceduralVector(const std::string& name, float out[4]) const
{
    const SubstanceInput* input = FindInput(name);
    // All four components are written, with zeros for an unknown name, so the caller's array is
    // filled in either case.
    for (int c = 0; c < 4; ++c)
        out[c] = input != nullptr ? input->value.scalar[c] : 0.0f;
}

void ProceduralMaterial::SetProceduralVector(const std::string& name, const float value[4])
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    SubstanceInputValue v;
    std::memcpy(v.scalar, value, sizeof(v.scalar));
    SetInputValue(*input, v);
}

// Returns the position in the enum list, not the stored value, and -1 for an unknown name or a
// value outside the list. With the values 10, 20 and 30, a stored 20 gives 1.
int ProceduralMaterial::GetProceduralEnum(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    const int truncated = SaturatedFloatToInt(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == truncated)
            return int(i);
    return -1;
}

void ProceduralMaterial::SetProceduralEnum(const std::string& name, int index)
{
    SubstanceInput* input = FindInput(name);
    // An index outside the list leaves the input untouched. Otherwise the listed value is stored,
    // so index 1 of 10, 20 and 30 stores 20.
    if (input == nullptr || index < 0 || size_t(index) >= input->enumValues.size())
        return;
    SubstanceInputValue v;
    v.scalar[0] = float(input->enumValues[size_t(index)].value);
    SetInputValue(*input, v);
}

Texture2D* ProceduralMaterial::GetProceduralTexture(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->internalType != 5)
        return nullptr;
    return input->value.texture;
}

void ProceduralMaterial::SetProceduralTexture(const std::string& name, Texture2D* texture)
{
    // The slot counts the texture inputs ahead of the match, as an index into textureInputs.
    size_t slot = 0;
    SubstanceInput* found = nullptr;
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (input.name == name)
        {
            found = &input;
            break;
        }
        if (input.type == 8)
            ++slot;
    }
    if (found == nullptr || found->type != 8 || slot >= m_Data.textureInputs.size())
        return;
    const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
    // The source ID is kept in two places: ApplyTextureInput reads this one during generation,
    // while the input value serves the getter and ResolveTextures. Both have to be changed
    // together.
    m_Data.textureInputs[slot].sourceTexture = id;
    SubstanceInputValue v;
    v.texture = id;
    SetInputValue(*found, v);
}

ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const std::string& name) const
{
    for (const PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* texture = entry;
        if (texture != nullptr && name == texture->GetName())
            return texture;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Script properties

bool ProceduralMaterial::IsLoadTimeGenerated() const
{
    // An animated material counts as generated whatever its loading behavior is.
    return (m_Data.flags & kProceduralAnimated) != 0 ||
           (m_Data.loadingBehavior != kSubstanceDoNothing &&
            m_Data.loadingBehavior != kSubstanceDoNothingAndCache);
}

void ProceduralMaterial::SetReadable(bool readable)
{
    // With this flag Generate asks for all outputs and starts the engine even if no input changed.
    m_Data.flags =
        readable ? (m_Data.flags | kProceduralReadable) : (m_Data.flags & ~uint32_t(kProceduralReadable));
}

void ProceduralMaterial::SetCacheSize(int size)
{
    // The size is kept by the handle, so without one the call has no effect.
    if (m_Data.handle != nullptr)
        m_Data.handle->SetCacheSize(size);
}

int ProceduralMaterial::GetCacheSize() const
{
    // Four is the level reported while there is no handle.
    return m_Data.handle != nullptr ? m_Data.handle->workingLevel : 4;
}

// ---------------------------------------------------------------------------------------
// Reload of every procedural material

void ReloadAllProceduralMaterialsNow(bool unloadFirst, bool regenerate)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(ProceduralMaterial::GetClassIDStatic(), found);
    if (found.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    // Work in progress must end first, because the loop below changes the inputs and textures of
    // each material.
    if (system != nullptr)
        system->WaitForAll();
    for (Object* object : found)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        // Decided for each material anew: a single texture that is neither baked nor generated
        // keeps the whole material from being regenerated.
        bool canRegenerate = regenerate;
        if (unloadFirst)
            for (PPtr<ProceduralTexture>& entry : material->GetTextures())
            {
                ProceduralTexture* texture = entry;
                if (texture == nullptr)
                    continue;
                const int state = texture->GetOutputDescription().contentState;
                if (state == TextureOutputDescription::kStateBaked ||
                    state == TextureOutputDescription::kStateGenerated)
                {
                    // The upload parameters are reset along with the unloading of the device
                    // texture, so a later upload starts afresh.
                    texture->ResetUploadedParameters();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                    canRegenerate = false;
            }
        if (!(regenerate && canRegenerate))
            continue;
        if (material->GetLoadingBehavior() != kSubstanceBakeAndDiscard)
        {
            // Each input is pushed again, since unchanged inputs would otherwise give the engine
            // no reason to compute.
            for (SubstanceInput& input : material->GetData().inputs)
                input.flags |= kSubstanceInputMustPush;
            // ContinueRebuild expects a counted request, so the count is raised here as
            // RebuildTextures would do.
            material->RaisePendingBuildCount();
            material->ContinueRebuild();
        }
        else
            for (PPtr<ProceduralTexture>& entry : material->GetTextures())
                if (ProceduralTexture* texture = entry)
                    texture->UploadToGfxDevice();
    }
    // The rebuilds above were only queued, so this wait is what makes the textures ready on
    // return.
    if (system != nullptr)
        system->WaitForAll();
}
