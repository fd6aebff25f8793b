// Creates the registry configuration of the web proxy component.
// `folder` is its install folder, with a trailing backslash. Results are R_YXPX_OK or R_YXPX_CREATE_REG_FAILED.
#pragma once

#include "client/libxaryxproxy/proxy_result.h"
#include "common/data_reg.h"

#include <string>

// Queues the URL filter's look-up settings, which come as small files. A missing or oversized one is skipped.
int CreateUrlFilterReg(CDataRegSetValue& batch, const std::wstring& folder);

// When a key cannot be created, only the paths and the error texts have been written.
int CreateYxProxyRegKey(const std::wstring& folder);
