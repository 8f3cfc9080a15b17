// One generation of a procedural material on the worker: inputs and outputs pushed to the
// engine, the computation started, and the engine's image requests answered.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <cstring>

// Produces the outputs of one material, either from the cache or through the engine. Inputs and
// outputs are each pushed twice, first for the work itself and then as hints. The result is true
// when cached outputs were used or the start call was made, and false when a precondition failed
// or nothing had to be computed.
bool ProceduralMaterialData::Generate()
{
    if (IsBroken() || handle == nullptr || handle->engineHandle == nullptr)
        return false;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return false;
    cachedOutputs.clear();
    if (LoadCachedOutputs(cachedOutputs))
    {
        // With the outputs taken from the cache the engine is not used, so pending forced pushes
        // are dropped. Changed flags are left as they are.
        for (SubstanceInput& input : inputs)
            input.flags &= ~uint32_t(kSubstanceInputMustPush);
        return true;
    }
    system->ActivateHandle(handle);
    // This flag gathers the reasons to compute: an output without data, or an input that the hint
    // pass finds changed, cached or due for a push. The order of the four calls matters. The first
    // ApplyInputs fills changedOutputs for PushOutputs, and the input flags are cleared only in
    // the hint pass, after the first pass has read them.
    bool any = false;
    changedOutputs.clear();
    ApplyInputs(any, false);
    // A readable material asks for each output, whether or not an input that alters it has
    // changed. PushOutputs still leaves out those found in the cache.
    if ((flags & kProceduralReadable) != 0)
        for (const TextureOutputDescription& output : outputs)
            changedOutputs.insert(output.PackageUID());
    PushOutputs(any, false);
    ApplyInputs(any, true);
    PushOutputs(any, true);
    if ((flags & kProceduralReadable) != 0 || any)
    {
        const int started = substanceKitHandleStart(handle->engineHandle, 0);
        if (started != 0)
            system->PostError("Failed to start substance computation", material, uint32_t(started));
        // The computed outputs are written to the cache before the engine forgets them.
        SaveCachedOutputs(system->GetPerTextureResults(), cachedOutputs);
        substanceKitHandleFinish(handle->engineHandle);
        return true;
    }
    // Values may have been pushed, but there is nothing to compute, so the handle is finished
    // without a start.
    substanceKitHandleFinish(handle->engineHandle);
    return false;
}

// Chooses the outputs to compute and hands the engine their current UIDs. An output is chosen when
// its package UID is in changedOutputs but not in cachedOutputs. Outputs without an owner are
// skipped.
void ProceduralMaterialData::PushOutputs(bool& any, bool hint)
{
    SubstanceSystem* system = GetSubstanceSystem();
    // An output that holds no data yet is due even if no input changed. The first pass is enough
    // for this, because the set keeps the UIDs for the hint pass.
    if (!hint)
        for (const TextureOutputDescription& output : outputs)
            if (output.owner != 0 && !output.hasData)
            {
                changedOutputs.insert(output.PackageUID());
                any = true;
            }
    // The map belongs to the system and is rebuilt by each call, so it describes the latest push
    // only, under the same current UIDs as the list.
    std::map<uint32_t, TextureOutputDescription>& map = system->GetOutputMap();
    map.clear();
    std::vector<uint32_t> list;
    for (const TextureOutputDescription& output : outputs)
    {
        if (output.owner == 0)
            continue;
        if (changedOutputs.count(output.PackageUID()) != 0 && cachedOutputs.count(output.PackageUID()) == 0)
        {
            map[output.CurrentUID()] = output;
            list.push_back(output.CurrentUID());
        }
    }
    // An empty list cancels the reasons gathered so far. Clearing changedOutputs in the first pass
    // makes the hint pass end here too, so the flag is false again even if ApplyInputs raised it
    // in between.
    if (list.empty())
    {
        changedOutputs.clear();
        any = false;
        return;
    }
    const int result = substanceKitHandlePushOutputs(handle->engineHandle, hint ? 0x802u : 2u, list.data(),
                                                     uint32_t(list.size()), 0);
    if (result != 0)
        system->PostError("Failed to apply substance texture outputs", material, uint32_t(result));
}

// The first pass sends values and notes which outputs they alter, without touching the any flag.
// The hint pass sends no values; it raises the flag and clears the changed and must-push bits.
void ProceduralMaterialData::ApplyInputs(bool& any, bool hintPass)
{
    SubstanceSystem* system = GetSubstanceSystem();
    size_t imageCounter = 0;
    for (SubstanceInput& input : inputs)
    {
        const bool image = input.internalType == 5;
        // A fixed size or seed input is left out while this flag is set, and keeps its own flags.
        // The image counter must still advance, or later image inputs would use another input's
        // entry in textureInputs.
        if ((flags & kProceduralFixedOutputSize) != 0 && input.IsFixedSizeOrSeed())
        {
            if (image)
                ++imageCounter;
            continue;
        }
        if (hintPass)
        {
            // Cached inputs are hinted in each run, even when unchanged. The no-hint bit
            // suppresses just the push; the input still counts as a reason to compute.
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNoHint) == 0)
                {
                    const int result = substanceKitHandlePushInput(handle->engineHandle,
                                                                   kSubstanceKitPushHint, input.internalIndex,
                                                                   uint32_t(input.internalType), nullptr, 0);
                    if (result != 0)
                        system->PostError("Failed to apply substance input as hint", material,
                                          uint32_t(result));
                }
                any = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if ((input.flags & kSubstanceInputMustPush) != 0)
            {
                any = true;
                input.flags &= ~uint32_t(kSubstanceInputMustPush);
            }
        }
        else if ((input.flags & (kSubstanceInputChanged | kSubstanceInputMustPush)) != 0 || image)
        {
            // Image inputs get here without a flag as well, so their engine image is pushed in
            // each first pass.
            int result = 0;
            bool pushed = true;
            if (input.internalType >= 0 && input.internalType <= 3)
                result = substanceKitHandlePushInput(handle->engineHandle, 0, input.internalIndex,
                                                     uint32_t(input.internalType), input.value.scalar, 0);
            else if (IsIntegerInputType(input.internalType))
            {
                // Values are stored as floats, so integer types are converted first. All four
                // components are filled, whatever number the type uses.
                int32_t values[4];
                for (int c = 0; c < 4; ++c)
                    values[c] = int32_t(input.value.scalar[c]);
                result = substanceKitHandlePushInput(handle->engineHandle, 0, input.internalIndex,
                                                     uint32_t(input.internalType), values, 0);
            }
            else if (image)
            {
                if (imageCounter >= textureInputs.size())
                {
                    system->PostError("Failed to apply substance input image", material, 0);
                    pushed = false;
                }
                else
                    result = substanceKitHandlePushInput(handle->engineHandle, 0, input.internalIndex, 5,
                                                         &textureInputs[imageCounter].engineImage, 0);
            }
            else
            {
                system->PostError("Unsupported substance input type", material, 0);
                pushed = false;
            }
            if (pushed && result != 0)
                system->PostError("Failed to apply substance input", material, 0);
            // PushOutputs compares these UIDs with PackageUID, which is how a changed input
            // reaches the outputs that depend on it.
            changedOutputs.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
        }
        if (image)
            ++imageCounter;
    }
}

// Brings the 8-bit pixels of imageHolder into the layout the engine asked for. Narrow colour needs
// no work, narrow grey swaps in a new image of one byte per pixel, and wide formats are written to
// ownedBuffer without row padding.
void ConvertTextureInputPixels(SubstanceTextureInput& input, bool grey, bool wide, int bytesPerPixel)
{
    Image* holder = input.imageHolder;
    if (holder == nullptr || holder->GetImageData() == nullptr)
        return;
    const int width = holder->GetWidth(), height = holder->GetHeight();
    const int channels = holder->GetFormat() == kTexFormatRGBA32 ? 4 : 3;
    if (grey && !wide)
    {
        Image* greyImage =
            new (kMemSubstance, false, 16, __FILE__, __LINE__) Image(width, height, kTexFormatAlpha8);
        if (greyImage == nullptr || greyImage->GetImageData() == nullptr)
        {
            if (greyImage != nullptr)
                delete_internal(greyImage, kMemSubstance);
            return;
        }
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* src = holder->GetRowPtr(y);
            uint8_t* dst = greyImage->GetRowPtr(y);
            // Grey is the plain average of the three colour channels: 30, 60 and 90 give 180 / 3 =
            // 60.
            for (int x = 0; x < width; ++x)
                dst[x] = uint8_t((src[x * channels] + src[x * channels + 1] + src[x * channels + 2]) / 3);
        }
        // The old holder can go only after its rows have been read. The engine's pixel pointer
        // must then move to the new image.
        delete_internal(holder, kMemSubstance);
        input.imageHolder = greyImage;
        input.engineImage.pixels = greyImage->GetImageData();
        return;
    }
    if (!wide || input.ownedBuffer == nullptr)
        return;
    uint16_t* out = reinterpret_cast<uint16_t*>(input.ownedBuffer);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* src = holder->GetRowPtr(y);
        for (int x = 0; x < width; ++x)
        {
            // For colour, multiplying by 257 spreads 8 bits over the full 16-bit range: 255
            // becomes 65535 and 128 becomes 32896. Half the byte count is the number of
            // components, so 8 bytes per pixel write 4 and 6 bytes write 3.
            const uint8_t* p = src + x * channels;
            if (grey)
                *out++ = uint16_t(((p[0] + p[1] + p[2]) * 256) / 3);
            else
                for (int c = 0; c < bytesPerPixel / 2; ++c)
                    *out++ = uint16_t(p[c] * 257);
        }
    }
}

// Answers an image request for one input of the system's current material, in the size and format
// the engine names.
void ApplyTextureInput(uint32_t inputIndex, const SubstanceKitImageRequest& request)
{
    SubstanceSystem* system = GetSubstanceSystem();
    ProceduralMaterialData* record = system != nullptr ? system->GetCurrentRecord() : nullptr;
    if (record == nullptr)
        return;
    // The slot is the number of image inputs ahead of the match, which is the same numbering
    // ApplyInputs uses for textureInputs.
    size_t slot = 0;
    SubstanceInput* found = nullptr;
    for (SubstanceInput& input : record->inputs)
    {
        if (input.internalIndex == inputIndex)
        {
            found = &input;
            break;
        }
        if (input.internalType == 5)
            ++slot;
    }
    if (found == nullptr || slot >= record->textureInputs.size())
    {
        system->PostError("Failed to push Substance texture input : unexpected error", record->material, 0);
        return;
    }
    // Bit 0x10 asks for 16-bit components and the remaining bits give the layout. Format 28 is
    // layout 12 and wide, so its 1 byte per pixel doubles to 2.
    const int layout = request.format & ~0x10;
    const bool wide = (request.format & 0x10) != 0;
    int imageFormat, bytesPerPixel;
    if (layout == 0)
        imageFormat = kTexFormatRGBA32, bytesPerPixel = 4;
    else if (layout == 8)
        imageFormat = kTexFormatRGB24, bytesPerPixel = 3;
    else if (layout == 12)
        imageFormat = kTexFormatRGB24, bytesPerPixel = 1;
    else
    {
        ErrorString(Format("Failed to push Substance texture input : unsupported format %d for input %s",
                           int(request.format), found->name.c_str())
                        .c_str());
        return;
    }
    if (wide)
        bytesPerPixel *= 2;
    SubstanceTextureInput& input = record->textureInputs[slot];
    const int width = std::max(1, request.width), height = std::max(1, request.height);
    // A repeated request reuses the buffers. After a narrow grey conversion the holder is Alpha8,
    // so the format test fails and a fresh RGB24 holder is made for the next conversion. A wide
    // request whose buffer could not be allocated also fails the test and is tried again.
    const bool same = input.requestedWidth == width && input.requestedHeight == height &&
                      input.requestedFormat == request.format && input.imageHolder != nullptr &&
                      input.imageHolder->GetFormat() == imageFormat &&
                      (!wide || input.ownedBuffer != nullptr);
    if (!same)
    {
        input.requestedWidth = width;
        input.requestedHeight = height;
        input.requestedFormat = request.format;
        input.requestedChannelOrder = request.channelOrder;
        input.requestSpare[0] = request.spare[0];
        input.requestSpare[1] = request.spare[1];
        input.engineImage.width = uint16_t(width);
        input.engineImage.height = uint16_t(height);
        input.engineImage.format = request.format;
        input.engineImage.mipCount = 0;
        input.engineImage.channelOrder = request.channelOrder;
        if (input.imageHolder != nullptr)
            delete_internal(input.imageHolder, kMemSubstance);
        input.imageHolder =
            new (kMemSubstance, false, 16, __FILE__, __LINE__) Image(width, height, imageFormat);
        SubstanceFree(input.ownedBuffer);
        input.ownedBuffer = nullptr;
        if (wide)
        {
            input.ownedBuffer =
                static_cast<uint8_t*>(SubstanceAllocate(size_t(width) * height * bytesPerPixel, 16));
            if (input.ownedBuffer == nullptr)
            {
                system->PostError("Could not allocate memory for textureInput.buffer (ApplyTextureInput)",
                                  record->material, 0);
                return;
            }
            input.engineImage.pixels = input.ownedBuffer;
        }
        else
            input.engineImage.pixels =
                input.imageHolder != nullptr ? input.imageHolder->GetImageData() : nullptr;
    }
    if (input.imageHolder == nullptr)
        return;
    // The conversion reads the holder, so it has to follow the request that is given the holder to
    // fill.
    if (input.sourceTexture != 0)
    {
        system->RequestTextureInput(record->material, input.sourceTexture, input.imageHolder);
        ConvertTextureInputPixels(input, layout == 12, wide, bytesPerPixel);
    }
    else
        ClearImage(*input.imageHolder, ColorRGBA32(0, 0, 0, 0), 3);
    // The main thread records the material as a user of the handle.
    {
        system->Lock();
        SubstanceCommand command;
        command.type = kSubstanceCmdAddHandleUser;
        // The handle travels as an integer, zero if there is none. The material ID passes through
        // uint32_t first, so a negative ID does not spread its sign into the upper half: -2
        // becomes 0xFFFFFFFE.
        command.args[0] = uint64_t(
            reinterpret_cast<uintptr_t>(record->handle != nullptr ? record->handle->engineHandle : nullptr));
        command.args[1] = uint64_t(uint32_t(record->material));
        system->PostResult(command);
        system->Unlock();
    }
}
