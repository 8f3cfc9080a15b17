// The master-server table messages: the three requests field by field, the table reply's limits
// and the host list read from it.

#include "Runtime/Network/MasterServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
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

// Writes one reply cell as the master server does.
void WriteReplyCell(PeerKit::BitStream& stream, uint32_t column, uint8_t type, const DatabaseCell& cell)
{
    stream.Write(column);
    stream.Write(cell.isEmpty);
    if (cell.isEmpty)
        return;
    if (type == kDatabaseNumeric)
        stream.Write(cell.number);
    else if (type == kDatabaseString)
        PeerKit::StringCompressor::EncodeString(cell.data, 65535, stream);
    else if (type == kDatabaseBytes)
    {
        stream.Write(static_cast<uint32_t>(cell.data.size()));
        stream.WriteAlignedBytes(reinterpret_cast<const uint8_t*>(cell.data.data()), cell.data.size());
    }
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

// A reply table with the thirteen columns of a master server's host table.
struct ReplyRow
{
    std::string gameName = "Lunar";
    std::string addresses = std::string("10.0.0.7") + std::string(8, '\0');
    double port = 25000;
    bool hasGUID = true;
    bool hasComment = true;
};

const uint8_t kReplyTypes[13] = {kDatabaseNumeric, kDatabaseNumeric, kDatabaseNumeric, kDatabaseNumeric,
                                 kDatabaseNumeric, kDatabaseString,  kDatabaseNumeric, kDatabaseNumeric,
                                 kDatabaseNumeric, kDatabaseBytes,   kDatabaseNumeric, kDatabaseString,
                                 kDatabaseString};

void WriteReply(PeerKit::BitStream& stream, const std::vector<ReplyRow>& rows)
{
    stream.Write(static_cast<uint32_t>(13));
    for (int c = 0; c < 13; ++c)
    {
        PeerKit::StringCompressor::EncodeString("column " + std::to_string(c), 32, stream);
        stream.Write(kReplyTypes[c]);
    }
    stream.Write(static_cast<uint32_t>(rows.size()));
    uint32_t rowID = 100;
    for (const ReplyRow& row : rows)
    {
        stream.Write(rowID++);
        std::vector<std::pair<uint32_t, DatabaseCell>> cells;
        DatabaseCell cell;
        cell.SetNumeric(1);
        cells.emplace_back(4, cell);
        cell.SetString(row.gameName);
        cells.emplace_back(5, cell);
        cell.SetNumeric(3.9); // truncated
        cells.emplace_back(6, cell);
        cell.SetNumeric(9);
        cells.emplace_back(7, cell);
        cell.SetNumeric(1);
        cells.emplace_back(8, cell);
        cell.SetBytes(reinterpret_cast<const uint8_t*>(row.addresses.data()), row.addresses.size());
        cells.emplace_back(9, cell);
        cell.SetNumeric(row.port);
        cells.emplace_back(10, cell);
        cell.Clear();
        if (row.hasComment)
            cell.SetString("fast");
        cells.emplace_back(11, cell);
        if (row.hasGUID)
        {
            cell.SetString("123456789");
            cells.emplace_back(12, cell);
        }
        stream.Write(static_cast<uint32_t>(cells.size()));
        for (const auto& [column, value] : cells)
            WriteReplyCell(stream, column, kReplyTypes[column], value);
    }
}

std::string Slots(std::initializer_list<const char*> addresses, size_t extraZeroSlots = 0)
{
    std::string slots;
    for (const char* address : addresses)
    {
        std::string slot(address);
        slot.resize(16, '\0');
        slots += slot;
    }
    slots += std::string(extraZeroSlots * 16, '\0');
    return slots;
}

TEST(MasterServerMessages, HostListsKeepWellFormedRowsAndReadTheAddressSlots)
{
    ReplyRow plain;
    ReplyRow twoAddresses;
    twoAddresses.addresses = Slots({"10.0.0.7", "192.168.1.20"});
    ReplyRow secondSlotEmpty; // 48 bytes, the second slot starts with a zero byte: one address
    secondSlotEmpty.addresses = Slots({"10.0.0.8"}, 2);
    ReplyRow oddLength; // 40 bytes: listed without addresses
    oddLength.addresses = std::string("10.0.0.9") + std::string(32, '\0');
    ReplyRow noGUID;
    noGUID.hasGUID = false;
    ReplyRow noPort;
    noPort.port = 0;
    ReplyRow noAddresses;
    noAddresses.addresses.clear();
    ReplyRow noComment;
    noComment.hasComment = false;

    PeerKit::BitStream stream;
    WriteReply(stream, {plain, twoAddresses, secondSlotEmpty, oddLength, noGUID, noPort, noAddresses, noComment});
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
    WriteReply(full, {ReplyRow(), ReplyRow()});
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
