/*
 * Decides whether a connection request may go on, by two separate tests. MakeCookie and
 * CheckCookie both go through CookieFor, which hashes the sender's address key, a time step and
 * the request's naming bytes under m_Secret, so the host stores nothing per cookie. Admit spends a
 * token from the sender's host allowance, which Refill first brings up to date. m_Allowances keeps
 * the allowances in order of last use and m_ByHost points into it, so the two must change
 * together.
 */
#include "Runtime/Network/ZnetRequestGuard.h"

#include "Runtime/Network/ZnetSocket.h"

#include <algorithm>
#include <cstring>

ZnetRequestGuard::ZnetRequestGuard()
{
    m_Ready = PeerKit::Secure::Initialize();
    if (m_Ready)
        PeerKit::Secure::RandomBytes(m_Secret.data(), m_Secret.size());
}

ZnetRequestGuard::~ZnetRequestGuard()
{
    PeerKit::Secure::Wipe(m_Secret.data(), m_Secret.size());
}

bool ZnetRequestGuard::CookieFor(const void* address, uint32_t addressLength, const uint8_t* bound,
                                 size_t boundLength, uint32_t step, uint8_t* cookie) const
{
    // The address, the step and the request's naming bytes (at most a relay request's 16).
    uint8_t input[kZnetAddressKeySize + 4 + 32];
    const uint32_t keyLength = ZnetAddressKey(address, addressLength, input);
    // The 32-byte limit keeps the copies below inside `input`; an unknown address or a missing
    // secret also ends here, with `cookie` untouched.
    if (!m_Ready || keyLength == 0 || boundLength > 32)
        return false;
    memcpy(input + keyLength, &step, sizeof(step));
    memcpy(input + keyLength + sizeof(step), bound, boundLength);
    uint8_t hash[16];
    if (!PeerKit::Secure::KeyedHash(m_Secret, input, keyLength + sizeof(step) + boundLength, hash,
                                    sizeof(hash)))
        return false;
    memcpy(cookie, hash, kCookieSize);
    return true;
}

bool ZnetRequestGuard::MakeCookie(const void* address, uint32_t addressLength, const uint8_t* bound,
                                  size_t boundLength, uint32_t now, uint8_t* cookie) const
{
    return CookieFor(address, addressLength, bound, boundLength, now / kCookieStepMs, cookie);
}

bool ZnetRequestGuard::CheckCookie(const void* address, uint32_t addressLength, const uint8_t* bound,
                                   size_t boundLength, uint32_t now, const uint8_t* cookie) const
{
    const uint32_t step = now / kCookieStepMs;
    // At step 0 the second candidate wraps to 0xFFFFFFFF, a step that now / 4096 never gives.
    for (const uint32_t made : {step, step - 1})
    {
        uint8_t expected[kCookieSize];
        if (CookieFor(address, addressLength, bound, boundLength, made, expected) &&
            PeerKit::Secure::SameBytes(expected, cookie, kCookieSize))
            return true;
    }
    return false;
}

// The part of a step not yet earned is carried over. With 10 tokens, lastRefill 1000 and now 1050,
// 3 are gained, making 13, and lastRefill becomes 1048, so 2 ms still count. A whole allowance
// takes `now` instead, so idle time is not saved up beyond kBurst.
bool ZnetRequestGuard::Refill(Allowance& allowance, uint32_t now)
{
    const uint32_t elapsed = now - allowance.lastRefill;
    // A clock that went back (a wrapped difference) makes the allowance whole.
    const uint32_t gained = int32_t(elapsed) < 0 ? uint32_t(kBurst) : elapsed / kRefillMs;
    if (gained > 0)
    {
        allowance.tokens = std::min<uint32_t>(kBurst, allowance.tokens + std::min<uint32_t>(gained, kBurst));
        allowance.lastRefill = allowance.tokens == kBurst ? now : allowance.lastRefill + gained * kRefillMs;
    }
    return allowance.tokens == kBurst;
}

bool ZnetRequestGuard::Admit(const void* address, uint32_t addressLength, uint32_t now)
{
    uint8_t key[kZnetAddressKeySize];
    const uint32_t keyLength = ZnetAddressKey(address, addressLength, key);
    if (keyLength < 3)
        return false;
    // The port (the key's bytes 1 and 2) plays no part: every port of a host shares its allowance.
    std::string host(reinterpret_cast<const char*>(key), keyLength);
    host.erase(1, 2);
    auto found = m_ByHost.find(host);
    if (found == m_ByHost.end())
    {
        if (m_ByHost.size() >= kMaxAddresses)
        {
            // The map entry goes first, as its key is read from the list node that pop_front
            // destroys.
            m_ByHost.erase(m_Allowances.front().host);
            m_Allowances.pop_front();
        }
        m_Allowances.push_back(Allowance{host, kBurst, now});
        found = m_ByHost.emplace(std::move(host), std::prev(m_Allowances.end())).first;
    }
    else
        m_Allowances.splice(m_Allowances.end(), m_Allowances, found->second);
    Allowance& allowance = *found->second;
    Refill(allowance, now);
    if (allowance.tokens == 0)
        return false;
    --allowance.tokens;
    return true;
}
