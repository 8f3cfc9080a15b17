#include "Runtime/WindowsPlayer/Platform/HardwareStatsReport.h"

#include "Platform/Win32/Display.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Misc/ProcessorFeatures.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/Platform/WinUtils.h"

#include <cstdio>
#include <cstring>

#ifndef ZELVA_HWSTATS_HOST
#define ZELVA_HWSTATS_HOST ""
#endif
#ifndef ZELVA_HWSTATS_SALT
#define ZELVA_HWSTATS_SALT "ZelvaHardwareStatsSalt-2026!"
#endif

namespace
{
WWW* s_ReportRequest = nullptr;
std::string s_ServiceForTests;

const char kStatsFlagKey[] = "Software\\Zelva\\ZelvaStandalone";
const char kStatsFlagName[] = "StandaloneStatsDone";

std::string HardwareStatsServiceUrl()
{
    if (!s_ServiceForTests.empty())
        return s_ServiceForTests;
    const std::string host = ZELVA_HWSTATS_HOST;
    return host.empty() ? std::string() : "https://" + host;
}
} // namespace

std::uint32_t ComputeHardwareStatsFlags(const ProcessorFeatureFlags& features, bool depthTextures,
                                        bool nativeShadowMaps)
{
    // The word starts from 0x42 and bits are only added, so a machine with just SSE2 and AVX gives
    // 0x42 | 0x80 | 0x400 = 0x4c2.
    std::uint32_t flags = 0x42;
    const struct
    {
        bool present;
        std::uint32_t bit;
    } bits[] = {
        {features.sse2, 0x80},   {features.sse41, 0x100},    {features.sse42, 0x200},
        {features.avx, 0x400},   {features.sse3, 0x1000},    {features.ssse3, 0x2000},
        {features.avx2, 0x4000}, {features.avx512f, 0x8000}, {features.f16c, 0x10000},
        {features.fma, 0x20000}, {depthTextures, 0x1000000}, {nativeShadowMaps, 0x2000000},
    };
    for (const auto& b : bits)
        if (b.present)
            flags |= b.bit;
    return flags;
}

std::string ComputeHardwareStatsHash(const std::string& salt, const HardwareStatsValues& values)
{
    // The order of the parts is fixed: another order gives another digest. Driver version, counts,
    // screen and flags are left out, so changing them leaves the hash as it is.
    const std::string hashed =
        salt + values.os + values.cpu + values.gfxName + values.gfxVendor + values.gfxVersion;
    std::uint8_t digest[16];
    ComputeMD5(hashed.data(), hashed.size(), digest);
    // Each snprintf call writes two digits and a terminator that the next call overwrites; the
    // last starts at offset 30 and ends at 32, hence 33 bytes.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

std::string BuildHardwareStatsReportBody(const HardwareStatsValues& values, const std::string& salt)
{
    char screen[64];
    std::snprintf(screen, sizeof(screen), "%i x %i", values.screenWidth, values.screenHeight);
    std::string body;
    body += "os=" + EscapeReportValue(values.os);
    body += "&cpu=" + EscapeReportValue(values.cpu);
    body += "&gfxname=" + EscapeReportValue(values.gfxName);
    body += "&gfxvendor=" + EscapeReportValue(values.gfxVendor);
    body += "&gfxversion=" + EscapeReportValue(values.gfxVersion);
    body += "&gfxdriver=" + EscapeReportValue(values.gfxDriver);
    body += "&cpucount=" + std::to_string(values.cpuCount);
    body += "&ram=" + std::to_string(values.ramMB);
    body += "&vram=" + std::to_string(values.vramMB);
    body += "&screen=" + EscapeReportValue(screen);
    body += "&platform=2";
    body += "&flags=" + std::to_string(values.flags);
    // The digest is taken over the raw values, not the escaped ones in the body, so a receiver has
    // to decode the fields before comparing.
    body += "&hash=" + ComputeHardwareStatsHash(salt, values);
    body += "&appId=" + EscapeReportValue(values.companyName + "." + values.productName);
    body += "&zelva=" + values.engineVersion;
    body += "&build=" + values.buildVersion;
    if (!values.projectId.empty())
        body += "&projectId=" + values.projectId;
    return body;
}

HardwareStatsValues CollectHardwareStatsValues()
{
    HardwareStatsValues values;
    values.os = systeminfo::GetOperatingSystem();
    values.cpu = systeminfo::GetProcessorType();
    const GraphicsCaps& caps = GetGraphicsCaps();
    values.gfxName = caps.rendererString;
    values.gfxVendor = caps.vendorString;
    values.gfxVersion = caps.fixedVersionString;
    values.gfxDriver = caps.driverVersionString;
    values.cpuCount = systeminfo::GetProcessorCount();
    values.ramMB = systeminfo::GetSystemMemorySizeMB();
    values.vramMB = static_cast<int>(caps.videoMemoryMB);
    win32::DevMode mode;
    // When the mode can't be read, both sizes keep their default 0 and the report says 0 x 0.
    if (win32::EnumDisplaySettingsA(nullptr, win32::ENUM_CURRENT_SETTINGS, &mode))
    {
        values.screenWidth = static_cast<int>(mode.pelsWidth);
        values.screenHeight = static_cast<int>(mode.pelsHeight);
    }
    values.flags =
        ComputeHardwareStatsFlags(GetProcessorFeatures(), caps.hasDepthTexture, caps.hasNativeShadowMap);
    if (const PlayerSettings* settings = GetPlayerSettings())
    {
        values.companyName = settings->companyName;
        values.productName = settings->productName;
        values.projectId = settings->cloudProjectId;
    }
    values.engineVersion = ZELVA_ENGINE_VERSION;
    if (const BuildSettings* build = GetBuildSettings())
        values.buildVersion = build->m_Version;
    return values;
}

void SendHardwareStatsReport()
{
    const std::string service = HardwareStatsServiceUrl();
    const PlayerSettings* settings = GetPlayerSettings();
    // The tests run left to right and stop at the first that holds: settings is checked for null
    // before it is used, and the registry is read last.
    if (service.empty() || s_ReportRequest != nullptr || !IsHumanControllingUs() || settings == nullptr ||
        !settings->GetSubmitAnalytics() ||
        GetRegistryString(kStatsFlagKey, kStatsFlagName, "no", false) == "yes")
        return;
    // Stored first: a failed or interrupted report is never repeated.
    SetRegistryString(kStatsFlagKey, kStatsFlagName, "yes", false);

    const std::string body = BuildHardwareStatsReportBody(CollectHardwareStatsValues(), ZELVA_HWSTATS_SALT);
    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    s_ReportRequest =
        WWW::Create((service + "/HWStats.cgi").c_str(), body.data(), static_cast<int>(body.size()), headers);
}

void ReleaseHardwareStatsReport()
{
    if (s_ReportRequest != nullptr)
        s_ReportRequest->Release();
    // Clearing the pointer makes a second call do nothing and allows a new request to be created.
    s_ReportRequest = nullptr;
}

bool IsHardwareStatsReportPending()
{
    // True from creation until release: nothing here clears the pointer when the transfer ends.
    return s_ReportRequest != nullptr;
}

void SetHardwareStatsServiceForTests(const std::string& baseUrl)
{
    s_ServiceForTests = baseUrl;
}

std::string EscapeReportValue(const std::string& text)
{
    static const char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        // Through unsigned char a byte such as 0xe9 compares as 233 and is escaped as %e9; a
        // signed char would be negative.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            result += '+';
        else if (byte < 32 || byte > 126 || std::strchr(kEscaped, c) != nullptr)
        {
            // A percent sign, two digits and the terminator fill the four bytes. The plus sign
            // itself is escaped, so "A+B C" becomes "A%2bB+C" and the two stay distinct.
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), "%%%02x", byte);
            result += buffer;
        }
        else
            result += c;
    }
    return result;
}
