#include "Runtime/Network/CloudEventHandler.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/FileUtilities.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace
{
std::atomic<uint16_t> s_BlockCounter{0};

// Creates the file when missing, marks it and writes the whole text (truncating: a block
// rewritten after a finished batch is shorter than before).
bool WriteBlockFile(const std::string& path, const std::string& text)
{
    if (!CreateFileIfMissing(path))
        return false;
    SetFileFlags(path.c_str(), 10, 10);
    FileSystemEntry entry(path.c_str());
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileWrite))
        return false;
    uint64_t written = 0;
    const bool ok =
        text.empty() || (accessor.Write(text.size(), text.data(), &written) && written == text.size());
    accessor.Close();
    return ok;
}
} // namespace

CloudEvent* CloudEvent::Create(const std::string& text, int flags)
{
    return new (kMemCloudService, false, 16, __FILE__, __LINE__) CloudEvent(text, flags);
}

void CloudEvent::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete_internal(this, kMemCloudService);
}

bool ParseArchivedEventFlags(const std::string& line, unsigned& flags, std::string& text)
{
    if (line.empty() || line[0] != '(')
        return false;
    const size_t close = line.find(')');
    if (close == std::string::npos)
        return false;
    unsigned value = 0;
    if (std::sscanf(line.c_str(), "(%u)", &value) != 1)
        return false;
    flags = value;
    text = line.substr(close + 1);
    return true;
}

// ---------------------------------------------------------------------------------------
// CloudEventBlock

void CloudEventBlock::Reset()
{
    for (CloudEvent* event : events)
        event->Release();
    events.clear();
    fileName.clear();
    header.clear();
    inUse = false;
    dirty = false;
    uploading = false;
    timerStarted = false;
    flushRequested = false;
    id = 0;
    time = 0;
    counter = 0;
}

void CloudEventBlock::MakeID()
{
    time = uint32_t(std::time(nullptr));
    counter = s_BlockCounter.fetch_add(1);
    id = uint64_t(time) * 100000u + counter;
}

std::string CloudEventBlock::MakeFileName() const
{
    uint64_t hash1 = 0x12345678u, hash2 = 0x12345678u;
    SpookyHash::Hash128(header.data(), header.size(), &hash1, &hash2);
    return Format("%llu.%08x", static_cast<unsigned long long>(id),
                  static_cast<unsigned>(hash1 & 0xffffffffu));
}

std::string CloudEventBlock::GetPath() const
{
    return JoinPath(folder, fileName);
}

bool CloudEventBlock::Write()
{
    if (fileName.empty())
    {
        if (id == 0)
            MakeID();
        fileName = MakeFileName();
    }
    const std::string path = GetPath();
    if (!EnsureDirectoryExists(path))
        return false;
    std::string lines;
    for (const CloudEvent* event : events)
    {
        if (event->flags != 0)
            lines += Format("(%u)", unsigned(event->flags));
        lines += event->text;
        lines += '\n';
    }
    const bool eventsWritten = WriteBlockFile(JoinPath(path, "e"), lines);
    const bool headerWritten = WriteBlockFile(JoinPath(path, "s"), header);
    if (eventsWritten || headerWritten)
        dirty = false;
    return eventsWritten || headerWritten;
}

bool CloudEventBlock::Load(const std::string& name, char* buffer, size_t bufferSize)
{
    fileName = name;
    const std::string path = GetPath();
    bool eventsRead = false;
    {
        FileSystemEntry entry(JoinPath(path, "e").c_str());
        FileAccessor accessor;
        if (bufferSize > 0 && accessor.Open(entry, kFileRead))
        {
            eventsRead = true;
            // A line may span chunks: the part after the chunk's last line feed waits for
            // the next one; what is left without a line feed at the end is dropped.
            std::string pending;
            for (;;)
            {
                uint64_t read = 0;
                if (!accessor.Read(bufferSize, buffer, &read) || read == 0)
                    break;
                size_t start = 0;
                for (size_t i = 0; i < read; ++i)
                {
                    if (buffer[i] != '\n')
                        continue;
                    pending.append(buffer + start, i - start);
                    start = i + 1;
                    if (!pending.empty())
                    {
                        unsigned flags = 0;
                        std::string text;
                        CloudEvent* event = ParseArchivedEventFlags(pending, flags, text)
                                                ? CloudEvent::Create(text, int(flags))
                                                : CloudEvent::Create(pending, 0);
                        if (event != nullptr)
                        {
                            event->owner = owner;
                            events.push_back(event);
                        }
                    }
                    pending.clear();
                }
                pending.append(buffer + start, size_t(read) - start);
            }
            accessor.Close();
        }
    }
    std::string headerText;
    const bool headerRead = ReadWholeFileToString(headerText, JoinPath(path, "s").c_str());
    if (headerRead)
        header = std::move(headerText);
    if (eventsRead || headerRead)
        dirty = false;
    return eventsRead || headerRead;
}

void CloudEventBlock::RemoveFirstEvents(size_t count)
{
    if (count > events.size())
        count = events.size();
    for (size_t i = 0; i < count; ++i)
        events[i]->Release();
    events.erase(events.begin(), events.begin() + std::ptrdiff_t(count));
}

// ---------------------------------------------------------------------------------------
// CloudEventHandler

bool CloudEventHandler::Setup(const std::string& folder, CloudJobScheduler* scheduler)
{
    if (m_State != kNotSetUp)
        return false;
    m_Scheduler = scheduler;
    for (int i = 0; i < kBlockCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].index = uint16_t(i);
        m_Blocks[i].owner = this;
        m_Blocks[i].folder = folder;
    }
    m_Current = kNoBlock;
    m_Pending = 0;
    m_TimerArmed = 0;
    m_State = kStopped;
    return true;
}

bool CloudEventHandler::StartEventHandler(const std::string& header, int eventsPerBlock,
                                          int flushIntervalSeconds)
{
    if (m_State == kNotSetUp)
        return false;
    if (m_State == kRunning)
        return true;
    m_Header = header;
    m_EventsPerBlock = eventsPerBlock;
    m_FlushInterval = flushIntervalSeconds;
    m_TimerArmed = 0;
    m_TimerReference = 0;
    m_TimerBlock = 0;
    m_State = kRunning;
    return true;
}

bool CloudEventHandler::PauseEventHandler(bool flushNow)
{
    if (m_State != kRunning)
        return false;
    m_State = kPaused;
    if (flushNow)
        m_Scheduler->Schedule([this] { FlushCurrentBlock(); });
    return true;
}

bool CloudEventHandler::StopEventHandler()
{
    if (!IsActive())
        return false;
    m_State = kStopped;
    m_TimerArmed = 0;
    // A worker job may be writing or closing the same block: closing it here waits for that
    // job, and then finds the block it left (none when that job closed it). An event job not
    // yet run sees the stop and closes the block itself, being the last.
    std::lock_guard<std::mutex> lock(m_BlockLock);
    const int current = m_Current.load();
    if (m_Pending.load() == 0 && current != kNoBlock)
        CloseBlock(m_Blocks[current]);
    return true;
}

bool CloudEventHandler::QueueEvent(CloudEvent* event)
{
    if (event == nullptr || !IsActive())
        return false;
    m_Pending.fetch_add(1);
    event->owner = this;
    event->Retain();
    m_Scheduler->Schedule(&CloudEventHandler::AddEventJob, event);
    return true;
}

void CloudEventHandler::AddEventJob(void* userData)
{
    CloudEvent* event = static_cast<CloudEvent*>(userData);
    CloudEventHandler* handler = event->owner;
    // The count drops under the lock, so that a stop sees either this job still to come or
    // its event in the block.
    std::lock_guard<std::mutex> lock(handler->m_BlockLock);
    handler->AddEventToBlock(event);
    event->Release();
    handler->m_Pending.fetch_sub(1);
}

void CloudEventHandler::AddEventToBlock(CloudEvent* event)
{
    // A handler shut down meanwhile keeps nothing.
    if (m_State == kNotSetUp)
        return;
    int current = m_Current.load();
    if (current == kNoBlock)
    {
        for (int i = 0; i < kBlockCount; ++i)
            if (!m_Blocks[i].inUse)
            {
                current = i;
                break;
            }
        if (current == kNoBlock)
            return; // all four blocks are in use: the event is dropped
        m_Blocks[current].inUse = true;
        m_Blocks[current].header = m_Header;
        m_Current = current;
    }
    CloudEventBlock& block = m_Blocks[current];
    event->Retain();
    block.events.push_back(event);
    if (block.id == 0)
        block.MakeID();
    block.dirty = true;

    bool flush = false;
    if (IsActive())
    {
        flush = (event->flags & CloudEvent::kFlushNow) != 0;
        if (!flush && (event->flags & CloudEvent::kWriteNow) != 0)
        {
            block.Write();
            if (block.events.size() == 1 && m_Dispatcher != nullptr)
                m_Dispatcher->OnBlockStarted(block);
        }
        if (!block.timerStarted && !flush)
        {
            m_TimerBlock = PackTimerBlock(block.index, block.time);
            block.flushRequested = false;
            block.timerStarted = true;
            m_TimerArmed = 1;
        }
    }
    else
    {
        flush = m_Pending.load() == 1; // the last event job after a stop closes the block
    }
    if (int(block.events.size()) >= m_EventsPerBlock || flush)
    {
        m_TimerArmed = 0;
        CloseBlock(block);
    }
}

void CloudEventHandler::FlushCurrentBlock()
{
    std::lock_guard<std::mutex> lock(m_BlockLock);
    const int current = m_Current.load();
    if (current == kNoBlock)
        return;
    m_TimerArmed = 0;
    CloseBlock(m_Blocks[current]);
}

void CloudEventHandler::TimerFlushJob(int blockIndex)
{
    std::lock_guard<std::mutex> lock(m_BlockLock);
    CloudEventBlock& block = m_Blocks[blockIndex];
    if (block.timerStarted && block.flushRequested && IsActive())
        CloseBlock(block);
}

void CloudEventHandler::CloseBlock(CloudEventBlock& block)
{
    if (m_Current.load() == block.index)
        m_Current = kNoBlock;
    block.timerStarted = false;
    block.flushRequested = false;
    if (block.dirty)
        block.Write();
    if (m_Dispatcher != nullptr && IsActive())
        m_Dispatcher->OnBlockClosed(block);
    if (!block.uploading)
        block.Reset();
}

void CloudEventHandler::Tick()
{
    if (m_State != kRunning || m_TimerArmed.load() == 0)
        return;
    const double now = GetTimeSinceStartup();
    const uint64_t timerBlock = m_TimerBlock.load();
    if (timerBlock != m_TimerReference)
    {
        m_TimerStart = now;
        m_TimerReference = timerBlock;
    }
    if (int64_t(now - m_TimerStart) >= m_FlushInterval)
    {
        m_TimerArmed = 0;
        const int index = int(m_TimerReference >> 32);
        if (index < 0 || index >= kBlockCount)
            return;
        m_Blocks[index].flushRequested = true;
        m_Scheduler->Schedule([this, index] { TimerFlushJob(index); });
    }
}
