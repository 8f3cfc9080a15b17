#pragma once
// Upload and download handlers of web requests (WebRequest.h): the request reads its body
// from an UploadHandler and hands the response body to a DownloadHandler. Both are reference
// counted (the script wrapper holds the first reference; attaching to a request adds one) and
// keep the GC handle of their script object. The transfer job calls Read, OnReceiveData,
// OnCompleteContent, OnAbort, OnBeforeTransfer and HasPendingData on its worker thread; the
// main thread creates, binds, destroys and reads them. Only the script handler (in the
// player's bindings) synchronises the two sides; the others are read after the request ended.
// This header holds the bases, the raw upload handler and the buffer download handler; the
// texture, script and asset-bundle handlers live with the modules they need.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h" // ScriptingGCHandle

#include <atomic>
#include <cstdint>
#include <string>

struct MonoObject;

class UploadHandler
{
public:
    void Retain() { m_RefCount.fetch_add(1); }
    // At 0 destroys the handler and frees it under kMemWebRequest.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(MonoObject*) {}
    virtual void Rewind() = 0;
    // Up to size * count bytes into buffer: the count copied, 0 at the end, -1 on failure.
    virtual int Read(void* buffer, size_t size, size_t count) = 0;
    virtual uint32_t GetRemainingBytes() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetUploadedBytes() = 0;
    virtual float GetProgress() = 0;

    const std::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const std::string& type) { m_ContentType = type; }
    ScriptingGCHandle GetGCHandle() const { return m_GCHandle; }
    void SetGCHandle(ScriptingGCHandle handle) { m_GCHandle = handle; }

protected:
    UploadHandler() = default;
    virtual ~UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

private:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingGCHandle m_GCHandle = 0;
    std::string m_ContentType;
};

// A byte payload, copied at creation (16-byte aligned under kMemWebRequest).
class UploadHandlerRaw : public UploadHandler
{
public:
    // A copy of `length` bytes; null or 0 bytes make a handler without payload.
    static UploadHandlerRaw* Create(const uint8_t* data, uint32_t length);

    void Rewind() override { m_Position = 0; }
    int Read(void* buffer, size_t size, size_t count) override;
    uint32_t GetRemainingBytes() override { return m_Position < m_Size ? m_Size - m_Position : 0; }
    const uint8_t* GetData() override { return m_Payload; }
    uint32_t GetUploadedBytes() override { return m_Position; }
    float GetProgress() override { return m_Size == 0 ? 1.0f : float(m_Position) / float(m_Size); }

private:
    UploadHandlerRaw(const uint8_t* data, uint32_t length);
    ~UploadHandlerRaw() override;

    uint8_t* m_Payload = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

class DownloadHandler
{
public:
    void Retain() { m_RefCount.fetch_add(1); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(MonoObject*) {}
    // Job thread: the bytes accepted (fewer than `length` ends the transfer with error 11, or
    // with error 13 when the handler could not get the memory for them: RanOutOfMemory).
    virtual size_t OnReceiveData(const uint8_t* bytes, size_t length) = 0;
    virtual void OnReceiveContentLength(uint32_t length) = 0;
    virtual void OnCompleteContent() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetContentLength() = 0;
    virtual uint32_t GetDataSize() = 0;
    virtual float GetProgress() = 0;
    // Job thread, before any transfer: a WebError; 1 means the handler has the result already.
    virtual int OnBeforeTransfer() { return 0; }
    virtual void OnAbort() {}
    // Job thread: true while the main thread has not consumed what was received.
    virtual bool HasPendingData() { return false; }

    bool IsDone() const { return m_Done.load(); }
    uint32_t GetReceivedBytes() const { return m_ReceivedBytes.load(); }
    // True once a refused write was for want of memory.
    bool RanOutOfMemory() const { return m_OutOfMemory.load(); }
    ScriptingGCHandle GetGCHandle() const { return m_GCHandle; }
    void SetGCHandle(ScriptingGCHandle handle) { m_GCHandle = handle; }

protected:
    DownloadHandler() = default;
    virtual ~DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    void SetDone() { m_Done.store(true); }
    void AddReceivedBytes(uint32_t count) { m_ReceivedBytes.fetch_add(count); }
    void SetOutOfMemory() { m_OutOfMemory.store(true); }

private:
    ScriptingGCHandle m_GCHandle = 0;
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint32_t> m_ReceivedBytes{0};
    std::atomic<bool> m_OutOfMemory{false};
};

// The body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static DownloadHandlerBuffer* Create();

    size_t OnReceiveData(const uint8_t* bytes, size_t length) override;
    // Reserves the buffer for an announced length (capped at kMaxReservation, so a server's
    // claim cannot make the player reserve gigabytes before any byte arrived).
    void OnReceiveContentLength(uint32_t length) override;
    void OnCompleteContent() override { SetDone(); }
    const uint8_t* GetData() override { return m_Buffer.data(); }
    uint32_t GetContentLength() override { return uint32_t(m_Buffer.capacity()); }
    uint32_t GetDataSize() override { return uint32_t(m_Buffer.size()); }
    float GetProgress() override;

    static constexpr uint32_t kMaxReservation = 64u * 1024u * 1024u;

protected:
    DownloadHandlerBuffer();
    ~DownloadHandlerBuffer() override = default;
    // Grows the buffer to hold at least `capacity` bytes, keeping its contents; false (the
    // buffer as it was) when the memory cannot be had.
    virtual bool ReserveBuffer(size_t capacity) { return m_Buffer.try_reserve(capacity); }

    dynamic_array<uint8_t> m_Buffer;
};
