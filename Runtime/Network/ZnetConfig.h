#pragma once
// The transport's configuration records: the transport-wide GlobalConfig, the per-connection
// ConnectionConfig with its channel list, the per-host HostTopology and the simulator
// record that is only stored. Scripts fill them before they start the transport or add a
// host; a host compiles its own frozen copy (CompiledHostTopology) when it is created, so
// later changes never reach a running host. Any thread may use a record it owns; the
// records themselves take no lock.

#include <cstdint>
#include <vector>

enum
{
    kZnetMinPacketSize = 28, // UDP (8) and IPv4 (20) headers
    kZnetMaxChannels = 255,
    kZnetMaxSpecialConfigs = 65535,
    kZnetDefaultMinUpdateTimeout = 10
};

enum ZnetQosFlags : uint8_t
{
    kQosFlagReliable = 1,
    kQosFlagFragmented = 2,
    kQosFlagLatestOnly = 4,
    kQosFlagSequenced = 8,
    kQosFlagAllCost = 16
};

// A channel's behaviour: its flags and the size of the message header it needs on the wire.
struct QosDescriptor
{
    uint8_t flags;
    uint8_t headerSize;
};

// Logs the formatted text with the log mode (1 error, 4 plain log, 512 warning).
void ZnetLog(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The descriptor of QoS type 0-8; a larger type logs "wrong qos type" and answers type 0.
QosDescriptor GetQosDescriptor(uint8_t qosType);

struct GlobalConfig
{
    uint32_t m_ThreadAwakeTimeout = 10;
    uint8_t m_ReactorModel = 0;
    uint16_t m_ReactorMaximumReceivedMessages = 1024;
    uint16_t m_ReactorMaximumSentMessages = 1024;
    uint16_t m_MaxPacketSize = 2000;

    void InitThreadAwakeTimeout(uint32_t value) { m_ThreadAwakeTimeout = value; }
    void InitReactorModel(uint8_t value) { m_ReactorModel = value; }
    void InitReactorMaximumReceivedMessages(uint16_t value) { m_ReactorMaximumReceivedMessages = value; }
    void InitReactorMaximumSentMessages(uint16_t value) { m_ReactorMaximumSentMessages = value; }
    void InitMaxPacketSize(uint16_t value) { m_MaxPacketSize = value; }
    // Models above 2 behave as model 0.
    uint8_t GetReactorModel() const { return m_ReactorModel > 2 ? 0 : m_ReactorModel; }
};

// The scalar fields of a connection configuration, shared by the editable and the compiled
// forms (copied verbatim between them).
struct ConnectionConfigScalars
{
    uint16_t m_PacketSize = 1500;
    uint16_t m_FragmentSize = 500;
    uint32_t m_ResendTimeout = 1200;
    uint32_t m_DisconnectTimeout = 2000;
    uint32_t m_ConnectTimeout = 2000;
    uint32_t m_MinUpdateTimeout = 10;
    uint32_t m_PingTimeout = 500;
    uint32_t m_ReducedPingTimeout = 100;
    uint32_t m_RelayConnectInterval = 5000;
    uint32_t m_RelayKeepAliveInterval = 5000;
    uint32_t m_AllCostTimeout = 20;
    uint32_t m_AckMode = 0;
    bool m_IsAcksLong = false;
    uint8_t m_NetworkDropThreshold = 5;
    uint8_t m_OverflowDropThreshold = 5;
    uint8_t m_MaxConnectionAttempt = 10;
    uint32_t m_AckDelay = 33;
    uint16_t m_MaxCombinedReliableMessageSize = 100;
    uint16_t m_MaxCombinedReliableMessageCount = 10;
    uint16_t m_MaxSentMessageQueueSize = 1024;

    // Copies every scalar; a zero m_MinUpdateTimeout in the copy logs once per copy and
    // becomes 10 ms.
    void CopyScalarsFrom(const ConnectionConfigScalars& other);
};

class ConnectionConfig : public ConnectionConfigScalars
{
public:
    ConnectionConfig() = default;
    // A copy as a topology takes it: scalars (with the update time-out fix-up), channels,
    // then the acknowledgement flag applied again.
    ConnectionConfig(const ConnectionConfig& other);
    ConnectionConfig& operator=(const ConnectionConfig& other);

    // Refuses (logged, field unchanged) a size below kZnetMinPacketSize.
    bool SetPacketSize(uint16_t value);
    void SetFragmentSize(uint16_t value) { m_FragmentSize = value; }
    void SetResendTimeout(uint32_t value) { m_ResendTimeout = value; }
    void SetDisconnectTimeout(uint32_t value) { m_DisconnectTimeout = value; }
    void SetConnectTimeout(uint32_t value) { m_ConnectTimeout = value; }
    void SetMinUpdateTimeout(uint32_t value) { m_MinUpdateTimeout = value; }
    void SetPingTimeout(uint32_t value) { m_PingTimeout = value; }
    void SetReducedPingTimeout(uint32_t value) { m_ReducedPingTimeout = value; }
    void SetAllCostTimeout(uint32_t value) { m_AllCostTimeout = value; }
    void SetNetworkDropThreshold(uint8_t value) { m_NetworkDropThreshold = value; }
    void SetOverflowDropThreshold(uint8_t value) { m_OverflowDropThreshold = value; }
    void SetMaxConnectionAttempt(uint8_t value) { m_MaxConnectionAttempt = value; }
    void SetAckDelay(uint32_t value) { m_AckDelay = value; }
    void SetMaxCombinedReliableMessageSize(uint16_t value) { m_MaxCombinedReliableMessageSize = value; }
    void SetMaxCombinedReliableMessageCount(uint16_t value) { m_MaxCombinedReliableMessageCount = value; }
    void SetMaxSentMessageQueueSize(uint16_t value) { m_MaxSentMessageQueueSize = value; }
    // Stores the flag; with it set, any reliable channel raises m_AckMode to 2 (clearing the
    // flag later does not lower it).
    void SetIsAcksLong(bool value);

    // Appends a channel and answers its ID; refused (logged, 0) once 255 channels exist.
    uint8_t AddChannel(uint8_t qosType);
    // The type of a channel; an index out of range logs and answers 0.
    uint8_t GetChannel(uint8_t index) const;
    uint8_t GetChannelCount() const { return static_cast<uint8_t>(m_Channels.size()); }
    const std::vector<uint8_t>& GetChannels() const { return m_Channels; }

private:
    std::vector<uint8_t> m_Channels;
};

class HostTopology
{
public:
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);

    // Appends a copy and answers its ID (1 for the first); 0 when 65535 exist already.
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);

    uint16_t m_MaxDefaultConnections;
    uint16_t m_ReceivedPoolSize = 1024;
    uint16_t m_SentMessagePoolSize = 1024;
    float m_MessagePoolSizeGrowthFactor = 0.75f;
    ConnectionConfig m_DefaultConfig;
    std::vector<ConnectionConfig> m_SpecialConfigs;
};

// Stored for scripts; nothing reads it (a connect with a simulator is refused).
struct ConnectionSimulatorConfig
{
    int32_t m_MinOutgoingDelay = 0;
    int32_t m_MaxOutgoingDelay = 0;
    int32_t m_MinIncomingDelay = 0;
    int32_t m_MaxIncomingDelay = 0;
    float m_PacketLossPercentage = 0.0f;
};

struct CompiledConnectionConfig : ConnectionConfigScalars
{
    std::vector<uint8_t> m_ChannelTypes;
    uint8_t m_ChannelCount = 0;
    uint32_t m_ChannelChecksum = 0;
    uint32_t m_MaxTimeout = 0;
};

struct CompiledHostTopology
{
    uint16_t m_MaxDefaultConnections = 0;
    uint16_t m_ReceivedPoolSize = 0;
    uint16_t m_SentMessagePoolSize = 0;
    float m_MessagePoolSizeGrowthFactor = 0.0f;
    CompiledConnectionConfig m_DefaultConfig;
    uint16_t m_SpecialConfigCount = 0;
    std::vector<CompiledConnectionConfig> m_SpecialConfigs;
    uint32_t m_MaxTimeout = 0;
    uint16_t m_MaxPacketSize = 0;
    uint16_t m_ConnectionCount = 0; // slot 0 is never used: IDs are 1 to count - 1
    uint32_t m_ChannelCount = 0;
    uint16_t m_MinUpdateTimeout = 0;

    // Connection IDs 1 to N use the special configurations in order, the rest the default.
    const CompiledConnectionConfig& ConfigFor(uint16_t connectionId) const;
};

// The CRC-32 that two peers compare when they connect: channel types, then the sizes and
// time-outs most significant byte first, then the acknowledgement mode and flag.
uint32_t ComputeChannelChecksum(const ConnectionConfigScalars& scalars, const std::vector<uint8_t>& channels);
CompiledConnectionConfig CompileConnectionConfig(const ConnectionConfig& config);
CompiledHostTopology CompileHostTopology(const HostTopology& topology);
