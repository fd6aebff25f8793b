// The engine's filter drivers, and the steps that install and remove them.
#pragma once

#include "base/jov_platform.h"

#include <array>
#include <compare>
#include <cstdint>

enum JovDriverKind : uint32_t
{
    JOV_DRIVER_IM = 0,  // intermediate
    JOV_DRIVER_LWF = 1, // lightweight filter
    JOV_DRIVER_WFP = 2, // filtering platform
};

struct JovDriver
{
    JovDriverKind kind;
    JovOsFamily platform;
    const char* name;
    const char* service;
    const char* file;
    const char* versionValue; // in the JOV key
};

// In the order of their kinds.
inline constexpr std::array<JovDriver, 3> JOV_DRIVERS{{
    {JOV_DRIVER_IM, JOV_OS_BEFORE_NT6, "IM", "yxrix", "YX_RIX.sys", "RIX-Ver"},
    {JOV_DRIVER_LWF, JOV_OS_NT6_OR_LATER, "LWF", "yxlwf", "YXLWF.sys", "LWF-Ver"},
    {JOV_DRIVER_WFP, JOV_OS_NT6_OR_LATER, "WFP", "yxwfp", "YXWFP.sys", "WFP-Ver"},
}};

// The intermediate driver's service in earlier releases.
inline constexpr char JOV_OLD_DRIVER_SERVICE[] = "YX_RIX";

struct JovDriverVersion
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;

    auto operator<=>(const JovDriverVersion&) const = default;
};

// Indexed by kind.
using JovDriverVersions = std::array<JovDriverVersion, JOV_DRIVERS.size()>;

// How an installation of the drivers ended. The waits for a reboot answer R_JOV_RIX_NEED_REBOOT.
enum class JovDriverSetup
{
    Installed,            // they were in place, or no installer asked for a reboot
    AwaitingReboot,       // the installers put them in place, and they start with the next boot
    RebootFirst,          // nothing was installed, as the machine has to boot before they can be
    NotInPlace,           // no installer asked for a reboot, and yet a new driver is not there or does not run
    PartlyAwaitingReboot, // some start with the next boot, and another new driver is not there
};

inline constexpr DWORD JOV_EVERY_PLATFORM = 0;

// One run of an installer. A script is a list of these.
struct JovInstallerStep
{
    DWORD platform; // a JovOsFamily or JOV_EVERY_PLATFORM
    const char* commandTemplate;
    DWORD rebootExitCode = 0; // 0: no exit code asks for a reboot
    bool bReportReboot = false;
    bool bWait = true; // otherwise the installer is left running
};

// Where Windows keeps the installed drivers, with the trailing backslash.
std::string jov_GetSystemDriverFolder();

// The versions in the JOV key; 0.0.0 for a driver without one.
JovDriverVersions jov_GetRecordedDriverVersions();

// The versions of the drivers in the system's driver folder. One that is not there keeps its version in `versions`;
// one that is there without a version that can be read has 0.0.0.
JovDriverVersions jov_GetInstalledDriverVersions(JovDriverVersions versions);

// Tells the listener that the record of the drivers and the pattern changed. `pattern`: the one delivered, 0 for none.
void jov_AnnounceComponents(uint32_t pattern);
