#pragma once
// The peer-to-peer kit of the legacy networking layer: a UDP peer (IPv4) that connects to other
// peers with a password and a connection limit, sends unreliable-sequenced and reliable-ordered
// messages, carries remote procedure calls by name, pings, and opens NAT paths through a
// facilitator. Messages travel in bit streams: bits most significant first, multi-byte numbers
// big-endian.
//
// A peer runs one network thread of its own behind its socket; its calls are safe from one
// caller thread (the game's main thread). Packets that reach the caller come from Receive() and
// go back with DeallocatePacket(). The first byte of a packet's data is its message identifier;
// identifiers below kIDUserPacket are the kit's own, kIDTimestamp first means 8 bytes of the
// sender's clock follow and the real identifier comes after them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PeerKit
{
// ---- message identifiers -----------------------------------------------------------------
// Kit messages that reach the caller.
constexpr std::uint8_t kIDConnectedPing = 0;              // internal keep-alive, never delivered
constexpr std::uint8_t kIDInternalPing = 1;               // internal, never delivered
constexpr std::uint8_t kIDRPC = 11;                       // a remote call: hand it to HandleRPCPacket
constexpr std::uint8_t kIDConnectionRequestAccepted = 14; // our connection request was accepted
constexpr std::uint8_t kIDConnectionAttemptFailed = 15;   // no answer to our connection request
constexpr std::uint8_t kIDAlreadyConnected = 16;          // the remote system sees us connected already
constexpr std::uint8_t kIDNewIncomingConnection = 17;     // a remote system connected to us
constexpr std::uint8_t kIDNoFreeIncomingConnections = 18; // the remote system is full
constexpr std::uint8_t kIDDisconnectionNotification = 19; // the remote system closed the connection
constexpr std::uint8_t kIDConnectionLost = 20;            // the remote system stopped answering
constexpr std::uint8_t kIDRSAPublicKeyMismatch = 21;      // secure connection: keys do not match
constexpr std::uint8_t kIDConnectionBanned = 22;          // the remote system banned us
constexpr std::uint8_t kIDInvalidPassword = 23;           // the remote system's password differs
constexpr std::uint8_t kIDModifiedPacket = 26;            // a packet failed its check in transit
constexpr std::uint8_t kIDTimestamp = 27;                 // 8 bytes of sender time, then the identifier
constexpr std::uint8_t kIDPong = 28;                      // answer to an unconnected ping
// NAT punch-through results (the GUID of the target follows the identifier).
constexpr std::uint8_t kIDNatTargetNotConnected = 69;
constexpr std::uint8_t kIDNatTargetUnresponsive = 70;
constexpr std::uint8_t kIDNatConnectionToTargetLost = 71;
constexpr std::uint8_t kIDNatAlreadyInProgress = 72;
constexpr std::uint8_t kIDNatPunchthroughFailed = 73; // then 1 bit: we started; the packet's guid: the target
constexpr std::uint8_t kIDNatPunchthroughSucceeded = 74; // then 1 byte: 1 when we asked
// Database plug-in messages (written and read by the master-server client).
constexpr std::uint8_t kIDDatabaseQueryRequest = 75;
constexpr std::uint8_t kIDDatabaseUpdateRow = 76;
constexpr std::uint8_t kIDDatabaseRemoveRow = 77;
constexpr std::uint8_t kIDDatabaseQueryReply = 78;
constexpr std::uint8_t kIDDatabaseUnknownTable = 79;
constexpr std::uint8_t kIDDatabaseIncorrectPassword = 80;
// NAT punch-through between client and facilitator (kept by the plug-ins).
constexpr std::uint8_t kIDNatPunchthroughRequest = 64; // client -> facilitator: GUID of the target
constexpr std::uint8_t kIDNatConnectAtTime = 65; // facilitator -> both: GUID, address, we asked (8 bits)
constexpr std::uint8_t kIDNatPunch = 66;         // out of band between the two: sender GUID, target GUID
constexpr std::uint8_t kIDNatPunchAnswer = 67;   // out of band: the punch arrived
// NAT-type detection: request to the detection server, and its answer (one byte, kNatType...).
constexpr std::uint8_t kIDNatTypeDetectionRequest = 105;
constexpr std::uint8_t kIDNatTypeDetectionResult = 108;
// Identifiers from here on belong to the program.
constexpr std::uint8_t kIDUserPacket = 127;
// RPC through a relay proxy: 133, the final receiver's system address, then the RPC message.
constexpr std::uint8_t kIDRelayedRPC = 133;

// NAT types reported by kIDNatTypeDetectionResult.
constexpr std::uint8_t kNatTypeNone = 0;
constexpr std::uint8_t kNatTypeFullCone = 1;
constexpr std::uint8_t kNatTypeAddressRestricted = 2;
constexpr std::uint8_t kNatTypePortRestricted = 3;
constexpr std::uint8_t kNatTypeSymmetric = 4;
constexpr std::uint8_t kNatTypeUnknown = 5;

enum PacketPriority : int
{
    kSystemPriority = 0,
    kHighPriority = 1,
    kMediumPriority = 2,
    kLowPriority = 3,
};

enum PacketReliability : int
{
    kUnreliable = 0,
    kUnreliableSequenced = 1, // newer only: an older datagram arriving late is dropped
    kReliable = 2,            // resent until acknowledged, any order
    kReliableOrdered = 3,     // resent until acknowledged, delivered in send order per channel
    kReliableSequenced = 4,   // resent until acknowledged, older ones dropped
};

constexpr int kDefaultThreadPriority = -99999;
constexpr int kNumberOfOrderingChannels = 32;
// Longest password kept by SetIncomingPassword and sent by Connect.
constexpr int kMaxPasswordLength = 255;
// Bytes of a secured peer's public key.
constexpr std::size_t kSecurityKeyBytes = 32;
// Peer::SetMemoryLimits' default for each of its limits.
constexpr std::size_t kDefaultMemoryLimitBytes = 16u << 20;
// Its default for what all connections together hold waiting for earlier messages.
constexpr std::size_t kDefaultHeldCeilingBytes = 2 * kDefaultMemoryLimitBytes;
// What a message counts against those limits: the memory it holds, heap headers and records
// included (a one-byte message holds about a hundred bytes), not only its data. Unread: a packet
// waiting for Receive; held: a message waiting for an earlier one of its ordering channel.
std::size_t QueuedPacketCost(std::size_t dataBytes);
std::size_t HeldMessageCost(std::size_t payloadBytes);

// ---- clock -------------------------------------------------------------------------------
// Milliseconds of a monotonic clock, the kit's time stamps.
std::uint64_t GetTime();

// ---- addresses ---------------------------------------------------------------------------
struct SystemAddress
{
    std::uint32_t binaryAddress = 0xFFFFFFFFu; // IPv4 address, network byte order
    std::uint16_t port = 0xFFFF;               // host byte order

    SystemAddress() = default;
    SystemAddress(std::uint32_t binaryNetworkOrder, std::uint16_t hostPort)
        : binaryAddress(binaryNetworkOrder), port(hostPort)
    {
    }
    // "a.b.c.d" or a host name (first IPv4 address); unassigned on failure.
    SystemAddress(const char* host, std::uint16_t hostPort);

    // "a.b.c.d:port" (withPort) or "a.b.c.d"; "UNASSIGNED_SYSTEM_ADDRESS" when unassigned.
    std::string ToString(bool withPort = true) const;
    // Sets the IP from dotted text or a host name (first IPv4 address) and keeps the port; a
    // text "a.b.c.d:port" also sets the port. False (address unchanged) when nothing resolves.
    bool SetBinaryAddress(const char* text);
    // Parses "a.b.c.d", "a.b.c.d:port" or "UNASSIGNED_SYSTEM_ADDRESS"; false on anything else.
    bool FromString(const char* text);
    bool IsUnassigned() const;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress < other.binaryAddress ||
               (binaryAddress == other.binaryAddress && port < other.port);
    }
};

extern const SystemAddress kUnassignedSystemAddress;

// The 64-bit identity of a peer, chosen at random when the peer is made.
struct PeerGUID
{
    std::uint64_t g = ~std::uint64_t(0);

    // Decimal digits; "UNASSIGNED_RAKNET_GUID" when unassigned.
    std::string ToString() const;
    // Accepts the forms ToString writes; false (unchanged) otherwise.
    bool FromString(const char* text);
    bool IsUnassigned() const { return g == ~std::uint64_t(0); }

    bool operator==(const PeerGUID& other) const { return g == other.g; }
    bool operator!=(const PeerGUID& other) const { return g != other.g; }
    bool operator<(const PeerGUID& other) const { return g < other.g; }
};

extern const PeerGUID kUnassignedGUID;

// First IPv4 address of a host name (or dotted text) as dotted text; empty when none.
std::string ResolveHostName(const char* host);

// ---- bit stream --------------------------------------------------------------------------
// Bits are packed from the most significant bit of each byte. Numbers of 16, 32 and 64 bits
// (integers, floats as their IEEE pattern, doubles) are written big-endian. Reads fail (return
// false, stream position unchanged) when fewer bits are left than asked for.
class BitStream
{
public:
    BitStream();
    explicit BitStream(std::size_t initialBytes);
    // A stream over `length` bytes, read from the start; `copy` false keeps the caller's buffer
    // (which must outlive the stream and is never written).
    BitStream(const std::uint8_t* data, std::size_t length, bool copy);
    BitStream(const BitStream& other);
    BitStream& operator=(const BitStream& other);
    ~BitStream();

    // Empties the stream (both positions to 0).
    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_WriteOffset = 0; }

    // n bits from `input`: whole bytes first, then the low (n % 8) bits of the last byte
    // (rightAligned) or its high bits (not rightAligned). Each byte most significant bit first.
    void WriteBits(const std::uint8_t* input, std::size_t numberOfBits, bool rightAligned = true);
    bool ReadBits(std::uint8_t* output, std::size_t numberOfBits, bool alignBitsToRight = true);

    void Write0();
    void Write1();
    void Write(bool value);
    void Write(std::uint8_t value);
    void Write(std::int8_t value);
    void Write(char value) { Write(static_cast<std::uint8_t>(value)); }
    void Write(std::uint16_t value);
    void Write(std::int16_t value);
    void Write(std::uint32_t value);
    void Write(std::int32_t value);
    void Write(std::uint64_t value);
    void Write(std::int64_t value);
    void Write(float value);
    void Write(double value);
    // The 48-bit wire form: the four address bytes in network order, each inverted, then the
    // port big-endian.
    void Write(const SystemAddress& address);
    // The GUID as a big-endian 64-bit number.
    void Write(const PeerGUID& guid);
    // Byte copies (bit-packed at the write position).
    void Write(const char* bytes, std::size_t count)
    {
        WriteBits(reinterpret_cast<const std::uint8_t*>(bytes), count * 8);
    }
    void Write(const std::uint8_t* bytes, std::size_t count) { WriteBits(bytes, count * 8); }
    // The bits of `other` from its start to its write position.
    void Write(const BitStream& other);
    // The next `numberOfBits` unread bits of `other` (its read position advances); false when
    // it has fewer.
    bool Write(BitStream& other, std::size_t numberOfBits);

    bool Read(bool& value);
    bool Read(std::uint8_t& value);
    bool Read(std::int8_t& value);
    bool Read(char& value);
    bool Read(std::uint16_t& value);
    bool Read(std::int16_t& value);
    bool Read(std::uint32_t& value);
    bool Read(std::int32_t& value);
    bool Read(std::uint64_t& value);
    bool Read(std::int64_t& value);
    bool Read(float& value);
    bool Read(double& value);
    bool Read(SystemAddress& address);
    bool Read(PeerGUID& guid);
    bool Read(char* bytes, std::size_t count)
    {
        return ReadBits(reinterpret_cast<std::uint8_t*>(bytes), count * 8);
    }
    bool Read(std::uint8_t* bytes, std::size_t count) { return ReadBits(bytes, count * 8); }

    // Byte-aligned forms: pad the write position / skip the read position to a byte boundary.
    void AlignWriteToByteBoundary();
    void AlignReadToByteBoundary();
    void WriteAlignedBytes(const std::uint8_t* bytes, std::size_t count);
    bool ReadAlignedBytes(std::uint8_t* bytes, std::size_t count);

    // Skips unread bits; false (nothing skipped) when fewer are left.
    bool IgnoreBits(std::size_t numberOfBits);
    bool IgnoreBytes(std::size_t numberOfBytes) { return IgnoreBits(numberOfBytes * 8); }

    std::size_t GetNumberOfBitsUsed() const { return m_WriteOffset; }
    std::size_t GetWriteOffset() const { return m_WriteOffset; }
    std::size_t GetNumberOfBytesUsed() const { return (m_WriteOffset + 7) / 8; }
    std::size_t GetReadOffset() const { return m_ReadOffset; }
    // Moves the read position; clamped to the bits written.
    void SetReadOffset(std::size_t bitOffset);
    // Moves the write position (the stream grows when it lies beyond the end).
    void SetWriteOffset(std::size_t bitOffset);
    std::size_t GetNumberOfUnreadBits() const
    {
        return m_WriteOffset > m_ReadOffset ? m_WriteOffset - m_ReadOffset : 0;
    }
    const std::uint8_t* GetData() const { return m_Data; }
    std::uint8_t* GetData();

private:
    void Reserve(std::size_t bits);

    std::uint8_t* m_Data = nullptr;
    std::size_t m_CapacityBytes = 0;
    std::size_t m_WriteOffset = 0; // bits
    std::size_t m_ReadOffset = 0;  // bits
    bool m_Owned = true;
    std::vector<std::uint8_t> m_Storage;
};

// ---- string compressor -------------------------------------------------------------------
// Texts in bit streams: a 16-bit character count, then 8 bits per character. Encode writes at most
// `maxCharacters` characters of the text (the rest is dropped); Decode reads one encoded text, keeps at most
// `maxCharacters` characters of it and fails (stream position unchanged) on a stream that ends early.
class StringCompressor
{
public:
    static constexpr std::uint32_t kDefaultMaxCharacters = 4096;
    static void EncodeString(const char* text, std::uint32_t maxCharacters, BitStream& output);
    static void EncodeString(const std::string& text, std::uint32_t maxCharacters, BitStream& output)
    {
        EncodeString(text.c_str(), maxCharacters, output, text.size());
    }
    static bool DecodeString(std::string& text, std::uint32_t maxCharacters, BitStream& input);
    // Into a character buffer of `bufferSize` bytes (at most bufferSize - 1 characters kept,
    // always terminated).
    static bool DecodeString(char* buffer, std::uint32_t bufferSize, BitStream& input);

private:
    static void EncodeString(const char* text, std::uint32_t maxCharacters, BitStream& output,
                             std::size_t length);
};

// ---- packets and remote calls ------------------------------------------------------------
struct Packet
{
    SystemAddress systemAddress; // the sender
    PeerGUID guid;               // the sender's GUID
    std::uint32_t length = 0;    // bytes of data
    std::uint32_t bitSize = 0;
    std::uint8_t* data = nullptr; // first byte: the message identifier
};

class Peer;

// What a remote-call receiver gets.
struct RPCParameters
{
    const std::uint8_t* input = nullptr; // the call's parameter bits (null when none)
    std::uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    Peer* recipient = nullptr;
    std::uint64_t remoteTimestamp = 0; // the sender's clock when it sent the call (0: none sent)
    const char* functionName = nullptr;
};

using RPCFunction = void (*)(RPCParameters* parameters);

// ---- plug-ins ----------------------------------------------------------------------------
enum PluginReceiveResult : int
{
    kPluginContinue = 0,       // the packet goes on to other plug-ins and to Receive
    kPluginStopProcessing = 1, // the plug-in kept the packet; it is released by the kit
};

// Extends a peer: sees every incoming packet before the caller does and is updated on every
// Receive. Called on the caller's thread only.
class PluginInterface
{
public:
    // A plug-in destroyed while attached detaches itself, so its peer keeps no dangling entry.
    virtual ~PluginInterface();
    virtual void OnAttach() {}
    virtual void OnDetach() {}
    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet* /*packet*/) { return kPluginContinue; }
    // A connection ended (closed, lost or refused).
    virtual void OnClosedConnection(const SystemAddress& /*address*/, PeerGUID /*guid*/) {}
    Peer* GetPeer() const { return m_Peer; }

private:
    friend class Peer;
    Peer* m_Peer = nullptr;
};

// Opens a NAT path to a peer known by its GUID through a facilitator both are connected to.
// Results arrive as packets: kIDNatTargetNotConnected, kIDNatConnectionToTargetLost (GUID of
// the target after the identifier), kIDNatPunchthroughFailed (one bit after the identifier:
// we started the attempt; the packet's guid is the target), kIDNatPunchthroughSucceeded
// (byte 1: 1 when we asked; the packet's sender is the target's address, its guid the target).
class NatPunchthroughClient : public PluginInterface
{
public:
    NatPunchthroughClient();
    ~NatPunchthroughClient() override;
    // False when not attached or the destination is unassigned. Without a connection to the
    // facilitator the attempt fails at once (kIDNatPunchthroughFailed).
    bool OpenNAT(PeerGUID destination, const SystemAddress& facilitator);
    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;
    void OnClosedConnection(const SystemAddress& address, PeerGUID guid) override;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

// The facilitator side of NatPunchthroughClient: introduces two peers connected to it to each
// other so that both send datagrams to the other's public address at the same time.
class NatPunchthroughServer : public PluginInterface
{
public:
    PluginReceiveResult OnReceive(Packet* packet) override;
};

// Asks a detection server for this peer's NAT type; the answer is a kIDNatTypeDetectionResult
// packet (its byte 1 the type).
class NatTypeDetectionClient : public PluginInterface
{
public:
    // False when not attached or not connected to the server.
    bool DetectNATType(const SystemAddress& server);
};

// ---- the peer ----------------------------------------------------------------------------
// Datagrams of the secured connections since the peer was made.
struct SecurityStatistics
{
    std::uint64_t sealed = 0;   // sent sealed
    std::uint64_t opened = 0;   // arrived and opened
    std::uint64_t tampered = 0; // dropped: damaged, forged, truncated, or plain on a secured connection
    std::uint64_t replayed = 0; // dropped: authentic but arrived before
};

struct SocketDescriptor
{
    std::uint16_t port = 0;  // 0: any free port
    std::string hostAddress; // empty: any local address
    SocketDescriptor() = default;
    SocketDescriptor(std::uint16_t p, const char* host) : port(p), hostAddress(host ? host : "") {}
};

class Peer
{
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Opens the socket (the first descriptor; IPv4 UDP, non-blocking) and starts the network
    // thread, which takes datagrams as they arrive and runs its timers every `threadSleepMs`
    // (at least 10 ms). False when the port cannot be bound; true without a change when the peer
    // runs already. The thread priority is not used.
    bool Startup(unsigned maxConnections, int threadSleepMs, const SocketDescriptor* descriptors,
                 unsigned descriptorCount, int threadPriority = kDefaultThreadPriority);
    // Closes every connection (each told with a disconnection notice, waiting up to
    // `blockDurationMs` for the notices to be acknowledged), then the socket and the thread.
    void Shutdown(unsigned blockDurationMs, std::uint8_t orderingChannel = 0,
                  PacketPriority priority = kLowPriority);
    bool IsActive() const;

    // Secure connections. InitializeSecurity makes this peer's key pair and switches security on;
    // it fails while active. Both ends of a connection must share the setting: a request from a
    // peer with the other setting is answered with kIDRSAPublicKeyMismatch. A secured pair runs a
    // key exchange at connect (the password never travels in the clear) and seals every
    // datagram after it; a datagram that fails its check or comes again is dropped, counted in
    // GetSecurityStatistics, and reported as kIDModifiedPacket (at most once a second per
    // connection). Unsecured connections are unchanged.
    bool InitializeSecurity();
    // Switches security off and wipes this peer's keys.
    void DisableSecurity();
    bool IsSecure() const;
    // This peer's public key (kSecurityKeyBytes into `out`); false while security is off. A
    // secured server's key is what its clients can be given beforehand.
    bool GetPublicKey(std::uint8_t* out) const;
    // The server's public key as the game knows it (kSecurityKeyBytes; null: none, the default).
    // A secured request then never seals the password for another key: an impostor in the middle
    // that answers with its own key learns nothing, and an attempt that met only other keys ends
    // with kIDRSAPublicKeyMismatch. Without it the exchange cannot tell an impostor from the
    // server. Kept until changed (DisableSecurity does not clear it).
    void SetExpectedServerKey(const std::uint8_t* publicKey);
    bool GetExpectedServerKey(std::uint8_t* out) const;
    // True when the connection to `target` (connected or closing) seals its datagrams.
    bool IsConnectionSecured(const SystemAddress& target) const;
    SecurityStatistics GetSecurityStatistics() const;

    void SetMaximumIncomingConnections(unsigned count);
    unsigned GetMaximumIncomingConnections() const;

    // Bounds on what remote systems make this peer hold, in HeldMessageCost and QueuedPacketCost.
    // Messages waiting for an earlier one of their ordering channel: each connection's up to
    // heldBytesPerConnection, all together up to heldBytesAllConnections. Packets waiting for
    // Receive (the game's reading pace, slow while it loads a level): up to incomingQueueBytes,
    // of which each connection may hold its share (that limit over the connections there are,
    // an eighth of it at least).
    // A connection whose next message would pass its own limit or share is closed; when all
    // together would pass theirs, the connection holding the most is. A closed connection's
    // unread packets are dropped, its peer is told, it is reported as kIDConnectionLost, and a
    // warning naming the limit goes to the warning handler. The first two default to
    // kDefaultMemoryLimitBytes.
    void SetMemoryLimits(std::size_t heldBytesPerConnection, std::size_t incomingQueueBytes,
                         std::size_t heldBytesAllConnections = kDefaultHeldCeilingBytes);
    // Called from Receive, on the caller's thread, with each warning of the kit.
    void SetWarningHandler(std::function<void(const std::string& text)> handler);
    // At most kMaxPasswordLength bytes are kept.
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);
    // With `passwordData` null: *length = the password's length. Otherwise copies up to *length
    // bytes and sets *length to the bytes copied.
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) const;

    // Asks `host`:`remotePort` for a connection; tries `attemptCount` times `attemptIntervalMs`
    // apart. False at once when not active, the host does not resolve, a connection to it exists
    // or is being made, or every connection slot is taken. The answer comes later as a packet:
    // kIDConnectionRequestAccepted, kIDConnectionAttemptFailed, kIDAlreadyConnected,
    // kIDNoFreeIncomingConnections, kIDRSAPublicKeyMismatch, kIDConnectionBanned or kIDInvalidPassword.
    bool Connect(const char* host, std::uint16_t remotePort, const char* passwordData, int passwordDataLength,
                 unsigned socketIndex = 0, unsigned attemptCount = 12, unsigned attemptIntervalMs = 500,
                 unsigned timeoutMs = 0);
    // Ends the connection to `target` (a notification is sent first when asked); the remote side
    // gets kIDDisconnectionNotification, we get nothing.
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                         std::uint8_t orderingChannel = 0, PacketPriority priority = kLowPriority);
    bool IsConnected(const SystemAddress& target, bool includeInProgress = false,
                     bool includeDisconnecting = false) const;
    unsigned NumberOfConnections() const;
    // Addresses of every completed connection.
    std::vector<SystemAddress> GetConnectionList() const;

    // Sends to `target`, or with `broadcast` to every connected system except `target`.
    // False when not active, the data is empty, the target is not connected (not broadcast),
    // or the channel is out of range.
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
              std::uint8_t orderingChannel, const SystemAddress& target, bool broadcast);
    bool Send(const char* data, std::size_t length, PacketPriority priority, PacketReliability reliability,
              std::uint8_t orderingChannel, const SystemAddress& target, bool broadcast);

    // The next waiting packet (null when none); runs the plug-ins first. Give it back with
    // DeallocatePacket.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    // Remote calls by name. A receiver is called from HandleRPCPacket on the caller's thread.
    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function);
    void UnregisterAsRemoteProcedureCall(const char* name);
    // Sends a call of `name` with the bits of `parameters` (may be null). With `timestamp`,
    // the message starts with kIDTimestamp and that time. The relay form sends the call to
    // `target` (a proxy) wrapped as kIDRelayedRPC with `relayTarget`, the final receiver.
    bool RPC(const char* name, const BitStream* parameters, PacketPriority priority,
             PacketReliability reliability, std::uint8_t orderingChannel, const SystemAddress& target,
             bool broadcast, const std::uint64_t* timestamp);
    bool RPC(const char* name, const BitStream* parameters, PacketPriority priority,
             PacketReliability reliability, std::uint8_t orderingChannel, const SystemAddress& target,
             bool broadcast, const std::uint64_t* timestamp, std::uint8_t relayMarker,
             const SystemAddress& relayTarget);
    // Decodes a call packet (kIDRPC, or kIDTimestamp then kIDRPC) and runs its receiver.
    // Null on success, else a text saying what failed.
    const char* HandleRPCPacket(const std::uint8_t* data, std::size_t length, const SystemAddress& sender);

    // Unconnected ping: the answer is a kIDPong packet (its sender the host) carrying our
    // time of sending (8 bytes after the identifier).
    void Ping(const char* host, std::uint16_t remotePort, bool onlyReplyOnAcceptingConnections,
              unsigned socketIndex = 0);
    // Pings every connected system about every 5 seconds (the round trip is kept for GetLastPing).
    void SetOccasionalPing(bool doPing);
    // Last round-trip time to a connected system in milliseconds; -1 when not connected.
    int GetLastPing(const SystemAddress& target) const;
    int GetAveragePing(const SystemAddress& target) const;

    // This peer's address: for the unassigned target the local address of socket 0 (a local
    // IPv4 address of the machine and the bound port); for a connected system the address of
    // our end of that connection.
    SystemAddress GetInternalID(const SystemAddress& target = kUnassignedSystemAddress) const;
    // Our address as `target` sees it (told during the handshake); unassigned when unknown.
    // The unassigned target gives the answer of the first connection that has one.
    SystemAddress GetExternalID(const SystemAddress& target) const;
    PeerGUID GetMyGUID() const;
    // GUID of a connected system (our own for the unassigned address); kUnassignedGUID when none.
    PeerGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    // Address of a connected system by its GUID; unassigned when none.
    SystemAddress GetSystemAddressFromGuid(PeerGUID guid) const;

    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);

    // Sends raw bytes to any address over socket 0 outside any connection (plug-ins use it to
    // reach peers that are not connected yet); the receiving kit hands them to its plug-ins as
    // a packet holding the bytes as sent. False when not active or the data is empty.
    bool SendOutOfBand(const std::uint8_t* data, std::size_t length, const SystemAddress& target);

    // Adds a packet for the caller (plug-ins report their results this way).
    void PushIncomingPacket(const std::uint8_t* data, std::size_t length, const SystemAddress& sender,
                            PeerGUID guid);

    // Tests and fuzzing: handles one datagram as if it had arrived from `from` (the datagram
    // filter is not asked).
    void InjectDatagram(const SystemAddress& from, const std::uint8_t* data, std::size_t length);

    // Tests: every datagram that leaves (outgoing true) or arrives is offered to the filter
    // first; false drops it. Null removes it.
    void SetDatagramFilter(
        std::function<bool(bool outgoing, const std::uint8_t* data, std::size_t length)> filter);

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};

// The kit's factory.
Peer* CreatePeer();
void DestroyPeer(Peer* peer);

} // namespace PeerKit
