// Host threads, engine callbacks and adapter changes, all at once.
#include "tests/blackbox/dll_fixture.h"

#include <atomic>
#include <thread>

namespace
{

// Called again and again on a thread of its own, with a rising number.
using Activity = std::function<void(int turn)>;

// A caller that has waited this long for another application gives up its own.
constexpr DWORD APPLICATION_PATIENCE_MS = 5000;

// Gives each activity at least one turn. True when no turn took long enough for an application to be given up.
bool RunAtOnce(const std::vector<Activity>& activities, DWORD durationMs, int firstTurn = 0)
{
    constexpr DWORD DEADLOCK_MS = 180000;
    constexpr DWORD PAUSE_MS = 10;

    const DWORD start = GetTickCount();
    std::atomic<bool> prompt = true;
    std::atomic<size_t> running = activities.size();
    const auto repeat = [&](const Activity& activity) {
        for (int turn = firstTurn; turn == firstTurn || GetTickCount() - start < durationMs; ++turn)
        {
            const DWORD turnStart = GetTickCount();
            activity(turn);
            if (GetTickCount() - turnStart >= APPLICATION_PATIENCE_MS)
                prompt = false;
            Sleep(PAUSE_MS);
        }
        --running;
    };

    std::vector<std::jthread> threads;
    for (const Activity& activity : activities)
        threads.emplace_back(repeat, std::cref(activity));
    for (; running != 0; Sleep(PAUSE_MS))
    {
        if (GetTickCount() - start > DEADLOCK_MS)
        {
            ADD_FAILURE() << running << " threads hang";
            TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
        }
    }
    return prompt;
}

// The server's files appear whole. One that is in use stays as it is.
void ReplaceClientFile(const std::string& name, const std::string& bytes)
{
    PutFile(name + ".new", bytes);
    MoveFileExA(ClientPath(name + ".new").c_str(), ClientPath(name).c_str(), MOVEFILE_REPLACE_EXISTING);
}

standin::PackedFile OfficePolicy(int turn)
{
    return PolicyFile(1, "Level=medium; IDS=on; Alert=on",
                      {"Name=Web; Action=allow+log; Direction=in; Protocol=tcp; Ports=" + std::to_string(443 + turn),
                       "Action=allow; Program=HKLM\\SOFTWARE\\Corvane\\Missing\\Path"});
}

void RaiseTraffic(int turn)
{
    const standin::Connection connection = ConnectionOf("out tcp 198.51.100.7 25 program=C:\\mail.exe");
    Connect("in tcp 198.51.100.7 22");
    standin::RaiseIntrusion(turn % 10, connection);
    standin::RaiseNetworkVirus("WORM.A", connection);
    standin::RaiseApplicationDecision(1, turn, connection);
}

void RaiseChange(int turn)
{
    constexpr uint32_t EVENT_ADAPTERS_CHANGED = 0x800;
    if (turn % 2 == 0)
        standin::RaiseLocationChange();
    else
        standin::RaiseFirewallEvent({EVENT_ADAPTERS_CHANGED});
}

class Threads : public DllTest
{
protected:
    Threads()
    {
        DeliverPack(
            {ProfileSetFile({"Policy=3; User=alice; Address=192.0.2.10", "Policy=1; Address=192.0.2.0/24", "Policy=2"}),
             OfficePolicy(0), PolicyFile(2, "Level=high"), PolicyFile(3, "Level=low")});
        Start();
    }

    void ApplyNewPack(int turn) const
    {
        ReplaceClientFile("XarJov6.dat", standin::Pack({OfficePolicy(turn)}));
        EXPECT_THAT(dll.jovApplyProfile(), testing::AnyOf(JOV_OK, JOV_E_APPLY_PROFILE));
    }

    void PushLevel(int turn) const
    {
        const std::string block = PolicyBlockHeader(2, turn % 2 ? LEVEL_HIGH : LEVEL_LOW);
        uint32_t failed = false;
        EXPECT_EQ(dll.jovSetAllPolicyInfo(&failed, block.data(), block.size()), JOV_OK);
    }

    void OrderOutbreak(int turn) const
    {
        ReplaceClientFile(OUTBREAK_FILE, OutbreakOrder(!m_quarantineTime && turn % 3 != 0, std::to_string(445 + turn)));
        EXPECT_EQ(dll.jovApplyOpp(), JOV_OK);
    }

    void SwitchQuarantine(int turn) const
    {
        const bool isolate = m_quarantineTime && turn % 2 == 0;
        OrderQuarantine(isolate, LegacyProtected(QuarantineListAllowing("198.51.100.7", 22)));
        EXPECT_EQ(dll.jovApplyCnq(isolate), JOV_OK);
    }

    void LogOnOrOff(int turn) const
    {
        EXPECT_EQ(turn % 2 ? dll.jovLogoff() : dll.jovLogonUser(L"alice", sizeof L"alice"), JOV_OK);
    }

    void Query(int turn) const
    {
        uint32_t number = 0;
        sockaddr_storage address;
        wchar_t text[MAX_PATH];
        EXPECT_EQ(dll.jovResolveRegForAPF(), JOV_E_NOTHING_RESOLVED);
        EXPECT_EQ(dll.jovGetPolicyId(0, &address, &number, &number), JOV_OK);
        EXPECT_EQ(dll.jovIsJovEnabled(&number), JOV_OK);
        EXPECT_NE(dll.jovGetExceptionRuleStatus(20001 + turn % 4, text, MAX_PATH), JOV_E_INTERNAL);
        EXPECT_EQ(dll.jovDumpConfig("dump.txt"), JOV_OK);
    }

    void UploadLog(int turn) const
    {
        EXPECT_EQ(dll.jovFlushLog(), JOV_OK);
        EXPECT_EQ(dll.jovRequestLogData(UINT32_MAX), JOV_OK);
        for (const JovUpload upload : {JOV_UPLOAD_FIREWALL, JOV_UPLOAD_NETWORK_VIRUS})
            EXPECT_EQ(dll.jovSetLogDataSendingResult(turn % 2, upload), JOV_OK);
    }

    static void MoveMachine(int turn)
    {
        std::vector<std::string> addresses = {standin::LOCAL_IPV4, "192.0.2.11", standin::LOCAL_IPV6, "203.0.113.5"};
        addresses.resize(2 + turn % 3);
        ChangeAddresses(addresses);
    }

    std::vector<Activity> Everything() const
    {
        std::vector<Activity> activities = {RaiseTraffic, RaiseChange, MoveMachine};
        for (const auto member :
             {&Threads::ApplyNewPack, &Threads::PushLevel, &Threads::OrderOutbreak, &Threads::SwitchQuarantine,
              &Threads::LogOnOrOff, &Threads::Query, &Threads::UploadLog})
            activities.push_back(std::bind_front(member, this));
        return activities;
    }

    // An application sets an outbreak order aside during a quarantine. With both in force, the rules would
    // depend on which call came last.
    bool m_quarantineTime = false;
};

TEST_F(Threads, LeaveTheRulesOfAFreshApplication)
{
    constexpr int BURSTS = 6;
    constexpr DWORD BURST_MS = 1000;
    for (int burst = 0; burst < BURSTS; ++burst)
    {
        m_quarantineTime = burst % 2 != 0;
        const bool prompt = RunAtOnce(Everything(), BURST_MS, burst);
        SettleEngineNotices();
        if (!prompt)
            dll.jovTriggerIpChange();
        const std::vector<std::string> rules = RuleTexts();
        const bool isolated = HasFile(ISOLATION_FILE);
        EXPECT_TRUE(Blocks("in tcp 198.51.100.8 22 local=192.0.2.11"));

        // A stopped engine forgets all rules, also those that the module has lost track of.
        ASSERT_EQ(dll.jovStopService(), JOV_OK);
        ASSERT_EQ(dll.jovStartService(), JOV_OK);
        EXPECT_EQ(rules, RuleTexts()) << "burst " << burst;
        EXPECT_EQ(isolated, GetDword(REG_MISC_KEY, "cnqIssue") == 1u) << "burst " << burst;
    }
}

TEST_F(Threads, EngineMayCallBackWhileTheModuleStopsAndStarts)
{
    const std::vector<std::string> rules = RuleTexts();
    const auto restart = [&](int turn) {
        if (turn % 3 != 0)
        {
            EXPECT_EQ(dll.jovStopService(), JOV_OK);
        }
        if (turn % 3 != 1)
        {
            EXPECT_EQ(dll.dllFinalize(), JOV_OK);
            EXPECT_EQ(dll.dllInitialize(), JOV_OK);
        }
        EXPECT_EQ(dll.jovStartService(), JOV_OK);
    };
    RunAtOnce({restart, RaiseTraffic, RaiseChange, [](int) { standin::RaiseAdapterChange(); }}, 5000);

    // The adapter-change thread may have one application left to do.
    EXPECT_TRUE(Eventually([&] { return RuleTexts() == rules; })) << testing::PrintToString(RuleTexts());
}

} // namespace
