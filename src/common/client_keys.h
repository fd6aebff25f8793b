// Where the client keeps its settings, under HKEY_LOCAL_MACHINE.
// Macros, so that they join with other literals: REG_CLIENT_KEY "\\DataLake", L"" REG_MISC_KEY.
#pragma once

#define REG_CLIENT_KEY "SOFTWARE\\Corvane\\WyvelNTNalt\\CurrentVersion"
#define REG_CLIENT_KEY_9X "SOFTWARE\\Corvane\\QuorvelNalt\\CurrentVersion"
#define REG_JOV_KEY REG_CLIENT_KEY "\\JOV"
#define REG_MISC_KEY REG_CLIENT_KEY "\\Misc."

// These two tell the kind of client by being there.
#define REG_HOSTED_AGENT_KEY REG_CLIENT_KEY "\\HostedAgent"
#define REG_BROM_KEY "SOFTWARE\\Corvane\\Brom"

// The firewall engine's own settings.
#define REG_QEL_KEY "Software\\Corvane\\QEL"
#define REG_QEL_JOV_KEY REG_QEL_KEY "\\JOV"

// Present when the management server is installed on this machine.
#define REG_SERVER_INFORMATION_KEY "SOFTWARE\\Corvane\\Quorvel\\service\\Information"

#define REG_SERVICES_KEY "SYSTEM\\CurrentControlSet\\Services"
