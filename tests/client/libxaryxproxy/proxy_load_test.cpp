// What the proxy library does when the module is loaded and unloaded.
#include "common/registry.h"
#include "tests/support/client_test.h"

#include <malloc.h>

namespace
{

void LoadAndUnload(int times = 1)
{
    while (times-- > 0)
        ASSERT_TRUE(UniqueModule(LoadLibraryA("XarJovSvc.dll")));
    ASSERT_EQ(GetModuleHandleA("XarJovSvc.dll"), nullptr);
}

// The module and this program share the heap of the C runtime.
ptrdiff_t CountHeapBytes()
{
    ptrdiff_t bytes = 0;
    for (_HEAPINFO block{}; _heapwalk(&block) == _HEAPOK;)
        bytes += block._useflag == _USEDENTRY ? block._size : 0;
    return bytes;
}

} // namespace

using ProxyLoad = ClientTest;

TEST_F(ProxyLoad, DownloadStatisticsReadTheirSettings)
{
    const LogCapture log;
    LoadAndUnload();
    EXPECT_TRUE(log.Has("[DS-Http] HTTPDSPeriodInSecond (1200) HTTPDSFileNumber is (1)."));
    EXPECT_TRUE(log.Has("CHTTPDSManager::~CHTTPDSManager - <<<"));

    RegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, REG_MISC_KEY, KEY_WRITE | KEY_WOW64_32KEY);
    key.WriteDword("HTTPDSPeriodInSecond", 3600);
    key.WriteDword("HTTPDSFileNumber", 4);
    LoadAndUnload();
    EXPECT_TRUE(log.Has("[DS-Http] HTTPDSPeriodInSecond (3600) HTTPDSFileNumber is (4)."));
    key.DeleteValue("HTTPDSPeriodInSecond");
    key.DeleteValue("HTTPDSFileNumber");
}

TEST_F(ProxyLoad, UnloadingGivesTheSchemasBack)
{
    constexpr int LOADS = 20;

    // The compiler's thread library leaves about half of this behind (docs/architecture.md); schemas that stayed
    // would add more than all of it.
    constexpr ptrdiff_t MAX_BYTES_PER_LOAD = 384 * sizeof(void*);

    // The stand-ins that the module imports stay, so that only its own memory is counted.
    std::vector<UniqueModule> imports;
    for (const char* name : {"libVantok.dll", "Tessik.dll", "XarJovCommon.dll", "XarPIPC.dll"})
        imports.emplace_back(LoadLibraryA(name));
    LoadAndUnload();
    const ptrdiff_t before = CountHeapBytes();
    LoadAndUnload(LOADS);
    EXPECT_LT((CountHeapBytes() - before) / LOADS, MAX_BYTES_PER_LOAD);
}
