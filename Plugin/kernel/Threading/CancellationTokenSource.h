#pragma once
// The kernel's own cancellation source and tokens. A source hands out tokens; cancelling the
// source calls, once and on the cancelling thread, every callback registered with its tokens.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbprv
{
namespace CancellationImpl
{
class Token;

class Source : private NonCopyable
{
public:
    static std::shared_ptr<Source> Create();

    // Makes a token of this source; the token leaves the source's list when its last copy goes.
    std::shared_ptr<Token> CreateToken();
    // Calls the callback once at cancellation, or at once (on this thread) when cancelled.
    void Register(Token& token, std::function<void()> callback);
    // Sets the cancelled flag once and calls the callbacks of all tokens, in token order, on
    // this thread and outside the lock.
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(); }
    // Keeps a token of another source for as long as this source lives (linked sources).
    void KeepToken(std::shared_ptr<Token> token);

private:
    Source();
    void RemoveToken(Token* token);

    std::weak_ptr<Source> m_Self;
    CriticalSection m_Lock;        // guards m_Tokens and every token's callbacks
    std::atomic<bool> m_Cancelled; // written under m_Lock
    std::vector<Token*> m_Tokens;  // live tokens, in creation order
    std::vector<std::shared_ptr<Token>> m_KeptTokens;
};

class Token : private NonCopyable
{
public:
    explicit Token(std::shared_ptr<Source> source) : m_Source(std::move(source)) {}

    const std::shared_ptr<Source>& GetSource() const { return m_Source; }

private:
    friend class Source;

    std::shared_ptr<Source> m_Source;
    std::vector<std::function<void()>> m_Callbacks; // guarded by the source's lock
};
} // namespace CancellationImpl

// The value handed out by a source; copies share the token. An empty token (the default)
// counts as cancelled.
class CancellationToken
{
public:
    constexpr CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<CancellationImpl::Token> token) : m_Token(std::move(token)) {}

    bool IsEmpty() const { return !m_Token; }
    bool IsCancellationRequested() const;
    // Calls the callback once when the source is cancelled: at once, on this thread, when it
    // already is. Ignored for an empty token or an empty callback.
    void Register(std::function<void()> callback) const;

    // The process-wide empty token made at load.
    static const CancellationToken& Empty();

private:
    friend class CancellationTokenSource;

    std::shared_ptr<CancellationImpl::Token> m_Token;
};

class CancellationTokenSource
{
public:
    CancellationTokenSource();

    CancellationToken GetToken() const;
    void Cancel() const;
    // Cancels the source from the main-thread dispatch queue after the delay (0 when negative).
    void CancelAfter(int milliseconds) const;
    bool IsCancellationRequested() const;

    // A new source, cancelled as soon as either token's source is. It keeps the two tokens, so
    // the link holds also when the caller's copies are gone.
    static CancellationTokenSource CreateLinkedTokenSource(const CancellationToken& first,
                                                           const CancellationToken& second);

private:
    std::shared_ptr<CancellationImpl::Source> m_Source;
};
} // namespace nbprv
