#pragma once
// The application's data locations: the data folder, its "StreamingAssets", and the
// per-user persistent-data and temporary-cache folders named after the company and the
// product. The folders the player knows (its data folder, the user's local application-data
// and temporary folders) and the names in its settings are asked of queries the player
// installs at start-up; without them the paths are empty.

#include <string>

struct DataPathQueries
{
    // The data folder found at start-up.
    std::string (*dataFolder)() = nullptr;
    // The user's local (low-integrity) application-data folder; empty when unknown.
    std::string (*userLocalLowFolder)() = nullptr;
    // The user's own temporary folder; empty when unknown.
    std::string (*userTempFolder)() = nullptr;
    // The player settings' company and product names; false while there are no settings.
    bool (*companyAndProductNames)(std::string& company, std::string& product) = nullptr;
};

// Replaces the queries (a default-constructed set removes them).
void SetDataPathQueries(const DataPathQueries& queries);

std::string GetDataPath();
// The user's local (low-integrity) application-data folder; empty when unknown.
std::string GetLocalLowFolder();
// The player settings' company and product names; false while there are none.
bool GetCompanyAndProductNames(std::string& company, std::string& product);
// The data folder joined with "StreamingAssets".
std::string GetStreamingAssetsPath();
// base/company/product under the user's local application-data folder, created with its
// parents; empty when there is no base, no settings or the folder cannot be created.
std::string GetPersistentDataPath();
// The same under the user's temporary folder.
std::string GetTemporaryCachePath();

// A name made safe for a folder: every byte that is negative, or neither alphanumeric nor
// white space, becomes "_".
std::string MakeFolderNameSafe(const std::string& name);
// The earlier form, still looked for first: each character that follows a disallowed one
// becomes "_" (the disallowed character itself stays; the first character never changes).
std::string MakeFolderNameSafeEarlierScheme(const std::string& name);
// base/company/product: the earlier naming when that folder exists, else the current one;
// the folder is created with its parents. Empty for an empty base or when it cannot be made.
std::string GetApplicationFolderUnder(const std::string& base, const std::string& company,
                                      const std::string& product);
