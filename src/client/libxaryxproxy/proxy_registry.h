// Where the web proxy component keeps its settings under HKEY_LOCAL_MACHINE, and single values of them.
#pragma once

#include "client/libxaryxproxy/windows_version.h"
#include "common/win32.h"

#include <string>

#define REG_YXPROXY_KEY L"SOFTWARE\\Corvane\\QEL\\YxProxy"
#define REG_YXPROXY_URL_FILTER_KEY REG_YXPROXY_KEY "\\Scan\\Common\\URLFilter\\config"

// The white list and the browser plug-ins have a key for each kind of proxy; all else is under REG_YXPROXY_KEY.
std::wstring ProxyFamilyKey(const std::wstring& subkey, ProxyKind kind = GetProxyKind());

// Both log a failure. A write creates its key.
bool XarReadReg(const std::wstring& subkey, const std::wstring& name, DWORD& value);
bool XarWriteReg(const std::wstring& subkey, const std::wstring& name, DWORD value);

// Asks the real-time scan service to protect the client's resources, or to lift the protection.
void NotifyLockResourceYxpx(bool bLock);
