// The output cache files of procedural materials: one folder per material, named from its
// content hash, with one file per output (a 12-byte header and the pixels of all levels).

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace
{
// The pixel data starts at this offset, and a whole file is exactly this many bytes longer than
// the data size in its header.
const size_t kCacheHeaderSize = 12;

// An output with package UID 42 is stored as "42.cache" in the folder. Loading and saving both
// build the path here, so it can be matched as a plain string against the paths in the folder's
// file list.
std::string CacheFilePath(const std::string& folder, const TextureOutputDescription& output)
{
    return JoinPath(folder, Format("%u.cache", output.PackageUID()));
}

// The list is cleared first, so an empty folder name gives false and an empty list, never a
// caller's old entries.
bool ReadFileList(const std::string& folder, std::vector<std::string>& files)
{
    files.clear();
    return !folder.empty() && ReadCacheInfoFile(folder, nullptr, &files);
}

// The data size of a result in the output's generation format, or -1 when the size is not
// one a texture can have.
int64_t ExpectedDataSize(const TextureOutputDescription& output, int width, int height, int mipCount)
{
    if (width <= 0 || height <= 0 || !IsValidTextureFormat(output.generationFormat))
        return -1;
    // A mip count of 0 stands for the full chain: a 256x256 result is then measured with 9 levels,
    // while an explicit count of 10 is refused below.
    const int levels = mipCount != 0 ? mipCount : CalculateMipMapCount3D(width, height, 1);
    if (levels <= 0 || levels > CalculateMipMapCount3D(width, height, 1))
        return -1;
    return CalculateImageMipMapSize(width, height, output.generationFormat, levels);
}
} // namespace

std::string ProceduralMaterialData::CacheFolder(bool create) const
{
    return GetCacheFolder(ProceduralCacheFolderName(hash), create);
}

// The path is set before the first test, so the caller can delete the file after a failure. With
// checkOnly the results are left untouched; otherwise a failure past the header leaves an entry
// without pixels, which the caller has to remove.
bool ProceduralMaterialData::LoadCachedOutput(std::string& path,
                                              std::map<int32_t, SubstanceTextureResult>& results,
                                              const std::string& folder,
                                              const TextureOutputDescription& output, bool checkOnly) const
{
    path = CacheFilePath(folder, output);
    if (!FileExists(path.c_str()))
        return false;
    const uint64_t fileSize = GetFileLength(path.c_str());
    uint8_t header[kCacheHeaderSize];
    if (fileSize < kCacheHeaderSize || !ReadFromFile(path.c_str(), header, 0, kCacheHeaderSize))
        return false;
    // Width and height, pixel format, channel order and mip count, one byte unused, then the
    // size of the data that follows.
    ByteCursor fields(header, sizeof(header));
    const uint16_t width = fields.U16LE();
    const uint16_t height = fields.U16LE();
    const uint8_t pixelFormat = fields.U8();
    const uint8_t channelOrder = fields.U8();
    const uint8_t mipCount = fields.U8();
    fields.Skip(1);
    const uint32_t dataSize = fields.U32LE();
    // The sum is made in 64 bits, as a data size near the 32-bit limit would otherwise wrap to a
    // small number. A data size of 1000 needs a file of 1012 bytes.
    if (checkOnly)
        return fileSize == uint64_t(dataSize) + kCacheHeaderSize;
    // Results are keyed by owner, so an entry may already hold a buffer; it is freed before the
    // reset drops the pointer.
    SubstanceTextureResult& result = results[output.owner];
    SubstanceFree(result.buffer);
    result = SubstanceTextureResult{};
    result.width = width;
    result.height = height;
    result.pixelFormat = pixelFormat;
    result.channelOrder = channelOrder;
    result.mipCount = mipCount;
    if (fileSize != uint64_t(dataSize) + kCacheHeaderSize)
        return false;
    // A file whose data is not the mip chain its header names counts as missing.
    if (ExpectedDataSize(output, result.width, result.height, result.mipCount) != int64_t(dataSize))
        return false;
    void* buffer = SubstanceAllocate(dataSize, 16);
    if (buffer == nullptr)
        return false;
    // The buffer stays local until the read succeeds, so a failed read frees it here and the entry
    // never points to half-filled memory.
    if (!ReadFromFile(path.c_str(), buffer, kCacheHeaderSize, dataSize))
    {
        SubstanceFree(buffer);
        return false;
    }
    result.buffer = buffer;
    return true;
}

bool ProceduralMaterialData::SaveCachedOutput(std::string& path, const std::string& folder,
                                              const TextureOutputDescription& output,
                                              const SubstanceTextureResult& result) const
{
    path = CacheFilePath(folder, output);
    // An existing file is kept as it is for a baked or generated output, even when the result has
    // no buffer. In other states it is written again.
    if (FileExists(path.c_str()) && (output.contentState == TextureOutputDescription::kStateBaked ||
                                     output.contentState == TextureOutputDescription::kStateGenerated))
        return true;
    if (result.buffer == nullptr)
        return false;
    const int64_t dataSize = ExpectedDataSize(output, result.width, result.height, result.mipCount);
    // The sign is tested first, because -1 cast to unsigned would ask the cache for an enormous
    // amount of space.
    if (dataSize < 0 || !GetCachingManager().GetCurrentCache().FreeSpace(uint64_t(dataSize)))
        return false;
    std::vector<uint8_t> bytes(kCacheHeaderSize + size_t(dataSize));
    bytes[0] = uint8_t(result.width);
    bytes[1] = uint8_t(result.width >> 8);
    bytes[2] = uint8_t(result.height);
    bytes[3] = uint8_t(result.height >> 8);
    bytes[4] = result.pixelFormat;
    bytes[5] = result.channelOrder;
    bytes[6] = result.mipCount;
    bytes[7] = 0;
    // Low byte first, as U32LE reads it back: 87408 (0x15570) is stored as 70 55 01 00.
    for (int i = 0; i < 4; ++i)
        bytes[8 + size_t(i)] = uint8_t(uint32_t(dataSize) >> (8 * i));
    // The length comes from the size, format and mip count, so the result's buffer must hold at
    // least that many bytes.
    std::memcpy(bytes.data() + kCacheHeaderSize, result.buffer, size_t(dataSize));
    return WriteBytesToFile(bytes.data(), bytes.size(), path.c_str());
}

bool ProceduralMaterialData::IsCachedDataAvailable() const
{
    const std::string folder = CacheFolder(true);
    std::vector<std::string> files;
    if (!ReadFileList(folder, files) || files.empty())
        return false;
    // Only there to fill the parameter: a check returns before it would add a result.
    std::map<int32_t, SubstanceTextureResult> unused;
    std::string path;
    for (const TextureOutputDescription& output : outputs)
        if (!LoadCachedOutput(path, unused, folder, output, true))
            return false;
    return true;
}

// Returns true only if no output with an owner failed to load. After a partial load the set still
// names the outputs that succeeded, and SaveCachedOutputs skips the UIDs in the set it is given.
bool ProceduralMaterialData::LoadCachedOutputs(std::set<uint32_t>& loaded)
{
    if ((loadingBehavior != kSubstanceCache && loadingBehavior != kSubstanceDoNothingAndCache) ||
        (flags & kProceduralInputsChanged) != 0)
        return false;
    const std::string folder = CacheFolder(true);
    std::vector<std::string> files;
    if (!ReadFileList(folder, files) || files.empty())
        return false;
    std::map<int32_t, SubstanceTextureResult> results;
    bool all = true;
    for (const TextureOutputDescription& output : outputs)
    {
        if (output.owner == 0)
            continue;
        std::string path;
        if (LoadCachedOutput(path, results, folder, output, false))
        {
            loaded.insert(output.PackageUID());
            continue;
        }
        all = false;
        // The failed load may have left an entry with header fields but no pixels, which must not
        // reach the substance system.
        auto result = results.find(output.owner);
        if (result != results.end())
        {
            SubstanceFree(result->second.buffer);
            results.erase(result);
        }
        // With the file gone, a later save can't take it for an existing one and writes it afresh.
        DeleteFileOrDirectory(path.c_str());
        files.erase(std::remove(files.begin(), files.end(), path), files.end());
    }
    // Without a system nothing takes over the results, so their buffers are freed here.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetOutputResults(results);
    else
        for (auto& entry : results)
            SubstanceFree(entry.second.buffer);
    // The info file is rewritten to match the files that remain; once none is left the whole
    // folder goes.
    if (!files.empty())
    {
        WriteEntryInfoFileNow(folder, files);
        GetCachingManager().GetCurrentCache().UpdateEntryTime(folder, uint64_t(std::time(nullptr)));
    }
    else
        DeleteFileOrDirectory(folder.c_str());
    return all;
}

void ProceduralMaterialData::SaveCachedOutputs(const std::map<int32_t, SubstanceTextureResult>& results,
                                               const std::set<uint32_t>& loaded)
{
    if ((loadingBehavior != kSubstanceCache && loadingBehavior != kSubstanceDoNothingAndCache) ||
        (flags & (kProceduralInputsChanged | kProceduralOutputsCached)) != 0)
        return;
    const std::string folder = CacheFolder(true);
    if (folder.empty())
        return;
    std::vector<std::string> files;
    // The return value is not needed: a folder with no list yet just starts from an empty one.
    ReadFileList(folder, files);
    for (const auto& entry : results)
    {
        const TextureOutputDescription* output = nullptr;
        for (const TextureOutputDescription& candidate : outputs)
            if (candidate.owner == entry.first)
                output = &candidate;
        // Outputs that came from the cache already have their file.
        if (output == nullptr || loaded.count(output->PackageUID()) != 0)
            continue;
        std::string path;
        if (SaveCachedOutput(path, folder, *output, entry.second))
        {
            if (std::find(files.begin(), files.end(), path) == files.end())
                files.push_back(path);
        }
        else
        {
            // Removes what a failed save may have left, together with its list entry, so that the
            // info file doesn't name it.
            DeleteFileOrDirectory(path.c_str());
            files.erase(std::remove(files.begin(), files.end(), path), files.end());
        }
    }
    if (!files.empty())
    {
        WriteEntryInfoFileNow(folder, files);
        // Makes further calls return at once while the flag is set. If no file is listed it stays
        // clear, and the next call tries again.
        flags |= kProceduralOutputsCached;
    }
    else
        DeleteFileOrDirectory(folder.c_str());
}
