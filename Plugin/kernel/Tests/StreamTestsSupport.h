#pragma once
// Test streams for the stream, reader and writer tests: a byte store whose reads, writes and
// seeks can be limited or switched off, and which counts the calls it gets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/Stream.h"

namespace nbtest
{
class ScriptedStream : public nbprv::BaseStream
{
public:
    explicit ScriptedStream(std::string bytes = {}, std::string name = "scripted")
        : data(std::move(bytes)), m_Name(std::move(name))
    {
    }

    uint32_t Read(void* buffer, uint32_t count) override
    {
        ++readCalls;
        if (!readable)
            return 0;
        const uint32_t available = static_cast<uint32_t>(data.size()) - position;
        const uint32_t n = std::min({count, available, maxRead});
        if (n > 0)
            std::memcpy(buffer, data.data() + position, n);
        position += n;
        return n;
    }
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        const uint32_t n = std::min(count, capacity > position ? capacity - position : 0u);
        if (position + n > data.size())
            data.resize(position + n);
        if (n > 0)
            std::memcpy(data.data() + position, buffer, n);
        position += n;
        return n;
    }
    bool Seek(int32_t offset, nbprv::SeekOrigin origin) override
    {
        ++seekCalls;
        if (!seekable)
            return false;
        const int64_t base = origin == nbprv::SeekOrigin::Begin     ? 0
                             : origin == nbprv::SeekOrigin::Current ? position
                                                                    : static_cast<int64_t>(data.size());
        const int64_t target = base + offset;
        if (target < 0 || target > static_cast<int64_t>(data.size()))
            return false;
        position = static_cast<uint32_t>(target);
        return true;
    }
    uint32_t GetPosition() override { return position; }
    bool CanRead() override { return readable && position < data.size(); }
    bool CanWrite() override { return writable; }
    bool CanSeek() override { return seekable; }
    uint32_t GetLength() override { return static_cast<uint32_t>(data.size()); }
    bool HasLength() override { return hasLength; }
    const char* GetName() override { return m_Name.c_str(); }
    void Close() override { ++closeCalls; }

    std::string data;
    uint32_t position = 0;
    uint32_t capacity = UINT32_MAX; // writes stop at this position
    uint32_t maxRead = UINT32_MAX;  // no single read delivers more
    bool readable = true;
    bool writable = true;
    bool seekable = true;
    bool hasLength = true;
    int readCalls = 0;
    int seekCalls = 0;
    int closeCalls = 0;

private:
    std::string m_Name;
};
} // namespace nbtest
