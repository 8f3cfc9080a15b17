#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/Serialization/Files/LocalFileSystem.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/zelva_player_XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~ScratchFolder()
    {
        std::string command = "rm -rf '" + m_Path + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << m_Path;
    }
    const std::string& Path() const { return m_Path; }
    std::string Make(const std::string& relative, bool folder = false) const
    {
        std::string path = m_Path + "/" + relative;
        if (folder)
            mkdir(path.c_str(), 0755);
        else if (FILE* file = fopen(path.c_str(), "w"))
        {
            fputs("data", file);
            fclose(file);
        }
        return path;
    }

private:
    std::string m_Path;
};

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void SetArgs(std::vector<const char*> args)
{
    args.insert(args.begin(), "zelva_runner");
    SetupArgv(int(args.size()), args.data());
}

TEST(PlayerServicesTest, DataFolderNeedsARegularMainDataFile)
{
    ScratchFolder root;
    const std::string exe = root.Path() + "/game.x86_64";
    EXPECT_EQ(FindDataFolderForApplication(exe), "");

    root.Make("Data", true);
    root.Make("Data/mainData", true); // a folder named mainData does not count
    EXPECT_EQ(FindDataFolderForApplication(exe), "");

    root.Make("DataSource", true);
    root.Make("DataSource/mainData");
    EXPECT_EQ(FindDataFolderForApplication(exe), root.Path() + "/DataSource");

    root.Make("game_Data", true);
    EXPECT_EQ(FindDataFolderForApplication(exe), root.Path() + "/DataSource");
    root.Make("game_Data/mainData");
    EXPECT_EQ(FindDataFolderForApplication(exe), root.Path() + "/game_Data");
    EXPECT_EQ(FindDataFolderForApplication(root.Path() + "/game"), root.Path() + "/game_Data");
    EXPECT_EQ(FindDataFolderForApplication(""), "");
}

TEST(PlayerServicesTest, ApplicationPathNamesThisProgram)
{
    std::string path = LocalFileSystem::GetApplicationPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(path.find("zelva_PlayerShell_tests"), std::string::npos) << path;
    std::string folder = LocalFileSystem::GetApplicationFolder();
    EXPECT_EQ(folder + "/" + path.substr(path.rfind('/') + 1), path);
    struct stat info;
    EXPECT_TRUE(stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    // No data folder beside the test program.
    EXPECT_EQ(FindDataFolder(), FindDataFolderForApplication(path));
}

TEST(PlayerServicesTest, LogFileChoiceNologThenEnvironmentThenOptionThenDefault)
{
    ScratchFolder root;
    const std::string data = root.Path();
    const struct
    {
        std::vector<const char*> args;
        const char* env;
        std::string expected;
    } cases[] = {
        {{"-nolog", "-logfile", "/tmp/x.log"}, "/tmp/env.log", ""},
        {{"-logfile", "/tmp/x.log"}, "/tmp/env.log", "/tmp/env.log"},
        {{}, "/tmp/env.log", "/tmp/env.log"},
        {{"-logfile", "/tmp/x.log"}, nullptr, "/tmp/x.log"},
        {{"-logfile", "/tmp/x.log"}, "", "/tmp/x.log"},
        {{"-logfile", "-nolog"}, nullptr, ""},
        {{"-logfile"}, nullptr, data + "/output_log.txt"},
        {{}, nullptr, data + "/output_log.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.env);
        SetArgs(c.args);
        if (c.env)
            setenv("ZELVA_LOG_FILE", c.env, 1);
        else
            unsetenv("ZELVA_LOG_FILE");
        EXPECT_EQ(SetupPlayerLogFile(data), c.expected);
        EXPECT_EQ(GetLogFilePath(), c.expected);
    }
    unsetenv("ZELVA_LOG_FILE");
    CleanupLogHandlers();
}

std::string ReadWhole(const std::string& path)
{
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        fclose(file);
    }
    return text;
}

// Only a log of this player is replaced: whatever else the option names is left as it was,
// and the log goes to the data folder's default log file with one warning.
TEST(PlayerServicesTest, OnlyALogOfThisPlayerIsReplacedAndAnythingElseIsRefused)
{
    ScratchFolder root;
    const std::string data = root.Make("game_Data", true);
    const std::string defaultLog = data + "/output_log.txt";
    const std::string earlierLog = std::string(kPlayerLogFirstLine) + "Player settings read\n";
    const struct
    {
        const char* name;
        const char* contents; // null: made below
        bool replaced;        // the log goes there (a fresh log, or the device as it is)
    } cases[] = {
        {"mainData", "the game's data", false},
        {"game",
         "\x7f"
         "ELF the player itself",
         false},
        {"a folder", nullptr, false},
        {"a link", nullptr, false},
        {"earlier.log", earlierLog.c_str(), true},
        {"empty.log", "", true},
        {"missing.log", nullptr, true},
        {"fifo", nullptr, true},
        // Text that only begins like a log is not one.
        {"almost.log", "Zelva player lo", false},
    };
    unsetenv("ZELVA_LOG_FILE");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = root.Path() + "/" + c.name;
        const std::string target = root.Make("link-target");
        if (c.contents != nullptr)
        {
            FILE* file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fputs(c.contents, file);
            fclose(file);
        }
        else if (std::string(c.name) == "a folder")
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else if (std::string(c.name) == "a link")
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        else if (std::string(c.name) == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        unlink(defaultLog.c_str());
        for (bool fromEnvironment : {false, true})
        {
            SCOPED_TRACE(fromEnvironment ? "ZELVA_LOG_FILE" : "-logfile");
            if (fromEnvironment)
            {
                setenv("ZELVA_LOG_FILE", path.c_str(), 1);
                SetArgs({});
            }
            else
                SetArgs({"-logfile", path.c_str()});
            logcapture::ScopedCapture log;
            const std::string chosen = SetupPlayerLogFile(data);
            EXPECT_EQ(chosen, c.replaced ? path : defaultLog);
            EXPECT_EQ(GetLogFilePath(), chosen);
            EXPECT_EQ(log.Count(LogType_Warning, "not a log of this player"), c.replaced ? 0 : 1);
            struct stat info;
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            if (S_ISREG(info.st_mode) && c.replaced)
                EXPECT_EQ(ReadWhole(path), kPlayerLogFirstLine);
            else if (S_ISREG(info.st_mode))
                EXPECT_EQ(ReadWhole(path), c.contents);
            EXPECT_EQ(ReadWhole(target), "data");
            if (!c.replaced)
                EXPECT_EQ(ReadWhole(defaultLog), kPlayerLogFirstLine);
        }
        unsetenv("ZELVA_LOG_FILE");
    }
    // At the default log file's own path an old file is the player's, whatever it holds.
    const std::string old = root.Make("game_Data/output_log.txt");
    SetArgs({});
    EXPECT_EQ(SetupPlayerLogFile(data), old);
    EXPECT_EQ(ReadWhole(old), kPlayerLogFirstLine);
    // A device is written as it is.
    SetArgs({"-logfile", "/dev/null"});
    EXPECT_EQ(SetupPlayerLogFile(data), "/dev/null");
    CleanupLogHandlers();
}

// The cleaned log follows the log file's rule: the game's data named by it (by name, by a hard
// or a symbolic link) is left whole, a pipe without a reader does not hold the start-up, and
// the player log never shares its file.
TEST(PlayerServicesTest, TheCleanedLogReplacesOnlyALogOfThisPlayer)
{
    ScratchFolder root;
    const std::string data = root.Make("game_Data", true);
    const std::string mainData = root.Make("game_Data/mainData");
    const std::string defaultLog = data + "/output_log.txt";
    const std::string earlierLog = std::string(kPlayerLogFirstLine) + "an earlier line\n";
    enum Kind
    {
        kContents,
        kMissing,
        kFolder,
        kSymbolicLink,
        kHardLink,
        kFifo
    };
    const struct
    {
        const char* name;
        Kind kind;
        const char* contents;
        bool opened;
    } cases[] = {
        {"the game's data", kContents, "the game's data", false},
        {"a hard link to the game's data", kHardLink, nullptr, false},
        {"a link to the game's data", kSymbolicLink, nullptr, false},
        {"a folder", kFolder, nullptr, false},
        {"a pipe without a reader", kFifo, nullptr, false},
        {"an earlier log", kContents, earlierLog.c_str(), true},
        {"an empty file", kContents, "", true},
        {"a new file", kMissing, nullptr, true},
    };
    unsetenv("ZELVA_LOG_FILE");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = root.Path() + "/cleaned-" + std::to_string(&c - cases);
        switch (c.kind)
        {
        case kContents:
            if (FILE* file = fopen(path.c_str(), "wb"))
            {
                fputs(c.contents, file);
                fclose(file);
            }
            break;
        case kMissing:
            break;
        case kFolder:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case kSymbolicLink:
            ASSERT_EQ(symlink(mainData.c_str(), path.c_str()), 0);
            break;
        case kHardLink:
            ASSERT_EQ(link(mainData.c_str(), path.c_str()), 0);
            break;
        case kFifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            break;
        }
        logcapture::ScopedCapture log;
        FILE* stream = OpenCleanedLogFile(path);
        EXPECT_EQ(stream != nullptr, c.opened);
        EXPECT_EQ(log.Count(LogType_Warning, "cleaned log"), c.opened ? 0 : 1);
        if (stream != nullptr)
        {
            fputs("a cleaned line\n", stream);
            fclose(stream);
            EXPECT_EQ(ReadWhole(path), std::string(kPlayerLogFirstLine) + "a cleaned line\n");
        }
        else if (c.kind == kContents)
            EXPECT_EQ(ReadWhole(path), c.contents);
        EXPECT_EQ(ReadWhole(mainData), "data");
    }

    // One path for both logs: the player log goes to the default log file, and when the cleaned
    // log is the default log file itself, to standard output.
    const std::string shared = root.Path() + "/shared.log";
    FILE* cleaned = OpenCleanedLogFile(shared);
    ASSERT_NE(cleaned, nullptr);
    SetArgs({"-logfile", shared.c_str()});
    {
        logcapture::ScopedCapture log;
        EXPECT_EQ(SetupPlayerLogFile(data), defaultLog);
        EXPECT_EQ(log.Count(LogType_Warning, "is the cleaned log file"), 1);
    }
    fclose(cleaned);
    unlink(defaultLog.c_str());
    cleaned = OpenCleanedLogFile(defaultLog);
    ASSERT_NE(cleaned, nullptr);
    SetArgs({});
    EXPECT_EQ(SetupPlayerLogFile(data), "");
    fclose(cleaned);
    OpenCleanedLogFile("");
    CleanupLogHandlers();
}

// A log that another running player writes (it holds the log's lock) is not deleted by a
// second start of the same game: that player's log would be lost.
TEST(PlayerServicesTest, AnOldLogInUseByAnotherPlayerIsKept)
{
    ScratchFolder root;
    const std::string inUse = root.Path() + "/running.log";
    if (FILE* file = fopen(inUse.c_str(), "w"))
    {
        fputs(kPlayerLogFirstLine, file);
        fputs("the running player's lines\n", file);
        fclose(file);
    }
    const int holder = open(inUse.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_NE(holder, -1);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    unsetenv("ZELVA_LOG_FILE");
    SetArgs({"-logfile", inUse.c_str()});
    EXPECT_EQ(SetupPlayerLogFile(root.Path()), inUse);
    EXPECT_EQ(ReadWhole(inUse), std::string(kPlayerLogFirstLine) + "the running player's lines\n");
    close(holder);
    // Once nobody holds it, it is an earlier log like any other: a fresh log replaces it.
    EXPECT_EQ(SetupPlayerLogFile(root.Path()), inUse);
    EXPECT_EQ(ReadWhole(inUse), kPlayerLogFirstLine);
    CleanupLogHandlers();
}

// A lock says nothing about what a file is: the game's data, the player or the preferences
// named by either log option are refused and left whole whoever holds a lock on them, and a lock
// only keeps another running player's log from being replaced or written into.
TEST(PlayerServicesTest, ALockOnAFileDoesNotMakeItALog)
{
    ScratchFolder root;
    const std::string data = root.Make("game_Data", true);
    const std::string defaultLog = data + "/output_log.txt";
    const std::string runningLog = std::string(kPlayerLogFirstLine) + "the running player's lines\n";
    const struct
    {
        const char* name;
        const char* file; // under the scratch folder
        std::string contents;
        const char* refusal; // the warning either option gives; null: the log goes there
    } cases[] = {
        {"the game's data", "game_Data/mainData", "the game's data", "is a file of other contents"},
        {"the player", "game",
         "\x7f"
         "ELF the player itself",
         "is a file of other contents"},
        {"the preferences", "prefs.values", "ZREG0001 the preferences", "is a file of other contents"},
        {"another player's log", "running.log", runningLog, nullptr},
    };
    unsetenv("ZELVA_LOG_FILE");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = root.Path() + "/" + c.file;
        {
            FILE* file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fputs(c.contents.c_str(), file);
            fclose(file);
        }
        const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_NE(holder, -1);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

        // The cleaned log: refused either way, so nothing is appended.
        {
            logcapture::ScopedCapture log;
            FILE* stream = OpenCleanedLogFile(path);
            EXPECT_EQ(stream, nullptr);
            if (stream != nullptr)
                fclose(stream);
            EXPECT_EQ(log.Count(LogType_Warning,
                                c.refusal != nullptr ? c.refusal : "is in use by another running player"),
                      1);
        }
        EXPECT_EQ(ReadWhole(path), c.contents);

        // The player log: a file that is no log is refused for the default log file; another
        // player's log is kept as it is (the log refuses to write into it when it opens).
        SetArgs({"-logfile", path.c_str()});
        unlink(defaultLog.c_str());
        {
            logcapture::ScopedCapture log;
            EXPECT_EQ(SetupPlayerLogFile(data), c.refusal != nullptr ? defaultLog : path);
            EXPECT_EQ(log.Count(LogType_Warning, "not a log of this player"), c.refusal != nullptr ? 1 : 0);
        }
        EXPECT_EQ(ReadWhole(path), c.contents);
        close(holder);
    }
    SetArgs({});
    OpenCleanedLogFile("");
    CleanupLogHandlers();
}

// The cleaned log holds its file's lock while it is open, so a second start naming the same file
// leaves the first run's cleaned log whole.
TEST(PlayerServicesTest, AnOpenCleanedLogIsNotReplacedByASecondStart)
{
    ScratchFolder root;
    const std::string path = root.Path() + "/cleaned.log";
    FILE* first = OpenCleanedLogFile(path);
    ASSERT_NE(first, nullptr);
    fputs("the first run's line\n", first);
    fflush(first);
    {
        logcapture::ScopedCapture log;
        EXPECT_EQ(OpenCleanedLogFile(path), nullptr);
        EXPECT_EQ(log.Count(LogType_Warning, "is in use by another running player"), 1);
    }
    fclose(first);
    EXPECT_EQ(ReadWhole(path), std::string(kPlayerLogFirstLine) + "the first run's line\n");
    OpenCleanedLogFile("");
}

TEST(PlayerServicesTest, SystemQueriesGiveSaneAnswers)
{
    double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double second = GetTimeSinceStartup();
    EXPECT_GE(second - first, 0.002);

    int cores = GetPhysicalProcessorCount();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, 64);
    EXPECT_LE(long(cores), sysconf(_SC_NPROCESSORS_CONF));
    EXPECT_EQ(GetPhysicalProcessorCount(), cores);

    std::string temp = GetUserTempFolder();
    struct stat info;
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(stat(temp.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) << temp;
}

// The private temporary folder is made closed to others, and what someone else could have
// placed at its name (a link, a file, a folder of another user) is refused, not used.
TEST(PlayerServicesTest, PrivateTempFolderIsTheUsersOwnOrNone)
{
    const std::string name = "zelva-" + std::to_string(static_cast<unsigned long>(geteuid()));
    struct Case
    {
        const char* what;
        void (*prepare)(const std::string& folder, const std::string& elsewhere);
        bool accepted;
    };
    const Case cases[] = {
        {"missing: made", [](const std::string&, const std::string&) {}, true},
        {"own and open to others: closed",
         [](const std::string& folder, const std::string&)
         {
             mkdir(folder.c_str(), 0777);
             chmod(folder.c_str(), 0757);
         },
         true},
        {"a link to a folder",
         [](const std::string& folder, const std::string& elsewhere)
         {
             mkdir(elsewhere.c_str(), 0700);
             if (symlink(elsewhere.c_str(), folder.c_str()) != 0)
                 ADD_FAILURE() << "symlink";
         },
         false},
        {"a file",
         [](const std::string& folder, const std::string&)
         {
             if (FILE* file = fopen(folder.c_str(), "w"))
                 fclose(file);
         },
         false},
        {"another user's folder",
         [](const std::string& folder, const std::string&)
         {
             mkdir(folder.c_str(), 0700);
             if (chown(folder.c_str(), geteuid() + 4321, getegid()) != 0)
                 ADD_FAILURE() << "chown needs a privileged run";
         },
         false},
    };
    for (const Case& c : cases)
    {
        if (std::string(c.what) == "another user's folder" && geteuid() != 0)
            continue; // only a privileged run can hand a folder to someone else
        ScratchFolder root;
        const std::string folder = root.Path() + "/" + name;
        c.prepare(folder, root.Path() + "/elsewhere");
        const std::string result = GetPrivateTempFolderIn(root.Path());
        if (!c.accepted)
        {
            EXPECT_EQ(result, "") << c.what;
            continue;
        }
        EXPECT_EQ(result, folder) << c.what;
        struct stat info;
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        EXPECT_EQ(info.st_uid, geteuid()) << c.what;
    }
    EXPECT_EQ(GetPrivateTempFolderIn(""), "");
    // Without "TMPDIR" the kept answer is the private folder, never the shared one itself.
    if (getenv("TMPDIR") == nullptr)
        EXPECT_EQ(GetUserTempFolder(), GetPrivateTempFolderIn("/tmp"));
}

// Without a data folder there is no default path, and the environment replaces only a chosen
// path (the log's one rule for "ZELVA_LOG_FILE"); the option still applies.
TEST(PlayerServicesTest, WithoutADataFolderNoDefaultLogButTheOptionApplies)
{
    ScratchFolder root;
    // The working folder's "output_log.txt" must survive a start without data folder.
    char oldFolder[4096];
    ASSERT_NE(getcwd(oldFolder, sizeof(oldFolder)), nullptr);
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
    const std::string stray = root.Make("output_log.txt");
    const std::string option = root.Path() + "/option.log";
    const std::string environment = root.Path() + "/env.log";
    const struct
    {
        std::vector<const char*> args;
        const char* env;
        std::string expected;
    } cases[] = {
        {{}, nullptr, ""},
        {{"-logfile"}, nullptr, ""},
        {{}, environment.c_str(), ""},
        {{"-logfile", option.c_str()}, nullptr, option},
        {{"-logfile", option.c_str()}, environment.c_str(), environment},
        {{"-nolog"}, environment.c_str(), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.env);
        SetArgs(c.args);
        if (c.env)
            setenv("ZELVA_LOG_FILE", c.env, 1);
        else
            unsetenv("ZELVA_LOG_FILE");
        EXPECT_EQ(SetupPlayerLogFile(""), c.expected);
        EXPECT_EQ(GetLogFilePath(), c.expected);
    }
    unsetenv("ZELVA_LOG_FILE");
    CleanupLogHandlers();
    EXPECT_TRUE(Exists(stray));
    ASSERT_EQ(chdir(oldFolder), 0);
}

// Waits up to two seconds for a file to appear and returns its contents.
std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 200; ++i)
    {
        if (FILE* file = fopen(path.c_str(), "r"))
        {
            char text[512] = {};
            size_t got = fread(text, 1, sizeof(text) - 1, file);
            fclose(file);
            if (got > 0 && text[got - 1] == '\n')
                return std::string(text, got);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

TEST(PlayerServicesTest, OpenURLHandsWebAndMailAddressesToTheOpenerAsOneArgument)
{
    ScratchFolder root;
    const std::string opener = root.Path() + "/opener.sh";
    const std::string record = root.Path() + "/record.txt";
    {
        FILE* script = fopen(opener.c_str(), "w");
        ASSERT_NE(script, nullptr);
        fprintf(script, "#!/bin/sh\nprintf '%%s|%%s\\n' \"$#\" \"$1\" > '%s.tmp' && mv '%s.tmp' '%s'\n",
                record.c_str(), record.c_str(), record.c_str());
        fclose(script);
        chmod(opener.c_str(), 0755);
    }
    SetURLOpenerProgram(opener.c_str());
    const char* accepted[] = {
        "https://example.org/a b?q=$(touch x)&r=`id`;echo",
        "HTTP://example.org/",
        "mailto:someone@example.org",
    };
    for (const char* url : accepted)
    {
        unlink(record.c_str());
        EXPECT_EQ(OpenURL(url), 0) << url;
        EXPECT_EQ(WaitForFile(record), std::string("1|") + url + "\n") << url;
    }
    EXPECT_FALSE(Exists(root.Path() + "/x"));
    // A mail address reaches the opener without the parameters that make mail programs attach
    // files, whatever their case or escapes; the rest stays in its order.
    const struct
    {
        const char* given;
        const char* opened;
    } mails[] = {
        {"mailto:a@example.org?subject=Hi&attach=/etc/passwd&body=B",
         "mailto:a@example.org?subject=Hi&body=B"},
        {"mailto:a@example.org?ATTACH=x&Attachment=y", "mailto:a@example.org"},
        {"mailto:a@example.org?%61ttach=x&cc=b@example.org&&", "mailto:a@example.org?cc=b@example.org"},
        {"MAILTO:a@example.org?attached=kept", "MAILTO:a@example.org?attached=kept"},
        {"https://example.org/?attach=stays", "https://example.org/?attach=stays"},
        // Escaped, spaced or separated otherwise, as mail programs may still read them.
        {"mailto:a@example.org?attach%3d/etc/passwd&body=B", "mailto:a@example.org?body=B"},
        {"mailto:a@example.org?attach%253d/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=Hi;attach=/etc/passwd;body=B",
         "mailto:a@example.org?subject=Hi;body=B"},
        {"mailto:a@example.org?attach+=/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org?%20Attachment%09=/etc/passwd&cc=c", "mailto:a@example.org?cc=c"},
    };
    for (const auto& c : mails)
    {
        unlink(record.c_str());
        EXPECT_EQ(OpenURL(c.given), 0) << c.given;
        EXPECT_EQ(WaitForFile(record), std::string("1|") + c.opened + "\n") << c.given;
    }

    const struct
    {
        const char* url;
        int error;
    } refused[] = {
        {"file:///etc/passwd", 31},
        {"/etc/passwd", 31},
        {"-h", 31},
        {"javascript:alert(1)", 31},
        {"", 31},
        {"ftp://example.org", 31},
        {"https://example.org/\nX-Other: y", 31},
        {"mailto:a@example.org\r", 31},
        {"https://example.org/\x1b]8;;", 31},
        {"https://example.org/\x7f", 31},
        // C1 controls and the characters that reorder what the user is shown.
        {"https://example.org/\xc2\x85next", 31},
        {"https://example.org/\xc2\x9b"
         "31m",
         31},
        {"https://example.org/\xe2\x80\xaegpj.exe", 31},
        {"https://example.org/\xe2\x81\xa6x", 31},
        {"mailto:a@example.org\xe2\x80\x8f", 31},
    };
    testing::internal::CaptureStdout();
    for (const auto& c : refused)
        EXPECT_EQ(OpenURL(c.url), c.error) << c.url;
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("OpenURL failed with error 31\n"), std::string::npos) << console;

    SetURLOpenerProgram((root.Path() + "/missing-opener").c_str());
    EXPECT_EQ(OpenURL("https://example.org"), 2);
    const std::string notExecutable = root.Make("plain.txt");
    SetURLOpenerProgram(notExecutable.c_str());
    EXPECT_EQ(OpenURL("https://example.org"), 5);
    SetURLOpenerProgram(nullptr);
}

TEST(PlayerServicesTest, DirectoryListingAndSmallHelpers)
{
    ScratchFolder root;
    root.Make("a.txt");
    root.Make("sub", true);
    root.Make("sub/inner.txt");
    std::set<std::string> paths = {root.Path() + "/a.txt"};
    EXPECT_TRUE(ListDirectoryContents(root.Path(), paths));
    EXPECT_EQ(paths, (std::set<std::string>{root.Path() + "/a.txt", root.Path() + "/sub"}));
    std::set<std::string> none;
    EXPECT_TRUE(ListDirectoryContents(root.Path() + "/missing", none));
    EXPECT_TRUE(none.empty());

    std::string text = "MiXeD 09 \xc3\x84Z[@`{";
    ToLowerASCII(text);
    EXPECT_EQ(text, "mixed 09 \xc3\x84z[@`{");

    double before = GetTimeSinceStartup();
    SleepTenMilliseconds();
    EXPECT_GE(GetTimeSinceStartup() - before, 0.0099);

    EXPECT_EQ(GetMonoLibraryFolderFor(root.Path()), root.Path() + "/Mono");
    root.Make("Mono", true);
    root.Make("Mono/x86", true);
    EXPECT_EQ(GetMonoLibraryFolderFor(root.Path()), root.Path() + "/Mono/x86");
    root.Make("Mono/x86_64", true);
    EXPECT_EQ(GetMonoLibraryFolderFor(root.Path()), root.Path() + "/Mono/x86_64");
}
} // namespace
