#pragma once
// Shared set-up of the cloud service tests: a scratch folder that stands for the user's
// local application data (so the persistent data path is <scratch>/Co/CloudGame), a loop
// that runs a handler's frame step until a condition holds, and small readers of the files
// a handler writes.

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Network/CloudServiceHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cloudtest
{
class CloudFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scratch = std::filesystem::temp_directory_path() /
                    ("zelva-cloud-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Scratch);
        std::filesystem::create_directories(m_Scratch);
        ScratchFolder() = m_Scratch.string();
        DataPathQueries queries;
        queries.companyAndProductNames = [](std::string& company, std::string& product)
        {
            company = "Co";
            product = "CloudGame";
            return true;
        };
        queries.userLocalLowFolder = [] { return ScratchFolder(); };
        SetDataPathQueries(queries);
    }
    void TearDown() override
    {
        SetDataPathQueries(DataPathQueries());
        std::filesystem::remove_all(m_Scratch);
    }
    std::filesystem::path Persistent() const { return m_Scratch / "Co" / "CloudGame"; }

    static std::string& ScratchFolder()
    {
        static std::string folder;
        return folder;
    }

    std::filesystem::path m_Scratch;
};

// Runs `step` (a handler's frame step) every few milliseconds until `done` holds or ten
// seconds passed; answers whether it held.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool WaitUntil(const std::function<bool()>& done)
{
    return PumpUntil([] {}, done);
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The block folders of an archived events folder, by name.
inline std::vector<std::filesystem::path> BlockFolders(const std::string& folder)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_directory())
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}
} // namespace cloudtest
