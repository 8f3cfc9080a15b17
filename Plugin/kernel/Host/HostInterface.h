#pragma once
// The process-wide registration of the host. It does not own the host: the library's
// initialisation registers it and its finalisation registers null.
#include "Plugin/kernel/Host/IHost.h"

namespace nbprv
{
class HostInterface
{
public:
    // Stores the host (null included) and records that a host was set.
    static void SetHost(IHost* host);
    // The registered host, not owned by the caller and kept no longer than its call. Before the
    // first SetHost it logs an error and returns null; after SetHost(null) it returns null
    // without logging.
    static IHost* GetHost();
};
} // namespace nbprv
