#pragma once
// The hardware statistics report: once per machine a short description of the machine and
// the game would be posted to the statistics service. This player sends nothing: the report
// never starts, so nothing is pending at shutdown.

#include <string>

// Called once from graphics initialisation; sends nothing.
void SendHardwareStatsReport();
// Releases the pending report request (there is none); called from player shutdown.
void ReleaseHardwareStatsReport();
// Whether a report request is pending.
bool IsHardwareStatsReportPending();
// URL form escaping of one report value: a blank becomes "+", control bytes, bytes above
// 126 and @&;:<>=?"'/\!#%+ become "%" and two lower-case hexadecimal digits.
std::string EscapeReportValue(const std::string& text);
