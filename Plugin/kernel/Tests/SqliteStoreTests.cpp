#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Plugin/kernel/Database/SqliteStore.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

extern char** environ;

namespace
{
using nbprv::SqliteStore;

// A fresh folder, on a memory file system when there is one (every write of the store is a
// committed transaction, and syncs on a disk cost tens of milliseconds each); removed at the end.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string base = "/dev/shm";
        if (access(base.c_str(), W_OK) != 0)
        {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
        }
        std::string pattern = base + "/nbstore.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TemporaryFolder()
    {
        if (!m_Path.empty())
            nbprv::Internal::DeleteDirectory(nbprv::Util::ToWideString(m_Path), true);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// The sqlite3 command-line tool, run as a separate process on the same database file.
class SqliteTool
{
public:
    // Starts the tool on the file with a 5 s busy timeout, reading SQL from a pipe.
    explicit SqliteTool(const std::string& path)
    {
        int input[2];
        int output[2];
        if (pipe(input) != 0)
            return;
        if (pipe(output) != 0)
        {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> arguments = {"sqlite3", "-batch", "-cmd", ".timeout 5000", path};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_Pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_Input = input[1];
        m_Output = fdopen(output[0], "r");
    }
    ~SqliteTool() { Finish(); }
    SqliteTool(const SqliteTool&) = delete;
    SqliteTool& operator=(const SqliteTool&) = delete;

    bool Running() const { return m_Pid > 0 && m_Output != nullptr; }

    void Send(const std::string& sql)
    {
        const char* data = sql.data();
        size_t left = sql.size();
        while (left > 0)
        {
            const ssize_t written = write(m_Input, data, left);
            if (written <= 0)
                return;
            data += written;
            left -= size_t(written);
        }
    }

    // The next line of output, without its line end; "" at the end of the output.
    std::string ReadLine()
    {
        std::string line;
        int c;
        while (m_Output != nullptr && (c = std::fgetc(m_Output)) != EOF && c != '\n')
            line += char(c);
        return line;
    }

    // Closes the tool's input and returns the rest of its output once it has ended.
    std::string Finish()
    {
        std::string rest;
        if (m_Input >= 0)
        {
            close(m_Input);
            m_Input = -1;
        }
        if (m_Output != nullptr)
        {
            int c;
            while ((c = std::fgetc(m_Output)) != EOF)
                rest += char(c);
            std::fclose(m_Output);
            m_Output = nullptr;
        }
        if (m_Pid > 0)
        {
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Pid = -1;
        }
        return rest;
    }

    // Runs the SQL in a new tool process and returns everything it printed ("name|type|value"
    // rows, one a line).
    static std::string Run(const std::string& path, const std::string& sql)
    {
        SqliteTool tool(path);
        EXPECT_TRUE(tool.Running());
        tool.Send(sql + "\n");
        return tool.Finish();
    }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    FILE* m_Output = nullptr;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Whether the SQLite library is initialised: it accepts configuration only while it is not.
bool SqliteLibraryInitialised()
{
    return sqlite3_config(SQLITE_CONFIG_LOG, nullptr, nullptr) == SQLITE_MISUSE;
}

class SqliteStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        m_Path = m_Folder.Path() + "/store.db";
    }

    std::shared_ptr<SqliteStore> Open()
    {
        std::shared_ptr<SqliteStore> store = SqliteStore::GetStore(m_Path.c_str());
        EXPECT_NE(store, nullptr);
        return store;
    }

    std::string Rows()
    {
        return SqliteTool::Run(m_Path, "SELECT name, type, value FROM store ORDER BY name;");
    }

    std::vector<nbtest::LogRecord> Errors() const
    {
        std::vector<nbtest::LogRecord> errors;
        for (const nbtest::LogRecord& record : m_Log.Records())
            if (record.kind == 'e')
                errors.push_back(record);
        return errors;
    }

    nbtest::LogCapture m_Log;
    TemporaryFolder m_Folder;
    std::string m_Path;
};

TEST_F(SqliteStoreTest, DefaultStoreIsTheDataFolderFileWithTheStoreTable)
{
    nbtest::TestHost host;
    const std::string dataFolder = m_Folder.Path() + "/user/data";
    host.SetDataFolder(dataFolder.c_str());
    nbtest::ScopedHost scope(&host);

    std::shared_ptr<SqliteStore> store = SqliteStore::GetDefaultStore();
    ASSERT_NE(store, nullptr); // the missing folders were created
    store->SetInt("A", "x", 5);
    store->SetInt(nullptr, "x", 7);

    const std::string file = dataFolder + "/.nimbo_db";
    EXPECT_EQ(SqliteTool::Run(file, ".schema store"),
              "CREATE TABLE store (name TEXT PRIMARY KEY, type INT, value TEXT);\n");
    EXPECT_EQ(SqliteTool::Run(file, "SELECT name, type, value, typeof(value) FROM store ORDER BY name;"),
              "custom.A.x|1|5|text\ndefault.x|1|7|text\n");

    // The two prefixes are separate: neither is found through the other's category.
    EXPECT_EQ(store->GetInt("A", "x", -1), 5);
    EXPECT_EQ(store->GetInt(nullptr, "x", -1), 7);
    EXPECT_EQ(store->GetInt("default", "x", -1), -1);
    EXPECT_EQ(store->GetInt("B", "x", -1), -1);
    EXPECT_EQ(SqliteStore::GetDefaultStore(), store);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SqliteStoreTest, EachTypeIsWrittenAsTextAndFoundOnlyByItsOwnGetter)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetBool("T", "bool", true);
    store->SetBool("T", "false", false);
    store->SetInt("T", "int", -42);
    store->SetFloat("T", "float", 3.14159265f);
    store->SetFloat("T", "big", 1.0e20f);
    store->SetString("T", "string", "caf\xC3\xA9 | 1");
    EXPECT_EQ(Rows(), "custom.T.big|2|1e+20\n"
                      "custom.T.bool|0|true\n"
                      "custom.T.false|0|false\n"
                      "custom.T.float|2|3.14159\n"
                      "custom.T.int|1|-42\n"
                      "custom.T.string|3|caf\xC3\xA9 | 1\n");

    EXPECT_TRUE(store->GetBool("T", "bool", false));
    EXPECT_FALSE(store->GetBool("T", "false", true));
    EXPECT_EQ(store->GetInt("T", "int", 0), -42);
    EXPECT_FLOAT_EQ(store->GetFloat("T", "float", 0.0f), 3.14159f);
    EXPECT_FLOAT_EQ(store->GetFloat("T", "big", 0.0f), 1.0e20f);
    EXPECT_EQ(store->GetString("T", "string", "d"), "caf\xC3\xA9 | 1");

    // Every other getter misses the row, even where its text would parse as that type.
    store->SetString("T", "one", "1");
    store->SetInt("T", "intOne", 1);
    const std::pair<const char*, SqliteStore::ValueType> rows[] = {
        {"bool", SqliteStore::ValueType::Bool},     {"int", SqliteStore::ValueType::Int},
        {"intOne", SqliteStore::ValueType::Int},    {"float", SqliteStore::ValueType::Float},
        {"string", SqliteStore::ValueType::String}, {"one", SqliteStore::ValueType::String},
    };
    for (const auto& [name, type] : rows)
    {
        SCOPED_TRACE(name);
        if (type != SqliteStore::ValueType::Bool)
        {
            EXPECT_FALSE(store->GetBool("T", name, false));
        }
        if (type != SqliteStore::ValueType::Int)
        {
            EXPECT_EQ(store->GetInt("T", name, 77), 77);
        }
        if (type != SqliteStore::ValueType::Float)
        {
            EXPECT_EQ(store->GetFloat("T", name, 2.5f), 2.5f);
        }
        if (type != SqliteStore::ValueType::String)
        {
            EXPECT_EQ(store->GetString("T", name, "default"), "default");
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SqliteStoreTest, AKeyHoldsOneRowWhateverItsType)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetInt("A", "x", 5);
    EXPECT_EQ(store->GetString("A", "x", "none"), "none");
    store->SetString("A", "x", "text");
    EXPECT_EQ(Rows(), "custom.A.x|3|text\n");
    EXPECT_EQ(store->GetInt("A", "x", -1), -1);
    EXPECT_EQ(store->GetString("A", "x", "none"), "text");
    store->SetInt("A", "x", 6);
    EXPECT_EQ(Rows(), "custom.A.x|1|6\n");
}

TEST_F(SqliteStoreTest, KeysComposeFromCategoryAndNameAndAreNeverSqlText)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetInt("", "x", 1);
    store->SetInt(nullptr, "", 2);
    store->SetInt("A", "", 3);
    store->SetString("x'); DROP TABLE store; --", "n\"; DELETE FROM store; --", "'); DROP TABLE store; --");
    store->SetString("%s%n", "?", "?");
    EXPECT_EQ(Rows(),
              "custom.%s%n.?|3|?\n"
              "custom..x|1|1\n"
              "custom.A.|1|3\n"
              "custom.x'); DROP TABLE store; --.n\"; DELETE FROM store; --|3|'); DROP TABLE store; --\n"
              "default.|1|2\n");
    EXPECT_EQ(store->GetString("x'); DROP TABLE store; --", "n\"; DELETE FROM store; --", ""),
              "'); DROP TABLE store; --");
    EXPECT_EQ(store->GetInt("", "x", 0), 1);
    EXPECT_EQ(store->GetInt(nullptr, "", 0), 2);
    EXPECT_EQ(store->GetInt("A", "", 0), 3);
}

TEST_F(SqliteStoreTest, StoredTextIsParsedByTypeAndUnparsableTextGivesTheDefault)
{
    // Rows written by another program: the store reads them with the kernel's text parsers, which
    // follow the C library's rules: a number without digits reads as 0 and an empty boolean as
    // true; only out-of-range numbers and words other than true/false/1/0 fail.
    SqliteTool::Run(m_Path, "CREATE TABLE store (name TEXT PRIMARY KEY, type INT, value TEXT);"
                            "INSERT INTO store VALUES"
                            "('default.b1', 0, 'TRUE'), ('default.b2', 0, 'yes'), ('default.b3', 0, '1'),"
                            "('default.b4', 0, 'False'), ('default.b5', 0, NULL),"
                            "('default.i1', 1, '0x1F'), ('default.i2', 1, 'abc'), ('default.i3', 1, '-7'),"
                            "('default.i4', 1, '99999999999'), ('default.i5', 1, ''),"
                            "('default.f1', 2, '2.5'), ('default.f2', 2, 'x'), ('default.f3', 2, '1e999'),"
                            "('default.s1', 3, NULL), ('default.s2', 3, '');");
    std::shared_ptr<SqliteStore> store = Open();

    const std::pair<const char*, bool> bools[] = {
        {"b1", true}, {"b2", false}, {"b3", true}, {"b4", false}, {"b5", true}};
    for (const auto& [name, expected] : bools)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(store->GetBool(nullptr, name, false), expected);
        // The default shows through only where the text does not parse.
        if (std::string(name) == "b2")
        {
            EXPECT_TRUE(store->GetBool(nullptr, name, true));
        }
    }
    const std::pair<const char*, int> ints[] = {{"i1", 31}, {"i2", 0}, {"i3", -7}, {"i4", 5}, {"i5", 0}};
    for (const auto& [name, expected] : ints)
        EXPECT_EQ(store->GetInt(nullptr, name, 5), expected) << name;
    EXPECT_EQ(store->GetFloat(nullptr, "f1", 0.0f), 2.5f);
    EXPECT_EQ(store->GetFloat(nullptr, "f2", 0.5f), 0.0f);
    EXPECT_EQ(store->GetFloat(nullptr, "f3", 0.5f), 0.5f);
    EXPECT_EQ(store->GetString(nullptr, "s1", "d"), ""); // a NULL value is an empty text
    EXPECT_EQ(store->GetString(nullptr, "s2", "d"), "");
    EXPECT_TRUE(m_Log.Records().empty());
}

TEST_F(SqliteStoreTest, NullArguments)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetString("A", "s", nullptr);
    EXPECT_EQ(Rows(), "custom.A.s|3|\n");
    EXPECT_EQ(store->GetString("A", "absent", nullptr), "");
    EXPECT_TRUE(m_Log.Records().empty());

    // A null name is refused by every accessor and changes nothing.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"nbprv::SqliteStore::SqliteStoreImpl::DoSetString", [&] { store->SetInt("A", nullptr, 1); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoSetString", [&] { store->SetBool(nullptr, nullptr, true); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoSetString", [&] { store->SetFloat("A", nullptr, 1.0f); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoSetString", [&] { store->SetString("A", nullptr, "v"); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoGetString",
         [&] { EXPECT_EQ(store->GetInt("A", nullptr, 4), 4); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoGetString",
         [&] { EXPECT_TRUE(store->GetBool("A", nullptr, true)); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoGetString",
         [&] { EXPECT_EQ(store->GetFloat("A", nullptr, 4.5f), 4.5f); }},
        {"nbprv::SqliteStore::SqliteStoreImpl::DoGetString",
         [&] { EXPECT_EQ(store->GetString("A", nullptr, "d"), "d"); }},
    };
    for (const auto& [function, call] : calls)
    {
        m_Log.Clear();
        call();
        const std::vector<nbtest::LogRecord> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << function;
        EXPECT_EQ(errors[0].function, function);
        EXPECT_EQ(errors[0].message, "SqliteStore: Name must be not null.");
    }
    EXPECT_EQ(Rows(), "custom.A.s|3|\n");
}

TEST_F(SqliteStoreTest, OnePathSharesOneStoreWhileItLives)
{
    std::shared_ptr<SqliteStore> first = Open();
    EXPECT_EQ(Open(), first);
    first->SetInt("A", "x", 5);

    // Another spelling of the same file is another store with its own connection, same data.
    const std::string other = m_Folder.Path() + "//store.db";
    std::shared_ptr<SqliteStore> second = SqliteStore::GetStore(other.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetInt("A", "x", 0), 5);
    second.reset();
    EXPECT_EQ(Open(), first);

    // After the last holder the connection is closed: a new call opens the file again, so a
    // deleted file comes back empty instead of being served from the old connection.
    first.reset();
    ASSERT_EQ(unlink(m_Path.c_str()), 0);
    std::shared_ptr<SqliteStore> reopened = Open();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(Exists(m_Path));
    EXPECT_EQ(reopened->GetInt("A", "x", -1), -1);
}

// Opening, using and releasing one path on two threads at once: while a thread holds a store,
// every open of the path gives that same store, and no access fails.
TEST_F(SqliteStoreTest, StoresOpenedAndReleasedOnTwoThreadsStayShared)
{
    constexpr int kRounds = 500;
    std::atomic<bool> stop{false};
    std::thread churn(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                std::shared_ptr<SqliteStore> store = SqliteStore::GetStore(m_Path.c_str());
                if (store)
                    store->SetInt("churn", "last", i);
            }
        });
    int different = 0;
    for (int i = 0; i < kRounds; ++i)
    {
        std::shared_ptr<SqliteStore> first = SqliteStore::GetStore(m_Path.c_str());
        if (first)
            first->SetInt("main", "last", i);
        std::shared_ptr<SqliteStore> second = SqliteStore::GetStore(m_Path.c_str());
        different += first != second || first == nullptr;
    }
    stop = true;
    churn.join();
    EXPECT_EQ(different, 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Open()->GetInt("main", "last", -1), kRounds - 1);
}

TEST_F(SqliteStoreTest, LibraryIsInitialisedWhileAnyStoreIsOpen)
{
    if (SqliteLibraryInitialised())
        GTEST_SKIP() << "another store of this process is still open";
    std::shared_ptr<SqliteStore> first = Open();
    EXPECT_TRUE(SqliteLibraryInitialised());
    const std::string otherPath = m_Folder.Path() + "/other.db";
    std::shared_ptr<SqliteStore> second = SqliteStore::GetStore(otherPath.c_str());
    ASSERT_NE(second, nullptr);
    first.reset();
    EXPECT_TRUE(SqliteLibraryInitialised());
    second->SetInt("A", "x", 1);
    EXPECT_EQ(second->GetInt("A", "x", 0), 1);
    second.reset();
    EXPECT_FALSE(SqliteLibraryInitialised());

    // A failed open counts too, and leaves the library shut down again.
    const std::string missing = m_Folder.Path() + "/missing/store.db";
    EXPECT_EQ(SqliteStore::GetStore(missing.c_str()), nullptr);
    EXPECT_FALSE(SqliteLibraryInitialised());

    std::shared_ptr<SqliteStore> again = Open();
    EXPECT_TRUE(SqliteLibraryInitialised());
    EXPECT_EQ(again->GetInt("A", "x", -1), -1);
    again->SetInt("A", "x", 2);
    EXPECT_EQ(again->GetInt("A", "x", -1), 2);
}

TEST_F(SqliteStoreTest, FileThatIsNotADatabaseIsRefusedAndLeftUnchanged)
{
    std::string content;
    for (int i = 0; i < 200; ++i)
        content += "settings line " + std::to_string(i) + "\n";
    std::ofstream(m_Path, std::ios::binary) << content;

    for (int attempt = 0; attempt < 2; ++attempt) // a failed open leaves nothing behind
    {
        m_Log.Clear();
        EXPECT_EQ(SqliteStore::GetStore(m_Path.c_str()), nullptr);
        const std::vector<nbtest::LogRecord> errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].function, "nbprv::SqliteStore::SqliteStoreImpl::Initialize");
        EXPECT_EQ(errors[0].message,
                  "SqliteStore: Failed to create store table with error: file is not a database");
    }
    EXPECT_EQ(ReadFile(m_Path), content);
    EXPECT_FALSE(Exists(m_Path + "-journal"));
}

TEST_F(SqliteStoreTest, FileThatCannotBeOpenedIsReportedAsAMessage)
{
    const std::string path = m_Folder.Path() + "/missing/store.db";
    EXPECT_EQ(SqliteStore::GetStore(path.c_str()), nullptr);
    const std::vector<nbtest::LogRecord> records = m_Log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 'm');
    EXPECT_EQ(records[0].function, "nbprv::SqliteStore::SqliteStoreImpl::Initialize");
    EXPECT_EQ(records[0].message,
              "SqliteStore: Failed to open database with error: unable to open database file");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(SqliteStore::GetStore(nullptr), nullptr);
}

// Another process holds the database locked for a while; the store's reads and writes wait for
// it instead of failing (a failed write would lose its value, a failed read give the default).
TEST_F(SqliteStoreTest, AccessThatMeetsAnotherProcessLockWaitsForIt)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetInt("A", "read", 9);

    const std::pair<const char*, std::function<void()>> accesses[] = {
        {"write", [&] { store->SetInt("A", "written", 5); }},
        {"read", [&] { EXPECT_EQ(store->GetInt("A", "read", -1), 9); }},
    };
    for (const auto& [what, access] : accesses)
    {
        SCOPED_TRACE(what);
        SqliteTool tool(m_Path);
        ASSERT_TRUE(tool.Running());
        tool.Send("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        ASSERT_EQ(tool.ReadLine(), "locked");
        // The lock is held now; it goes only when the helper commits.
        std::thread release(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                tool.Send("COMMIT;\n");
            });
        access();
        release.join();
        tool.Finish();
    }
    EXPECT_EQ(store->GetInt("A", "written", -1), 5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SqliteStoreTest, ConcurrentWritesFromAnotherProcessAndThreadsLoseNothing)
{
    constexpr int kToolRows = 1500;
    constexpr int kThreads = 3;
    constexpr int kRowsPerThread = 300;
    std::shared_ptr<SqliteStore> store = Open();

    std::string script;
    for (int i = 0; i < kToolRows; ++i) // one autocommitted statement each
        script += "INSERT OR REPLACE INTO store VALUES ('tool." + std::to_string(i) + "', 1, '" +
                  std::to_string(i) + "');\n";
    SqliteTool tool(m_Path);
    ASSERT_TRUE(tool.Running());
    std::thread feeder([&] { tool.Send(script); });

    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back(
            [&store, t]
            {
                const std::string category = "T" + std::to_string(t);
                for (int i = 0; i < kRowsPerThread; ++i)
                    store->SetInt(category.c_str(), std::to_string(i).c_str(), i * 10 + t);
            });
    for (std::thread& writer : writers)
        writer.join();
    feeder.join();
    EXPECT_EQ(tool.Finish(), ""); // the tool reported no failed statement either

    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(SqliteTool::Run(m_Path, "SELECT count(*) FROM store;"),
              std::to_string(kToolRows + kThreads * kRowsPerThread) + "\n");
    for (int t = 0; t < kThreads; ++t)
    {
        const std::string category = "T" + std::to_string(t);
        for (int i = 0; i < kRowsPerThread; i += 37)
            EXPECT_EQ(store->GetInt(category.c_str(), std::to_string(i).c_str(), -1), i * 10 + t);
    }
    EXPECT_EQ(store->GetInt("tool", "1499", -1), -1); // the tool's rows are outside both namespaces
}

// Another process changes the schema between two accesses; the store's statements, prepared
// before the change was seen, are prepared again rather than failing.
TEST_F(SqliteStoreTest, SchemaChangeByAnotherProcessLosesNoWriteOrRead)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetInt("A", "x", 1);
    SqliteTool::Run(m_Path, "CREATE TABLE other (x);");
    store->SetInt("A", "y", 2);
    SqliteTool::Run(m_Path, "CREATE INDEX other_x ON other (x);");
    EXPECT_EQ(store->GetInt("A", "x", -1), 1);
    EXPECT_EQ(Rows(), "custom.A.x|1|1\ncustom.A.y|1|2\n");
    EXPECT_TRUE(Errors().empty());
}

// A store whose file is a symbolic link is refused with its error, and no store is made: SQLite
// would follow the link and turn what it names into a database (two outside files became 12,288-
// byte databases). Each kind of target stays as it was, and the link stays a link.
TEST_F(SqliteStoreTest, AStoreInPlaceOfALinkIsRefused)
{
    nbtest::TestHost host;
    const std::string dataFolder = m_Folder.Path() + "/data";
    host.SetDataFolder(dataFolder.c_str());
    nbtest::ScopedHost scope(&host);
    ASSERT_NE(SqliteStore::GetDefaultStore(), nullptr); // makes the data folder
    ASSERT_EQ(unlink((dataFolder + "/.nimbo_db").c_str()), 0);

    const std::string outside = m_Folder.Path() + "/outside";
    const std::string file = outside + "/file";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    {
        std::ofstream(file) << "kept as it was";
    }
    const std::string empty = outside + "/empty";
    {
        std::ofstream{empty};
    }
    const std::string fifo = outside + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"a file elsewhere", file}, {"an empty file elsewhere", empty},
        {"/dev/zero", "/dev/zero"}, {"a FIFO", fifo},
        {"a folder", outside},      {"nothing", outside + "/missing"},
    };
    for (const Case& c : cases)
        for (const char* name : {".nimbo_db", ".nimbo_promo_db"})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            const std::string link = dataFolder + "/" + name;
            ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
            m_Log.Clear();
            const std::shared_ptr<SqliteStore> store = std::string(name) == ".nimbo_db"
                                                           ? SqliteStore::GetDefaultStore()
                                                           : SqliteStore::GetStore(link.c_str());
            EXPECT_EQ(store, nullptr);
            const std::vector<nbtest::LogRecord> errors = Errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].message, "SqliteStore: Failed to open database with error: " + link +
                                             " is a symbolic link, which the store does not follow");
            struct stat status
            {
            };
            ASSERT_EQ(lstat(link.c_str(), &status), 0);
            EXPECT_TRUE(S_ISLNK(status.st_mode));
            ASSERT_EQ(unlink(link.c_str()), 0);
        }
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept as it was");
    struct stat status
    {
    };
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(stat(empty.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_NE(lstat((outside + "/missing").c_str(), &status), 0);
    // Without the link the store opens again.
    EXPECT_NE(SqliteStore::GetDefaultStore(), nullptr);
}

TEST_F(SqliteStoreTest, WriteThatCannotFinishIsLoggedAndLost)
{
    std::shared_ptr<SqliteStore> store = Open();
    store->SetInt("A", "x", 1);
    // Another program makes every insert fail (its trigger is also a schema change the store's
    // next statement meets first).
    SqliteTool::Run(
        m_Path, "CREATE TRIGGER refuse BEFORE INSERT ON store BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    m_Log.Clear();
    store->SetInt("A", "x", 2);
    const std::vector<nbtest::LogRecord> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].function, "nbprv::SqliteStore::SqliteStoreImpl::DoSetString");
    EXPECT_EQ(errors[0].message, "SqliteStore: Failed to insert/update value with error: refused");
    EXPECT_EQ(store->GetInt("A", "x", -1), 1);
    EXPECT_EQ(Rows(), "custom.A.x|1|1\n");
}
} // namespace
