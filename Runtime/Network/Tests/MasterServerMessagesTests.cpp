// The master-server table messages: the three requests field by field, the table reply's limits
// and the host list read from it.

#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/Tests/MasterServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using masterservertest::HostRow;
using masterservertest::Slots;
using masterservertest::WriteHostTable;

std::string ReadText(PeerKit::BitStream& stream, uint32_t limit)
{
    std::string text;
    EXPECT_TRUE(PeerKit::StringCompressor::DecodeString(text, limit, stream));
    return text;
}

template <class T> T ReadValue(PeerKit::BitStream& stream)
{
    T value{};
    EXPECT_TRUE(stream.Read(value));
    return value;
}

void ExpectVersion(PeerKit::BitStream& stream)
{
    EXPECT_EQ(ReadValue<uint8_t>(stream), 2);
    EXPECT_EQ(ReadValue<uint8_t>(stream), 0);
    EXPECT_EQ(ReadValue<uint8_t>(stream), 0);
}

TEST(MasterServerMessages, TheTableQueryAsksForEveryColumnAndRowWithoutPassword)
{
    PeerKit::BitStream stream;
    WriteDatabaseQuery(stream, "Space Race");
    EXPECT_EQ(ReadValue<uint8_t>(stream), 75);
    ExpectVersion(stream);
    EXPECT_EQ(ReadText(stream, 32), "Space Race");
    EXPECT_FALSE(ReadValue<bool>(stream)); // no password
    EXPECT_EQ(ReadValue<uint8_t>(stream), 0);
    EXPECT_EQ(ReadValue<uint8_t>(stream), 0);
    EXPECT_EQ(ReadValue<uint8_t>(stream), 0);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(MasterServerMessages, RowUpdatesCarryTheRowIdentifierOnlyWhenOneWasGivenAndRemovalsAlwaysDo)
{
    DatabaseCellUpdate cells[3];
    cells[0].columnName = "NAT";
    cells[0].columnType = kDatabaseNumeric;
    cells[0].cell.SetNumeric(1.0);
    cells[1].columnName = "Game name";
    cells[1].columnType = kDatabaseString;
    cells[1].cell.SetString("Lunar");
    cells[2].columnName = "IP address";
    cells[2].columnType = kDatabaseBytes;
    const uint8_t slot[16] = {'1', '0', '.', '0', '.', '0', '.', '7'};
    cells[2].cell.SetBytes(slot, sizeof(slot));
    EXPECT_EQ(cells[1].cell.number, 6.0); // text length plus 1
    EXPECT_EQ(cells[2].cell.number, 16.0);

    for (const bool hasRowID : {false, true})
    {
        SCOPED_TRACE(hasRowID);
        PeerKit::BitStream stream;
        WriteDatabaseRowUpdate(stream, "Space Race", hasRowID, 7, cells, 3);
        EXPECT_EQ(ReadValue<uint8_t>(stream), 76);
        ExpectVersion(stream);
        EXPECT_EQ(ReadText(stream, 32), "Space Race");
        EXPECT_FALSE(ReadValue<bool>(stream));
        EXPECT_EQ(ReadValue<uint8_t>(stream), 1); // update mode
        EXPECT_EQ(ReadValue<bool>(stream), hasRowID);
        if (hasRowID)
        {
            EXPECT_EQ(ReadValue<uint32_t>(stream), 7u);
        }
        EXPECT_EQ(ReadValue<uint8_t>(stream), 3);
        EXPECT_EQ(ReadText(stream, 64), "NAT");
        EXPECT_EQ(ReadValue<uint8_t>(stream), kDatabaseNumeric);
        EXPECT_FALSE(ReadValue<bool>(stream));
        EXPECT_EQ(ReadValue<double>(stream), 1.0);
        EXPECT_EQ(ReadText(stream, 64), "Game name");
        EXPECT_EQ(ReadValue<uint8_t>(stream), kDatabaseString);
        EXPECT_FALSE(ReadValue<bool>(stream));
        EXPECT_EQ(ReadText(stream, 65535), "Lunar");
        EXPECT_EQ(ReadText(stream, 64), "IP address");
        EXPECT_EQ(ReadValue<uint8_t>(stream), kDatabaseBytes);
        EXPECT_FALSE(ReadValue<bool>(stream));
        EXPECT_EQ(ReadValue<uint32_t>(stream), 16u);
        // The bytes start at the next byte boundary.
        stream.AlignReadToByteBoundary();
        uint8_t bytes[16] = {};
        ASSERT_TRUE(stream.ReadAlignedBytes(bytes, sizeof(bytes)));
        EXPECT_EQ(std::memcmp(bytes, slot, sizeof(slot)), 0);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }

    // A removal without an identifier from the master server sends -1 (all bits set).
    PeerKit::BitStream removal;
    WriteDatabaseRowRemoval(removal, "Space Race", static_cast<uint32_t>(-1));
    EXPECT_EQ(ReadValue<uint8_t>(removal), 77);
    EXPECT_EQ(ReadText(removal, 32), "Space Race");
    EXPECT_FALSE(ReadValue<bool>(removal));
    EXPECT_EQ(ReadValue<uint32_t>(removal), 0xFFFFFFFFu);
    EXPECT_EQ(removal.GetNumberOfUnreadBits(), 0u);
}

TEST(MasterServerMessages, HostListsKeepWellFormedRowsAndReadTheAddressSlots)
{
    HostRow plain;
    HostRow twoAddresses;
    twoAddresses.addresses = Slots({"10.0.0.7", "192.168.1.20"});
    HostRow secondSlotEmpty; // 48 bytes, the second slot starts with a zero byte: one address
    secondSlotEmpty.addresses = Slots({"10.0.0.8"}, 2);
    HostRow oddLength; // 40 bytes: listed without addresses
    oddLength.addresses = std::string("10.0.0.9") + std::string(32, '\0');
    HostRow noGUID;
    noGUID.hasGUID = false;
    HostRow noPort;
    noPort.port = 0;
    HostRow noAddresses;
    noAddresses.addresses.clear();
    HostRow noComment;
    noComment.hasComment = false;

    PeerKit::BitStream stream;
    WriteHostTable(stream,
                   {plain, twoAddresses, secondSlotEmpty, oddLength, noGUID, noPort, noAddresses, noComment});
    std::vector<HostData> hosts(3); // replaced
    ReadHostList(stream, "Space Race", hosts);

    ASSERT_EQ(hosts.size(), 5u);
    const HostData& first = hosts[0];
    EXPECT_EQ(first.useNat, 1);
    EXPECT_EQ(first.gameType, "Space Race");
    EXPECT_EQ(first.gameName, "Lunar");
    EXPECT_EQ(first.connectedPlayers, 3);
    EXPECT_EQ(first.playerLimit, 9);
    EXPECT_TRUE(first.passwordProtected);
    EXPECT_EQ(first.ip, std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(first.port, 25000);
    EXPECT_EQ(first.comment, "fast");
    EXPECT_EQ(first.guid, "123456789");
    EXPECT_EQ(hosts[1].ip, (std::vector<std::string>{"10.0.0.7", "192.168.1.20"}));
    EXPECT_EQ(hosts[2].ip, std::vector<std::string>{"10.0.0.8"});
    EXPECT_TRUE(hosts[3].ip.empty());
    EXPECT_EQ(hosts[3].gameName, "Lunar");
    EXPECT_EQ(hosts[4].comment, "");
}

TEST(MasterServerMessages, AReplyBeyondItsLimitsOrCutShortGivesAnEmptyList)
{
    // 100001 rows: over the limit before any row is read.
    {
        PeerKit::BitStream stream;
        stream.Write(static_cast<uint32_t>(0));
        stream.Write(static_cast<uint32_t>(100001));
        std::vector<HostData> hosts(1);
        ReadHostList(stream, "Space Race", hosts);
        EXPECT_TRUE(hosts.empty());
    }
    // 10001 columns.
    {
        PeerKit::BitStream stream;
        stream.Write(static_cast<uint32_t>(10001));
        DatabaseTable table;
        EXPECT_FALSE(ReadDatabaseTable(stream, table));
    }
    // A cell naming a column the table does not have.
    {
        PeerKit::BitStream stream;
        stream.Write(static_cast<uint32_t>(1));
        PeerKit::StringCompressor::EncodeString("only", 32, stream);
        stream.Write(static_cast<uint8_t>(kDatabaseNumeric));
        stream.Write(static_cast<uint32_t>(1));
        stream.Write(static_cast<uint32_t>(5)); // row ID
        stream.Write(static_cast<uint32_t>(1)); // one cell
        stream.Write(static_cast<uint32_t>(3)); // column 3 of 1
        stream.Write(false);
        stream.Write(2.0);
        DatabaseTable table;
        EXPECT_FALSE(ReadDatabaseTable(stream, table));
    }
    // A bytes cell longer than 10,000,000.
    {
        PeerKit::BitStream stream;
        stream.Write(static_cast<uint32_t>(1));
        PeerKit::StringCompressor::EncodeString("blob", 32, stream);
        stream.Write(static_cast<uint8_t>(kDatabaseBytes));
        stream.Write(static_cast<uint32_t>(1));
        stream.Write(static_cast<uint32_t>(5));
        stream.Write(static_cast<uint32_t>(1));
        stream.Write(static_cast<uint32_t>(0));
        stream.Write(false);
        stream.Write(static_cast<uint32_t>(10000001));
        DatabaseTable table;
        EXPECT_FALSE(ReadDatabaseTable(stream, table));
    }
    // A good table cut anywhere inside is unreadable.
    PeerKit::BitStream full;
    WriteHostTable(full, {HostRow(), HostRow()});
    const size_t bytes = full.GetNumberOfBytesUsed();
    for (size_t cut = 0; cut + 1 < bytes; cut += 7)
    {
        PeerKit::BitStream partial(full.GetData(), cut, true);
        std::vector<HostData> hosts(1);
        ReadHostList(partial, "Space Race", hosts);
        EXPECT_TRUE(hosts.empty()) << cut;
    }
}
} // namespace
