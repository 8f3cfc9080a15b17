/*
 * Turns the editable network settings into the frozen records a host runs on. CompileHostTopology
 * compiles the default and each special configuration, then folds their limits into host-wide
 * totals and extremes. Copies between the forms go through CopyScalarsFrom, which repairs a zero
 * update time-out before anything is derived from it. The QoS table supplies the channel flags
 * from which a configuration works out its acknowledgement mode, and the checksum over the
 * compiled values lets two peers detect differing settings.
 */
#include "Runtime/Network/ZnetConfig.h"

#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
// The QoS type is the index into this table, so the order of the rows carries meaning and a new
// type belongs at the end.
const QosDescriptor kQosTable[] = {
    {0, 3},                                     // 0 unreliable
    {kQosFlagFragmented, 6},                    // 1 unreliable fragmented
    {kQosFlagSequenced, 4},                     // 2 unreliable sequenced
    {kQosFlagReliable, 5},                      // 3 reliable
    {kQosFlagReliable | kQosFlagFragmented, 8}, // 4 reliable fragmented
    {kQosFlagReliable | kQosFlagSequenced, 6},  // 5 reliable sequenced
    {kQosFlagLatestOnly, 4},                    // 6 latest-only
    {kQosFlagReliable | kQosFlagLatestOnly, 6}, // 7 reliable latest-only
    {kQosFlagReliable | kQosFlagAllCost, 5},    // 8 all-cost
};

void PutBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int width)
{
    // Shifting the value makes the byte order independent of the processor: 1500 (0x05DC) with
    // width 2 appends 0x05, then 0xDC.
    for (int i = width - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
} // namespace

void ZnetLog(int mode, const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminator.
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ZELVA_LOG_AT_LINE(message, 0, mode, 0);
}

QosDescriptor GetQosDescriptor(uint8_t qosType)
{
    if (qosType >= sizeof(kQosTable) / sizeof(kQosTable[0]))
    {
        char message[96];
        snprintf(message, sizeof(message), "Error: wrong qos type: {%d} Unreliable will use instead",
                 qosType);
        ErrorString(message);
        // The stored type is not corrected: AddChannel(9) keeps 9 in the list, and each lookup of
        // it logs again and answers row 0, so it never counts as reliable.
        return kQosTable[0];
    }
    return kQosTable[qosType];
}

void ConnectionConfigScalars::CopyScalarsFrom(const ConnectionConfigScalars& other)
{
    *this = other;
    // Only the copy is repaired. The source keeps its zero and logs again when copied again, while
    // copies of the repaired record stay quiet.
    if (m_MinUpdateTimeout == 0)
    {
        ErrorString("MinUpdateTimeout should be >0. Default value 10ms will be used instead.");
        m_MinUpdateTimeout = kZnetDefaultMinUpdateTimeout;
    }
}

ConnectionConfig::ConnectionConfig(const ConnectionConfig& other)
{
    *this = other;
}

ConnectionConfig& ConnectionConfig::operator=(const ConnectionConfig& other)
{
    if (this == &other)
        return *this;
    CopyScalarsFrom(other);
    m_Channels = other.m_Channels;
    // Must follow the channel copy, because SetIsAcksLong scans m_Channels and would otherwise
    // judge the old list.
    SetIsAcksLong(other.m_IsAcksLong);
    return *this;
}

bool ConnectionConfig::SetPacketSize(uint16_t value)
{
    // The minimum itself is accepted: 28 passes and 27 is refused.
    if (value < kZnetMinPacketSize)
    {
        char message[96];
        snprintf(message, sizeof(message), "Packet size {%d} is too small, min MTU {%d}", value,
                 kZnetMinPacketSize);
        ErrorString(message);
        return false;
    }
    m_PacketSize = value;
    return true;
}

void ConnectionConfig::SetIsAcksLong(bool value)
{
    m_IsAcksLong = value;
    if (!value)
        return;
    for (uint8_t type : m_Channels)
        if (GetQosDescriptor(type).flags & kQosFlagReliable)
            m_AckMode = 2;
}

uint8_t ConnectionConfig::AddChannel(uint8_t qosType)
{
    if (m_Channels.size() >= kZnetMaxChannels)
    {
        ErrorString("exceeded channel limit, maximum allowed channels is 255");
        // The first channel also has ID 0, so only the log tells a refusal from a success.
        return 0;
    }
    m_Channels.push_back(qosType);
    // An unreliable channel leaves the mode alone. Since SetIsAcksLong rescans the list, setting
    // the flag before or after adding a reliable channel ends in mode 2 either way.
    if (GetQosDescriptor(qosType).flags & kQosFlagReliable)
        m_AckMode = m_IsAcksLong ? 2 : 1;
    return static_cast<uint8_t>(m_Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(uint8_t index) const
{
    // With no channels at all, each index is refused and the message shows -1 as the highest
    // channel.
    if (index >= m_Channels.size())
    {
        char message[112];
        snprintf(message, sizeof(message), "Channel num out of range max channel {%d} requested channel {%d}",
                 int(m_Channels.size()) - 1, index);
        ErrorString(message);
        return 0;
    }
    return m_Channels[index];
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : m_MaxDefaultConnections(maxDefaultConnections), m_DefaultConfig(defaultConfig)
{
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (m_SpecialConfigs.size() >= kZnetMaxSpecialConfigs)
    {
        ErrorString("exceeded special config limit, maximum allowed channels is 65535");
        return 0;
    }
    m_SpecialConfigs.push_back(config);
    // Taken after the append, so IDs start at 1 and 0 stays free to mean refusal.
    return static_cast<uint16_t>(m_SpecialConfigs.size());
}

const CompiledConnectionConfig& CompiledHostTopology::ConfigFor(uint16_t connectionId) const
{
    // With two special configurations, IDs 1 and 2 map to entries 0 and 1; ID 3 falls through to
    // the default, as does 0.
    if (connectionId >= 1 && connectionId <= m_SpecialConfigCount)
        return m_SpecialConfigs[connectionId - 1];
    return m_DefaultConfig;
}

uint32_t ComputeChannelChecksum(const ConnectionConfigScalars& c, const std::vector<uint8_t>& channels)
{
    // The input is one byte per channel plus 42 fixed bytes, so two channels give 44. The drop
    // thresholds, the acknowledgement delay, the connection attempts and the message and queue
    // limits are not part of it, so peers may differ in those. Changing the order or width of a
    // field changes the result for the same settings.
    std::vector<uint8_t> bytes(channels);
    PutBigEndian(bytes, c.m_PacketSize, 2);
    PutBigEndian(bytes, c.m_FragmentSize, 2);
    for (uint32_t value :
         {c.m_ResendTimeout, c.m_DisconnectTimeout, c.m_ConnectTimeout, c.m_MinUpdateTimeout, c.m_PingTimeout,
          c.m_ReducedPingTimeout, c.m_RelayConnectInterval, c.m_RelayKeepAliveInterval, c.m_AllCostTimeout})
        PutBigEndian(bytes, value, 4);
    bytes.push_back(static_cast<uint8_t>(c.m_AckMode));
    bytes.push_back(c.m_IsAcksLong ? 1 : 0);
    return CRC32Finish(CRC32Accumulate(CRC32Finish(0), bytes.data(), bytes.size()));
}

CompiledConnectionConfig CompileConnectionConfig(const ConnectionConfig& config)
{
    CompiledConnectionConfig compiled;
    compiled.CopyScalarsFrom(config);
    compiled.m_ChannelTypes = config.GetChannels();
    compiled.m_ChannelCount = config.GetChannelCount();
    // Computed from the compiled scalars, after the zero time-out fix-up, so a peer configured
    // with 0 matches one configured with 10 if all else is equal.
    compiled.m_ChannelChecksum = ComputeChannelChecksum(compiled, compiled.m_ChannelTypes);
    // With the default values the largest is a relay interval of 5000, which gives 10 + 5000 =
    // 5010.
    compiled.m_MaxTimeout = compiled.m_MinUpdateTimeout +
                            std::max({compiled.m_ConnectTimeout, compiled.m_ResendTimeout,
                                      compiled.m_PingTimeout, compiled.m_ReducedPingTimeout,
                                      compiled.m_RelayConnectInterval, compiled.m_RelayKeepAliveInterval,
                                      compiled.m_AllCostTimeout, compiled.m_DisconnectTimeout});
    return compiled;
}

CompiledHostTopology CompileHostTopology(const HostTopology& topology)
{
    CompiledHostTopology compiled;
    compiled.m_MaxDefaultConnections = topology.m_MaxDefaultConnections;
    compiled.m_ReceivedPoolSize = topology.m_ReceivedPoolSize;
    compiled.m_SentMessagePoolSize = topology.m_SentMessagePoolSize;
    compiled.m_MessagePoolSizeGrowthFactor = topology.m_MessagePoolSizeGrowthFactor;
    compiled.m_DefaultConfig = CompileConnectionConfig(topology.m_DefaultConfig);
    for (const ConnectionConfig& special : topology.m_SpecialConfigs)
        compiled.m_SpecialConfigs.push_back(CompileConnectionConfig(special));
    compiled.m_SpecialConfigCount = static_cast<uint16_t>(compiled.m_SpecialConfigs.size());
    // The extra one is the unused slot 0: ten default and two special connections make 13 slots,
    // with IDs 1 to 12.
    compiled.m_ConnectionCount =
        static_cast<uint16_t>(compiled.m_MaxDefaultConnections + compiled.m_SpecialConfigCount + 1);
    // Slot 0 is counted with the default's channels: ten default connections of three channels
    // give 33, and a special one with two channels raises that to 35 below.
    compiled.m_ChannelCount =
        (uint32_t(compiled.m_MaxDefaultConnections) + 1) * compiled.m_DefaultConfig.m_ChannelCount;
    // Starting from the default's values gives correct extremes even when there are no special
    // configurations.
    compiled.m_MaxTimeout = compiled.m_DefaultConfig.m_MaxTimeout;
    compiled.m_MaxPacketSize = compiled.m_DefaultConfig.m_PacketSize;
    uint32_t minUpdate = compiled.m_DefaultConfig.m_MinUpdateTimeout;
    for (const CompiledConnectionConfig& special : compiled.m_SpecialConfigs)
    {
        compiled.m_ChannelCount += special.m_ChannelCount;
        compiled.m_MaxTimeout = std::max(compiled.m_MaxTimeout, special.m_MaxTimeout);
        compiled.m_MaxPacketSize = std::max(compiled.m_MaxPacketSize, special.m_PacketSize);
        // The smallest update time-out wins, so the host-wide value is no longer than any
        // connection asks for.
        minUpdate = std::min(minUpdate, special.m_MinUpdateTimeout);
    }
    compiled.m_MinUpdateTimeout = static_cast<uint16_t>(minUpdate);
    return compiled;
}
