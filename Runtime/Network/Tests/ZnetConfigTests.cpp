// The transport's configuration records: setters and their limits, acknowledgement modes,
// copies with the update time-out fix-up, the channel checksum and the compiled topology.

#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/ZnetConfig.h"

#include <gtest/gtest.h>

namespace
{
// Follows settings from the ConnectionConfig setters through HostTopology to their compiled forms,
// without sockets or a clock. Setters and lookups that refuse a value log a line and either leave
// the record alone or return 0. Compiling works out the channel checksum, the slot layout and the
// time-out limits from what was set. The captured log is the only state shared between tests, so
// it is cleared before a call whose line is checked.
TEST(ZnetConfig, AckModeFollowsReliableChannelsAndTheLongFlag)
{
    ConnectionConfig plain;
    EXPECT_EQ(plain.GetChannelCount(), 0);
    EXPECT_EQ(plain.m_AckMode, 0u);
    EXPECT_EQ(plain.AddChannel(0), 0);
    EXPECT_EQ(plain.m_AckMode, 0u);
    // A reliable type raises the mode from 0 to 1. With the long flag set the mode is 2, whichever
    // of the two came first.
    EXPECT_EQ(plain.AddChannel(3), 1);
    EXPECT_EQ(plain.m_AckMode, 1u);

    ConnectionConfig longAcks;
    longAcks.SetIsAcksLong(true);
    longAcks.AddChannel(5);
    EXPECT_EQ(longAcks.m_AckMode, 2u);

    // The flag set after the channels raises the mode; clearing it later keeps the mode.
    ConnectionConfig late;
    late.AddChannel(4);
    late.SetIsAcksLong(true);
    EXPECT_EQ(late.m_AckMode, 2u);
    late.SetIsAcksLong(false);
    EXPECT_EQ(late.m_AckMode, 2u);
}

// Tests both sides of the limit: 27 is refused and leaves the default of 1500 in place, 28 is
// accepted.
TEST(ZnetConfig, PacketSizeBelowTheMinimumIsRefused)
{
    ConnectionConfig config;
    logcapture::Lines().clear();
    EXPECT_FALSE(config.SetPacketSize(27));
    EXPECT_TRUE(logcapture::Has("Packet size {27} is too small, min MTU {28}"));
    EXPECT_EQ(config.m_PacketSize, 1500);
    EXPECT_TRUE(config.SetPacketSize(28));
    EXPECT_EQ(config.m_PacketSize, 28);
}

TEST(ZnetConfig, ChannelLimitAndOutOfRangeIndex)
{
    ConnectionConfig config;
    // i % 9 runs through the types 0 to 8, the ones with a descriptor of their own; AddChannel
    // returns indices 0 to 254.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(config.AddChannel(static_cast<uint8_t>(i % 9)), i);
    logcapture::Lines().clear();
    // A refused add returns 0, which is also the index of the first channel. The log line and the
    // unchanged count tell the two apart.
    EXPECT_EQ(config.AddChannel(3), 0);
    EXPECT_TRUE(logcapture::Has("exceeded channel limit, maximum allowed channels is 255"));
    EXPECT_EQ(config.GetChannelCount(), 255);

    ConnectionConfig small;
    small.AddChannel(6);
    EXPECT_EQ(small.GetChannel(0), 6);
    logcapture::Lines().clear();
    EXPECT_EQ(small.GetChannel(1), 0);
    EXPECT_TRUE(logcapture::Has("Channel num out of range max channel {0} requested channel {1}"));
}

// 9 is the first number past the known types. The fallback gives no flags and a 3-byte header, not
// a failure.
TEST(ZnetConfig, UnknownQosTypeBehavesAsUnreliable)
{
    logcapture::Lines().clear();
    QosDescriptor qos = GetQosDescriptor(9);
    EXPECT_EQ(qos.flags, 0);
    EXPECT_EQ(qos.headerSize, 3);
    EXPECT_TRUE(logcapture::Has("Error: wrong qos type: {9} Unreliable will use instead"));
    EXPECT_EQ(GetQosDescriptor(4).headerSize, 8);
    EXPECT_EQ(GetQosDescriptor(8).flags, kQosFlagReliable | kQosFlagAllCost);
}

TEST(ZnetConfig, ChecksumCoversChannelsAndTimeoutsButNotTheTolerantFields)
{
    ConnectionConfig a;
    a.AddChannel(3);
    a.AddChannel(0);
    // Copied from a, so the three setters below are the only differences, and the checksum must
    // ignore all of them.
    ConnectionConfig b = a;
    b.SetAckDelay(99);
    b.SetMaxConnectionAttempt(3);
    b.SetMaxSentMessageQueueSize(7);
    EXPECT_EQ(CompileConnectionConfig(a).m_ChannelChecksum, CompileConnectionConfig(b).m_ChannelChecksum);

    // The same two channels in the other order: the checksum depends on the position of a type,
    // not just on which types are present.
    ConnectionConfig swapped;
    swapped.AddChannel(0);
    swapped.AddChannel(3);
    EXPECT_NE(CompileConnectionConfig(a).m_ChannelChecksum,
              CompileConnectionConfig(swapped).m_ChannelChecksum);

    ConnectionConfig longer = a;
    longer.SetPingTimeout(501);
    EXPECT_NE(CompileConnectionConfig(a).m_ChannelChecksum,
              CompileConnectionConfig(longer).m_ChannelChecksum);

    // The byte sequence of the defaults with channels (3, 0), written out by hand.
    const uint8_t bytes[] = {3,    0,    0x05, 0xDC, 0x01, 0xF4, 0, 0, 0x04, 0xB0, 0, 0, 0x07, 0xD0, 0, 0,
                             0x07, 0xD0, 0,    0,    0,    10,   0, 0, 0x01, 0xF4, 0, 0, 0,    100,  0, 0,
                             0x13, 0x88, 0,    0,    0x13, 0x88, 0, 0, 0,    20,   1, 0};
    // Repeats the calculation without the compile step: CRC32Finish(0) gives the start value, the
    // whole array is accumulated, and a second finish closes it. A change in field order, width or
    // byte order breaks the match.
    EXPECT_EQ(CompileConnectionConfig(a).m_ChannelChecksum,
              CRC32Finish(CRC32Accumulate(CRC32Finish(0), bytes, sizeof(bytes))));
}

// The replacement is made in the copy. The source record keeps its 0, which is why compiling it
// after the topology was built logs the line again.
TEST(ZnetConfig, ZeroMinUpdateTimeoutIsReplacedAtEveryCopy)
{
    ConnectionConfig zero;
    zero.AddChannel(0);
    zero.SetMinUpdateTimeout(0);
    ConnectionConfig ten;
    ten.AddChannel(0);
    logcapture::Lines().clear();
    HostTopology topology(zero, 2);
    EXPECT_TRUE(logcapture::Has("MinUpdateTimeout should be >0. Default value 10ms will be used instead."));
    EXPECT_EQ(topology.m_DefaultConfig.m_MinUpdateTimeout, 10u);
    logcapture::Lines().clear();
    CompiledConnectionConfig compiled = CompileConnectionConfig(zero);
    EXPECT_TRUE(logcapture::Has("MinUpdateTimeout should be >0"));
    EXPECT_EQ(compiled.m_MinUpdateTimeout, 10u);
    // The 10 is put in before the checksum is taken, so a config of 0 and one left at the default
    // agree.
    EXPECT_EQ(compiled.m_ChannelChecksum, CompileConnectionConfig(ten).m_ChannelChecksum);
    EXPECT_EQ(compiled.m_MaxTimeout, 10u + 5000u);
}

// Slot ids run in blocks: 0 is counted apart, special configurations take 1 and up in the order
// they were added, and the default connections follow.
TEST(ZnetConfig, TopologyWithSpecialConfigurationsCompilesItsSlots)
{
    ConnectionConfig def;
    def.AddChannel(0);
    def.AddChannel(3);
    ConnectionConfig special;
    special.AddChannel(1);
    special.SetPacketSize(1400);
    special.SetMinUpdateTimeout(5);
    ConnectionConfig special2;
    special2.SetPingTimeout(9000);
    HostTopology topology(def, 3);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 1);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special2), 2);
    EXPECT_EQ(topology.m_ReceivedPoolSize, 1024);
    EXPECT_FLOAT_EQ(topology.m_MessagePoolSizeGrowthFactor, 0.75f);

    CompiledHostTopology compiled = CompileHostTopology(topology);
    // 1 + 2 special + 3 default = 6 slots. In the channel count slot 0 is counted with the default
    // configuration, so 4 x 2 + 1 + 0 = 9.
    EXPECT_EQ(compiled.m_ConnectionCount, 6);
    EXPECT_EQ(compiled.m_ChannelCount, 4u * 2u + 1u + 0u);
    // The limits combine all three configurations: the largest packet (1500 over 1400), the
    // smallest update time-out (5), and the largest time-out sum, 10 + 9000 = 9010 from special2.
    EXPECT_EQ(compiled.m_MaxPacketSize, 1500);
    EXPECT_EQ(compiled.m_MinUpdateTimeout, 5);
    EXPECT_EQ(compiled.m_MaxTimeout, 10u + 9000u);
    // Addresses are compared to show that ConfigFor refers to the stored record and makes no copy;
    // special slot n is at index n - 1.
    EXPECT_EQ(&compiled.ConfigFor(1), &compiled.m_SpecialConfigs[0]);
    EXPECT_EQ(&compiled.ConfigFor(2), &compiled.m_SpecialConfigs[1]);
    for (uint16_t id : {3, 4, 5})
        EXPECT_EQ(&compiled.ConfigFor(id), &compiled.m_DefaultConfig) << id;
}
} // namespace
