// The service's settings in the client's registry key. Results are Windows error codes unless said.
#pragma once

#include "common/client_keys.h"
#include "common/registry.h"

#include <string>

// The values that one file writes and another reads. Those of the JOV key:
inline constexpr char JOV_VALUE_FIREWALL[] = "EnableJOV";
inline constexpr char JOV_VALUE_IDS[] = "EnableIDS";
inline constexpr char JOV_VALUE_ALERT[] = "EnableJOVAlert";
inline constexpr char JOV_VALUE_ALERT_IS_USERS[] = "UserCustomizedAlert";
inline constexpr char JOV_VALUE_LOG_KEEP_DAY[] = "LogKeepDay";
inline constexpr char JOV_VALUE_PATTERN[] = "RIXPatternVer";

// Those of the subkey that the whole client shares:
inline constexpr char MISC_SUBKEY[] = "Misc.";
inline constexpr char MISC_VALUE_QUARANTINE_ORDERED[] = "cnqIssue";
inline constexpr char MISC_VALUE_QUARANTINE_STATE[] = "cnqDrv"; // what was last switched to successfully

enum JovClientKey : DWORD
{
    JOV_KEY_ROOT = 0,
    JOV_KEY_JOV = 16,
    JOV_KEY_MISC = 17,
};

// Creates the key when it does not exist.
int jov_OpenClientKey(REGSAM access, RegistryKey& key, JovClientKey which);

// Values of the JOV key. A bad buffer gives R_JOV_FAILED. With `bDelete`, an empty text is deleted once read.
int jov_GetJovRegValue(const char* name, DWORD* type, void* buffer, DWORD* size, bool bDelete);
int jov_SetJovRegValue(const char* name, DWORD type, const void* data, DWORD size);

// The usual forms of those two. A failed read leaves `value` alone; a text is always terminated.
int jov_GetJovRegValue(const char* name, DWORD& value);
int jov_GetJovRegValue(const char* name, std::string& value, DWORD maxBytes);
int jov_SetJovRegValue(const char* name, DWORD value);

// Values of a subkey of the client key, or with a null subkey of the client key itself. Writers create the key.
void jovSetRegistryKeyValue(const char* subkey, const char* name, DWORD value);
void jovSetRegistryKeyValue2(const char* subkey, const char* name, const std::string& value);

// At most `count` characters; empty on failure.
int jov_ReadClientRegValue(const char* subkey, const char* name, std::string& value, size_t count);

// False, and a value of 0, when it cannot be read.
bool ReadRegDword(const char* subkey, const char* name, DWORD& value);

std::string ReadRegString(HKEY root, const char* path, const char* name, const std::string& fallback,
                          REGSAM extraAccess, bool* found = nullptr);
bool WriteRegString(HKEY root, const char* path, const char* name, const std::string& value, REGSAM extraAccess);

// Which of the engine's events are logged.
DWORD jov_GetJovLogLevel();

// Prepares the intermediate driver, which only systems before NT 6.0 use.
void jov_SetRixParameters();

bool jov_MoveFile(const char* source, const char* destination, bool bReplace);
