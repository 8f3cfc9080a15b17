/*
 * Spreads one cancel request to callbacks. Tokens share their source's flag and lock: registering
 * stores a callback in a token, and the first cancel sets the flag, empties the tokens and calls
 * what it took once the lock is released. Tokens own their source while the source lists them by
 * raw pointer. Delayed and linked cancellation end in that same call.
 */
#include "Plugin/kernel/Threading/CancellationTokenSource.h"

#include <algorithm>
#include <utility>

#include "Plugin/kernel/Platform/Dispatch.h"

namespace nbprv
{
namespace CancellationImpl
{
Source::Source() : m_Lock("nbprv::CancellationImpl::Source"), m_Cancelled(false) {}

std::shared_ptr<Source> Source::Create()
{
    std::shared_ptr<Source> source(new Source);
    // Weak, since a strong reference to itself would keep the source alive for ever.
    source->m_Self = source;
    return source;
}

std::shared_ptr<Token> Source::CreateToken()
{
    std::shared_ptr<Source> self = m_Self.lock();
    if (!self)
        return nullptr;
    ScopedCriticalSection guard(m_Lock);
    Token* token = new Token(self);
    m_Tokens.push_back(token);
    return std::shared_ptr<Token>(token,
                                  [](Token* last)
                                  {
                                      // Hold the source while the token leaves its list: the token owns a
                                      // reference to it.
                                      std::shared_ptr<Source> source = last->m_Source;
                                      // The list entry must go before the memory does: Cancel
                                      // walks the raw pointers under the lock, and a token being
                                      // released waits in RemoveToken until that walk is done.
                                      source->RemoveToken(last);
                                      delete last;
                                  });
}

void Source::RemoveToken(Token* token)
{
    ScopedCriticalSection guard(m_Lock);
    m_Tokens.erase(std::remove(m_Tokens.begin(), m_Tokens.end(), token), m_Tokens.end());
}

void Source::KeepToken(std::shared_ptr<Token> token)
{
    if (!token)
        return;
    ScopedCriticalSection guard(m_Lock);
    m_KeptTokens.push_back(std::move(token));
}

void Source::Register(Token& token, std::function<void()> callback)
{
    if (!callback)
        return;
    {
        ScopedCriticalSection guard(m_Lock);
        // The flag is set under this same lock, so a callback is either stored in time for Cancel
        // to collect it or runs below.
        if (!m_Cancelled.load())
        {
            token.m_Callbacks.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

void Source::Cancel()
{
    if (m_Cancelled.load())
        return;
    std::vector<std::function<void()>> callbacks;
    {
        ScopedCriticalSection guard(m_Lock);
        // Two callers can both pass the unlocked check; only the first to get the lock goes on.
        // The other may return while callbacks are still running.
        if (m_Cancelled.load())
            return;
        m_Cancelled.store(true);
        // Taken out of the tokens: each runs once, and what it holds is released after it.
        for (Token* token : m_Tokens)
        {
            // Order follows token creation, then registration: if the second token gets x and the
            // first then gets y, y runs before x.
            for (std::function<void()>& callback : token->m_Callbacks)
                callbacks.push_back(std::move(callback));
            token->m_Callbacks.clear();
        }
    }
    for (std::function<void()>& callback : callbacks)
        callback();
}
} // namespace CancellationImpl

namespace
{
// Constant-initialised, so it exists before any code of the library runs.
constinit const CancellationToken s_EmptyToken;
} // namespace

bool CancellationToken::IsCancellationRequested() const
{
    return !m_Token || m_Token->GetSource()->IsCancelled();
}

void CancellationToken::Register(std::function<void()> callback) const
{
    if (!m_Token || !callback)
        return;
    m_Token->GetSource()->Register(*m_Token, std::move(callback));
}

const CancellationToken& CancellationToken::Empty()
{
    return s_EmptyToken;
}

CancellationTokenSource::CancellationTokenSource() : m_Source(CancellationImpl::Source::Create()) {}

CancellationToken CancellationTokenSource::GetToken() const
{
    return CancellationToken(m_Source->CreateToken());
}

void CancellationTokenSource::Cancel() const
{
    m_Source->Cancel();
}

void CancellationTokenSource::CancelAfter(int milliseconds) const
{
    std::shared_ptr<CancellationImpl::Source> source = m_Source;
    // A negative value converted straight to unsigned would be a huge delay: -1 would become
    // 4294967295.
    const uint32_t delay = milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0u;
    Internal::Dispatch([source]() { source->Cancel(); }, delay);
}

bool CancellationTokenSource::IsCancellationRequested() const
{
    return m_Source->IsCancelled();
}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(const CancellationToken& first,
                                                                         const CancellationToken& second)
{
    CancellationTokenSource linked;
    // The callbacks live in the tokens, which the new source keeps; they hold the new source
    // only weakly, so that source and tokens do not keep each other alive.
    std::weak_ptr<CancellationImpl::Source> weakLinked = linked.m_Source;
    auto cancelLinked = [weakLinked]()
    {
        if (std::shared_ptr<CancellationImpl::Source> source = weakLinked.lock())
            source->Cancel();
    };
    linked.m_Source->KeepToken(first.m_Token);
    linked.m_Source->KeepToken(second.m_Token);
    // A token already cancelled runs the callback here, so the result is returned cancelled; an
    // empty one adds no link.
    first.Register(cancelLinked);
    second.Register(cancelLinked);
    return linked;
}
} // namespace nbprv
