/*
 * Turns a pass into device state for a draw: program variants are chosen, bound with their
 * resolved values, and followed by the blend, depth, raster and stencil states. ApplyPass must run
 * SelectSubPrograms before SetProgramsOnDevice, because selection creates device programs and can
 * destroy variants. ComputePassParameterHash matches variants and fills values in the same way,
 * but hashes the bytes instead of binding them. Passes that end up on the error shader leave their
 * owner in one of two global queues until a Take function empties it.
 */
#include "Runtime/Shaders/ShaderLabPassApply.h"

#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ShaderLab
{
namespace
{
bool g_PassStencilSwitch = true;
ErrorShaderProvider g_ErrorShaderProvider = nullptr;
// Receives shaders with a variant that failed on the device; the replacement queue gets those
// whose only trouble is a combined program without a vertex variant.
std::vector<const void*> g_QueuedForPassRemoval;
std::vector<const void*> g_QueuedForReplacement;

constexpr int kMaxVariantRetries = 10;
// The device program kind of a combined program that serves both stages from the fragment slot.
constexpr int kCombinedProgramKind = 6;

// A broken pass can be applied for many draws, so the search keeps the queue from growing with
// each one.
void QueueShaderOnce(std::vector<const void*>& queue, const void* owner)
{
    if (std::find(queue.begin(), queue.end(), owner) == queue.end())
        queue.push_back(owner);
}

// Fills the slots without keyword matching: each stage of the error shader's first pass gives its
// sub-program 0. With no provider, sub-shader or pass, the slots stay null, so callers must accept
// empty slots.
void SelectErrorShaderPrograms(SubProgram* out[6])
{
    for (int slot = 0; slot < 6; ++slot)
        out[slot] = nullptr;
    ParsedShader* errorShader = g_ErrorShaderProvider ? g_ErrorShaderProvider() : nullptr;
    if (!errorShader || errorShader->GetSubShaderCount() == 0 ||
        errorShader->GetActiveSubShader().GetPassCount() == 0)
        return;
    Pass& first = *errorShader->GetActiveSubShader().GetPass(0);
    for (int slot = 0; slot < 6; ++slot)
    {
        Program* program = first.GetProgram(slot);
        if (!program || program->GetSubProgramCount() == 0)
            continue;
        out[slot] = program->GetSubProgram(0);
        // Taking a sub-program by index bypasses GetMatchingSubProgram, which would have created
        // its device program, so that is done here before binding.
        out[slot]->EnsureCreated();
    }
}

// Writes the values the device's built-ins do not hold (material and global properties)
// into a prepared value buffer at the places its patch list names.
void FillSheetValues(const GpuProgramParamPatches& patches, const PropertySheet* local,
                     const PropertySheet* global, const BuiltinShaderParamValues& builtins, uint8_t* buffer,
                     size_t size)
{
    // Entries with a source other than -1 are left alone. The sign test is needed beside the size
    // test: for a float at offset -4, size_t(-4) + 4 wraps to 0 and would pass as in range.
    for (const GpuProgramParamPatches::Entry& entry : patches.lists[GpuProgramParamPatches::kFloat])
        if (entry.source == -1 && entry.offset >= 0 && size_t(entry.offset) + sizeof(float) <= size)
        {
            const float value = PropertySheet::ResolveFloat(entry.nameId, local, global, builtins, nullptr);
            std::memcpy(buffer + entry.offset, &value, sizeof(value));
        }
    for (const GpuProgramParamPatches::Entry& entry : patches.lists[GpuProgramParamPatches::kVector])
        if (entry.source == -1 && entry.offset >= 0 && size_t(entry.offset) + sizeof(Vector4f) <= size)
        {
            const Vector4f value =
                PropertySheet::ResolveVector(entry.nameId, local, global, builtins, nullptr);
            std::memcpy(buffer + entry.offset, &value, sizeof(value));
        }
    for (const GpuProgramParamPatches::Entry& entry : patches.lists[GpuProgramParamPatches::kMatrix])
        if (entry.source == -1 && entry.offset >= 0 && size_t(entry.offset) + 64 <= size)
        {
            const Matrix4x4f value =
                PropertySheet::ResolveMatrix(entry.nameId, local, global, builtins, nullptr);
            std::memcpy(buffer + entry.offset, value.m_Data, 64);
        }
    // Textures by name: the material's environment, else the global sheet's; one that neither
    // holds keeps the binding the buffer was prepared with.
    for (const GpuProgramParamPatches::Entry& entry : patches.lists[GpuProgramParamPatches::kTexture])
        if (entry.source == -1 && entry.offset >= 0 && size_t(entry.offset) + sizeof(GfxTextureParam) <= size)
        {
            TexEnv* env = local != nullptr ? local->GetTexEnv(entry.nameId) : nullptr;
            if (env == nullptr && global != nullptr)
                env = global->GetTexEnv(entry.nameId);
            if (env == nullptr)
                continue;
            GfxTextureParam binding;
            env->PrepareData(entry.extra0, entry.extra1, &binding);
            std::memcpy(buffer + entry.offset, &binding, sizeof(binding));
        }
}
} // namespace

void SetPassStencilSwitch(bool on)
{
    g_PassStencilSwitch = on;
}

bool GetPassStencilSwitch()
{
    return g_PassStencilSwitch;
}

void SetErrorShaderProvider(ErrorShaderProvider provider)
{
    g_ErrorShaderProvider = provider;
}

std::vector<const void*> TakeShadersQueuedForPassRemoval()
{
    std::vector<const void*> queued;
    queued.swap(g_QueuedForPassRemoval);
    return queued;
}

std::vector<const void*> TakeShadersQueuedForReplacement()
{
    std::vector<const void*> queued;
    queued.swap(g_QueuedForReplacement);
    return queued;
}

// Asks each stage's program for its best variant. A device failure discards the choices made so
// far and restarts the walk; if no usable set comes out, the error shader fills the slots. The
// entries of `out` stay owned by their programs.
void SelectSubPrograms(Pass& pass, const ShaderKeywordSet& keywords, const void* owner, SubProgram* out[6])
{
    bool failed = false;
    bool notFound = false;
    int retries = 0;
    for (int slot = 0; slot < 6; ++slot)
        out[slot] = nullptr;
    for (int slot = 0; slot < 6; ++slot)
    {
        Program* program = pass.GetProgram(slot);
        if (!program)
            continue;
        ShaderKeywordSet actual;
        int status = Program::kMatchOK;
        out[slot] = program->GetMatchingSubProgram(keywords, actual, status);
        if (status != Program::kMatchFailedOnDevice)
            continue;
        failed = true;
        for (int other = 0; other < 6; ++other)
            if (Program* each = pass.GetProgram(other))
            {
                // Both sets are marked failed in every stage, so a new search in any of them skips
                // variants with exactly these sets. For a request of A and B with variants {A, B},
                // {A} and {}, a failure of {A, B} leads to {A}, and a failure of that to {}.
                each->AddFailedKeywords(keywords);
                each->AddFailedKeywords(actual);
            }
        for (int clear = 0; clear < 6; ++clear)
            out[clear] = nullptr;
        // Failures one to nine restart the walk, the loop's increment turning -1 into 0. After the
        // tenth it goes on to the later slots, but notFound makes the error shader overwrite
        // whatever they give.
        if (++retries < kMaxVariantRetries)
            slot = -1; // start again at slot 0
        else
            notFound = true;
    }
    if (failed)
    {
        std::vector<ShaderKeywordSet>& passFailed = pass.GetFailedKeywords();
        for (int slot = 0; slot < 6; ++slot)
            if (Program* program = pass.GetProgram(slot))
                for (const ShaderKeywordSet& set : program->GetFailedKeywords())
                    if (std::find(passFailed.begin(), passFailed.end(), set) == passFailed.end())
                        passFailed.push_back(set);
        if (!passFailed.empty())
            pass.RemoveFailedVariants();
        // The removal may have destroyed variants chosen before the failure.
        if (!notFound)
            for (int slot = 0; slot < 6; ++slot)
                if (Program* program = pass.GetProgram(slot); program && out[slot])
                {
                    ShaderKeywordSet actual;
                    int status = Program::kMatchOK;
                    out[slot] = program->GetMatchingSubProgram(keywords, actual, status);
                }
    }
    const bool combinedFragmentOnly =
        !out[kProgramSlotVertex] && out[kProgramSlotFragment] && out[kProgramSlotFragment]->GetGpuProgram() &&
        out[kProgramSlotFragment]->GetGpuProgram()->GetType() == kCombinedProgramKind;
    // A failure alone does not bring in the error shader: if {A, B} failed, {A} was accepted and
    // the pass reports no failed stage, the pass draws with {A}.
    if ((failed && pass.HasFailedStage()) || notFound || combinedFragmentOnly)
    {
        SelectErrorShaderPrograms(out);
        QueueShaderOnce(failed ? g_QueuedForPassRemoval : g_QueuedForReplacement, owner);
    }
}

// A device that is not threadable gets the parameter objects and the local sheet through
// GraphicsHelper. A threadable one gets finished byte buffers, into which values from the
// context's sheet are resolved as well.
void SetProgramsOnDevice(SubProgram* const subPrograms[6], const PropertySheet* local,
                         const ShaderPassContext* context)
{
    GfxDevice& device = GetGfxDevice();
    GpuProgram* programs[kShaderTypeCount] = {};
    GpuProgramParameters* params[kShaderTypeCount] = {};
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
        if (subPrograms[slot] && subPrograms[slot]->GetGpuProgram())
        {
            programs[slot] = subPrograms[slot]->GetGpuProgram();
            params[slot] = &subPrograms[slot]->GetParams();
        }
    const PropertySheet* global = context ? context->properties : nullptr;
    if (!device.IsThreadable())
    {
        GraphicsHelper::SetShaders(device, programs, params, local);
        return;
    }
    // Values are resolved here, from the sheets, into buffers the device binds from. A pass is
    // applied for every draw: the patch lists and the value buffers of the thread's last
    // application are used again (a nested application, should one happen, gets its own).
    struct Scratch
    {
        bool busy = false;
        GpuProgramParamPatches patches;
        std::vector<uint8_t> values[kShaderTypeCount];
    };
    static thread_local Scratch t_Scratch;
    std::unique_ptr<Scratch> nested;
    // A set flag means an outer call on this thread still uses the shared buffers, and refilling
    // them would change its values.
    if (t_Scratch.busy)
        nested = std::make_unique<Scratch>();
    Scratch& scratch = nested ? *nested : t_Scratch;
    scratch.busy = true;
    const GpuProgramParameters* constParams[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    GpuProgramParamPatches& patches = scratch.patches;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        constParams[slot] = params[slot];
        if (!programs[slot] || !params[slot])
            continue;
        params[slot]->EnsureReady();
        const int size = params[slot]->GetValuesSize();
        if (size <= 0)
            continue;
        std::vector<uint8_t>& values = scratch.values[slot];
        // Zeroing removes the previous application's bytes, so a place that nothing writes reads
        // as zero and not as another draw's value. The vector keeps its capacity, which spares an
        // allocation when the size fits.
        values.assign(size_t(size), 0);
        buffers[slot] = values.data();
        patches.Clear();
        params[slot]->PrepareValues(device.GetBuiltinParamValues(), buffers[slot], buffers[slot], &patches);
        FillSheetValues(patches, local, global, device.GetBuiltinParamValues(), buffers[slot], size_t(size));
    }
    device.SetShadersThreadable(programs, constParams, buffers);
    // Cleared after the device call, because `buffers` points into the scratch until then.
    scratch.busy = false;
}

// Hashes one byte record: the serial at 0, the keywords at 4, then the value buffers of the chosen
// variants in slot order from 20. Variants with 32 and 64 bytes of values give 116 bytes, with
// buffers at 20 and 52. Matching can create device programs, so this does more than read.
int ComputePassParameterHash(Pass& pass, const ShaderKeywordSet& keywords, const PropertySheet* local,
                             const ShaderPassContext* context)
{
    SubProgram* chosen[6] = {};
    size_t size = 20;
    for (int slot = 0; slot < 6; ++slot)
    {
        Program* program = pass.GetProgram(slot);
        if (!program)
            continue;
        ShaderKeywordSet actual;
        int status = Program::kMatchOK;
        chosen[slot] = program->GetMatchingSubProgram(keywords, actual, status);
        if (chosen[slot])
            size += size_t(std::max(0, chosen[slot]->GetParams().EnsureReady().GetValuesSize()));
    }
    std::vector<uint8_t> record(size, 0);
    const uint32_t serial = pass.GetSerial();
    std::memcpy(record.data(), &serial, 4);
    std::memcpy(record.data() + 4, keywords.words, 16);
    size_t at = 20;
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    GpuProgramParamPatches patches;
    for (SubProgram* subProgram : chosen)
    {
        if (!subProgram)
            continue;
        GpuProgramParameters& params = subProgram->GetParams();
        // EnsureReady was already called on these parameters in the first loop. Both loops must
        // see the same sizes, or the writes would run past the record.
        const size_t valuesSize = size_t(std::max(0, params.GetValuesSize()));
        if (valuesSize == 0)
            continue;
        patches.Clear();
        params.PrepareValues(builtins, record.data() + at, record.data() + at, &patches);
        FillSheetValues(patches, local, context ? context->properties : nullptr, builtins, record.data() + at,
                        valuesSize);
        at += valuesSize;
    }
    return int(MurmurHash2(record.data(), record.size(), 0x9747b28cu));
}

const ChannelAssigns* ApplyPass(Pass& pass, int stateKey, const PropertySheet* local,
                                const ShaderPassContext* context, const ShaderKeywordSet& keywords,
                                const void* owner)
{
    // Draws held back (the GUI's queue) go first: this pass sets the state they would draw with.
    FlushHeldDraws();
    if (pass.GetType() == Pass::kPassGrab)
    {
        ApplyGrabPass(pass);
        return nullptr;
    }
    if (pass.GetType() != Pass::kPassNormal)
        return nullptr;
    SubProgram* subPrograms[6];
    SelectSubPrograms(pass, keywords, owner, subPrograms);
    SetProgramsOnDevice(subPrograms, local, context);
    const ChannelAssigns* channels =
        subPrograms[kProgramSlotVertex] ? &subPrograms[kProgramSlotVertex]->GetChannels() : nullptr;

    PassStateCache& cache = pass.GetState();
    int key = stateKey;
    if (pass.HasUndeclaredStateProperties())
    {
        // The caller's key gives way to a hash computed from the state's property names and both
        // sheets, and its entry is requested before the search below.
        key = ComputeStateKeyHash(pass.GetStatePropertyNames(), local, context);
        cache.CreateStateEntry(key, local, context);
    }
    if (cache.GetEntries().empty())
        cache.CreateStateEntry(key, local, context);
    // Entry 0 is the fallback when no key matches, which is why the list must not be empty here.
    // No entry is added after this point, so the pointer stays valid.
    const PassStateEntry* entry = &cache.GetEntries()[0];
    for (const PassStateEntry& candidate : cache.GetEntries())
        if (candidate.key == key)
        {
            entry = &candidate;
            break;
        }
    GfxDevice& device = GetGfxDevice();
    device.SetBlendState(entry->blend);
    device.SetDepthState(entry->depth);
    device.SetRasterState(entry->raster);
    // The reference is resolved on each application and not taken from the entry, so it can change
    // without a new state entry.
    const int stencilRef = ResolveStencilRef(cache.state, local, context);
    if (g_PassStencilSwitch)
        device.SetStencilState(entry->stencil, stencilRef);
    else
        device.SetStencilRefOnly(stencilRef);
    return channels;
}
} // namespace ShaderLab
