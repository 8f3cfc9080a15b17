// Reads arbitrary bytes as a master server's table reply, first as a table and then as a host
// list. Counts and lengths beyond the limits or the bytes must be refused without reading
// outside the bytes or allocating for what did not arrive; listed addresses come only from whole
// 16-byte slots of the bytes.
#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Network/MasterServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        PeerKit::BitStream stream(data, size, false);
        DatabaseTable table;
        if (ReadDatabaseTable(stream, table))
        {
            if (table.columns.size() > kDatabaseMaxColumns || table.rows.size() > kDatabaseMaxRows)
                abort();
            for (const DatabaseTable::Row& row : table.rows)
                for (const auto& [column, cell] : row.cells)
                    if (column >= table.columns.size() || cell.data.size() > size)
                        abort();
        }
    }
    PeerKit::BitStream stream(data, size, false);
    std::vector<HostData> hosts;
    ReadHostList(stream, "fuzz", hosts);
    for (const HostData& host : hosts)
    {
        if (host.ip.size() * 16 > size)
            abort();
        for (const std::string& address : host.ip)
            if (address.empty() || address.size() > 16)
                abort();
    }
    return 0;
}
