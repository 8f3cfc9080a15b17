#pragma once
// A seekable stream over bytes in memory: either a buffer the stream owns and grows as it is
// written, or caller memory that it only views (fixed length; the caller keeps it alive).
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/IO/Stream.h"

namespace nbprv
{
class MemoryStream : public BaseStream
{
public:
    // Empty, owned, growable and writable.
    static std::shared_ptr<MemoryStream> Create(const char* name = nullptr);
    // With bytes and copy: a copy of the size bytes (owned). With bytes and no copy: a view of the
    // caller's bytes (not owned, fixed length). Without bytes: size zero bytes (owned).
    static std::shared_ptr<MemoryStream> Create(const void* bytes, uint32_t size, bool writable, bool copy,
                                                const char* name = nullptr);
    // size zero bytes, owned.
    static std::shared_ptr<MemoryStream> Create(uint32_t size, bool writable, const char* name = nullptr);

    // Sets the position to 0, then the contents as the factories describe; a null name is "".
    virtual void Initialize(const void* bytes, uint32_t size, bool writable, bool copy, const char* name) = 0;
};

namespace Internal
{
class MemoryStreamImpl : public MemoryStream
{
public:
    void Initialize(const void* bytes, uint32_t size, bool writable, bool copy, const char* name) override;

    const void* GetBuffer() override { return m_Data; }
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    bool Seek(int32_t offset, SeekOrigin origin) override;
    uint32_t GetPosition() override { return m_Position; }
    bool CanRead() override { return m_Position < m_Length; }
    bool CanWrite() override { return m_Writable; }
    bool CanSeek() override { return true; }
    bool SetLength(uint32_t length) override;
    uint32_t GetLength() override { return m_Length; }
    bool HasLength() override { return true; }
    const char* GetName() override { return m_Name.c_str(); }

private:
    // Resizes the owned storage to length bytes (new bytes zero) and re-points the data;
    // false when the memory cannot be had (nothing changed then).
    bool Resize(uint32_t length);

    std::vector<uint8_t> m_Storage;
    uint8_t* m_Data = nullptr;
    uint32_t m_Length = 0;
    uint32_t m_Position = 0;
    nb::string m_Name;
    bool m_Writable = false;
    bool m_Owned = true;
};
} // namespace Internal
} // namespace nbprv
