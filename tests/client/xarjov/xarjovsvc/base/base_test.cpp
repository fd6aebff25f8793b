/*
 * Tests the base of the service module: how it classifies Windows versions, reads its settings and
 * locks. The version is kept in globals, so a test that pretends another one has to call jov_GetOS
 * or dllInitialize again before it looks at the effect. The settings tests seed registry values,
 * call one function and check its return code along with what it delivered.
 */
#include "base/jov_clientinfo.h"
#include "base/jov_platform.h"
#include "base/jov_settings.h"
#include "base/jov_sync.h"
#include "jov_xarjovsvc.h"
#include "tests/support/client_test.h"

class Base : public ClientTest
{
protected:
    Base() { jov_GetOS(); }
};

TEST_F(Base, PlatformDecidesWhetherTheModuleInitialises)
{
    // Version 4.0 is accepted from service pack 4 on. The last two rows share the number 10.0 with
    // Windows 10, but the product type and the platform give them other ids.
    const struct
    {
        WindowsVersion version;
        int result;
        DWORD platformId;
        DWORD family;
    } cases[] = {
        {WINDOWS_98, JOV_E_UNSUPPORTED_PLATFORM, 0x4000, 1},
        {{.major = 4, .minor = 0, .servicePack = 3, .hasExtendedRecord = false}, JOV_E_UNSUPPORTED_PLATFORM, 0x1000, 1},
        {{.major = 4, .minor = 0, .servicePack = 4, .hasExtendedRecord = false}, JOV_OK, 0x1000, 1},
        {WINDOWS_XP, JOV_OK, 0x2000, 1},
        {WINDOWS_10, JOV_OK, 0xA000, 2},
        {{.major = 10, .minor = 0, .productType = VER_NT_SERVER}, JOV_OK, 0x1000, 2},
        {{.major = 10, .minor = 0, .platform = 3}, JOV_OK, 0x2000, 1},
    };
    for (const auto& [version, result, platformId, family] : cases)
    {
        // The distance from the first row is the index of the case. It needs the loop to bind by
        // reference, as a copy would lie outside the array.
        SCOPED_TRACE(&version - &cases[0].version);
        PretendWindows(version);
        EXPECT_EQ(dllInitialize(), result);
        EXPECT_EQ(g_dwPlatformID, platformId);
        EXPECT_EQ(g_dwOperationSystemID, family);
        EXPECT_EQ(standin::CountOpenIpcChannels(), result == JOV_OK ? 1 : 0);
        // Succeeds after a refused initialisation too, and has to close the channel before the
        // next row counts the open ones.
        EXPECT_EQ(dllFinalize(), JOV_OK);
    }

    PretendWindows(WINDOWS_98);
    dllInitialize();
    EXPECT_EQ(jovInstallService(nullptr), JOV_E_WINDOWS_9X);
    EXPECT_FALSE(should_install());
}

TEST_F(Base, ClientValueIsCutToTheCountAndAFailedReadIsReported)
{
    SetString(REG_MISC_KEY, "Name", "abcdef");
    // Old content, to show that a failed read empties the text.
    std::string value = "stale";
    EXPECT_EQ(jov_ReadClientRegValue("Misc.", "Missing", value, 4), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, "");
    EXPECT_EQ(jov_ReadClientRegValue("Misc.", "Name", value, 4), ERROR_SUCCESS);
    EXPECT_EQ(value, "abcd");
}

TEST_F(Base, OnlyAnEmptyTextIsDeletedOnceRead)
{
    for (const std::string text : {"", "kept"})
    {
        SetString(REG_JOV_KEY, "Once", text);
        char buffer[8];
        DWORD size = sizeof buffer;
        // Without a buffer the call fails and must not delete the value, or the next read would
        // not find it.
        EXPECT_EQ(jov_GetJovRegValue("Once", nullptr, nullptr, &size, true), -1);
        EXPECT_EQ(jov_GetJovRegValue("Once", nullptr, buffer, &size, true), ERROR_SUCCESS);
        EXPECT_EQ(GetString(REG_JOV_KEY, "Once").has_value(), !text.empty());
    }
}

TEST_F(Base, IntermediateDriverGetsItsParametersOnlyBeforeNt6)
{
    const std::string key = REG_SERVICES_KEY "\\yxrix\\Parameters";
    SetDword(key, "MaxSessionCount", 70000);
    SetDword(key, "MaxBootSessionCount", 100);
    SetDword(key, "IdsCtrl", 5);
    SetDword("Software\\Corvane\\RIX", "ActionCtrl", 9);
    const auto valuesOn = [&](const WindowsVersion& version) {
        PretendWindows(version);
        // The parameters depend on the kept version, so it has to be taken in again first.
        jov_GetOS();
        jov_SetRixParameters();
        std::vector<DWORD> values;
        for (const char* name : {"MaxSessionCount", "MaxBootSessionCount", "IdsTraceroute", "IdsCtrl", "ActionCtrl"})
            values.push_back(GetDword(key, name).value_or(0));
        return values;
    };
    // On Windows 10 the key stays as seeded, and the zeros stand for missing values. On XP 70000
    // is kept, the 100 is raised to 65534, the missing IdsTraceroute becomes 1, IdsCtrl keeps its
    // 5 and ActionCtrl comes from the RIX key.
    EXPECT_THAT(valuesOn(WINDOWS_10), ElementsAre(70000, 100, 0, 5, 0));
    EXPECT_THAT(valuesOn(WINDOWS_XP), ElementsAre(70000, 65534, 1, 5, 9));
}

TEST_F(Base, UnlockedClientMayAlwaysConfigure)
{
    JovLocalPrivilege privilege;
    SetDword(REG_JOV_KEY, "AllowConfigJOV", 0);
    CreateKey(REG_MISC_KEY);
    EXPECT_EQ(jov_GetLocalPrivilege(privilege), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(privilege.AllowConfigJOV, 0u);

    // With IsLocked at 0 the stored AllowConfigJOV of 0 is overridden and the result is 1.
    SetDword(REG_MISC_KEY, "IsLocked", 0);
    EXPECT_EQ(jov_GetLocalPrivilege(privilege), 0);
    EXPECT_EQ(privilege.AllowConfigJOV, 1u);
}

TEST_F(Base, SecureServerPortCountsOnlyWhenOrderedAndPresent)
{
    const auto serverPort = [] {
        XarServerClientInfo info;
        EXPECT_EQ(jov_GetXarServerClientInfo(info), 0);
        return info.serverPort;
    };
    SetDword(REG_CLIENT_KEY, "ServerPort", 8080);
    // The secure port is ordered but missing, so 8080 still counts until 4343 is added.
    SetDword(REG_CLIENT_KEY, "ASE", 1);
    EXPECT_EQ(serverPort(), 8080u);
    SetDword(REG_CLIENT_KEY, "ServerSSLPort", 4343);
    EXPECT_EQ(serverPort(), 4343u);
    SetDword(REG_CLIENT_KEY, "ASE", 0);
    EXPECT_EQ(serverPort(), 8080u);
}

TEST_F(Base, LockExcludesAndNests)
{
    CXarJovLock lock;
    int counter = 0;
    CXarJovThread threads[4];
    for (CXarJovThread& thread : threads)
    {
        thread.Start("counter", [&] {
            for (int i = 0; i < 500; ++i)
            {
                const std::lock_guard outer(lock);
                const int seen = counter;
                // Locks again in the same thread, which would hang if the lock did not nest. This
                // guard ends with the statement, and its release must not give up the outer hold.
                std::lock_guard{lock};
                // Gives other threads a turn between the read and the write. Without exclusion two
                // of them would read the same number and the sum would fall short of 4 times 500.
                SwitchToThread();
                counter = seen + 1;
            }
        });
    }
    for (CXarJovThread& thread : threads)
        EXPECT_TRUE(thread.Join(INFINITE));
    EXPECT_EQ(counter, 2000);
}
