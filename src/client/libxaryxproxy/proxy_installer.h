// Installs and removes the browser plug-ins of the web proxy component, and tells what of it is present.
#pragma once

#include "client/libxaryxproxy/proxy_result.h"
#include "common/win32.h"

#include <string>

enum BrowserPluginKind : DWORD
{
    BROWSER_PLUGIN_IE = 1,
    BROWSER_PLUGIN_FIREFOX = 2,
};

// `folder` holds the installer programs and has no trailing backslash. `kinds` is a set of BrowserPluginKind.
class CNetworkContentSecurityInstaller
{
public:
    virtual ~CNetworkContentSecurityInstaller() = default;

    virtual int ReservedOperation1(DWORD argument) = 0;
    virtual int ReservedOperation2(DWORD argument) = 0;

    // True when no run of an installer failed. A failed run does not stop the others.
    virtual bool InstallBrowserPlugin(const std::wstring& folder, const std::wstring& ieArgument,
                                      const std::wstring& firefoxArgument, DWORD kinds) = 0;
    virtual bool UninstallBrowserPlugin(const std::wstring& folder, const std::wstring& ieArgument,
                                        const std::wstring& firefoxArgument, DWORD kinds) = 0;

    // R_YXPX_OK or R_YXPX_CLEAN_CACHE_FAILED.
    virtual int CleanFirefoxExtensionCache(const std::wstring& folder) = 0;
};

class CYxProxyInstaller : public CNetworkContentSecurityInstaller
{
public:
    int ReservedOperation1(DWORD) override { return 0; }
    int ReservedOperation2(DWORD) override { return 0; }

    bool InstallBrowserPlugin(const std::wstring& folder, const std::wstring& ieArgument,
                              const std::wstring& firefoxArgument, DWORD kinds) override;
    bool UninstallBrowserPlugin(const std::wstring& folder, const std::wstring& ieArgument,
                                const std::wstring& firefoxArgument, DWORD kinds) override;
    int CleanFirefoxExtensionCache(const std::wstring& folder) override;

    // Whether the Internet Explorer plug-in is registered.
    virtual bool IsBrowserPluginInstalled();

    // A driver that is marked for deletion counts as gone.
    bool IsYxTdiDriverInstalled();
};

// In milliseconds, for each run of an installer. A missing or zero setting is replaced by the default.
DWORD GetBrowserPluginInstallTimeout();

// False when a key could not be created.
bool CreateBrowserPluginRegKey();
