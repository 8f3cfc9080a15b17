// Linking a batch of generation records into one engine handle through the kit's linker.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
// The record whose UIDs the linker callback renames (one link run at a time, worker only).
ProceduralMaterialData* s_LinkRecord = nullptr;

// Called by the linker when it renames a UID that is already taken. Records are matched by their
// stored UIDs and only the linked ones change: an input stored as 10 and renamed to 57 keeps 10 as
// internalIdentifier and gets 57 as linkedIdentifier, which FindLinkedInputs looks for later.
void OnLinkerUIDCollision(int kind, uint32_t previous, uint32_t renamed)
{
    ProceduralMaterialData* record = s_LinkRecord;
    // Renames outside a record's push have nowhere to go and are ignored.
    if (record == nullptr)
        return;
    if (kind == 1)
    {
        for (SubstanceInput& input : record->inputs)
            if (input.internalIdentifier == previous)
            {
                input.linkedIdentifier = renamed;
                break;
            }
    }
    else if (kind == 0)
    {
        // No early exit here, unlike for inputs: one UID can be an output itself and also the
        // alpha source of several others.
        for (TextureOutputDescription& output : record->outputs)
        {
            if (output.PackageUID() == previous)
                output.SetCurrentUID(renamed);
            if (output.AlphaPackageUID() == previous)
                output.SetAlphaCurrentUID(renamed);
        }
    }
}

void MarkBroken(std::vector<ProceduralMaterialData*>& records)
{
    for (ProceduralMaterialData* record : records)
        record->flags |= kProceduralBroken;
}

// On success the caller must hand both pointers to ReleaseLinker. On failure the context has
// already been released, so there is nothing left to free.
bool CreateLinker(SubstanceKitLinkerContext*& context, SubstanceKitLinkerHandle*& handle)
{
    context = nullptr;
    handle = nullptr;
    if (substanceKitLinkerContextCreate(&context, kSubstanceKitLinkerVersion, kSubstanceKitLinkerPlatform) !=
        0)
        return false;
    // The callback is set before the handle is created, so renames are reported from the first
    // package pushed.
    if (substanceKitLinkerContextSetCallback(context, kSubstanceKitLinkerCallbackUIDCollision,
                                             reinterpret_cast<SubstanceKitFunction>(&OnLinkerUIDCollision)) !=
            0 ||
        substanceKitLinkerHandleCreate(&handle, context) != 0)
    {
        substanceKitLinkerContextRelease(context);
        context = nullptr;
        return false;
    }
    return true;
}

// The handle goes first because it was created from the context. Null pointers are skipped.
void ReleaseLinker(SubstanceKitLinkerContext* context, SubstanceKitLinkerHandle* handle)
{
    if (handle != nullptr)
        substanceKitLinkerHandleRelease(handle);
    if (context != nullptr)
        substanceKitLinkerContextRelease(context);
}

// The engine's identifiers of the inputs, when the stored ones are missing: the package is
// linked on its own and the engine inputs are read at each input's index.
bool ReadInternalIdentifiers(ProceduralMaterialData& record, SubstanceKitContext* engine)
{
    SubstanceKitLinkerContext* context;
    SubstanceKitLinkerHandle* handle;
    if (!CreateLinker(context, handle))
        return false;
    const std::vector<uint8_t>& bytes = record.packageData->m_PackageBytes;
    bool ok = substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()) == 0;
    // The lone link needs one selected output: every source output gets a plain copy.
    std::vector<SubstanceKitGraph> graphs;
    if (ok && SubstanceKitReadPackage(bytes.data(), bytes.size(), graphs))
        for (const SubstanceKitGraph& graph : graphs)
            for (const SubstanceKitGraphOutput& output : graph.outputs)
            {
                SubstanceKitShuffle shuffle{};
                // Each channel is taken from the same channel of the source with levels 0 to 1, so
                // the copy is unchanged.
                for (int c = 0; c < 4; ++c)
                    shuffle.channels[c] = {int32_t(output.uid), c, 0.0f, 1.0f};
                uint32_t uid = 0;
                // After the first failure ok stays false, and the && keeps further linker calls
                // from being made.
                ok = ok && substanceKitLinkerHandleAddShuffledOutput(handle, &uid, 0, 1, 2, &shuffle) == 0 &&
                     substanceLinkerHandleSelectOutputs(handle, 1, output.uid) == 0;
            }
    const void* data = nullptr;
    size_t size = 0;
    SubstanceKitEngineHandle* engineHandle = nullptr;
    // The linked bytes belong to the linker, so they are used here while it is still alive.
    ok = ok && substanceLinkerHandleLink(handle, &data, &size) == 0 &&
         substanceHandleInit(&engineHandle, engine, data, size) == 0;
    if (ok)
    {
        for (SubstanceInput& input : record.inputs)
        {
            SubstanceKitInputDescription description{};
            // An index the engine doesn't know leaves that input's identifier as it was.
            if (substanceKitHandleGetInputDesc(engineHandle, input.internalIndex, &description) == 0)
                input.internalIdentifier = description.uid;
        }
        // Released before the linker, whose bytes it was initialized from.
        substanceKitHandleRelease(engineHandle);
    }
    ReleaseLinker(context, handle);
    return ok;
}

// Adds one shuffled output per texture, laid out for its format and usage, and makes the new UID
// the current one. Returns 0, or the linker's error code at the first output that fails, leaving
// the later ones untouched.
int ShuffleOutputs(ProceduralMaterialData& record, SubstanceKitLinkerHandle* linker)
{
    for (TextureOutputDescription& output : record.outputs)
    {
        // Keeps the UID from before the shuffle, because SetCurrentUID below replaces it and
        // SelectOutputs still needs it.
        output.spare = int32_t(output.CurrentUID());
        SubstanceKitShuffle shuffle{};
        // Destination slots in memory order; ARGB32 puts alpha first.
        int slot[4] = {0, 1, 2, 3};
        if (output.generationFormat == kTexFormatARGB32)
        {
            // Maps red, green, blue and alpha to places 1, 2, 3 and 0, so entries[3], the alpha,
            // ends up in channels[0].
            slot[0] = 1;
            slot[1] = 2;
            slot[2] = 3;
            slot[3] = 0;
        }
        const int32_t self = int32_t(output.CurrentUID());
        SubstanceKitShuffleChannel entries[4];
        if (output.usageMode == 4)
        {
            for (int c = 0; c < 4; ++c)
                entries[c] = {self, c, 0.0f, 1.0f};
            // Levels running from 1 down to 0 invert the channel; here it is only the second, with
            // the other three copied plainly.
            entries[1].levelLow = 1.0f;
            entries[1].levelHigh = 0.0f;
            shuffle.useLevels = 1;
        }
        else if (output.usageMode == 3)
        {
            // The first three channels all take the source's second channel inverted, and alpha
            // takes its first channel as it is.
            for (int c = 0; c < 3; ++c)
                entries[c] = {self, 1, 1.0f, 0.0f};
            entries[3] = {self, 0, 0.0f, 1.0f};
            shuffle.useLevels = 1;
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                entries[c] = {self, c, 0.0f, 1.0f};
            // Another output supplies the alpha only if a source is set and its UID is known;
            // otherwise the output's own alpha is used.
            const bool alphaFromSource = output.alphaSource != 0 && output.AlphaCurrentUID() != 0;
            // A grayscale source is read from its first channel (0), any other from its alpha (3).
            entries[3] = {alphaFromSource ? int32_t(output.AlphaCurrentUID()) : self,
                          output.alphaSourceIsGrayscale ? 0 : 3, 0.0f, 1.0f};
            if (output.alphaSourceIsInverted)
            {
                entries[3].levelLow = 1.0f;
                entries[3].levelHigh = 0.0f;
                shuffle.useLevels = 1;
            }
        }
        for (int c = 0; c < 4; ++c)
            shuffle.channels[slot[c]] = entries[c];
        int code = 0;
        // The linker has its own format codes, so the texture format is translated.
        // UpdateTextureFormat itself sets only DXT1, DXT5 and RGBA32.
        switch (output.generationFormat)
        {
        case kTexFormatDXT1:
            code = 1;
            break;
        case kTexFormatDXT5:
            code = 17;
            break;
        case 32:
        case 33:
            code = 7;
            break;
        case 34:
            code = 11;
            break;
        default:
            code = 0;
            break;
        }
        uint32_t uid = 0;
        const int result =
            substanceKitLinkerHandleAddShuffledOutput(linker, &uid, code, output.mipmaps, 2, &shuffle);
        if (result != 0)
            return result;
        output.SetCurrentUID(uid);
        // An output that borrows its alpha also changes when the borrowed output does. If an input
        // alters output 20 and output 30 takes its alpha from 20, the input is now listed as
        // altering 30 too, using package UIDs, which a rename doesn't touch.
        if (output.alphaSource != 0)
            for (SubstanceInput& input : record.inputs)
                if (input.alteredTexturesUID.count(output.AlphaPackageUID()) != 0)
                    input.alteredTexturesUID.insert(output.PackageUID());
    }
    return 0;
}

// Forgets which packages were pushed into the linker, for the next linking.
void ClearPushedPackages(std::vector<ProceduralMaterialData*>& records)
{
    for (ProceduralMaterialData* record : records)
        if (record->packageData != nullptr)
        {
            record->packageData->m_Pushed = false;
            record->packageData->m_PushedNames.clear();
        }
}

// Pushes a record's package into the linker (once per package and prototype), with its
// outputs shuffled and its fixed inputs fixed; false (the record marked broken) when it cannot
// be linked.
bool PushForLinking(ProceduralMaterialData& record, SubstanceKitContext* engine,
                    SubstanceKitLinkerHandle* linker)
{
    if (record.packageData == nullptr)
    {
        record.flags |= kProceduralBroken;
        return false;
    }
    // Set before the push, since the linker reports renames during it and the callback needs to
    // know whose UIDs to change.
    s_LinkRecord = &record;
    // Every link starts again from the package's UIDs, dropping renames left by an earlier one.
    // These resets must stay ahead of the push; done after it, they would wipe out the renames
    // just reported.
    for (TextureOutputDescription& output : record.outputs)
        output.SetCurrentUID(output.PackageUID());
    // Only the first input is checked: the identifiers count as either all stored or all missing.
    if (!record.inputs.empty() && record.inputs.front().internalIdentifier == 0 &&
        !ReadInternalIdentifiers(record, engine))
    {
        ErrorStringObject("Failed to initialize substance linker", record.material);
        record.flags |= kProceduralBroken;
        return false;
    }
    for (SubstanceInput& input : record.inputs)
        input.linkedIdentifier = input.internalIdentifier;
    for (TextureOutputDescription& output : record.outputs)
        output.SetAlphaCurrentUID(output.AlphaPackageUID());
    SubstancePackageData& package = *record.packageData;
    // A record of another prototype shares a package already pushed, while a second record of the
    // same prototype pushes it again to get its own copy. With records A, B and A from one
    // package, the first A pushes, B reuses that push and the last A pushes once more; UIDs that
    // collide are then renamed through the callback.
    if (!package.m_Pushed || package.m_PushedNames.count(record.prototypeName) != 0)
    {
        if (substanceLinkerHandlePushAssemblyMemory(linker, package.m_PackageBytes.data(),
                                                    package.m_PackageBytes.size()) != 0)
        {
            ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                              record.material);
            record.flags |= kProceduralBroken;
            return false;
        }
    }
    package.m_Pushed = true;
    package.m_PushedNames.insert(record.prototypeName);
    // Comes after the push, as the shuffles refer to source outputs by the UIDs the push may have
    // renamed.
    const int shuffled = ShuffleOutputs(record, linker);
    if (shuffled != 0)
    {
        ErrorString(Format("Failed to pack substance (ShuffleOutputs, %d)", shuffled).c_str());
        record.flags |= kProceduralBroken;
        return false;
    }
    // For a record of fixed output size, the size and seed inputs are turned into constants at
    // link time. They may then be missing from the linked handle, which FindLinkedInputs allows
    // for.
    if ((record.flags & kProceduralFixedOutputSize) != 0)
        for (SubstanceInput& input : record.inputs)
        {
            if (!input.IsFixedSizeOrSeed())
                continue;
            int32_t values[4];
            for (int c = 0; c < 4; ++c)
                values[c] = int32_t(input.value.scalar[c]);
            if (substanceKitLinkerHandleFixInput(linker, input.linkedIdentifier, values) != 0)
                break;
        }
    return true;
}

// Selects every output of the records to link; a record whose output cannot be selected is
// marked broken and leaves the list.
void SelectOutputs(std::vector<ProceduralMaterialData*>& toLink, SubstanceKitLinkerHandle* linker)
{
    // Walks backwards so that erasing entry i moves only entries already visited.
    for (size_t i = toLink.size(); i-- > 0;)
    {
        ProceduralMaterialData* record = toLink[i];
        for (const TextureOutputDescription& output : record->outputs)
        {
            // Uses the UID saved in spare by ShuffleOutputs, since the current UID now names the
            // shuffled output.
            const int result = substanceLinkerHandleSelectOutputs(linker, 1, uint32_t(output.spare));
            if (result != 0)
            {
                ErrorString(
                    Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", result).c_str());
                record->flags |= kProceduralBroken;
                toLink.erase(toLink.begin() + long(i));
                // The record has left the list, so its remaining outputs are not selected.
                break;
            }
        }
    }
}

// The handle's linked data: kept in the package for a record that asks so (saved there after
// its first link), else linked now and copied; false (logged) when the link or the copy fails.
bool StoreLinkedData(SubstanceHandle& handle, ProceduralMaterialData& first, bool keepInPackage,
                     SubstanceKitLinkerHandle* linker, size_t& linkedSize)
{
    // Linked data saved by an earlier run is reused, and the linker isn't asked to link at all.
    if (keepInPackage && first.packageData->HasLinkedData(first.prototypeName))
    {
        // The package keeps ownership; dataNotOwned tells the handle that the bytes aren't its
        // own.
        handle.linkedData = const_cast<uint8_t*>(first.packageData->GetLinkedData(first.prototypeName));
        handle.dataNotOwned = true;
    }
    else
    {
        const void* data = nullptr;
        if (substanceLinkerHandleLink(linker, &data, &linkedSize) != 0)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first.material);
            return false;
        }
        bool stored = false;
        if (keepInPackage)
        {
            if (first.packageData->SaveLinkedData(first.prototypeName, data, linkedSize))
            {
                // Points at the package's copy and not at data, which belongs to the linker and is
                // gone once the linker is released.
                handle.linkedData =
                    const_cast<uint8_t*>(first.packageData->GetLinkedData(first.prototypeName));
                handle.dataNotOwned = true;
                stored = true;
            }
            else
                WarningString(
                    Format("Failed to save SBSBIN data for material %s", first.prototypeName.c_str())
                        .c_str());
        }
        // Reached when the data isn't meant for the package or saving it failed; a failed save
        // costs only a warning, as the handle then gets its own copy.
        if (!stored)
        {
            handle.linkedData = SubstanceAllocate(linkedSize, 32);
            if (handle.linkedData == nullptr)
            {
                ErrorString("Could not allocate memory for Substance linked data");
                return false;
            }
            // The copy is needed because PackSubstances releases the linker before the engine
            // reads the linked data.
            std::memcpy(handle.linkedData, data, linkedSize);
        }
    }
    return true;
}

// Each input's index in the linked handle; false when one is missing (a fixed size or seed
// input of a record of fixed output size may be: the linker folded it in).
bool FindLinkedInputs(ProceduralMaterialData& record, const SubstanceHandle& handle)
{
    // Matches by linkedIdentifier, the UID after any rename, and stores the index found. If the
    // linked handle lists UIDs 4, 57 and 9, an input linked as 57 gets index 1.
    for (SubstanceInput& input : record.inputs)
    {
        bool found = false;
        SubstanceKitInputDescription description{};
        // The engine ends the search by returning non-zero for an index past its last input.
        for (uint32_t index = 0;
             substanceKitHandleGetInputDesc(handle.engineHandle, index, &description) == 0; ++index)
            if (description.uid == input.linkedIdentifier)
            {
                input.internalIndex = index;
                found = true;
                break;
            }
        if (!found && !((record.flags & kProceduralFixedOutputSize) != 0 && input.IsFixedSizeOrSeed()))
            return false;
    }
    return true;
}
} // namespace

// Runs in stages: push each usable record into one linker, select the outputs, link, start the
// engine on the result, then give each record the shared handle. A record that fails alone is
// marked broken and the rest go on; a failure of a shared step marks every record still in toLink.
// The callback's record is a file-wide variable, so two runs must not overlap.
void PackSubstances(std::vector<ProceduralMaterialData*>& records)
{
    if (records.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceKitContext* engine = system != nullptr ? system->GetContext() : nullptr;
    SubstanceKitLinkerContext* context;
    SubstanceKitLinkerHandle* linker;
    // With no engine the linker is never created and both pointers stay unset, so this branch must
    // not release them.
    if (engine == nullptr || !CreateLinker(context, linker))
    {
        ErrorString("Failed to initialize substance linker");
        MarkBroken(records);
        return;
    }
    std::vector<ProceduralMaterialData*> toLink;
    // Broken and bake-and-discard records are passed over without an error. PushForLinking marks
    // the ones it turns down itself.
    for (ProceduralMaterialData* record : records)
        if (!record->IsBroken() && record->loadingBehavior != kSubstanceBakeAndDiscard &&
            PushForLinking(*record, engine, linker))
            toLink.push_back(record);
    s_LinkRecord = nullptr;
    if (toLink.empty())
    {
        // Goes over all the records, not just those to link, because one that failed after its
        // push has already marked its package as pushed.
        ClearPushedPackages(records);
        ReleaseLinker(context, linker);
        return;
    }
    if (substanceLinkerHandleSelectOutputs(linker, 2, 0) != 0)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        MarkBroken(toLink);
        ReleaseLinker(context, linker);
        return;
    }
    SelectOutputs(toLink, linker);
    // Every record may have been dropped by SelectOutputs, and the code below takes the first one.
    if (toLink.empty())
    {
        ReleaseLinker(context, linker);
        return;
    }
    void* memory = SubstanceAllocate(sizeof(SubstanceHandle), 32);
    if (memory == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        MarkBroken(toLink);
        ReleaseLinker(context, linker);
        return;
    }
    // Built in place in memory from SubstanceAllocate and ended through Release, not delete. The
    // reference taken here is this function's own and keeps the handle alive until the records
    // have theirs.
    SubstanceHandle* handle = new (memory) SubstanceHandle();
    handle->Retain();
    ProceduralMaterialData* first = toLink.front();
    // Data is kept in the package only for a record linked alone: a batch's result mixes several
    // materials and couldn't be filed under one prototype's name.
    const bool keepInPackage = toLink.size() == 1 && (first->flags & kProceduralKeepLinkedInPackage) != 0;
    size_t linkedSize = 0;
    if (!StoreLinkedData(*handle, *first, keepInPackage, linker, linkedSize))
    {
        MarkBroken(toLink);
        handle->Release();
        ReleaseLinker(context, linker);
        return;
    }
    ClearPushedPackages(records);
    // The linker can go now, as the linked bytes are in the package or in the handle's own copy.
    ReleaseLinker(context, linker);
    if (substanceHandleInit(&handle->engineHandle, engine, handle->linkedData, linkedSize) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first->material);
        // Nulled so the handle doesn't keep a pointer from a failed start when it is released.
        handle->engineHandle = nullptr;
        MarkBroken(toLink);
        handle->Release();
        return;
    }
    for (ProceduralMaterialData* record : toLink)
    {
        if (!FindLinkedInputs(*record, *handle))
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", record->material);
            record->flags |= kProceduralBroken;
            // Only this record is lost; the others still share the handle.
            continue;
        }
        // The flag records that this material is included in the handle's count, so the two are
        // set together.
        handle->materials.fetch_add(1);
        record->flags |= kProceduralCountedInHandle;
        record->SetHandle(handle);
    }
    // Gives up this function's own reference, taken right after the handle was built.
    handle->Release();
}
