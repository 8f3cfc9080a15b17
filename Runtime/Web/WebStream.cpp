/*
 * Turns a downloaded web stream (a header, then stored or compressed data) into files in the
 * download cache or in memory while the bytes still arrive. Feed copies the bytes into pooled
 * buffers and queues them; the stream's own thread takes them in Run, and Process parses the
 * header, picks a writer and feeds it. UpdateLevels, called from outside that thread, compares the
 * writer's output with the header's level table, and IsDone reads the result. A whole stored
 * stream given in one call skips the queue. m_Lock guards the queue and the error text,
 * s_StreamsLock the list of streams.
 */
#include "Runtime/Web/WebStream.h"

#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Web/DownloadCacheWriter.h"
#include "Runtime/Web/WebStreamWriter.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

namespace
{
// The pool of free download buffers ("CacheDownloadBuffer").
std::mutex s_PoolLock;
std::vector<uint8_t*> s_Pool;

// The live streams; the lock also guards every stream's reference count and writer creation.
Mutex s_StreamsLock;
std::list<WebStream*>* s_Streams = nullptr;
bool s_CleanupRegistered = false;

void ShutdownWebStreams(void*);

// The caller holds s_StreamsLock. The list can be made anew after ShutdownWebStreams dropped it,
// so a separate flag keeps the shutdown callback from being registered twice.
std::list<WebStream*>& Streams()
{
    if (s_Streams == nullptr)
    {
        s_Streams = new (kMemManager, false, 16, __FILE__, __LINE__) std::list<WebStream*>();
        if (!s_CleanupRegistered)
        {
            s_CleanupRegistered = true;
            StartupCallbackRegistry::Register(nullptr, &ShutdownWebStreams, 1);
        }
    }
    return *s_Streams;
}

void ShutdownWebStreams(void*)
{
    Mutex::AutoLock lock(s_StreamsLock);
    if (s_Streams != nullptr)
    {
        for (WebStream* stream : *s_Streams)
            stream->StopThread();
        delete_internal(s_Streams, kMemManager);
        // The streams are not deleted here, as their holders still have references. Release and
        // UpdateLevels test for this null before they touch the list.
        s_Streams = nullptr;
    }
    std::lock_guard<std::mutex> pool(s_PoolLock);
    for (uint8_t* buffer : s_Pool)
        free_alloc_internal(buffer, kMemFile);
    s_Pool.clear();
}
} // namespace

// Valid is returned only when every field was read; with any other result the header may be partly
// filled. Process accepts nothing but Valid, so the whole header has to fit in the first buffer it
// is given.
int ParseWebStreamHeader(WebStreamHeader& header, const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin)
        return kWebStreamHeaderMoreData;
    const size_t available = size_t(end - begin);
    ByteCursor cursor(begin, available);
    std::string signature;
    if (!cursor.Text(signature))
        return kWebStreamHeaderMoreData;
    if (signature != "ZelvaWeb" && signature != "ZelvaRaw")
        return kWebStreamHeaderInvalid;
    header.compressed = signature == "ZelvaWeb";
    header.version = cursor.U32BE();
    cursor.Text(header.firstVersion);
    cursor.Text(header.secondVersion);
    header.reserved = cursor.U32BE();
    header.headerSize = cursor.U32BE();
    if (!cursor.Ok())
        return kWebStreamHeaderMoreData;
    // Process skips headerSize bytes without a check of its own; this test keeps its subtraction
    // from going below zero.
    if (header.headerSize > available)
        return kWebStreamHeaderMoreData;
    header.levelsToDownload = cursor.U32BE();
    const uint32_t levelCount = cursor.U32BE();
    if (!cursor.Ok())
        return kWebStreamHeaderMoreData;
    if (header.levelsToDownload > levelCount)
        return kWebStreamHeaderInvalid;
    // Each level takes 8 bytes: a count the bytes cannot hold is short data, not a table to
    // allocate.
    if (uint64_t(levelCount) * 8 > cursor.Remaining())
        return kWebStreamHeaderMoreData;
    // The product above is taken in 64 bits because a count of 0x20000000 times 8 would wrap to 0
    // in 32 bits and pass the test.
    header.levels.resize(levelCount);
    for (auto& level : header.levels)
    {
        // first is where the level ends in the bytes fed to the writer, header excluded, and
        // serves the progress figure; second is where it ends in the extracted output and decides
        // when the level is ready.
        level.first = cursor.U32BE();
        level.second = cursor.U32BE();
    }
    // Older versions carry no file size; the 0 makes CreateWriter pass on a stored total of 0.
    header.completeFileSize = header.version >= 2 ? cursor.U32BE() : 0;
    // Read only to step over it, so that the Ok() below also covers this field.
    if (header.version >= 3)
        cursor.U32BE();
    if (!cursor.Ok())
        return kWebStreamHeaderMoreData;
    header.parsed = true;
    return kWebStreamHeaderValid;
}

// ---------------------------------------------------------------------------------------

WebStream::WebStream(const char* url, const Hash128& cacheVersion, uint32_t expectedCRC)
    : m_URL(url != nullptr ? url : ""), m_CacheVersion(cacheVersion), m_ExpectedCRC(expectedCRC)
{
    {
        Mutex::AutoLock lock(s_StreamsLock);
        Streams().push_back(this);
        m_Listed = true;
    }
    // The thread starts last because Run uses the members at once.
    m_Thread.SetName("WebStreamDecompression");
    m_Thread.Run(&WebStream::ThreadEntry, this);
}

WebStream::~WebStream()
{
    // The thread has to end before the writers and the queue are freed, since it uses both without
    // asking whether the stream is going away.
    StopThread();
    delete m_Writer.exchange(nullptr);
    delete m_ReplacedWriter;
    m_ReplacedWriter = nullptr;
    for (auto& pending : m_Pending)
        ReturnBuffer(pending.second);
    m_Pending.clear();
}

void WebStream::Retain()
{
    Mutex::AutoLock lock(s_StreamsLock);
    ++m_RefCount;
}

void WebStream::Release()
{
    {
        Mutex::AutoLock lock(s_StreamsLock);
        if (--m_RefCount > 0)
            return;
        if (m_Listed && s_Streams != nullptr)
            s_Streams->remove(this);
        m_Listed = false;
    }
    // Deleted outside the lock: the destructor waits for the thread, and the thread may itself
    // need s_StreamsLock in Process to make its writer.
    delete this;
}

std::string WebStream::GetError()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Error;
}

void WebStream::SetStreamError(const std::string& error)
{
    Mutex::AutoLock lock(m_Lock);
    m_Error = error;
    m_HasError = true;
}

// Blocks the feeding thread while kMaxBuffersInFlight buffers of this stream are in use, which
// bounds memory when data arrives faster than it is extracted. Null means an error, a quit or a
// failed allocation, and the count is taken back in each case.
uint8_t* WebStream::AcquireBuffer()
{
    // The place is claimed first and given back if it was one too many: with kMaxBuffersInFlight
    // already out, the sum is kMaxBuffersInFlight + 1 and the loop waits.
    while (m_BuffersInFlight.fetch_add(1) + 1 >= kMaxBuffersInFlight + 1)
    {
        m_BuffersInFlight.fetch_sub(1);
        if (m_HasError || m_Quit)
            return nullptr;
        Thread::Sleep(0.05);
    }
    {
        std::lock_guard<std::mutex> lock(s_PoolLock);
        if (!s_Pool.empty())
        {
            uint8_t* buffer = s_Pool.back();
            s_Pool.pop_back();
            return buffer;
        }
    }
    uint8_t* buffer = static_cast<uint8_t*>(malloc_internal(
        kBufferSize, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (buffer == nullptr)
        m_BuffersInFlight.fetch_sub(1);
    return buffer;
}

void WebStream::ReturnBuffer(uint8_t* buffer)
{
    m_BuffersInFlight.fetch_sub(1);
    std::lock_guard<std::mutex> lock(s_PoolLock);
    if (s_Pool.size() < kMaxPooledBuffers)
        s_Pool.push_back(buffer);
    else
        free_alloc_internal(buffer, kMemFile);
}

void WebStream::Feed(const uint8_t* data, uint32_t length, bool complete)
{
    bool nothingFedYet;
    {
        Mutex::AutoLock lock(m_Lock);
        // True only if this call brings the first bytes; otherwise data would not begin with the
        // header.
        nothingFedYet = m_Pending.empty() && !m_HeaderConsumed && GetWriter() == nullptr;
    }
    if (complete && nothingFedYet)
    {
        WebStreamHeader header;
        if (ParseWebStreamHeader(header, data, data + length) == kWebStreamHeaderValid && !header.compressed)
        {
            // A whole stored stream: extracted at once on this thread. The decompression thread
            // is stopped first so that it never sees a writer that is half made.
            m_Quit = true;
            JoinThread();
            m_DownloadComplete = true;
            if (Process(data, length) && CheckLength())
                FinishWriter();
            else
                m_Finished = true;
            return;
        }
    }
    while (length > 0)
    {
        uint8_t* buffer = nullptr;
        uint32_t used = 0;
        {
            Mutex::AutoLock lock(m_Lock);
            if (!m_Pending.empty() && m_Pending.back().first < kBufferSize)
            {
                // A partly filled last buffer leaves the queue while it is topped up, so the
                // thread cannot take it in the middle of the copy. An entry of 100 bytes that has
                // room for 50 more goes back as 150.
                used = m_Pending.back().first;
                buffer = m_Pending.back().second;
                m_Pending.pop_back();
            }
        }
        if (buffer == nullptr)
        {
            buffer = AcquireBuffer();
            if (buffer == nullptr)
                break;
        }
        const uint32_t copy = std::min<uint32_t>(kBufferSize - used, length);
        std::memcpy(buffer + used, data, copy);
        data += copy;
        length -= copy;
        Mutex::AutoLock lock(m_Lock);
        m_Pending.emplace_back(used + copy, buffer);
    }
    // Set after the last buffer is queued; Run relies on this order.
    if (complete)
        m_DownloadComplete = true;
}

void* WebStream::ThreadEntry(void* self)
{
    static_cast<WebStream*>(self)->Run();
    return nullptr;
}

void WebStream::Run()
{
    while (!m_Quit)
    {
        // Read before the queue is drained. If it were read afterwards, a last buffer queued in
        // between could be left behind while the stream is already being finished.
        const bool complete = m_DownloadComplete.load();
        m_Lock.Lock();
        // Until the download is complete only full buffers are taken, because Feed may still add
        // to a partial one. The lock is released around Process so that Feed can go on queueing.
        while (!m_Pending.empty() && (complete || m_Pending.front().first == kBufferSize) && !m_Quit)
        {
            const std::pair<uint32_t, uint8_t*> pending = m_Pending.front();
            m_Pending.pop_front();
            m_Lock.Unlock();
            const bool processed = Process(pending.second, pending.first);
            ReturnBuffer(pending.second);
            if (!processed)
            {
                // No abort is needed on this path: Process has either aborted its writer or failed
                // before making one.
                m_Finished = true;
                return;
            }
            m_Lock.Lock();
        }
        m_Lock.Unlock();
        if (m_Quit)
            break;
        if (complete)
        {
            if (CheckLength())
                FinishWriter();
            return;
        }
        Thread::Sleep(0.05);
    }
    // Told to quit (or the fast path took over).
    if (GetWriter() != nullptr && !m_DownloadComplete)
        GetWriter()->Abort();
}

bool WebStream::Process(const uint8_t* data, uint32_t length)
{
    if (!m_HeaderConsumed)
    {
        if (ParseWebStreamHeader(m_Header, data, data + length) != kWebStreamHeaderValid)
        {
            SetStreamError("Invalid Zelva Web File (Can't parse header).");
            m_Quit = true;
            return false;
        }
        data += m_Header.headerSize;
        length -= m_Header.headerSize;
        m_HeaderConsumed = true;
    }
    // Only this thread sets the writer, and publishes it (release; GetWriter acquires) before
    // feeding it, so that other threads follow its progress. A cache writer that a failing
    // cache replaces stays alive with the stream: a reader may still hold it.
    WebStreamWriter* writer = m_Writer.load(std::memory_order_relaxed);
    if (writer == nullptr)
    {
        Mutex::AutoLock lock(s_StreamsLock);
        writer = CreateWriter();
        m_Writer.store(writer, std::memory_order_release);
    }
    writer->Feed(data, length);
    // Falling back is possible only on the first feed, when this buffer still holds all the data;
    // later the earlier bytes are gone and the error ends the stream.
    if (writer->HasError() && m_BytesFed == 0 && !IsMemoryWebStreamWriter(writer->GetType()))
    {
        // The cache cannot take the files (no room, no folder): the download goes on in
        // memory and is not cached.
        printf_console("Caching failed, continuing in memory: %s\n", writer->GetError().c_str());
        {
            Mutex::AutoLock lock(s_StreamsLock);
            delete m_ReplacedWriter;
            m_ReplacedWriter = writer;
            // The empty URL is what makes CreateWriter choose a memory writer.
            m_URL.clear();
            writer = CreateWriter();
            m_Writer.store(writer, std::memory_order_release);
        }
        writer->Feed(data, length);
    }
    if (writer->HasError())
    {
        SetStreamError(writer->GetError());
        writer->Abort();
        return false;
    }
    // Counts bytes as downloaded, not as extracted, to match the first figure of each level.
    m_BytesFed += length;
    return true;
}

WebStreamWriter* WebStream::CreateWriter()
{
    // A stream with a URL extracts into the download cache, else into memory.
    const uint32_t storedTotal = m_Header.completeFileSize >= m_Header.headerSize
                                     ? m_Header.completeFileSize - m_Header.headerSize
                                     : 0;
    // For example, a complete size of 5000 with a header of 60 gives a stored total of 4940.
    WebStreamWriter* writer;
    if (!m_URL.empty())
        writer = m_Header.compressed
                     ? static_cast<WebStreamWriter*>(new LzmaCacheWriter(m_URL, m_CacheVersion))
                     : new RawCacheWriter(m_URL, m_CacheVersion, storedTotal);
    else if (m_Header.compressed)
        writer = new LzmaMemoryWriter();
    else
        writer = new RawMemoryWriter(storedTotal);
    writer->SetExpectedCRC(m_ExpectedCRC);
    // The writer gets the address of the stream's flag, so it must not outlive the stream; the
    // destructor deletes both writers.
    writer->SetCancelFlag(&m_Cancel);
    return writer;
}

bool WebStream::CheckLength()
{
    // No writer means Process never got past the header, for instance when the download ended
    // without a single byte.
    if (GetWriter() == nullptr)
    {
        if (!m_HasError)
            SetStreamError("Invalid Zelva Web File (Can't parse header).");
        m_Finished = true;
        return false;
    }
    // A total of 4940 with 4900 produced ends here. An error set earlier is kept, as it is closer
    // to the cause.
    if (GetWriter()->GetProduced() != GetWriter()->GetTotal() && !m_HasError)
    {
        SetStreamError("Bad file length.");
        m_Finished = true;
        GetWriter()->Abort();
        return false;
    }
    // A level that ends past the data would never be ready, and the download never done.
    for (const auto& level : m_Header.levels)
    {
        if (level.second > GetWriter()->GetProduced() && !m_HasError)
        {
            SetStreamError("Invalid Zelva Web File (a level ends past the data).");
            m_Finished = true;
            GetWriter()->Abort();
            return false;
        }
    }
    return !m_HasError;
}

void WebStream::FinishWriter()
{
    if (!GetWriter()->Finish())
        SetStreamError(GetWriter()->GetError());
    // Set after a possible error, and also when Finish fails, so that waiting code does not wait
    // forever.
    m_Finished = true;
}

bool WebStream::IsDone() const
{
    // An error counts as done, so callers have to look at the error too. With an expected CRC,
    // ready levels are not enough: the writer must have finished as well.
    return m_HasError || (m_AllNeededLevels && (m_ExpectedCRC == 0 || m_Finished));
}

float WebStream::GetProgressForScene(int index) const
{
    if (index < 0 || size_t(index) >= m_Header.levels.size())
    {
        ErrorString("GetProgressForScene scene index is out of range");
        return 0.0f;
    }
    if (index < m_LevelsReady)
        return 1.0f;
    const uint32_t end = m_Header.levels[size_t(index)].first;
    // Also keeps the division below from dividing by zero.
    if (end == 0)
        return 1.0f;
    const float progress = float(m_BytesFed.load()) / float(end);
    // With 250 bytes fed and a level ending at 1000 this gives 0.25; bytes of later levels would
    // take it past 1 without the clamp.
    return std::clamp(progress, 0.0f, 1.0f);
}

float WebStream::GetProgress() const
{
    if (!m_Header.parsed || !m_HeaderConsumed)
        return 0.0f;
    // The last needed level stands for the whole download: with 3 levels to download, index 2 is
    // asked.
    return GetProgressForScene(int(m_Header.levelsToDownload) - 1);
}

void WebStream::JoinThread()
{
    // The download's thread, the main thread and the shutdown may each wait for the stream.
    Mutex::AutoLock lock(m_JoinLock);
    m_Thread.WaitForExit(false);
}

// Does not wait. m_Cancel is the flag the writer was given; m_Quit ends the loop in Run and the
// wait in AcquireBuffer.
void WebStream::SignalStop()
{
    m_Cancel = true;
    m_Quit = true;
}

void WebStream::StopThread()
{
    SignalStop();
    JoinThread();
}

void WebStream::Fail(const std::string& error)
{
    // The thread is stopped first so that the writer is not aborted while it is being fed. An
    // error the stream already has is kept.
    StopThread();
    if (!m_HasError)
        SetStreamError(error);
    if (GetWriter() != nullptr)
        GetWriter()->Abort();
    m_Finished = true;
}

// Returns once the thread has ended, which takes a completed Feed, a failure or a stop. The levels
// are updated here so that IsDone is right without waiting for the next UpdateAllWebStreams.
void WebStream::WaitForDecompression()
{
    JoinThread();
    UpdateLevels();
}

void WebStream::UpdateLevels()
{
    // The level table is read only once a writer is published, since the header is complete by
    // then.
    if (m_HasError || GetWriter() == nullptr)
        return;
    const size_t count = m_Header.levels.size();
    size_t ready = size_t(m_LevelsReady);
    const uint32_t produced = GetWriter()->GetProduced();
    // Counts the leading levels whose data is all there: with ends at 100, 300 and 900 and 350
    // produced, two are ready.
    while (ready < count && m_Header.levels[ready].second <= produced)
        ++ready;
    // A memory writer's levels become ready one by one; a cache writer's only all together, after
    // it has finished.
    if (int(ready) != m_LevelsReady && (IsMemoryWebStreamWriter(GetWriter()->GetType()) || m_Finished))
        m_LevelsReady = int(ready);
    m_AllNeededLevels = m_LevelsReady >= int(m_Header.levelsToDownload);
    if (size_t(m_LevelsReady) >= count)
    {
        // With all levels ready there is nothing left to update, so the stream leaves the list.
        // UpdateAllWebStreams already holds this lock when it calls here, so the mutex has to
        // allow a second lock by the same thread.
        Mutex::AutoLock lock(s_StreamsLock);
        if (m_Listed && s_Streams != nullptr)
            s_Streams->remove(this);
        m_Listed = false;
    }
}

void UpdateAllWebStreams()
{
    Mutex::AutoLock lock(s_StreamsLock);
    if (s_Streams == nullptr)
        return;
    // UpdateLevels may unlink its stream: walk a copy.
    const std::vector<WebStream*> streams(s_Streams->begin(), s_Streams->end());
    for (WebStream* stream : streams)
        stream->UpdateLevels();
}

// Counts the listed streams only: one whose levels are all ready is no longer included, even if it
// is still referenced.
size_t GetLiveWebStreamCount()
{
    Mutex::AutoLock lock(s_StreamsLock);
    return s_Streams != nullptr ? s_Streams->size() : 0;
}
