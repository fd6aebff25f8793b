#include "tests/support/log_fixture.h"

#include "common/text.h"
#include "network/jov_localaddresses.h"
#include "network/jov_xarjovnetcontrol.h"

namespace
{

const UniqueHandle g_minutePassed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
const UniqueHandle g_threadWaits(CreateEventW(nullptr, FALSE, FALSE, nullptr));

DWORD WINAPI WaitForHandedMinute(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    // The driver installers of a start, which are waited for without a time-out.
    if (milliseconds == INFINITE)
        return WaitForMultipleObjects(count, objects, waitAll, INFINITE);
    EXPECT_EQ(milliseconds, 60000u);
    std::vector<HANDLE> handles(objects, objects + count);
    handles.push_back(g_minutePassed.Get());
    SetEvent(g_threadWaits.Get());
    const DWORD result = WaitForMultipleObjects(handles.size(), handles.data(), waitAll, INFINITE);
    return result == WAIT_OBJECT_0 + count ? WAIT_TIMEOUT : result;
}

void ReadLocalAddresses()
{
    g_lpJovNetControl->RetrieveNicInfo();
    jov_GetLocalIpList();
}

void AwaitLogThread()
{
    EXPECT_EQ(WaitForSingleObject(g_threadWaits.Get(), 30000), WAIT_OBJECT_0);
}

} // namespace

uint32_t At(int date, int hour, int minute, int second)
{
    tm local{second, minute, hour, date % 100, date / 100 % 100 - 1, date / 10000 - 1900, 0, 0, -1};
    return static_cast<uint32_t>(_mktime64(&local));
}

SXAR_JOV_LOG_ITEM LogRecord(uint32_t time, uint16_t id)
{
    SXAR_JOV_LOG_ITEM record{JOV_LOG_START_MARK, JOV_LOG_OUTBOUND, 53, time};
    CopyText(record.szLocalAddress, standin::LOCAL_IPV4);
    CopyText(record.szRemoteAddress, "198.51.100.7");
    CopyText(record.szProcessPath, "C:\\app.exe");
    CopyText(record.szEventMessage, L"message");
    record.wProtocol = IPPROTO_UDP;
    record.wEventType = 8;
    record.wSubType = id;
    record.byEndMark = JOV_LOG_END_MARK;
    return record;
}

std::string OldRecord(uint32_t time, uint16_t id)
{
    return ToBytes(SXAR_JOV_OLD_LOG_ITEM{JOV_LOG_START_MARK, JOV_LOG_INBOUND, 445, time, 0xC0A80001, 0x0A000009,
                                         "C:\\old.exe", L"old", IPPROTO_TCP, 0x20, id, JOV_LOG_END_MARK});
}

std::vector<int> IdsOf(const std::vector<SXAR_JOV_LOG_ITEM>& records)
{
    std::vector<int> ids;
    for (const SXAR_JOV_LOG_ITEM& record : records)
        ids.push_back(record.wSubType);
    return ids;
}

std::string DailyFile(int date)
{
    return "JOV\\JovLog_" + std::to_string(date) + ".dat";
}

UniqueHandle HoldExclusively(const std::string& relativePath)
{
    return UniqueHandle(
        CreateFileA(ClientPath(relativePath).c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr));
}

LogTest::LogTest()
{
    SetClock(NOON);
    g_seam.WaitForMultipleObjects = WaitForHandedMinute;
    ReadLocalAddresses();
}

void LogTest::Reload(const std::function<void()>& meanwhile)
{
    dllFinalize();
    meanwhile();
    EXPECT_EQ(dllInitialize(), JOV_OK);
    ReadLocalAddresses();
}

void LogTest::Add(const SXAR_JOV_LOG_ITEM& record, uint32_t kind)
{
    EXPECT_EQ(g_lpJovLog->AddJovLog(kind, &record), 0);
}

std::vector<SXAR_JOV_LOG_ITEM> LogTest::Stored(int date)
{
    jovFlushLog();
    return ToRecords(GetFile(DailyFile(date)));
}

void LogTest::StartLogThread()
{
    ResetEvent(g_threadWaits.Get());
    if (!g_hExitEvent)
        g_hExitEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ResetEvent(g_hExitEvent.Get());
    g_lpJovLog->StartLogManager();
    AwaitLogThread();
}

void LogTest::BeginMinuteAt(uint32_t time)
{
    SetClock(time);
    SetEvent(g_minutePassed.Get());
}

void LogTest::RunMinuteAt(uint32_t time)
{
    BeginMinuteAt(time);
    AwaitLogThread();
}
