#pragma once
// Tells whether another process of the same program already runs. The first process to
// ask holds an advisory lock on a file named after the program in the user's runtime
// folder ("XDG_RUNTIME_DIR", else the temporary folder) until it ends; the lock goes with
// the process, so a crashed instance never blocks the next one.

#include <cstdint>
#include <string>

class SingleInstanceGuard
{
public:
    // name: any text that identifies the program (its path, for the player).
    explicit SingleInstanceGuard(const std::string& name);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when another process holds the lock. The first call takes the lock when it is
    // free; later calls answer the same.
    bool IsAnotherInstanceRunning();
    // Brings the other instance's window to the front. No process here can reach another
    // one's window, so no window is ever recorded and the answer is false.
    bool ActivateOtherInstance();
    // The main window procedure asks this first: the identity message number when the message
    // is it, else 0. No identity message is registered here (no other process could send
    // it), so every message answers 0.
    uintptr_t HandleIdentityMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The lock file's path.
    const std::string& GetLockPath() const { return m_LockPath; }

private:
    std::string m_LockPath;
    int m_Descriptor = -1;
    int m_Answer = -1; // -1 not asked yet, 0 no, 1 yes
};

// The single-instance identity of an executable path: its last 30 characters, each one
// other than 0-9, A-Z and a-z replaced by "-".
std::string MakeSingleInstanceIdentityName(const std::string& applicationPath);

// The player's guard, created on first use with the identity name of the executable's path
// (its last 30 characters, letters and digits kept, every other character "-").
SingleInstanceGuard& GetPlayerSingleInstanceGuard();
