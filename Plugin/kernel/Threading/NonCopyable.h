#pragma once

namespace nbprv
{
// Empty base of every kernel class whose objects must not be copied; derive privately.
class NonCopyable
{
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;

public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};
} // namespace nbprv
