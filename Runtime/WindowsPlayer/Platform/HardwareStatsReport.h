#pragma once
// The hardware statistics report: once per machine and user a short description of the
// machine and the game is posted in the background to the statistics service
// ("/HWStats.cgi" over HTTPS), guarded by a salted MD5 digest. The service's host and the
// salt are build settings (ZELVA_HWSTATS_HOST, ZELVA_HWSTATS_SALT); with no host nothing
// is sent and the machine flag is left alone.

#include <cstdint>
#include <string>

struct ProcessorFeatureFlags;

// The report's values, in the wire order of the body.
struct HardwareStatsValues
{
    std::string os;
    std::string cpu;
    std::string gfxName;
    std::string gfxVendor;
    std::string gfxVersion;
    std::string gfxDriver;
    int cpuCount = 0;
    int ramMB = 0;
    int vramMB = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    std::uint32_t flags = 0x42;
    std::string companyName;
    std::string productName;
    std::string engineVersion;
    std::string buildVersion = "0.0.0";
    std::string projectId;
};

// Called once from graphics initialisation: sends the report unless a person does not
// control the player (batch or automated mode), the player settings do not allow analytics,
// the machine flag ("StandaloneStatsDone" = "yes" in "Software\Zelva\ZelvaStandalone") is
// set, or no service host is set. The flag is stored before anything is sent.
void SendHardwareStatsReport();
// Releases the pending report request; called from player shutdown.
void ReleaseHardwareStatsReport();
// Whether a report request is pending.
bool IsHardwareStatsReportPending();
// URL form escaping of one report value: a blank becomes "+", control bytes, bytes above
// 126 and @&;:<>=?"'/\!#%+ become "%" and two lower-case hexadecimal digits.
std::string EscapeReportValue(const std::string& text);

// The flag word: 0x42, the processor's extensions and the device's depth-texture and native
// shadow-map support.
std::uint32_t ComputeHardwareStatsFlags(const ProcessorFeatureFlags& features, bool depthTextures,
                                        bool nativeShadowMaps);
// 32 lower-case hexadecimal digits of MD5(salt, os, cpu, renderer, vendor, API version); zeros
// when the digest cannot be computed.
std::string ComputeHardwareStatsHash(const std::string& salt, const HardwareStatsValues& values);
// The form body: "os=...&cpu=...", the "&projectId=" pair only when there is a project ID.
std::string BuildHardwareStatsReportBody(const HardwareStatsValues& values, const std::string& salt);
// The values of this machine and game.
HardwareStatsValues CollectHardwareStatsValues();

// The service's address ("https://<host>"; tests give a loopback server's); empty restores
// the build setting.
void SetHardwareStatsServiceForTests(const std::string& baseUrl);
