// Result codes inside the service. Those that the exports answer with are in jov_xarjovsvc.h.
#pragma once

inline constexpr int R_JOV_SUCCESS = 0;
inline constexpr int R_JOV_FAILED = -1;
inline constexpr int R_JOV_UPDATE_SIGNALLED = 258; // a component update is done and has set the update event
inline constexpr int R_JOV_FILE_HELD = 32;         // ERROR_SHARING_VIOLATION: another program holds a file of the rules

inline constexpr int R_JOV_NIC_UNCHANGED = -1001;
inline constexpr int R_JOV_UNKNOWN_ADDRESS_FAMILY = -40007;
inline constexpr int R_JOV_NOT_IPV4 = -40008;

// The engine adapter
inline constexpr int R_JOV_RIX_ENTRY_POINT_MISSING = -40050; // where an operation has no code of its own for that
inline constexpr int R_JOV_RIX_FINALIZE_FAILED = -40051;
inline constexpr int R_JOV_RIX_INITIALIZE_FAILED = -40052;
inline constexpr int R_JOV_RIX_NO_INITIALIZE = -40053;
inline constexpr int R_JOV_RIX_NO_FINALIZE = -40054;
inline constexpr int R_JOV_RIX_BAD_UPDATE_PATH = -40055;
inline constexpr int R_JOV_RIX_NO_GET_VERSION = -40056;
inline constexpr int R_JOV_RIX_GET_VERSION_FAILED = -40057;
inline constexpr int R_JOV_RIX_BAD_VERSION_OUTPUT = -40058;
inline constexpr int R_JOV_RIX_NO_EVENT = -40059;
inline constexpr int R_JOV_RIX_IP_TYPE_NOT_SUPPORTED = -40062;
inline constexpr int R_JOV_RIX_NO_RULES = -40064;
inline constexpr int R_JOV_RIX_PYM_ENABLE_FAILED = -40065;
inline constexpr int R_JOV_RIX_PYM_NO_PATTERN = -40066;
inline constexpr int R_JOV_RIX_PYM_LOAD_FAILED = -40067;
inline constexpr int R_JOV_RIX_PYM_UNLOAD_FAILED = -40068;
inline constexpr int R_JOV_RIX_PYM_QUERY_FAILED = -40069;
inline constexpr int R_JOV_RIX_NO_GET_ADAPTER_INFO = -40070;
inline constexpr int R_JOV_RIX_GET_ADAPTER_INFO_FAILED = -40071;
inline constexpr int R_JOV_RIX_APP_FILTER_FAILED = -40072;
inline constexpr int R_JOV_RIX_NO_GET_VERSION_EX = -40073;
inline constexpr int R_JOV_RIX_RULE_NOT_FOUND = -40079;
inline constexpr int R_JOV_RIX_NEED_REBOOT = -40080;
inline constexpr int R_JOV_RIX_NO_PYM_ADD_EXCEPT_RULE = -40081;
inline constexpr int R_JOV_RIX_CANNOT_SET_QUARANTINE = -40082;
inline constexpr int R_JOV_RIX_CANNOT_GET_QUARANTINE = -40083;
inline constexpr int R_JOV_RIX_BUFFER_TOO_SMALL = -40084;
inline constexpr int R_JOV_RIX_NO_SET_SRV_PROTECTION = -40401;

// The rule table
inline constexpr int R_JOV_APPLICATION_ON_INVALID_DISK = -40258;
inline constexpr int R_JOV_TUNNEL_NO_PROTOCOL = -40302;
inline constexpr int R_JOV_TUNNEL_BAD_PROTOCOL = -40303;
inline constexpr int R_JOV_OTHER_ADDRESS_FAMILY = -40304;

// The network adapter control
inline constexpr int R_JOV_NO_NIC_INFO = -40351;
