#pragma once
// A host's guard against connection requests from senders that never answer. A request takes a
// slot (and makes the host send pings) only when it carries the cookie the host gave its
// sender's address shortly before; an unconfirmed request is answered with that cookie alone,
// in a packet no larger than the request, so a forged sender address makes the host send no
// more than it was sent, and a sender must answer from its own address before it holds a slot.
// Each host address may also send only so many requests, its ports together (players behind one
// address share it): kBurst at once, one more every kRefillMs.
//
// The cookie is a keyed hash of the sender's address, the bytes of the request that name the
// connection (its session, sender ID and relay fields) and the time in steps of kCookieStepMs,
// under a random secret made with the host: it holds for the step it was made in and the next
// one, so a cookie is good for 4 to 8 seconds. The allowances are kept for at most kMaxAddresses
// host addresses; a full table makes room for a newcomer by forgetting the address it heard from
// least recently, so a flood from more addresses than it holds never shuts a newcomer out (a
// forgotten address starts again with a whole allowance, which costs the host no slot: a slot
// still needs the cookie).
//
// Worker thread only (the host's reactor owns it).

#include "Platform/PeerKit/SecureChannel.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

class ZnetRequestGuard
{
public:
    enum : uint32_t
    {
        kCookieSize = 8,
        kCookieStepMs = 4096,
        kBurst = 64,
        kRefillMs = 16,
        kMaxAddresses = 4096
    };

    ZnetRequestGuard();
    ~ZnetRequestGuard();
    ZnetRequestGuard(const ZnetRequestGuard&) = delete;
    ZnetRequestGuard& operator=(const ZnetRequestGuard&) = delete;

    // False when no secret could be made (no source of randomness): no cookie is then good.
    bool IsReady() const { return m_Ready; }
    // The cookie for a request from `address` whose naming bytes are `bound`, at `now` (ms);
    // false when it cannot be made.
    bool MakeCookie(const void* address, uint32_t addressLength, const uint8_t* bound, size_t boundLength,
                    uint32_t now, uint8_t* cookie) const;
    // True when `cookie` is the one made for this address and these bytes in this time step or
    // the one before.
    bool CheckCookie(const void* address, uint32_t addressLength, const uint8_t* bound, size_t boundLength,
                     uint32_t now, const uint8_t* cookie) const;
    // Takes one request from the allowance of the address's host; false when it is spent (or
    // the address is of no known family).
    bool Admit(const void* address, uint32_t addressLength, uint32_t now);
    size_t GetTrackedAddresses() const { return m_ByHost.size(); }

private:
    bool CookieFor(const void* address, uint32_t addressLength, const uint8_t* bound, size_t boundLength,
                   uint32_t step, uint8_t* cookie) const;
    struct Allowance
    {
        std::string host; // ZnetAddressKey with the port left out
        uint32_t tokens;
        uint32_t lastRefill;
    };
    // Brings the allowance up to `now`: true when it is whole.
    static bool Refill(Allowance& allowance, uint32_t now);

    PeerKit::Secure::Key m_Secret{};
    bool m_Ready = false;
    // Least recently heard first.
    std::list<Allowance> m_Allowances;
    std::unordered_map<std::string, std::list<Allowance>::iterator> m_ByHost;
};
