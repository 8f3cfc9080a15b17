// Set and get of 10,000 integer keys through the kernel's key-value store against raw SQLite on
// the same database file. The raw side does what the store does per access and nothing more:
// one statement prepared, bound, stepped once (autocommitted) and finalised for every write and
// every read, with the same busy timeout. Prints the store's time relative to raw SQLite
// (goal: within 1.5x).
//
// Every write is a committed transaction; on a disk each costs a sync, so the file goes to a
// memory file system when there is one. NB_BENCH_DIR chooses another folder.

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Plugin/kernel/Database/SqliteStore.h"

namespace
{
constexpr int kKeys = 10000;
constexpr const char* kCategory = "bench";

std::string g_StorePath;
std::string g_RawPath;
std::vector<std::string> g_Names;   // "k0" ... for the store
std::vector<std::string> g_RawKeys; // the same keys as the store composes them, for raw SQLite

std::string BenchFolder()
{
    if (const char* folder = std::getenv("NB_BENCH_DIR"))
        return folder;
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

void RemoveDatabase(const std::string& path)
{
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

// The raw baseline: its own connection, opened like the store's.
class RawDatabase
{
public:
    explicit RawDatabase(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &m_Db) != SQLITE_OK)
            return;
        sqlite3_busy_timeout(m_Db, 5000);
        sqlite3_exec(m_Db, "CREATE TABLE IF NOT EXISTS store (name TEXT PRIMARY KEY, type INT, value TEXT)",
                     nullptr, nullptr, nullptr);
    }
    ~RawDatabase() { sqlite3_close(m_Db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    bool Set(const std::string& key, int value)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", value);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare(m_Db, "INSERT OR REPLACE INTO store (name, type, value) VALUES (?, ?, ?)", -1,
                            &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(statement, 2, 1);
        sqlite3_bind_text(statement, 3, text, -1, SQLITE_STATIC);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        return done;
    }

    int Get(const std::string& key, int defaultValue)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare(m_Db, "SELECT value FROM store WHERE name=? AND type=?", -1, &statement,
                            nullptr) != SQLITE_OK)
            return defaultValue;
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(statement, 2, 1);
        int value = defaultValue;
        if (sqlite3_step(statement) == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text != nullptr ? std::atoi(reinterpret_cast<const char*>(text)) : defaultValue;
        }
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_Db = nullptr;
};

void BM_StoreSet(benchmark::State& state)
{
    std::shared_ptr<nbprv::SqliteStore> store = nbprv::SqliteStore::GetStore(g_StorePath.c_str());
    if (!store)
    {
        state.SkipWithError("the store cannot be opened");
        return;
    }
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < kKeys; ++i)
            store->SetInt(kCategory, g_Names[i].c_str(), i + round);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_RawSet(benchmark::State& state)
{
    RawDatabase db(g_RawPath);
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < kKeys; ++i)
            if (!db.Set(g_RawKeys[i], i + round))
            {
                state.SkipWithError("raw write failed");
                return;
            }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StoreGet(benchmark::State& state)
{
    std::shared_ptr<nbprv::SqliteStore> store = nbprv::SqliteStore::GetStore(g_StorePath.c_str());
    if (!store)
    {
        state.SkipWithError("the store cannot be opened");
        return;
    }
    long long misses = 0;
    for (auto _ : state)
        for (int i = 0; i < kKeys; ++i)
            misses += store->GetInt(kCategory, g_Names[i].c_str(), -1) < 0;
    if (misses != 0)
        state.SkipWithError("a key written before was not found");
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_RawGet(benchmark::State& state)
{
    RawDatabase db(g_RawPath);
    long long misses = 0;
    for (auto _ : state)
        for (int i = 0; i < kKeys; ++i)
            misses += db.Get(g_RawKeys[i], -1) < 0;
    if (misses != 0)
        state.SkipWithError("a key written before was not found");
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Raw first, then the store, alternating set and get so each get reads what its set wrote.
BENCHMARK(BM_RawSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StoreSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawGet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_StoreGet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = BenchFolder();
    // One file serves both sides, as the comparison asks; the store and the raw connection use
    // the same table and keys, each side rewriting its own values.
    g_StorePath = folder + "/nb_sqlite_store_bench.db";
    g_RawPath = g_StorePath;
    RemoveDatabase(g_StorePath);
    for (int i = 0; i < kKeys; ++i)
    {
        g_Names.push_back("k" + std::to_string(i));
        g_RawKeys.push_back(std::string("custom.") + kCategory + ".k" + std::to_string(i));
    }
    std::printf("database file: %s\n", g_StorePath.c_str());

    {
        // Held for the whole run: the store shuts the SQLite library down when its last store
        // closes, which must not happen under the raw connection.
        std::shared_ptr<nbprv::SqliteStore> keeper = nbprv::SqliteStore::GetStore(g_StorePath.c_str());
        if (!keeper)
        {
            std::fprintf(stderr, "cannot open %s\n", g_StorePath.c_str());
            return 1;
        }
        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const std::pair<const char*, const char*> pairs[] = {{"BM_StoreSet", "BM_RawSet"},
                                                             {"BM_StoreGet", "BM_RawGet"}};
        for (const auto& [store, raw] : pairs)
        {
            auto mine = reporter.functionTimes.find(store);
            auto base = reporter.functionTimes.find(raw);
            if (mine == reporter.functionTimes.end() || base == reporter.functionTimes.end() ||
                base->second <= 0)
                continue;
            const double ratio = mine->second / base->second;
            std::printf("%s / %s, %d keys: %.3f (%+.1f%%) %s\n", store, raw, kKeys, ratio,
                        (ratio - 1.0) * 100.0,
                        ratio <= 1.5 ? "within the 1.5x goal" : "OUTSIDE the 1.5x goal");
        }
        benchmark::Shutdown();
    }
    RemoveDatabase(g_StorePath);
    return 0;
}
