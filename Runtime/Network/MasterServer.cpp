// The master-server client: host registration through the network manager's peer, host-list
// queries through a peer of its own, and the table messages both send and receive.

#include "Runtime/Network/MasterServer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

// Errors go through the network manager's log functions when it exists (so that its log level
// applies to the informational ones), else straight to the log.
#define MASTER_SERVER_ERROR(...)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (NetworkManager* manager_ = GetNetworkManager())                                                  \
            manager_->NetworkError(nullptr, __VA_ARGS__);                                                    \
        else                                                                                                 \
            ErrorString(Format(__VA_ARGS__).c_str());                                                        \
    } while (0)
#define MASTER_SERVER_INFO(...)                                                                              \
    do                                                                                                       \
    {                                                                                                        \
        if (NetworkManager* manager_ = GetNetworkManager())                                                  \
            manager_->NetworkInfo(nullptr, __VA_ARGS__);                                                     \
    } while (0)
#define MASTER_SERVER_FULL(...)                                                                              \
    do                                                                                                       \
    {                                                                                                        \
        if (NetworkManager* manager_ = GetNetworkManager())                                                  \
            manager_->NetworkLog(nullptr, __VA_ARGS__);                                                      \
    } while (0)

namespace
{
const uint8_t kProtocolVersion[3] = {2, 0, 0};
// Character limits of the texts in the table messages.
const uint32_t kTableNameLimit = 32;
const uint32_t kColumnNameLimit = 64;
const uint32_t kReplyColumnNameLimit = 32;
const uint32_t kStringCellLimit = 65535;

// Master-server messages of the client's own (beyond the table replies).
const uint8_t kIDMasterServerHostID = 200;
const uint8_t kIDMasterServerRedirect = 201;
const uint8_t kIDMasterServerMessage = 202;

// Columns of a reply row (0-3 belong to the master server, 12 is the GUID it appends).
enum
{
    kColumnNat = 4,
    kColumnGameName = 5,
    kColumnConnectedPlayers = 6,
    kColumnPlayerLimit = 7,
    kColumnPasswordProtected = 8,
    kColumnIPAddress = 9,
    kColumnPort = 10,
    kColumnComment = 11,
    kColumnGUID = 12
};

const size_t kAddressSlotSize = 16;

int64_t SystemClockSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}
int64_t (*s_Clock)() = &SystemClockSeconds;
int64_t Now()
{
    return s_Clock();
}

void SendToScripts(const MessageIdentifier& message, int value)
{
    MessageData data;
    data.SetInt(value);
    SendMessageToAllActiveGameObjects(message, data);
}

// Connection parameters of every connect to the master server: no password, 12 attempts 500 ms
// apart, the kit's default time-out.
bool ConnectPeer(PeerKit::Peer& peer, const PeerKit::SystemAddress& address)
{
    return peer.Connect(address.ToString(false).c_str(), address.port, nullptr, 0, 0, 12, 500, 0);
}

void WriteText(PeerKit::BitStream& stream, const std::string& text, uint32_t limit)
{
    PeerKit::StringCompressor::EncodeString(text, limit, stream);
}

void WriteCellValue(PeerKit::BitStream& stream, uint8_t type, const DatabaseCell& cell)
{
    switch (type)
    {
    case kDatabaseNumeric:
        stream.Write(cell.number);
        break;
    case kDatabaseString:
        WriteText(stream, cell.data, kStringCellLimit);
        break;
    case kDatabasePointer:
        stream.Write(cell.pointer);
        break;
    case kDatabaseBytes:
        stream.Write(static_cast<uint32_t>(cell.data.size()));
        stream.WriteAlignedBytes(reinterpret_cast<const uint8_t*>(cell.data.data()), cell.data.size());
        break;
    default:
        break;
    }
}

bool ReadCellValue(PeerKit::BitStream& stream, uint8_t type, DatabaseCell& cell)
{
    switch (type)
    {
    case kDatabaseNumeric:
    {
        double value = 0.0;
        if (!stream.Read(value))
            return false;
        cell.SetNumeric(value);
        return true;
    }
    case kDatabaseString:
    {
        std::string text;
        if (!PeerKit::StringCompressor::DecodeString(text, kStringCellLimit, stream))
            return false;
        cell.SetString(text);
        return true;
    }
    case kDatabasePointer:
    {
        uint32_t value = 0;
        if (!stream.Read(value))
            return false;
        cell.isEmpty = false;
        cell.pointer = value;
        return true;
    }
    case kDatabaseBytes:
    {
        uint32_t length = 0;
        if (!stream.Read(length) || length > kDatabaseMaxBytesCell)
            return false;
        stream.AlignReadToByteBoundary();
        if (stream.GetNumberOfUnreadBits() < static_cast<size_t>(length) * 8)
            return false;
        std::vector<uint8_t> bytes(length);
        if (length > 0 && !stream.ReadAlignedBytes(bytes.data(), length))
            return false;
        cell.SetBytes(bytes.data(), bytes.size());
        return true;
    }
    default:
        // A column type the messages do not know cannot be skipped.
        return false;
    }
}

bool CellHoldsText(const DatabaseCell* cell)
{
    return cell != nullptr && !cell->isEmpty && cell->hasData;
}
double CellNumber(const DatabaseCell* cell)
{
    return cell != nullptr && !cell->isEmpty ? cell->number : 0.0;
}
// A numeric cell as an int: a reply's numbers come from the network, so NaN reads as 0 and a
// value outside the int range as its nearest end.
int CellInt(const DatabaseCell* cell)
{
    const double number = CellNumber(cell);
    if (!(number == number))
        return 0;
    if (number <= -2147483648.0)
        return INT32_MIN;
    if (number >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(number);
}
} // namespace

// ---- cells and table messages ----

void DatabaseCell::SetNumeric(double value)
{
    Clear();
    isEmpty = false;
    number = value;
}

void DatabaseCell::SetString(const std::string& text)
{
    Clear();
    isEmpty = false;
    hasData = true;
    data = text;
    number = static_cast<double>(text.size() + 1);
}

void DatabaseCell::SetBytes(const uint8_t* bytes, size_t count)
{
    Clear();
    isEmpty = false;
    hasData = true;
    data.assign(reinterpret_cast<const char*>(bytes), count);
    number = static_cast<double>(count);
}

const DatabaseCell* DatabaseTable::Row::Find(uint32_t column) const
{
    for (const auto& [index, cell] : cells)
        if (index == column)
            return &cell;
    return nullptr;
}

void WriteDatabaseQuery(PeerKit::BitStream& stream, const std::string& tableName)
{
    stream.Write(PeerKit::kIDDatabaseQueryRequest);
    stream.Write(kProtocolVersion, 3);
    WriteText(stream, tableName, kTableNameLimit);
    stream.Write(false);                   // no password
    stream.Write(static_cast<uint8_t>(0)); // all columns
    stream.Write(static_cast<uint8_t>(0)); // no filters
    stream.Write(static_cast<uint8_t>(0)); // all rows
}

void WriteDatabaseRowUpdate(PeerKit::BitStream& stream, const std::string& tableName, bool hasRowID,
                            uint32_t rowID, const DatabaseCellUpdate* cells, int cellCount)
{
    stream.Write(PeerKit::kIDDatabaseUpdateRow);
    stream.Write(kProtocolVersion, 3);
    WriteText(stream, tableName, kTableNameLimit);
    stream.Write(false);                   // no password
    stream.Write(static_cast<uint8_t>(1)); // update mode
    stream.Write(hasRowID);
    if (hasRowID)
        stream.Write(rowID);
    stream.Write(static_cast<uint8_t>(cellCount));
    for (int i = 0; i < cellCount; ++i)
    {
        const DatabaseCellUpdate& update = cells[i];
        WriteText(stream, update.columnName, kColumnNameLimit);
        stream.Write(update.columnType);
        stream.Write(update.cell.isEmpty);
        if (!update.cell.isEmpty)
            WriteCellValue(stream, update.columnType, update.cell);
    }
}

void WriteDatabaseRowRemoval(PeerKit::BitStream& stream, const std::string& tableName, uint32_t rowID)
{
    stream.Write(PeerKit::kIDDatabaseRemoveRow);
    WriteText(stream, tableName, kTableNameLimit);
    stream.Write(false); // no password
    stream.Write(rowID);
}

bool ReadDatabaseTable(PeerKit::BitStream& stream, DatabaseTable& table)
{
    table = DatabaseTable();
    uint32_t columnCount = 0;
    if (!stream.Read(columnCount) || columnCount > kDatabaseMaxColumns)
        return false;
    table.columns.resize(columnCount);
    for (DatabaseTable::Column& column : table.columns)
        if (!PeerKit::StringCompressor::DecodeString(column.name, kReplyColumnNameLimit, stream) ||
            !stream.Read(column.type))
            return false;
    uint32_t rowCount = 0;
    if (!stream.Read(rowCount) || rowCount > kDatabaseMaxRows)
        return false;
    table.rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        DatabaseTable::Row row;
        uint32_t cellCount = 0;
        if (!stream.Read(row.rowID) || !stream.Read(cellCount))
            return false;
        for (uint32_t c = 0; c < cellCount; ++c)
        {
            uint32_t column = 0;
            bool empty = true;
            if (!stream.Read(column) || column >= columnCount || !stream.Read(empty))
                return false;
            DatabaseCell cell;
            if (!empty && !ReadCellValue(stream, table.columns[column].type, cell))
                return false;
            row.cells.emplace_back(column, std::move(cell));
        }
        table.rows.push_back(std::move(row));
    }
    return true;
}

bool LightweightDatabaseClient::Send(const PeerKit::BitStream& stream, const PeerKit::SystemAddress& target)
{
    return GetPeer()->Send(stream, PeerKit::kHighPriority, PeerKit::kReliableOrdered, 0, target, false);
}

bool LightweightDatabaseClient::QueryTable(const std::string& tableName, const PeerKit::SystemAddress& target)
{
    if (tableName.empty() || GetPeer() == nullptr)
        return false;
    PeerKit::BitStream stream;
    WriteDatabaseQuery(stream, tableName);
    return Send(stream, target);
}

bool LightweightDatabaseClient::UpdateRow(const std::string& tableName, bool hasRowID, uint32_t rowID,
                                          const DatabaseCellUpdate* cells, int cellCount,
                                          const PeerKit::SystemAddress& target)
{
    if (tableName.empty() || GetPeer() == nullptr || cells == nullptr || cellCount <= 0)
        return false;
    PeerKit::BitStream stream;
    WriteDatabaseRowUpdate(stream, tableName, hasRowID, rowID, cells, cellCount);
    return Send(stream, target);
}

bool LightweightDatabaseClient::RemoveRow(const std::string& tableName, uint32_t rowID,
                                          const PeerKit::SystemAddress& target)
{
    if (tableName.empty() || GetPeer() == nullptr)
        return false;
    PeerKit::BitStream stream;
    WriteDatabaseRowRemoval(stream, tableName, rowID);
    return Send(stream, target);
}

void ReadHostList(PeerKit::BitStream& stream, const std::string& gameType, std::vector<HostData>& hosts)
{
    hosts.clear();
    DatabaseTable table;
    if (!ReadDatabaseTable(stream, table))
        return;
    for (const DatabaseTable::Row& row : table.rows)
    {
        const DatabaseCell* addresses = row.Find(kColumnIPAddress);
        const DatabaseCell* guid = row.Find(kColumnGUID);
        if (!CellHoldsText(row.Find(kColumnGameName)) || addresses == nullptr || addresses->isEmpty ||
            !addresses->hasData || addresses->data.empty() || CellNumber(row.Find(kColumnPort)) == 0.0 ||
            !CellHoldsText(guid))
        {
            MASTER_SERVER_ERROR("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = CellInt(row.Find(kColumnNat));
        host.gameType = gameType;
        host.gameName = row.Find(kColumnGameName)->data;
        host.connectedPlayers = CellInt(row.Find(kColumnConnectedPlayers));
        host.playerLimit = CellInt(row.Find(kColumnPlayerLimit));
        host.passwordProtected = CellNumber(row.Find(kColumnPasswordProtected)) != 0.0;
        host.guid = guid->data;

        const std::string& slots = addresses->data;
        if (slots.size() % kAddressSlotSize == 0)
        {
            for (size_t offset = 0; offset < slots.size() && slots[offset] != '\0';
                 offset += kAddressSlotSize)
            {
                const char* slot = slots.data() + offset;
                host.ip.emplace_back(slot, strnlen(slot, kAddressSlotSize));
            }
        }
        else
        {
            MASTER_SERVER_ERROR("Malformed data inside IP information packet. Size was %f",
                                static_cast<double>(slots.size()));
        }

        host.port = CellInt(row.Find(kColumnPort));
        const DatabaseCell* comment = row.Find(kColumnComment);
        if (CellHoldsText(comment))
            host.comment = comment->data;
        hosts.push_back(std::move(host));
    }
}

// ---- the client ----

namespace
{
void RegisterMasterServerInterfaceClass()
{
    MasterServerInterface::RegisterClass();
}

const char* const kHostColumnNames[MasterServerInterface::kHostCellCount] = {
    "NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
    "Port", "Comment"};
const uint8_t kHostColumnTypes[MasterServerInterface::kHostCellCount] = {
    kDatabaseNumeric, kDatabaseString, kDatabaseNumeric, kDatabaseNumeric,
    kDatabaseNumeric, kDatabaseBytes,  kDatabaseNumeric, kDatabaseString};
} // namespace

void RegisterMasterServerInterfaceClassCallback()
{
    RegisterInitializeClassCallback(MasterServerInterface::GetClassIDStatic(),
                                    &RegisterMasterServerInterfaceClass, nullptr, nullptr, nullptr);
}

void SetMasterServerClock(int64_t (*clock)())
{
    s_Clock = clock != nullptr ? clock : &SystemClockSeconds;
}

MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Peer(PeerKit::CreatePeer()),
      m_NetworkPeerDatabaseClient(new LightweightDatabaseClient()), m_PendingRegistration(false),
      m_PendingQuery(false), m_HostID(-1), m_Registered(false), m_LastHostUpdate(0),
      m_MasterServerAddress(0u, static_cast<uint16_t>(kDefaultMasterServerPort)), m_UpdateRate(10),
      m_DedicatedServer(false), m_LastHostListRequest(Now())
{
    m_Peer->SetWarningHandler([](const std::string& text) { WarningString(text.c_str()); });
    std::memcpy(m_ProtocolVersion, kProtocolVersion, sizeof(m_ProtocolVersion));
    for (int i = 0; i < kHostCellCount; ++i)
    {
        m_HostCells[i].columnName = kHostColumnNames[i];
        m_HostCells[i].columnType = kHostColumnTypes[i];
        if (kHostColumnTypes[i] == kDatabaseBytes)
            m_HostCells[i].cell.SetBytes(nullptr, 0);
        else
            m_HostCells[i].cell.SetNumeric(0.0);
    }
}

MasterServerInterface::~MasterServerInterface()
{
    if (m_Peer != nullptr)
    {
        m_Peer->DetachPlugin(&m_DatabaseClient);
        PeerKit::DestroyPeer(m_Peer);
    }
    if (NetworkManager* manager = GetNetworkManager())
        if (manager->GetPeer() != nullptr && m_NetworkPeerDatabaseClient->GetPeer() == manager->GetPeer())
            manager->GetPeer()->DetachPlugin(m_NetworkPeerDatabaseClient);
    delete m_NetworkPeerDatabaseClient;
}

void MasterServerInterface::MainThreadCleanup()
{
    if (m_Peer != nullptr)
    {
        m_Peer->DetachPlugin(&m_DatabaseClient);
        PeerKit::DestroyPeer(m_Peer);
        m_Peer = nullptr;
    }
    GlobalGameManager::MainThreadCleanup();
}

std::string MasterServerInterface::GetIPAddress() const
{
    return m_MasterServerAddress.ToString(false);
}

void MasterServerInterface::SetIPAddress(const std::string& text)
{
    m_MasterServerAddress.SetBinaryAddress(text.c_str());
}

void MasterServerInterface::ResolveAddress()
{
    // 0.0.0.0 stands for the default master-server host; the port is kept.
    ResolveServiceAddress(
        m_MasterServerAddress, kDefaultMasterServerHost, kDefaultMasterServerHost,
        "Cannot resolve master server address, you must be connected to the internet before using "
        "it or set the address to something accessible to you.");
}

void MasterServerInterface::ConnectToMasterServer()
{
    ResolveAddress();
    PeerKit::SocketDescriptor socket;
    if (!m_Peer->Startup(1, 30, &socket, 1, PeerKit::kDefaultThreadPriority))
        SendToScripts(kMasterServerConnectionAttemptFailed, -2);
    if (m_DatabaseClient.GetPeer() != m_Peer)
        m_Peer->AttachPlugin(&m_DatabaseClient);
    if (!ConnectPeer(*m_Peer, m_MasterServerAddress))
    {
        // The own peer allows one connection.
        if (m_Peer->NumberOfConnections() >= 1)
            MASTER_SERVER_ERROR(
                "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            MASTER_SERVER_ERROR("Internal error while attempting to connect to master server.");
            SendToScripts(kMasterServerConnectionAttemptFailed, -3);
        }
    }
}

void MasterServerInterface::ConnectThroughNetworkPeer()
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return;
    if (!ConnectPeer(*manager->GetPeer(), m_MasterServerAddress))
    {
        MASTER_SERVER_ERROR("Internal error while attempting to connect to master server\n");
        SendToScripts(kMasterServerConnectionAttemptFailed, -5);
    }
    MASTER_SERVER_INFO("Attempting to connect to master server at %s:%d",
                       m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port);
    m_PendingRegistration = true;
}

bool MasterServerInterface::CheckNetworkPeerConnection()
{
    ResolveAddress();
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return false;
    PeerKit::Peer& peer = *manager->GetPeer();
    if (peer.IsConnected(m_MasterServerAddress, false, false) && peer.IsActive())
        return true;
    ConnectThroughNetworkPeer();
    return false;
}

MasterServerInterface::UpdateResult MasterServerInterface::UpdateHostData(const std::string& gameName,
                                                                          const std::string& comment)
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return kUpdateFailed;
    char addresses[10][kAddressSlotSize] = {};
    const int count = GetLocalAddresses(addresses);
    if (count <= 0)
    {
        MASTER_SERVER_ERROR("Could not retrieve internal IP address. Host registration failed.");
        return kUpdateFailed;
    }
    const std::string slots(&addresses[0][0], static_cast<size_t>(count) * kAddressSlotSize);

    const int ownPlayer = m_DedicatedServer ? 0 : 1;
    const double numbers[kHostCellCount] = {manager->GetUseNat() ? 1.0 : 0.0,
                                            0.0,
                                            static_cast<double>(manager->GetConnectionCount() + ownPlayer),
                                            static_cast<double>(manager->GetMaxConnections() + ownPlayer),
                                            manager->IsPasswordProtected() ? 1.0 : 0.0,
                                            0.0,
                                            static_cast<double>(manager->GetListenPort()),
                                            0.0};
    const std::string* texts[kHostCellCount] = {nullptr, &gameName, nullptr, nullptr,
                                                nullptr, &slots,    nullptr, &comment};

    bool changed = false;
    for (int i = 0; i < kHostCellCount && !changed; ++i)
    {
        const DatabaseCell& cell = m_HostCells[i].cell;
        switch (m_HostCells[i].columnType)
        {
        case kDatabaseNumeric:
            changed = std::trunc(cell.number) != std::trunc(numbers[i]);
            break;
        case kDatabaseString:
            changed = !cell.hasData || cell.data != *texts[i];
            break;
        default: // the address slots: by length, then byte by byte
            changed = cell.data.size() != texts[i]->size() || cell.data != *texts[i];
            break;
        }
    }
    if (!changed)
        return kUpdateUnchanged;
    for (int i = 0; i < kHostCellCount; ++i)
    {
        DatabaseCell& cell = m_HostCells[i].cell;
        cell.Clear();
        if (m_HostCells[i].columnType == kDatabaseNumeric)
            cell.SetNumeric(numbers[i]);
        else if (m_HostCells[i].columnType == kDatabaseString)
            cell.SetString(*texts[i]);
        else
            cell.SetBytes(reinterpret_cast<const uint8_t*>(texts[i]->data()), texts[i]->size());
    }
    return kUpdateChanged;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    const int64_t now = Now();
    if (m_PendingRegistration || m_LastHostUpdate > now - 2)
        return;
    NetworkManager* manager = GetNetworkManager();
    if (gameType.empty())
    {
        MASTER_SERVER_ERROR("Empty game type given during host registration, aborting");
        SendToScripts(kMasterServerEvent, kEventEmptyGameType);
        return;
    }
    if (gameName.empty())
    {
        MASTER_SERVER_ERROR("Empty game name given during host registration, aborting");
        SendToScripts(kMasterServerEvent, kEventEmptyGameName);
        return;
    }
    if (manager == nullptr || manager->GetListenPort() == 0)
    {
        MASTER_SERVER_ERROR("It's not possible to register a host until it is running.");
        SendToScripts(kMasterServerEvent, kEventServerNotRunning);
        return;
    }
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (m_NetworkPeerDatabaseClient->GetPeer() != manager->GetPeer())
        manager->GetPeer()->AttachPlugin(m_NetworkPeerDatabaseClient);
    if (!CheckNetworkPeerConnection())
        return;
    if (UpdateHostData(m_GameName, m_Comment) == kUpdateFailed)
        return;
    m_LastHostUpdate = Now();
    m_NetworkPeerDatabaseClient->UpdateRow(m_GameType, false, 0, m_HostCells, kHostCellCount,
                                           m_MasterServerAddress);
    m_Registered = true;
    MASTER_SERVER_FULL(
        "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, "
        "%d, %s, \"%s\"",
        m_HostCells[0].cell.number != 0.0 ? "" : "non-", m_GameName.c_str(),
        static_cast<int>(m_HostCells[2].cell.number), static_cast<int>(m_HostCells[3].cell.number),
        m_HostCells[4].cell.number != 0.0 ? "password protected" : "not password protected",
        m_Comment.c_str());
}

void MasterServerInterface::SendHostUpdate()
{
    if (!CheckNetworkPeerConnection())
        return;
    if (UpdateHostData(m_GameName, m_Comment) != kUpdateChanged)
        return;
    m_LastHostUpdate = Now();
    if (m_HostID == -1)
    {
        m_NetworkPeerDatabaseClient->UpdateRow(m_GameType, false, 0, m_HostCells, kHostCellCount,
                                               m_MasterServerAddress);
        MASTER_SERVER_INFO("Sent new host update to master server");
    }
    else
    {
        m_NetworkPeerDatabaseClient->UpdateRow(m_GameType, true, static_cast<uint32_t>(m_HostID), m_HostCells,
                                               kHostCellCount, m_MasterServerAddress);
        MASTER_SERVER_INFO("Sent host update to master server with identifier %d", m_HostID);
    }
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManager())
    {
        PeerKit::Peer* peer = manager->GetPeer();
        if (peer != nullptr && peer->IsConnected(m_MasterServerAddress, false, false))
        {
            // Sent as it is, also when the master server never gave an identifier (-1).
            m_NetworkPeerDatabaseClient->RemoveRow(m_GameType, static_cast<uint32_t>(m_HostID),
                                                   m_MasterServerAddress);
        }
        if (peer != nullptr && manager->IsServer() && m_NetworkPeerDatabaseClient->GetPeer() == peer)
            peer->DetachPlugin(m_NetworkPeerDatabaseClient);
    }
    m_HostID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    m_LastHostListRequest = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        MASTER_SERVER_ERROR("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveAddress();
    if (m_Peer == nullptr)
        return;
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress, false, false))
        m_DatabaseClient.QueryTable(m_GameType, m_MasterServerAddress);
    else
    {
        ConnectToMasterServer();
        m_PendingQuery = true;
    }
}

void MasterServerInterface::ShutdownForDisconnect()
{
    if (m_Peer == nullptr)
        return;
    m_Peer->Shutdown(200, 0, PeerKit::kLowPriority);
    m_Peer->DetachPlugin(&m_DatabaseClient);
}

void MasterServerInterface::ProcessRedirect(PeerKit::Packet* packet)
{
    PeerKit::BitStream stream(packet->data, packet->length, false);
    stream.IgnoreBits(8);
    PeerKit::SystemAddress masterServer;
    PeerKit::SystemAddress facilitator;
    if (!stream.Read(masterServer) || !stream.Read(facilitator))
    {
        MASTER_SERVER_ERROR("Unknown message from master server (%s) %d",
                            packet->systemAddress.ToString().c_str(), packet->data[0]);
        return;
    }
    NetworkManager* manager = GetNetworkManager();
    if (manager != nullptr)
    {
        manager->ChangeFacilitatorAddress(facilitator);
        manager->SetOldMasterServerAddress(m_MasterServerAddress);
    }
    const PeerKit::SystemAddress old = m_MasterServerAddress;
    m_MasterServerAddress = masterServer;
    m_PendingRegistration = false;
    m_Registered = false;
    if (manager != nullptr && manager->IsServer())
    {
        if (manager->GetPeer() != nullptr)
            manager->GetPeer()->CloseConnection(old, true, 0, PeerKit::kLowPriority);
        MASTER_SERVER_INFO("Redirecting master server host updates to %s", masterServer.ToString().c_str());
        MASTER_SERVER_INFO("Changing facilitator location to %s", facilitator.ToString().c_str());
        SendHostUpdate();
    }
    else
    {
        MASTER_SERVER_INFO("Redirecting master server host list queries to %s",
                           masterServer.ToString().c_str());
        MASTER_SERVER_INFO("Changing facilitator location to %s", facilitator.ToString().c_str());
        if (m_Peer != nullptr)
        {
            m_Peer->Shutdown(200, 0, PeerKit::kLowPriority);
            m_Peer->DetachPlugin(&m_DatabaseClient);
        }
        QueryHostList(m_GameType);
    }
}

void MasterServerInterface::ProcessPacket(PeerKit::Packet* packet)
{
    if (packet == nullptr || packet->data == nullptr || packet->length == 0)
        return;
    const std::string sender = packet->systemAddress.ToString();
    const uint8_t identifier = packet->data[0];
    NetworkManager* manager = GetNetworkManager();
    switch (identifier)
    {
    case PeerKit::kIDConnectionRequestAccepted:
        MASTER_SERVER_INFO("Connected to master server at %s", sender.c_str());
        if (m_PendingRegistration)
        {
            m_PendingRegistration = false;
            RegisterHost(m_GameType, m_GameName, m_Comment);
        }
        if (m_PendingQuery)
        {
            m_PendingQuery = false;
            QueryHostList(m_GameType);
        }
        break;
    case PeerKit::kIDConnectionAttemptFailed:
        MASTER_SERVER_ERROR("Failed to connect to master server at %s", sender.c_str());
        SendToScripts(kMasterServerConnectionAttemptFailed, PeerKit::kIDConnectionAttemptFailed);
        m_PendingRegistration = false;
        m_Registered = false;
        break;
    case PeerKit::kIDAlreadyConnected:
        MASTER_SERVER_ERROR(
            "Already connected to the master server, the server probably hasn't cleaned up because of "
            "an abrupt disconnection.");
        SendToScripts(kMasterServerConnectionAttemptFailed, PeerKit::kIDAlreadyConnected);
        m_PendingQuery = false;
        break;
    case PeerKit::kIDDisconnectionNotification:
        MASTER_SERVER_INFO("Disconnected from master server");
        SendToScripts(kDisconnectedFromMasterServer, PeerKit::kIDDisconnectionNotification);
        m_PendingQuery = false;
        break;
    case PeerKit::kIDConnectionLost:
        if (manager != nullptr && manager->IsServer())
        {
            MASTER_SERVER_INFO("Lost connection to master server, reconnecting and resending host info");
            m_PendingRegistration = false;
            m_Registered = false;
            SendHostUpdate();
        }
        else
        {
            MASTER_SERVER_ERROR("Connection with master server lost");
            SendToScripts(kDisconnectedFromMasterServer, PeerKit::kIDConnectionLost);
            m_PendingQuery = false;
        }
        break;
    case PeerKit::kIDConnectionBanned:
        MASTER_SERVER_ERROR("Temporarily banned from the master server");
        SendToScripts(kMasterServerConnectionAttemptFailed, PeerKit::kIDConnectionBanned);
        break;
    case PeerKit::kIDDatabaseQueryReply:
    {
        MASTER_SERVER_INFO("Incoming host list query response from master server.");
        PeerKit::BitStream stream(packet->data, packet->length, false);
        stream.IgnoreBits(8);
        ReadHostList(stream, m_GameType, m_HostList);
        SendToScripts(kMasterServerEvent, kEventHostListReceived);
        break;
    }
    case PeerKit::kIDDatabaseUnknownTable:
        MASTER_SERVER_ERROR("Unkown game type");
        break;
    case PeerKit::kIDDatabaseIncorrectPassword:
        MASTER_SERVER_ERROR("Incorrect master server password");
        break;
    case kIDMasterServerHostID:
    {
        PeerKit::BitStream stream(packet->data, packet->length, false);
        stream.IgnoreBits(8);
        uint32_t hostID = 0;
        if (!stream.Read(hostID))
        {
            MASTER_SERVER_ERROR("Unknown message from master server (%s) %d", sender.c_str(), identifier);
            break;
        }
        MASTER_SERVER_INFO("Received identifier %u from master server", hostID);
        SendToScripts(kMasterServerEvent, kEventRegistrationSucceeded);
        m_HostID = static_cast<int32_t>(hostID);
        break;
    }
    case kIDMasterServerRedirect:
        ProcessRedirect(packet);
        break;
    case kIDMasterServerMessage:
    {
        PeerKit::BitStream stream(packet->data, packet->length, false);
        stream.IgnoreBits(8);
        uint32_t length = 0;
        // A length beyond what arrived reads nothing.
        if (!stream.Read(length) || length == 0 || length > stream.GetNumberOfUnreadBits() / 8)
            break;
        std::string text(length, '\0');
        if (stream.Read(text.data(), text.size()))
            LogString(Format("Message from master server: %s", text.c_str()).c_str());
        break;
    }
    default:
        MASTER_SERVER_ERROR("Unknown message from master server (%s) %d", sender.c_str(), identifier);
        break;
    }
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    const int64_t now = Now();
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdate > m_UpdateRate && m_GameName.size() > 1 &&
        !m_PendingRegistration)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    if (!m_Registered && !m_PendingRegistration && Now() > m_LastHostListRequest + kIdleShutdownSeconds)
    {
        m_Peer->Shutdown(50, 0, PeerKit::kLowPriority);
        return;
    }
    while (PeerKit::Packet* packet = m_Peer->Receive())
    {
        ProcessPacket(packet);
        if (m_Peer == nullptr)
            break;
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_Peer != nullptr)
        m_Peer->Shutdown(100, 0, PeerKit::kLowPriority);
    m_HostList.clear();
    m_MasterServerAddress = PeerKit::SystemAddress(0u, static_cast<uint16_t>(kDefaultMasterServerPort));
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = false;
    m_PendingQuery = false;
    m_Registered = false;
    m_DedicatedServer = false;
    m_HostID = -1;
    m_UpdateRate = 10;
}

// ---- the network manager's share ----

void NetworkManager::ChangeFacilitatorAddress(const PeerKit::SystemAddress& address)
{
    if (m_Peer == nullptr)
        return;
    m_Peer->CloseConnection(m_FacilitatorID, true, 0, PeerKit::kLowPriority);
    m_OldFacilitatorAddress = m_FacilitatorID;
    m_FacilitatorID = address;
    if (m_Peer->IsConnected(m_OldFacilitatorAddress, false, false))
        if (!ConnectPeer(*m_Peer, m_FacilitatorID))
            NetworkError(nullptr, "Internal problem connecting to new facilitator address");
}
