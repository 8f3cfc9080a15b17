#pragma once
// Typed registry values (UTF-8 names and values) over the registry store of Platform/Win32:
// DWORD and string values, read from the current user, then the wider roots, else a default.
// A player-shell service that modules call; any thread (the store locks).

#include "Platform/Win32/Registry.h"

#include <cstdint>
#include <string>

// Registry (UTF-8 names and values). use32BitView has no meaning on Linux (one view).
bool QueryRegistryDWord(registry::Root root, const std::string& keyPath, const std::string& valueName,
                        uint32_t& value, bool use32BitView);
// Current user, then local machine, else the default.
uint32_t GetRegistryDWord(const std::string& keyPath, const std::string& valueName, uint32_t defaultValue,
                          bool use32BitView);
// REG_SZ / REG_MULTI_SZ (less the terminating zero), REG_EXPAND_SZ (environment references
// "%NAME%" expanded); at most 4096 bytes.
bool QueryRegistryString(registry::Root root, const std::string& keyPath, const std::string& valueName,
                         std::string& value, bool use32BitView);
// Current user, local machine, classes root, else the default.
std::string GetRegistryString(const std::string& keyPath, const std::string& valueName,
                              const std::string& defaultValue, bool use32BitView);
// Stores a REG_SZ (UTF-16, no terminator) under the current user.
bool SetRegistryString(const std::string& keyPath, const std::string& valueName, const std::string& value,
                       bool use32BitView);
