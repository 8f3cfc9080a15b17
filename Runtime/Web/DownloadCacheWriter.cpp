#include "Runtime/Web/DownloadCacheWriter.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"

#include <vector>

template <class MemoryWriter> DownloadCacheWriter<MemoryWriter>::~DownloadCacheWriter()
{
    // An unfinished stream's temporary folder: its files closed (which lets go of "__lock"),
    // the tree removed on the removal thread rather than here (the main thread, as a rule).
    this->CloseFiles();
    if (!this->m_TargetFolder.empty() && DirectoryExists(this->m_TargetFolder.c_str()))
        RemoveCacheFolderLater(this->m_TargetFolder);
    this->m_TargetFolder.clear();
}

template <class MemoryWriter> bool DownloadCacheWriter<MemoryWriter>::PrepareTarget()
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string name = CacheFolderName(m_URL, m_Version);
    const std::string finalFolder = cache.GetSubfolder(name, false);
    if (finalFolder.empty())
    {
        this->SetError("Couldn't create cache directory!");
        return false;
    }
    // An older copy under the same name is always replaced.
    if (DirectoryExists(finalFolder.c_str()) && !DeleteFileOrDirectory(finalFolder.c_str()))
    {
        this->SetError("Couldn't remove existing cached file.");
        return false;
    }
    const std::string temporary = CachingManager::NewTempFolder();
    // Set at once: a writer that fails from here on removes the folder when destroyed.
    this->m_TargetFolder = temporary;
    // No entry is evicted for what a stream only declares: the files make room as they begin.
    // But a stream whose directory already shows that it cannot fit (its files at whole blocks,
    // its folders, the entry folder and the info file a block each) is refused at once.
    uint64_t shown = (this->m_FolderCount + 1) * kCachedFolderCost + CachedFileCost(0);
    for (const WebStreamFileEntry& entry : this->m_Entries)
        shown += CachedFileCost(entry.end - entry.start);
    const uint64_t reclaimable = cache.GetReclaimableSpace();
    if (this->GetTotal() > reclaimable || shown > reclaimable)
    {
        this->SetError("Not enough space in cache to write file.");
        return false;
    }
    if (temporary.empty() ||
        (!DirectoryExists(temporary.c_str()) && !CreateDirectoryIfMissing(temporary.c_str())))
    {
        this->SetError("Couldn't create cache directory!");
        return false;
    }
    // The entry's own folder takes its block too.
    m_Reserved = kCachedFolderCost;
    return true;
}

template <class MemoryWriter> bool DownloadCacheWriter<MemoryWriter>::ReserveFile(uint32_t length)
{
    return Reserve(CachedFileCost(length));
}

template <class MemoryWriter>
bool DownloadCacheWriter<MemoryWriter>::ReserveFolders(const std::string& parent)
{
    // The folders from the file's own up to the first that exists (the target folder at the
    // latest): those are the ones about to be made.
    uint64_t missing = 0;
    std::string folder = parent;
    while (folder.size() > this->m_TargetFolder.size() && !DirectoryExists(folder.c_str()))
    {
        ++missing;
        folder = DeleteLastPathNameComponent(folder);
    }
    if (missing == 0)
        return true;
    m_FoldersMade += missing;
    return Reserve(missing * kCachedFolderCost);
}

template <class MemoryWriter> bool DownloadCacheWriter<MemoryWriter>::Reserve(uint64_t bytes)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    m_Reserved += bytes;
    const uint64_t maximum = cache.GetMaximumSpace();
    const uint64_t used = cache.GetSpaceUsed();
    const uint64_t free = used < maximum ? maximum - used : 0;
    return free >= m_Reserved || cache.FreeSpace(m_Reserved);
}

template <class MemoryWriter> bool DownloadCacheWriter<MemoryWriter>::Finalize()
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    cache.GetSubfolder(std::string(), true);
    std::vector<std::string> names;
    for (const WebStreamFileEntry& entry : this->GetEntries())
        names.push_back(entry.name);
    const size_t infoBytes = WriteEntryInfoFileNow(this->m_TargetFolder, names);
    if (infoBytes == 0)
    {
        this->SetError("Couldn't write cache header file.");
        return false;
    }
    this->m_BytesWritten += uint32_t(infoBytes);
    this->CloseFiles();
    DeleteFileOrDirectory(JoinPath(this->m_TargetFolder, "__lock").c_str());
    const std::string finalFolder = cache.GetSubfolder(CacheFolderName(m_URL, m_Version), false);
    if (finalFolder.empty() || !MoveCacheFolder(this->m_TargetFolder, finalFolder))
    {
        this->SetError("Couldn't move cache data into place.");
        return false;
    }
    m_FinalFolder = finalFolder;
    // The files now live in the final folder: a bundle opened from this stream reads them there.
    {
        Mutex::AutoLock lock(this->m_Lock);
        for (WebStreamFileEntry& entry : this->m_Entries)
            if (!entry.path.empty())
                entry.path = JoinPath(finalFolder, entry.name);
    }
    printf_console("%s cached to %s\n", m_URL.c_str(), finalFolder.c_str());
    // The cache counts what the files take on disk (whole blocks and a record each), not their
    // bytes alone: many small files would otherwise fill the disk past the cache's maximum.
    uint64_t counted = CachedFileCost(infoBytes) + (m_FoldersMade + 1) * kCachedFolderCost;
    for (const WebStreamFileEntry& entry : this->GetEntries())
        counted += CachedFileCost(entry.end - entry.start);
    cache.AddEntry(finalFolder, counted);
    return true;
}

template class DownloadCacheWriter<LzmaMemoryWriter>;
template class DownloadCacheWriter<RawMemoryWriter>;
