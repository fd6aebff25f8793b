// A host that runs for months starts and stops the module many times.
#include "tests/blackbox/dll_fixture.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <map>
#include <span>

namespace
{

using HandleCounts = std::map<std::wstring, int>; // by the type of object, such as "Semaphore"

std::wstring TypeOf(HANDLE handle)
{
    static decltype(&NtQueryObject) query = nullptr;
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) char buffer[512];
    const auto& type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION&>(buffer);
    if ((query || FindExport(GetModuleHandleA("ntdll.dll"), "NtQueryObject", query)) &&
        NT_SUCCESS(query(handle, ObjectTypeInformation, buffer, sizeof buffer, nullptr)))
        return {type.TypeName.Buffer, type.TypeName.Length / sizeof(wchar_t)};
    return L"unknown";
}

// Wine's GetProcessHandleCount answers 0, so this tries the values that handles can have.
HandleCounts CountHandles()
{
    constexpr uintptr_t STEP = 4;
    constexpr uintptr_t END = 0x2000;
    HandleCounts counts;
    DWORD flags = 0;
    for (uintptr_t value = STEP; value < END; value += STEP)
    {
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags))
            ++counts[TypeOf(handle)];
    }
    return counts;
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
    HandleCounts handles = CountHandles();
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
    HandleCounts handles;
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
    HandleCounts types = after.handles;
    types.insert(allowed.handles.begin(), allowed.handles.end());
    for (const auto& [type, unused] : types)
    {
        const auto count = [&](const HandleCounts& counts) { return counts.contains(type) ? counts.at(type) : 0; };
        EXPECT_LT(count(after.handles) - count(before.handles) - rounds * count(allowed.handles), rounds / 2)
            << "handles of the type " << standin::Narrow(type.c_str());
    }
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
    const UniqueModule m_standins[5] = {
        UniqueModule(LoadLibraryA("YxJovApi.dll")), UniqueModule(LoadLibraryA("XarJovCommon.dll")),
        UniqueModule(LoadLibraryA("Tessik.dll")), UniqueModule(LoadLibraryA("libVantok.dll")),
        UniqueModule(LoadLibraryA("XarPIPC.dll"))};
};

TEST_F(Leaks, NoneFromInitialiseToFinalise)
{
    const Dll dll;
    ExpectNoGrowth(50, {}, [&] { Cycle(dll); });
}

// The compiler's thread library keeps a record of each thread that has called into it, which it gives back only
// when the thread ends while the module is loaded.
const Allowance THREAD_RECORD{.handles = {{L"Event", 1}, {L"Thread", 1}}, .heapBlocks = 20, .heapBytes = 2048};

TEST_F(Leaks, OnlyTheRecordOfTheLoadingThreadFromLoadToUnload)
{
    ExpectNoGrowth(50, THREAD_RECORD, [] {
        const UniqueModule loaded(LoadLibraryA(ClientPath(DLL_FILE).c_str()));
        ASSERT_TRUE(loaded);
    });
    ExpectNoGrowth(10, THREAD_RECORD, [] {
        Cycle(Dll());
        EXPECT_EQ(GetModuleHandleA(DLL_FILE), nullptr);
    });
}

} // namespace
