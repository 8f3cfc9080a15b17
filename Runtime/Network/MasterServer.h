#pragma once
// MasterServerInterface (class 155, manager slot 14): the client of a master server, an outside
// program that keeps one table per game type with one row per registered host. A running server
// registers, updates and unregisters its row through the network manager's peer (so that the
// master server sees the game's port); host lists are queried through a peer of the client's own,
// started on demand and shut down after 20 idle seconds.
//
// The table messages are written and read here as well: the database client plug-in that sends
// the three requests (table query, row update, row removal) and the reader of the table reply.
// Main thread only.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- table messages ----

enum DatabaseColumnType : uint8_t
{
    kDatabaseNumeric = 0,
    kDatabaseString = 1,
    kDatabaseBytes = 2,
    kDatabasePointer = 3
};

// One table cell. For a string cell `number` is the text length plus 1, for a bytes cell the
// byte count, for a numeric cell the value.
struct DatabaseCell
{
    bool isEmpty = true;
    double number = 0.0;
    bool hasData = false; // `data` holds a text or a byte block
    std::string data;
    uint32_t pointer = 0;

    void Clear() { *this = DatabaseCell(); }
    void SetNumeric(double value);
    void SetString(const std::string& text);
    void SetBytes(const uint8_t* bytes, size_t count);
};

// One column of a row update.
struct DatabaseCellUpdate
{
    std::string columnName;
    uint8_t columnType = kDatabaseNumeric;
    DatabaseCell cell;
};

// A table as the master server replies it; each row holds the cells it sent, by column index.
struct DatabaseTable
{
    struct Column
    {
        std::string name;
        uint8_t type = kDatabaseNumeric;
    };
    struct Row
    {
        uint32_t rowID = 0;
        std::vector<std::pair<uint32_t, DatabaseCell>> cells;
        // The cell of a column, null when the row did not send it.
        const DatabaseCell* Find(uint32_t column) const;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
};

// Limits of the table reply; a reply beyond them is unreadable as a whole.
enum
{
    kDatabaseMaxColumns = 10000,
    kDatabaseMaxRows = 100000,
    kDatabaseMaxBytesCell = 10000000
};

// Writers of the three requests (identifier first).
void WriteDatabaseQuery(PeerKit::BitStream& stream, const std::string& tableName);
void WriteDatabaseRowUpdate(PeerKit::BitStream& stream, const std::string& tableName, bool hasRowID,
                            uint32_t rowID, const DatabaseCellUpdate* cells, int cellCount);
void WriteDatabaseRowRemoval(PeerKit::BitStream& stream, const std::string& tableName, uint32_t rowID);
// Reads a table reply; the stream stands after the identifier. False when a count is beyond its
// limit, a column index names no column, or the message ends early.
bool ReadDatabaseTable(PeerKit::BitStream& stream, DatabaseTable& table);

// The database client plug-in: sends the requests to one address (high priority, reliable
// ordered, channel 0). A request is sent only while attached to a peer, with a table name, and
// (row update) with at least one cell.
class LightweightDatabaseClient : public PeerKit::PluginInterface
{
public:
    bool QueryTable(const std::string& tableName, const PeerKit::SystemAddress& target);
    bool UpdateRow(const std::string& tableName, bool hasRowID, uint32_t rowID,
                   const DatabaseCellUpdate* cells, int cellCount, const PeerKit::SystemAddress& target);
    bool RemoveRow(const std::string& tableName, uint32_t rowID, const PeerKit::SystemAddress& target);

private:
    bool Send(const PeerKit::BitStream& stream, const PeerKit::SystemAddress& target);
};

// ---- the client ----

// One listed host.
struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// Replaces `hosts` with the rows of a table reply (stream after the identifier); an unreadable
// reply leaves it empty. Malformed rows are logged and skipped.
void ReadHostList(PeerKit::BitStream& stream, const std::string& gameType, std::vector<HostData>& hosts);

class MasterServerInterface : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(MasterServerInterface, "MasterServerInterface", GlobalGameManager, 155, false,
                               false)
public:
    enum
    {
        kDefaultMasterServerPort = 23466,
        kIdleShutdownSeconds = 20,
        kHostCellCount = 8
    };
    // Events sent to scripts with "OnMasterServerEvent".
    enum Event
    {
        kEventEmptyGameType = 0,
        kEventEmptyGameName = 1,
        kEventServerNotRunning = 2,
        kEventRegistrationSucceeded = 3,
        kEventHostListReceived = 4
    };

    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void MainThreadCleanup() override;
    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void ClearHostList() { m_HostList.clear(); }
    std::vector<HostData> GetHostList() const { return m_HostList; }
    void SendHostUpdate();
    void ProcessPacket(PeerKit::Packet* packet);
    // The network manager's disconnect: shuts the own peer down (200 ms) and detaches the
    // database client from it.
    void ShutdownForDisconnect();

    const PeerKit::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    // Dotted text without port.
    std::string GetIPAddress() const;
    // Dotted text or a host name (the kit's parser); the port is kept.
    void SetIPAddress(const std::string& text);
    int GetPort() const { return m_MasterServerAddress.port; }
    void SetPort(int port) { m_MasterServerAddress.port = static_cast<uint16_t>(port); }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }

    // State for tests and diagnostics.
    PeerKit::Peer* GetPeer() const { return m_Peer; }
    int GetHostID() const { return m_HostID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsPendingRegistration() const { return m_PendingRegistration; }
    bool IsPendingQuery() const { return m_PendingQuery; }
    int64_t GetLastHostUpdate() const { return m_LastHostUpdate; }
    const DatabaseCellUpdate* GetHostCells() const { return m_HostCells; }

private:
    enum UpdateResult
    {
        kUpdateFailed,
        kUpdateUnchanged,
        kUpdateChanged
    };

    void ResolveAddress();
    void ConnectToMasterServer();
    void ConnectThroughNetworkPeer();
    bool CheckNetworkPeerConnection();
    UpdateResult UpdateHostData(const std::string& gameName, const std::string& comment);
    void ProcessRedirect(PeerKit::Packet* packet);

    PeerKit::Peer* m_Peer;
    LightweightDatabaseClient m_DatabaseClient;
    LightweightDatabaseClient* m_NetworkPeerDatabaseClient;
    bool m_PendingRegistration;
    bool m_PendingQuery;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_HostID;
    bool m_Registered;
    int64_t m_LastHostUpdate;
    PeerKit::SystemAddress m_MasterServerAddress;
    uint8_t m_ProtocolVersion[3];
    int32_t m_UpdateRate;
    DatabaseCellUpdate m_HostCells[kHostCellCount];
    bool m_DedicatedServer;
    int64_t m_LastHostListRequest;
};

// Installs class 155's registration (the player calls it at start-up).
void RegisterMasterServerInterfaceClassCallback();

// Wall-clock seconds as the client counts them (the system clock unless replaced; null restores
// it). Tests replace it to step through the time rules.
void SetMasterServerClock(int64_t (*clock)());
