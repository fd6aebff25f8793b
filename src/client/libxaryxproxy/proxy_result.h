// Result codes of the web proxy library.
#pragma once

enum ProxyResult : int
{
    R_YXPX_OK = 0,
    R_YXPX_CREATE_REG_FAILED = -42005,
    R_YXPX_WHITE_LIST_FAILED = -42008,
    R_YXPX_CLEAN_CACHE_FAILED = -42155,
};
