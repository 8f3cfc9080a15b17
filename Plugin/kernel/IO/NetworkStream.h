#pragma once
// A forward-only stream over a connected socket: reads receive, writes send. It has no position
// or length; IsEOF is true once the socket is no longer connected. A read or write that fails
// (receive or send failure, connection reset) closes the socket, and so does a read that finds
// the connection closed by the peer; would-block results leave it open.
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Network/Socket.h"

namespace nbprv
{
class NetworkStream : public BaseStream
{
public:
    // Empty when the socket is empty or not connected, or when mode is 3 (append). mode takes
    // the FileMode values: 0 read, 1 write, 2 read and write. A null name gives "".
    static std::shared_ptr<NetworkStream> Create(std::shared_ptr<ISocket> socket, int mode, const char* name);
    // Read and write.
    static std::shared_ptr<NetworkStream> Create(std::shared_ptr<ISocket> socket, const char* name);

    virtual std::shared_ptr<ISocket> GetSocket() = 0;
};

namespace Internal
{
class NetworkStreamImpl : public NetworkStream
{
public:
    NetworkStreamImpl(std::shared_ptr<ISocket> socket, int mode, const char* name);

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Close() override { m_Socket->Close(); }
    bool CanRead() override { return m_Mode == 0 || m_Mode == 2; }
    bool CanWrite() override { return m_Mode == 1 || m_Mode == 2 || m_Mode == 3; }
    bool IsEOF() override { return m_Socket->GetState() != SocketState::Connected; }
    const char* GetName() override { return m_Name.c_str(); }
    std::shared_ptr<ISocket> GetSocket() override { return m_Socket; }

private:
    // Closes the socket after a failed operation or an orderly shutdown by the peer.
    void AfterOperation(int result, bool receiving);

    nb::string m_Name;
    std::shared_ptr<ISocket> m_Socket;
    int m_Mode = 2;
};
} // namespace Internal
} // namespace nbprv
