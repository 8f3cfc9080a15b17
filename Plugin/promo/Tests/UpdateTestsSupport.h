#pragma once
// Helpers shared by the update-service and promotion-client tests: the rows of the library's
// settings database, SHA-1 digests in text, files, polling with a time-out, and a log check
// that finds messages in order.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/IO/Hash.h"

namespace nbtest
{
// The value column of a settings row, read with the sqlite3 tool; "<none>" when absent.
inline std::string DatabaseValue(const std::string& database, const std::string& row)
{
    // The name travels as a hexadecimal blob, so no quoting of the shell or of SQL is needed.
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : row)
    {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    const std::string command = "sqlite3 '" + database + "' \"SELECT value FROM store WHERE name = CAST(X'" +
                                hex + "' AS TEXT)\" 2>/dev/null";
    std::string result;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[1024];
        while (std::fgets(line, sizeof(line), pipe))
            result += line;
        pclose(pipe);
    }
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result.empty() ? "<none>" : result;
}

inline std::string Sha1Text(const std::string& bytes)
{
    nbprv::Sha1 digest;
    digest.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    digest.Finish();
    return digest.ToHexString();
}

inline bool FileExists(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    return file.good();
}

// Polls every 5 ms until the condition holds; false after timeoutMs.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether every expected message occurs in messages, in this order (others may come between).
inline bool ContainsInOrder(const std::vector<std::string>& messages,
                            const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const std::string& message : messages)
        if (next < expected.size() && message == expected[next])
            ++next;
    return next == expected.size();
}
} // namespace nbtest
