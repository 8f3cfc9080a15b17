#pragma once
// Tests: a file-size limit (RLIMIT_FSIZE) for this process while the object lives, as a full disk
// would cut writes short: a write past it comes short or fails with EFBIG, and SIGXFSZ, which
// would end the process, is ignored meanwhile (as the player ignores it). Both are restored at
// the end. The limit is process-wide: hold it only around the writes under test.

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace testlimits
{
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_Saved.rlim_cur = m_Saved.rlim_max = RLIM_INFINITY;
        if (getrlimit(RLIMIT_FSIZE, &m_Saved) != 0)
            return;
        m_Signal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_Saved;
        limited.rlim_cur = std::min(bytes, m_Saved.rlim_max);
        m_Set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit() { Restore(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool IsSet() const { return m_Set; }
    // Ends the limit before the object does.
    void Restore()
    {
        if (!m_Set)
            return;
        setrlimit(RLIMIT_FSIZE, &m_Saved);
        std::signal(SIGXFSZ, m_Signal);
        m_Set = false;
    }

private:
    struct rlimit m_Saved = {};
    void (*m_Signal)(int) = SIG_DFL;
    bool m_Set = false;
};
} // namespace testlimits
