/*
 * Runs policy applications with different wireless and wired settings and compares the netsh
 * commands that result. Apply writes the settings, replaces the adapters, forgets earlier runs and
 * returns what one application ran, with bars between the arguments. What one call installs
 * remains for the next, so the calls within a test form a sequence and cannot be reordered.
 */
#include "standins/libvantok/adapter_control.h"
#include "tests/support/service_fixture.h"

namespace
{

constexpr char KEY[] = REG_MISC_KEY "\\WhiteSSID";
constexpr char ADD_DENY_ALL[] = "netsh|wlan|add|filter|permission=denyall|networktype=infrastructure";
constexpr char DELETE_DENY_ALL[] = "netsh|wlan|delete|filter|permission=denyall|networktype=infrastructure";

// 71 is the interface type of IEEE 802.11 adapters in Windows.
const standin::Adapter WIRELESS{.addresses = {"192.0.2.10"}, .name = "Wi-Fi", .interfaceType = 71};
const standin::Adapter WIRED{.addresses = {"192.0.2.11", "127.0.0.2"}, .name = "Local Area Connection"};

std::string AllowFilter(const std::string& verb, const std::string& ssid)
{
    return "netsh|wlan|" + verb + "|filter|permission=allow|ssid=" + ssid + "|networktype=infrastructure";
}

std::string SwitchWired(const std::string& state)
{
    return "netsh|interface|set|interface|name=Local Area Connection|admin=" + state;
}

class Wifi : public InstalledServiceTest
{
protected:
    Wifi() { StartWith("Level=low"); }

    // The commands that an application runs with these settings.
    static std::vector<std::string> Apply(DWORD whiteList, DWORD blockWired,
                                          const std::vector<standin::Adapter>& adapters)
    {
        SetDword(KEY, "EnableWhiteListSSID", whiteList);
        SetDword(KEY, "EnableBlockWiredNetwork", blockWired);
        standin::SetAdapters(adapters);
        ForgetToolRuns();
        // The answer is ignored: without a new pack it is a failure, although the settings are
        // applied.
        jovApplyProfile();
        return ToolRuns();
    }
};

} // namespace

TEST_F(Wifi, WhiteListIsInstalledAndTakenAwayAndNoNameEscapesItsArgument)
{
    EXPECT_THAT(Apply(1, 0, {WIRELESS}), IsEmpty());

    // The second name would close its quotes and add an argument, and the third is empty; both are
    // left out. The last ends in a backslash, which must not swallow the closing quote.
    const char* const ssids[] = {"Head office", "a\" permission=block \"", "", "ends\\"};
    SetDword(KEY, "WhiteListSSIDCount", std::size(ssids));
    for (size_t i = 0; i < std::size(ssids); ++i)
        SetString(KEY, "WhiteListSSID_" + std::to_string(i), ssids[i]);

    // Allow filters come before the deny-all and are deleted after it, so the deny-all never
    // stands alone.
    EXPECT_THAT(Apply(1, 0, {WIRELESS}),
                ElementsAre(AllowFilter("add", "Head office"), AllowFilter("add", "ends\\"), ADD_DENY_ALL));
    // Nothing is run and the filters stay, for the next call still finds them to delete.
    EXPECT_THAT(Apply(0, 2, {WIRELESS}), IsEmpty());
    EXPECT_THAT(Apply(0, 0, {WIRELESS}),
                ElementsAre(DELETE_DENY_ALL, AllowFilter("delete", "Head office"), AllowFilter("delete", "ends\\")));
    EXPECT_THAT(Apply(0, 0, {WIRELESS}), IsEmpty());
}

TEST_F(Wifi, MachineIsKeptOnOneKindOfNetwork)
{
    const standin::Adapter hostile{.addresses = {"192.0.2.12"}, .name = "x\" admin=enable \""};
    // The adapter whose name contains quotes is passed over, not switched under an altered name.
    EXPECT_THAT(Apply(0, 1, {WIRELESS, WIRED, hostile}), ElementsAre(SwitchWired("disabled")));
    EXPECT_THAT(Apply(1, 0, {WIRELESS, WIRED}), ElementsAre(ADD_DENY_ALL, SwitchWired("enable")));
    // With no wireless adapter left, the wired one is enabled despite the setting that blocks it.
    EXPECT_THAT(Apply(0, 1, {WIRED}), ElementsAre(DELETE_DENY_ALL, SwitchWired("enable")));
}
