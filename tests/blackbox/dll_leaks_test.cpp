// A host that runs for months starts and stops the module many times.
#include "tests/blackbox/dll_fixture.h"

#include <tlhelp32.h>

#include <span>

namespace
{

// Wine's GetProcessHandleCount answers 0, so this tries the values that handles can have.
int CountHandles()
{
    constexpr uintptr_t STEP = 4;
    constexpr uintptr_t END = 0x2000;
    int count = 0;
    DWORD flags = 0;
    for (uintptr_t value = STEP; value < END; value += STEP)
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
    return count;
}

int CountThreads()
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread{sizeof thread};
    int count = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &thread); more; more = Thread32Next(snapshot.Get(), &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    return count;
}

struct Usage
{
    int handles = CountHandles();
    int threads = CountThreads();
    int heapBlocks = 0;
    int heapBytes = 0;

    Usage()
    {
        HANDLE heaps[64];
        for (const HANDLE heap : std::span(heaps, GetProcessHeaps(std::size(heaps), heaps)))
        {
            HeapLock(heap);
            for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);)
            {
                const bool busy = entry.wFlags & PROCESS_HEAP_ENTRY_BUSY;
                heapBlocks += busy;
                heapBytes += busy ? entry.cbData : 0;
            }
            HeapUnlock(heap);
        }
    }
};

// What each round may leave behind.
struct Allowance
{
    int handles = 0;
    int heapBlocks = 0;
    int heapBytes = 0;
};

// The first rounds fill the caches of the system's libraries. One block too many in each later round shows.
void ExpectNoGrowth(int rounds, const Allowance& allowed, const std::function<void()>& round)
{
    constexpr int WARM_UP_ROUNDS = 3;
    constexpr int TOLERATED_BYTES = 4096;
    const auto run = [&](int times) {
        for (int i = 0; i < times && !testing::Test::HasFailure(); ++i)
        {
            round();
            standin::ForgetCalls();
            standin::ResetIpc();
        }
        return Usage();
    };

    const Usage before = run(WARM_UP_ROUNDS);
    const Usage after = run(rounds);
    EXPECT_LT(after.handles - before.handles - rounds * allowed.handles, rounds / 2);
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LT(after.heapBlocks - before.heapBlocks - rounds * allowed.heapBlocks, rounds / 2);
    EXPECT_LT(after.heapBytes - before.heapBytes - rounds * allowed.heapBytes, TOLERATED_BYTES);
}

class Leaks : public RegisteredClientTest
{
protected:
    Leaks()
    {
        standin::PretendEngineRunning();
        PutFile(OUTBREAK_FILE, OutbreakOrder(true, "445"));
        SetDword(REG_MISC_KEY, "JOVPolicyWithConnectionReset", 1); // for the thread that ends the cut
    }

    static void Cycle(const Dll& dll)
    {
        DeliverPolicy("Level=high", {"Name=Web; Action=allow+log; Direction=in; Protocol=tcp; Ports=443"});
        ASSERT_EQ(dll.dllInitialize(), JOV_OK);
        ASSERT_EQ(dll.jovStartService(), JOV_OK);
        EXPECT_TRUE(Connect("in tcp 198.51.100.7 443"));
        EXPECT_TRUE(Blocks("in tcp 198.51.100.7 22"));
        EXPECT_EQ(dll.jovRequestLogData(UINT32_MAX), JOV_OK);
        EXPECT_EQ(dll.jovStopService(), JOV_OK);
        EXPECT_EQ(dll.dllFinalize(), JOV_OK);
    }

private:
    // Held, because the runtime of a stand-in would itself leave something behind at each unload.
    const UniqueModule m_standins[3] = {UniqueModule(LoadLibraryA("YxJovApi.dll")),
                                        UniqueModule(LoadLibraryA("XarJovCommon.dll")),
                                        UniqueModule(LoadLibraryA("Tessik.dll"))};
};

TEST_F(Leaks, NoneFromInitialiseToFinalise)
{
    const Dll dll;
    ExpectNoGrowth(50, {}, [&] { Cycle(dll); });
}

TEST_F(Leaks, OnlyTheRuntimesFromLoadToUnload)
{
    // The compiler's thread library has no way to give back what it takes at each load.
    constexpr Allowance THREAD_LIBRARY{.handles = 4, .heapBlocks = 20, .heapBytes = 2048};
    ExpectNoGrowth(10, THREAD_LIBRARY, [] {
        Cycle(Dll());
        EXPECT_EQ(GetModuleHandleA(DLL_FILE), nullptr);
    });
}

} // namespace
