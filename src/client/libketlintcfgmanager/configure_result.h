// Results of the configuration-switch manager and its callbacks.
#pragma once

namespace KetlIntegration
{

enum ConfigureResult : int
{
    CONFIGURE_OK = 0,
    CONFIGURE_NOT_READY = -10001, // the table is empty, or the IPC channel cannot be had
    CONFIGURE_NULL_ARGUMENT = -10002,
    CONFIGURE_EMPTY_ARGUMENT = -10003,
    CONFIGURE_OPEN_KEY_FAILED = -10005,
    CONFIGURE_READ_VALUE_FAILED = -10006,
    CONFIGURE_WRITE_VALUE_FAILED = -10007,
    CONFIGURE_BAD_UTF8 = -10008,
};

} // namespace KetlIntegration
