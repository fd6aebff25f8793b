// What the JOV key records of the drivers: the versions that are installed.
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "engine/jov_xarjovrixadapter.h"

#include <charconv>

namespace
{

constexpr DWORD VERSION_TEXT_SIZE = 32;

// The payload of IPC_CMD_FW_COMPONENT_UPDATED.
struct ComponentUpdatedNotice
{
    uint32_t reserved[3];
    uint32_t pattern; // 0: none was delivered
};
static_assert(sizeof(ComponentUpdatedNotice) == 16);

// "major.minor.build", as it is recorded; anything else is none.
std::optional<JovDriverVersion> ParseDriverVersion(std::string_view text)
{
    const std::vector<std::string_view> parts = SplitText(text, '.');
    uint32_t numbers[3] = {};
    if (parts.size() != std::size(numbers))
        return std::nullopt;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const char* end = parts[i].data() + parts[i].size();
        const auto [stop, error] = std::from_chars(parts[i].data(), end, numbers[i]);
        if (error != std::errc() || stop != end)
            return std::nullopt;
    }
    return JovDriverVersion{numbers[0], numbers[1], numbers[2]};
}

// Tells whether one of them differed from the record.
int WriteDriverVersions(const RegistryKey& key, const JovDriverVersions& drivers, bool& changed)
{
    int result = ERROR_SUCCESS;
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        const auto& [major, minor, build] = drivers[driver.kind];
        const std::string text = FormatText("%d.%d.%d", major, minor, build).substr(0, VERSION_TEXT_SIZE - 1);
        std::string stored;
        key.ReadString(driver.versionValue, stored, VERSION_TEXT_SIZE);
        changed |= stored != text;
        result |= key.WriteString(driver.versionValue, text);
    }
    return result;
}

} // namespace

JovDriverVersions jov_GetRecordedDriverVersions()
{
    JovDriverVersions versions;
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        std::string text;
        jov_GetJovRegValue(driver.versionValue, text, VERSION_TEXT_SIZE);
        versions[driver.kind] = ParseDriverVersion(text).value_or(JovDriverVersion{});
    }
    return versions;
}

// The installers put the drivers there, also those that start only with the next boot, and the removal takes them out.
// A driver that is there and tells no version is not the one on record, whichever that was.
JovDriverVersions jov_GetInstalledDriverVersions(JovDriverVersions versions)
{
    const std::string folder = jov_GetSystemDriverFolder();
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        JovDriverVersion& version = versions[driver.kind];
        if (JovDriverVersion installed;
            CXarJovRixAdapter::GetDriverVersionIn(folder, driver.kind, installed) == R_JOV_SUCCESS)
        {
            version = installed;
        }
        else if (PathExists(folder + driver.file))
        {
            XAR_LOG(LOG_E, "The version of the %s driver under [%s] cannot be read, it is recorded as [0.0.0]",
                    driver.name, folder);
            version = {};
        }
        else
        {
            XAR_LOG(LOG_DEBUG, "No %s driver is installed under [%s], it keeps the version [%u.%u.%u]", driver.name,
                    folder, version.major, version.minor, version.build);
        }
    }
    return versions;
}

void jov_AnnounceComponents(uint32_t pattern)
{
    jov_SendIpc(IPC_CMD_FW_COMPONENT_UPDATED, BytesOf(ComponentUpdatedNotice{.pattern = pattern}));
}

int CXarJovRixAdapter::GetDriverVersionIn(const std::string& folder, JovDriverKind kind, JovDriverVersion& version)
{
    const std::string path = WithTrailingBackslash(folder) + (kind < JOV_DRIVERS.size() ? JOV_DRIVERS[kind].file : "");
    return JOVGetDriverVersion(path.c_str(), &version.major, &version.minor, &version.build);
}

// A start records what its update finds before its driver step installs, so the installation records what it put in,
// and tells of it as an update does: the start's update is over by then. An update records the drivers itself.
void CXarJovRixAdapter::RecordInstalledDrivers()
{
    RegistryKey key;
    if (const int error = jov_OpenClientKey(KEY_ALL_ACCESS, key, JOV_KEY_JOV))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::RecordInstalledDrivers() fail to open JOV registry key, error = %d",
                error);
        return;
    }
    bool bChanged = false;
    WriteDriverVersions(key, jov_GetInstalledDriverVersions(jov_GetRecordedDriverVersions()), bChanged);
    if (bChanged)
        jov_AnnounceComponents(0);
}

int CXarJovRixAdapter::SetComponentReg(const JovDriverVersions& drivers, uint32_t pattern, bool& changed)
{
    RegistryKey key;
    if (const int error = jov_OpenClientKey(KEY_ALL_ACCESS, key, JOV_KEY_JOV))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::SetComponentReg(...) fail to open JOV registry key, error = %d", error);
        return error;
    }

    DWORD storedPattern = 0;
    changed |= key.ReadDword(JOV_VALUE_PATTERN, storedPattern) != ERROR_SUCCESS || storedPattern != pattern;
    const int result = key.WriteDword(JOV_VALUE_PATTERN, pattern);
    return result | WriteDriverVersions(key, drivers, changed);
}
