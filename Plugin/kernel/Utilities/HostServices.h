#pragma once
// The services the embedding host may provide, each offered to the registered host first: the
// device's persistent identifier and texts, opening a web page, composing an e-mail, network
// reachability, alerts, and running work on the game's main thread. The clocks are in
// Utilities/Clock.h.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace Util
{
// The identifier kept in the default key-value store (category "Kernel", name
// "GetUniqueDeviceId"), made on first use from a new GUID as 32 upper-case hexadecimal digits;
// the host's identifier only when the store cannot be opened.
nb::string GetUniqueDeviceId();
// The host's texts; empty without a host.
nb::string GetDeviceString2();
nb::string GetDeviceString3();
// False without a host; otherwise the host's answer, or the kernel's opener when it declines.
bool OpenUrl(const char* url, bool flag);
bool CanComposeEmail();
// The host's answer; false without a host (there is no fallback).
bool ComposeEmail(const char* recipient, const char* subject, const char* body);
bool ComposeEmail(const char* subject, const char* body);
// A network-status object's answer; without one the host's, or true without a host.
bool IsNetworkAvailable();
// False without a host. The host's own alert when it shows one, else the kernel's dialog (shown
// on the main thread); the callback gets the pressed button's position.
bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, int buttonCount,
               const char* const* buttons);
bool ShowAlert(const char* title, const char* message, int buttonCount, const char* const* buttons);
bool ShowAlert(const char* title, const char* message, const char* button1);
bool ShowAlert(const char* title, const char* message, const char* button1, const char* button2);
bool ShowAlert(const char* title, const char* message, const char* button1, const char* button2,
               const char* button3);
bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message,
               const char* button1);
bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, const char* button1,
               const char* button2);
bool ShowAlert(std::function<void(int)> callback, const char* title, const char* message, const char* button1,
               const char* button2, const char* button3);
// Runs the work on the game's main thread after delay milliseconds.
bool Dispatch(std::function<void()> work, uint32_t delay);
// Aligned blocks, freed only with AlignedFree. The alignment must be a power of two (smaller ones
// are raised to the pointer size); null on failure.
void* AlignedAlloc(size_t size, size_t alignment);
void AlignedFree(void* block);
} // namespace Util
} // namespace nbprv
