// The Windows version, as far as the web proxy component cares. False when the system does not tell.
#pragma once

enum ProxyKind : int
{
    PROXY_KIND_YXPROXY = 1,
    PROXY_KIND_KESTOR = 2, // from Windows 7 on
};

bool IsWindows7OrLater();
bool IsWindows8OrLater();
ProxyKind GetProxyKind();
