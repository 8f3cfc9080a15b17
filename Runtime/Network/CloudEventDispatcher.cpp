#include "Runtime/Network/CloudEventDispatcher.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The retry delay when no intervals are configured, in seconds.
const int kDefaultRetrySeconds = 60;
} // namespace

void CloudUploadStatus::OnSucceeded()
{
    m_Done = true;
    m_Failed = false;
    m_Owner.OnUploadCompleted(false);
}

void CloudUploadStatus::OnFailed()
{
    m_Done = true;
    m_Failed = true;
    m_Owner.OnUploadCompleted(true);
}

bool CloudEventDispatcher::Setup(const std::string& folder, char* buffer, size_t bufferSize,
                                 CloudJobScheduler* scheduler)
{
    if (m_State != kNotSetUp)
        return false;
    m_Folder = folder;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_InFlight = 0;
    m_RetryIndex = 0;
    m_RetryDelay = 0;
    m_RetryWaiting = false;
    m_FillingBlockName.clear();
    m_ReadingBlock.Reset();
    m_ReadingBlock.folder = folder;
    m_Current = nullptr;
    m_Idle = true;
    m_Request.SetListener(&m_Status);
    m_State = kStopped;
    return true;
}

bool CloudEventDispatcher::StartEventDispatcher(const CloudServiceConfig& config)
{
    if (m_State == kNotSetUp)
        return false;
    if (m_State == kRunning)
        return true;
    m_Config = config;
    m_Request.SetUrl(m_Config.url);
    m_Request.SetRequestHeader("Accept", "*/*");
    m_Request.SetRequestHeader("Content-Type", "application/json");
    m_State = kRunning;
    if (m_Current.load() == nullptr)
        m_Scheduler->Schedule([this] { ProcessNext(); });
    return true;
}

bool CloudEventDispatcher::PauseEventDispatcher()
{
    if (m_State != kRunning)
        return false;
    m_State = kPaused;
    return true;
}

bool CloudEventDispatcher::StopEventDispatcher()
{
    if (!IsActive())
        return false;
    m_State = kStopped;
    return true;
}

void CloudEventDispatcher::ResetNetworkRetryIndex()
{
    m_RetryIndex = 0;
    if (m_RetryWaiting)
        m_RetryDelay = m_Config.retryIntervals.empty() ? kDefaultRetrySeconds : m_Config.retryIntervals[0];
}

void CloudEventDispatcher::Tick()
{
    if (m_State != kRunning)
        return;
    m_Request.Poll();
    if (!m_RetryWaiting)
        return;
    if (int64_t(GetTimeSinceStartup() - m_LastFailure) < m_RetryDelay)
        return;
    m_RetryWaiting = false;
    m_RetryDelay = 0;
    m_Scheduler->Schedule([this] { m_Request.Resend(); });
}

void CloudEventDispatcher::OnUploadCompleted(bool failed)
{
    if (!IsActive())
        return;
    if (failed)
    {
        if (m_RetryIndex + 1 < int(m_Config.retryIntervals.size()))
            ++m_RetryIndex;
        m_LastFailure = GetTimeSinceStartup();
        m_RetryDelay = m_Config.retryIntervals.empty() ? kDefaultRetrySeconds
                                                       : m_Config.retryIntervals[size_t(m_RetryIndex)];
        m_RetryWaiting = true;
        return;
    }
    m_RetryWaiting = false;
    m_RetryDelay = 0;
    m_RetryIndex = 0;
    m_Scheduler->Schedule([this] { FinishUpload(); });
}

void CloudEventDispatcher::OnBlockStarted(CloudEventBlock& block)
{
    m_FillingBlockName = block.fileName;
}

void CloudEventDispatcher::OnBlockClosed(CloudEventBlock& block)
{
    m_FillingBlockName.clear();
    if (m_Idle)
        UploadBlock(block);
}

bool CloudEventDispatcher::UploadBlock(CloudEventBlock& block)
{
    if (!IsActive())
        return false;
    m_Idle = false;
    block.inUse = true;
    block.uploading = true;
    m_Current = &block;
    if (SendBatch(block) == 0)
        BlockDone(block);
    return true;
}

std::string CloudEventDispatcher::BuildBody(const CloudServiceConfig& config, const CloudEventBlock& block,
                                            size_t count)
{
    std::string body = "{";
    if (!block.header.empty())
    {
        body += '"' + config.headerKey + "\":" + block.header;
        body += ',';
    }
    body += '"' + config.eventsKey + "\":[";
    bool first = true;
    for (size_t i = 0; i < count && i < block.events.size(); ++i)
    {
        const std::string& text = block.events[i]->text;
        if (text.empty())
            continue;
        if (!first)
            body += ',';
        body += text;
        first = false;
    }
    body += "]}";
    return body;
}

std::string CloudEventDispatcher::MakeDataBlockId(const std::string& body)
{
    uint64_t hash[2] = {0, 0};
    SpookyHash::Hash128(body.data(), body.size(), &hash[0], &hash[1]);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(hash);
    std::string hex;
    for (int i = 0; i < 16; ++i)
        hex += Format("%02hhx", bytes[i]);
    return hex;
}

size_t CloudEventDispatcher::SendBatch(CloudEventBlock& block)
{
    const size_t count = std::min(block.events.size(), size_t(std::max(m_Config.eventsPerUpload, 0)));
    if (count == 0)
        return 0;
    m_Body = BuildBody(m_Config, block, count);
    m_Request.SetBody(m_Body.data(), m_Body.size());
    m_Request.SetRequestHeader("data_block_id", MakeDataBlockId(m_Body));
    m_InFlight = count;
    m_Request.Resend();
    return count;
}

void CloudEventDispatcher::BlockDone(CloudEventBlock& block)
{
    if (!block.fileName.empty())
        DeleteFileOrDirectory(block.GetPath().c_str());
    block.Reset();
    m_Current = nullptr;
    m_Idle = true;
}

void CloudEventDispatcher::ProcessNext()
{
    while (m_Current.load() == nullptr && IsActive())
    {
        CloudEventBlock* block = LoadNextArchivedBlock();
        if (block == nullptr)
        {
            m_Idle = true;
            return;
        }
        UploadBlock(*block);
    }
}

CloudEventBlock* CloudEventDispatcher::LoadNextArchivedBlock()
{
    for (;;)
    {
        if (!IsActive())
            return nullptr;
        dynamic_array<FileEntryInfo> entries;
        if (!EnumerateDirectory(m_Folder.c_str(), entries, false, kSkipDotNames) || entries.size() == 0)
            return nullptr;
        const std::string name = GetPathLastComponent(entries[0].path);
        if (name.empty() || name == m_FillingBlockName)
            return nullptr;
        m_ReadingBlock.Reset();
        if (m_ReadingBlock.Load(name, m_Buffer, m_BufferSize))
            return &m_ReadingBlock;
        // An unreadable block folder is deleted; the next entry is tried.
        if (!DeleteFileOrDirectory(JoinPath(m_Folder, name).c_str()))
            return nullptr;
    }
}

void CloudEventDispatcher::FinishUpload()
{
    CloudEventBlock* block = m_Current.load();
    if (block != nullptr)
    {
        block->RemoveFirstEvents(m_InFlight);
        m_InFlight = 0;
        block->dirty = true;
        if (!IsActive())
        {
            // Stopped meanwhile: what is left stays on disk for a later start.
            if (block->events.empty())
            {
                BlockDone(*block);
            }
            else
            {
                block->Write();
                block->Reset();
                m_Current = nullptr;
                m_Idle = true;
            }
            return;
        }
        if (SendBatch(*block) != 0)
            return;
        BlockDone(*block);
    }
    ProcessNext();
}
