#pragma once
// Tests: a master server's table reply as the client reads it, the thirteen columns of its
// host table (the first four the master server's own, the last one the GUID it appends) and
// one row per host as the test describes it.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Network/MasterServer.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace masterservertest
{
// Addresses in 16-byte zero-filled slots, then the given number of zero slots.
inline std::string Slots(std::initializer_list<const char*> addresses, size_t extraZeroSlots = 0)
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

struct HostRow
{
    double nat = 1;
    std::string gameName = "Lunar";
    double connectedPlayers = 3.9; // read truncated
    double playerLimit = 9;
    double passwordProtected = 1;
    std::string addresses = Slots({"10.0.0.7"});
    double port = 25000;
    bool hasComment = true;
    std::string comment = "fast";
    bool hasGUID = true;
    std::string guid = "123456789";
};

const uint8_t kReplyColumnTypes[13] = {kDatabaseNumeric, kDatabaseNumeric, kDatabaseNumeric, kDatabaseNumeric,
                                       kDatabaseNumeric, kDatabaseString,  kDatabaseNumeric, kDatabaseNumeric,
                                       kDatabaseNumeric, kDatabaseBytes,   kDatabaseNumeric, kDatabaseString,
                                       kDatabaseString};

// One reply cell as the master server writes it: column index, empty flag, the value by type.
inline void WriteReplyCell(PeerKit::BitStream& stream, uint32_t column, uint8_t type,
                           const DatabaseCell& cell)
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

// The table of a reply (what follows its identifier).
inline void WriteHostTable(PeerKit::BitStream& stream, const std::vector<HostRow>& rows)
{
    stream.Write(static_cast<uint32_t>(13));
    for (int c = 0; c < 13; ++c)
    {
        PeerKit::StringCompressor::EncodeString("column " + std::to_string(c), 32, stream);
        stream.Write(kReplyColumnTypes[c]);
    }
    stream.Write(static_cast<uint32_t>(rows.size()));
    uint32_t rowID = 100;
    for (const HostRow& row : rows)
    {
        stream.Write(rowID++);
        std::vector<std::pair<uint32_t, DatabaseCell>> cells;
        DatabaseCell cell;
        cell.SetNumeric(row.nat);
        cells.emplace_back(4, cell);
        cell.SetString(row.gameName);
        cells.emplace_back(5, cell);
        cell.SetNumeric(row.connectedPlayers);
        cells.emplace_back(6, cell);
        cell.SetNumeric(row.playerLimit);
        cells.emplace_back(7, cell);
        cell.SetNumeric(row.passwordProtected);
        cells.emplace_back(8, cell);
        cell.SetBytes(reinterpret_cast<const uint8_t*>(row.addresses.data()), row.addresses.size());
        cells.emplace_back(9, cell);
        cell.SetNumeric(row.port);
        cells.emplace_back(10, cell);
        cell.Clear();
        if (row.hasComment)
            cell.SetString(row.comment);
        cells.emplace_back(11, cell);
        if (row.hasGUID)
        {
            cell.SetString(row.guid);
            cells.emplace_back(12, cell);
        }
        stream.Write(static_cast<uint32_t>(cells.size()));
        for (const auto& [column, value] : cells)
            WriteReplyCell(stream, column, kReplyColumnTypes[column], value);
    }
}

// A whole reply message (identifier 78, then the table) as packet bytes.
inline std::vector<uint8_t> HostListReply(const std::vector<HostRow>& rows)
{
    PeerKit::BitStream stream;
    stream.Write(PeerKit::kIDDatabaseQueryReply);
    WriteHostTable(stream, rows);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace masterservertest
