#pragma once
// A forward-only stream that pulls bytes from an inner stream and delivers them deflated or
// inflated (DEFLATE, bare or in the zlib format), through two fixed 4096-byte buffers. It has
// no position or length; IsEOF turns true once the output is exhausted or the codec failed.
// A truncated or corrupt input simply ends the stream early: compare the count read with the
// size expected.
//
// Level codes (compression only): 0 smallest output (codec level 9), 1 default (6), 2 fastest
// (1), 3 stored (0), any other value the default.
#include <cstdint>
#include <memory>
#include <vector>

#include <zlib.h>

#include "Plugin/kernel/IO/Stream.h"

namespace nbprv
{
class DeflateStream : public BaseStream
{
public:
    static constexpr int kCompress = 0;
    static constexpr int kDecompress = 1;

    // Every factory returns an empty pointer when inner is empty or the codec fails to start.
    // mode 0 compresses (at level code 3), any other value decompresses.
    static std::shared_ptr<DeflateStream> Create(std::shared_ptr<IStream> inner, int mode, bool raw,
                                                 bool leaveOpen);
    static std::shared_ptr<DeflateStream> CreateCompressor(std::shared_ptr<IStream> inner, int level,
                                                           bool raw, bool leaveOpen);
    static std::shared_ptr<DeflateStream> CreateZlibCompressor(std::shared_ptr<IStream> inner, int level,
                                                               bool leaveOpen);
    static std::shared_ptr<DeflateStream> CreateRawCompressor(std::shared_ptr<IStream> inner, int level,
                                                              bool leaveOpen);
    static std::shared_ptr<DeflateStream> CreateZlibDecompressor(std::shared_ptr<IStream> inner,
                                                                 bool leaveOpen);
    static std::shared_ptr<DeflateStream> CreateRawDecompressor(std::shared_ptr<IStream> inner,
                                                                bool leaveOpen);

    // Binds the inner stream and starts the codec; false when inner is empty or the codec
    // fails. Unless leaveOpen, destroying the stream closes the inner one.
    virtual bool Initialize(std::shared_ptr<IStream> inner, int mode, int level, bool raw,
                            bool leaveOpen) = 0;
};

namespace Internal
{
class DeflateStreamImpl : public DeflateStream
{
public:
    ~DeflateStreamImpl() override;

    bool Initialize(std::shared_ptr<IStream> inner, int mode, int level, bool raw, bool leaveOpen) override;

    uint32_t Read(void* buffer, uint32_t count) override;
    bool CanRead() override { return true; }
    bool IsEOF() override { return m_Finished; }
    const char* GetName() override { return m_Inner ? m_Inner->GetName() : ""; }
    // Closes the inner stream, whatever leaveOpen says.
    void Close() override;

private:
    static constexpr uint32_t kBufferSize = 4096;

    std::shared_ptr<IStream> m_Inner;
    int m_Mode = 0;
    int m_Level = 0;
    bool m_LeaveOpen = false;
    bool m_Finished = false;
    bool m_Started = false; // the codec was initialised and must be ended
    z_stream m_Stream{};
    std::vector<uint8_t> m_Input;
    std::vector<uint8_t> m_Output;
    bool m_InputEnded = false;
    const uint8_t* m_Pending = nullptr;
    uint32_t m_PendingCount = 0;
};
} // namespace Internal
} // namespace nbprv
