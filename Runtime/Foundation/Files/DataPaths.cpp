/*
 * Answers where the application's folders are by asking callbacks kept in one mutex-guarded table.
 * SetDataPathQueries replaces that table, and the getters work on a copy of it, so a missing
 * callback turns into an empty string or false. The persistent and cache paths run further: base
 * folder, then the two names, then GetApplicationFolderUnder, which picks a naming scheme and
 * creates the folder on disk.
 */
#include "Runtime/Foundation/Files/DataPaths.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <cctype>

namespace
{
Mutex g_QueriesLock;
DataPathQueries g_Queries;

// Returns a copy so that the lock is released before a query is called; a slow query then doesn't
// hold up SetDataPathQueries.
DataPathQueries CurrentQueries()
{
    Mutex::AutoLock lock(g_QueriesLock);
    return g_Queries;
}

bool IsDisallowedInFolderName(char c)
{
    const signed char value = static_cast<signed char>(c);
    // Settled before the ctype calls, which accept only unsigned char values and EOF. A UTF-8
    // letter of two bytes therefore becomes two underscores.
    if (value < 0)
        return true;
    const unsigned char byte = static_cast<unsigned char>(c);
    return !std::isalnum(byte) && !std::isspace(byte);
}

std::string FolderUnderQueriedBase(std::string (*baseQuery)())
{
    const DataPathQueries queries = CurrentQueries();
    if (baseQuery == nullptr || queries.companyAndProductNames == nullptr)
        return std::string();
    const std::string base = baseQuery();
    if (base.empty())
        return std::string();
    std::string company;
    std::string product;
    if (!queries.companyAndProductNames(company, product))
        return std::string();
    return GetApplicationFolderUnder(base, company, product);
}
} // namespace

void SetDataPathQueries(const DataPathQueries& queries)
{
    Mutex::AutoLock lock(g_QueriesLock);
    g_Queries = queries;
}

std::string GetDataPath()
{
    const DataPathQueries queries = CurrentQueries();
    return queries.dataFolder != nullptr ? queries.dataFolder() : std::string();
}

std::string GetLocalLowFolder()
{
    const DataPathQueries queries = CurrentQueries();
    return queries.userLocalLowFolder != nullptr ? queries.userLocalLowFolder() : std::string();
}

bool GetCompanyAndProductNames(std::string& company, std::string& product)
{
    const DataPathQueries queries = CurrentQueries();
    return queries.companyAndProductNames != nullptr && queries.companyAndProductNames(company, product);
}

std::string GetStreamingAssetsPath()
{
    return JoinPath(GetDataPath(), "StreamingAssets");
}

std::string GetPersistentDataPath()
{
    return FolderUnderQueriedBase(CurrentQueries().userLocalLowFolder);
}

std::string GetTemporaryCachePath()
{
    return FolderUnderQueriedBase(CurrentQueries().userTempFolder);
}

std::string MakeFolderNameSafe(const std::string& name)
{
    // The length stays the same: "A.B" becomes "A_B". An underscore is itself disallowed and is
    // replaced by itself, so a second pass changes nothing.
    std::string safe = name;
    for (char& c : safe)
        if (IsDisallowedInFolderName(c))
            c = '_';
    return safe;
}

std::string MakeFolderNameSafeEarlierScheme(const std::string& name)
{
    // "A.BCD" becomes "A._CD". Going forwards, the new underscore would count as disallowed in
    // turn and spread to the end, giving "A.___".
    std::string safe = name;
    // From the end down, so each test sees the character before it unchanged.
    for (size_t i = safe.size(); i-- > 1;)
        if (IsDisallowedInFolderName(safe[i - 1]))
            safe[i] = '_';
    return safe;
}

std::string GetApplicationFolderUnder(const std::string& base, const std::string& company,
                                      const std::string& product)
{
    if (base.empty())
        return std::string();
    // Looked for first so that data already stored under the earlier names is still found.
    std::string folder = JoinPath(JoinPath(base, MakeFolderNameSafeEarlierScheme(company)),
                                  MakeFolderNameSafeEarlierScheme(product));
    if (!DirectoryExists(folder))
        folder = JoinPath(JoinPath(base, MakeFolderNameSafe(company)), MakeFolderNameSafe(product));
    // The game's saves and caches are the user's alone, as the preferences are: the folders
    // made for them are private (a folder that exists already keeps its permission).
    if (!CreateDirectoryRecursive(folder, 0700))
        return std::string();
    return folder;
}
