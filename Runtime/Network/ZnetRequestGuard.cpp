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
    for (const uint32_t made : {step, step - 1})
    {
        uint8_t expected[kCookieSize];
        if (CookieFor(address, addressLength, bound, boundLength, made, expected) &&
            PeerKit::Secure::SameBytes(expected, cookie, kCookieSize))
            return true;
    }
    return false;
}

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
    if (keyLength == 0)
        return false;
    const std::string name(reinterpret_cast<const char*>(key), keyLength);
    auto found = m_Allowances.find(name);
    if (found == m_Allowances.end())
    {
        if (m_Allowances.size() >= kMaxAddresses && now - m_LastSweep >= kSweepMs)
        {
            // A whole allowance is the same as none: those entries go.
            m_LastSweep = now;
            for (auto it = m_Allowances.begin(); it != m_Allowances.end();)
                it = Refill(it->second, now) ? m_Allowances.erase(it) : std::next(it);
        }
        if (m_Allowances.size() >= kMaxAddresses)
            return false;
        found = m_Allowances.emplace(name, Allowance{kBurst, now}).first;
    }
    Allowance& allowance = found->second;
    Refill(allowance, now);
    if (allowance.tokens == 0)
        return false;
    --allowance.tokens;
    return true;
}
