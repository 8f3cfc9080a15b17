#pragma once
// A host's guard against connection requests from senders that never answer. A request takes a
// slot (and makes the host send pings) only when it carries the cookie the host gave its
// sender's address shortly before; an unconfirmed request is answered with that cookie alone,
// in a packet no larger than the request, so a forged sender address makes the host send no
// more than it was sent, and a sender must answer from its own address before it holds a slot.
// Each address may also send only so many requests: kBurst at once, one more every kRefillMs.
//
// The cookie is a keyed hash of the sender's address, the bytes of the request that name the
// connection (its session, sender ID and relay fields) and the time in steps of kCookieStepMs,
// under a random secret made with the host: it holds for the step it was made in and the next
// one, so a cookie is good for 4 to 8 seconds. The addresses' allowances are kept for at most
// kMaxAddresses addresses; an address whose allowance is whole again counts as unknown, and when
// the table is full of spent ones a new address is refused until some refill.
//
// Worker thread only (the host's reactor owns it).

#include "Platform/PeerKit/SecureChannel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class ZnetRequestGuard
{
public:
    enum : uint32_t
    {
        kCookieSize = 8,
        kCookieStepMs = 4096,
        kBurst = 8,
        kRefillMs = 125,
        kMaxAddresses = 4096,
        kSweepMs = 50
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
    // Takes one request from the address's allowance; false when it is spent (or the address is
    // of no known family, or the table is full of spent allowances).
    bool Admit(const void* address, uint32_t addressLength, uint32_t now);
    size_t GetTrackedAddresses() const { return m_Allowances.size(); }

private:
    bool CookieFor(const void* address, uint32_t addressLength, const uint8_t* bound, size_t boundLength,
                   uint32_t step, uint8_t* cookie) const;
    struct Allowance
    {
        uint32_t tokens;
        uint32_t lastRefill;
    };
    // Brings the allowance up to `now`: true when it is whole.
    static bool Refill(Allowance& allowance, uint32_t now);

    PeerKit::Secure::Key m_Secret{};
    bool m_Ready = false;
    std::unordered_map<std::string, Allowance> m_Allowances; // by ZnetAddressKey
    uint32_t m_LastSweep = 0;
};
