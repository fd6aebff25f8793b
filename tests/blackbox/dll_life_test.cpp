// One machine from before the installation to after the removal, with the real service manager.
#include "tests/blackbox/dll_fixture.h"

#include <ranges>

namespace
{

constexpr char WEB[] = "in tcp 198.51.100.7 443";
constexpr char SHARING[] = "in tcp 198.51.100.7 445";
constexpr char SHELL[] = "in tcp 198.51.100.7 22";
constexpr char BROWSING[] = "out tcp 198.51.100.7 80";
constexpr char BROWSING_IPV6[] = "out tcp 2001:db8::7 80";

// Overlaid on the raw payload of a POLICY_STATE notice, so the order and width of the fields are
// part of the contract: 4 + 2 + 2 bytes, with no padding between them.
struct PolicyState
{
    uint32_t policyId;
    uint16_t firewall;
    uint16_t ids;

    bool operator==(const PolicyState&) const = default;
};

// Takes the newest notice with that code. If none was sent, size() - 1 wraps to the largest size_t
// and at() throws, so the test fails instead of reading past the vector.
template <class Payload>
Payload LastNotice(Notice code)
{
    const std::vector<standin::SentCommand> sent = standin::SentCommands(code);
    return sent.at(sent.size() - 1).PayloadAs<Payload>();
}

// Policy 1 is for the office network, 2 for elsewhere and 3 for one user.
void DeliverPolicies(const std::string& officePorts)
{
    // The user's line comes first and the line without a condition last. Alice's client also
    // matches the office address, yet Logon expects policy 3 for her, so keep this order when
    // adding lines.
    DeliverPack({ProfileSetFile({"Policy=3; User=alice", "Policy=1; Address=192.0.2.0/24", "Policy=2"}),
                 PolicyFile(1, "Level=medium; IDS=on; Alert=on",
                            {"Action=allow; Direction=in; Protocol=tcp; Ports=" + officePorts,
                             "Name=No telnet; Action=block; Direction=out; Protocol=tcp; Ports=23"}),
                 PolicyFile(2, "Level=high"), PolicyFile(3, "Level=low")});
}

// The steps are methods of one fixture because they share the machine's state and m_officeRules.
// Each starts from what the step before it left behind.
class Life : public DllTest
{
protected:
    // The result code is dropped here, so a call that writes nothing shows up as status 0.
    uint32_t Status() const
    {
        uint32_t status = 0;
        dll.jovGetServiceStatus(&status);
        return status;
    }

    // The extract in the pack that was last announced with that code.
    static std::string Uploaded(Notice code)
    {
        // The payload is a fixed array of 292 characters, of which the text up to the terminator
        // is the path. The array is a temporary, but the string copies it before the statement
        // ends. UnpackFile gets the path relative to the client's directory, hence the cut by the
        // length of ClientPath().
        const std::string path = LastNotice<std::array<char, 292>>(code).data();
        return UnpackFile(path.substr(ClientPath().size())).at(0).bytes;
    }

    // Runs before dllInitialize, as an installer's question would. The answer turns from no to yes
    // once a pack with policies has been delivered.
    void InstallCheck()
    {
        EXPECT_FALSE(dll.should_install());
        DeliverPolicies("443");
        EXPECT_TRUE(dll.should_install());
        EXPECT_FALSE(HasFile("XarJov6.dat"));
        // Three policies are delivered but two are counted: policy 3 depends on a user, which
        // leaves 1 and 2. Their order in the two values is left open.
        EXPECT_EQ(GetDword(REG_JOV_KEY, "info_addr_cnt"), 2u);
        EXPECT_THAT((std::array{GetDword(REG_JOV_KEY, "info_plcy0"), GetDword(REG_JOV_KEY, "info_plcy1")}),
                    UnorderedElementsAre(1u, 2u));
        EXPECT_EQ(standin::CountOpenIpcChannels(), 0);
    }

    // The calls that later steps depend on use ASSERT, and STEP passes a fatal failure on, so a
    // failed installation ends the test here and not in a string of later errors.
    void Install()
    {
        ASSERT_EQ(dll.dllInitialize(), JOV_OK);
        EXPECT_EQ(Status(), JOV_STATUS_NOT_INSTALLED);
        ASSERT_EQ(dll.jovInstallService(L"Our firewall"), JOV_OK);
        EXPECT_EQ(Status(), JOV_STATUS_STOPPED);
        EXPECT_EQ(GetString(REG_SERVICES_KEY "\\YxJov", "DisplayName"), "Our firewall");
        EXPECT_THAT(ToolRuns(), AllOf(Contains(StartsWith("yxlwfins|-i")), Contains(StartsWith("yxwfpins|-i"))));
    }

    void FirstStart()
    {
        ASSERT_EQ(dll.jovStartService(), JOV_OK);
        EXPECT_EQ(Status(), JOV_STATUS_RUNNING);
        EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVServiceStatus"), 100u);
        EXPECT_EQ(CountNotices(STATUS_CHANGED), 1u);
        EXPECT_EQ(LastNotice<PolicyState>(POLICY_STATE), (PolicyState{1, true, true}));
        EXPECT_THAT(standin::GetEngineSwitches().patternFile, EndsWith("yxf100.ptn"));
        EXPECT_TRUE(Allows(WEB));
        EXPECT_TRUE(Blocks(SHARING));
        EXPECT_TRUE(Allows(BROWSING));
        EXPECT_TRUE(Blocks(BROWSING_IPV6));
    }

    void NewPolicy()
    {
        DeliverPolicies("445");
        EXPECT_EQ(dll.jovApplyProfile(), JOV_OK);
        EXPECT_EQ(CountNotices(PROFILE_APPLIED), 1u);
        EXPECT_TRUE(Blocks(WEB));
        EXPECT_TRUE(Allows(SHARING));

        const std::string block = PolicyBlockHeader(1, LEVEL_MEDIUM) + BlockExceptionAllowing(L"198.51.100.7", 443);
        // Starts as true so that the check below proves that the call cleared it.
        uint32_t failed = true;
        EXPECT_EQ(dll.jovSetAllPolicyInfo(&failed, block.data(), block.size()), JOV_OK);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(Allows(WEB));
        EXPECT_TRUE(Blocks("in tcp 198.51.100.8 443"));
        // The yardstick for the rest of the life. Later steps that disturb the rules must come
        // back to exactly these, so a step that changes the office policy for good would have to
        // record them anew.
        m_officeRules = RuleTexts();
    }

    void Logon()
    {
        // The length is in bytes and includes the terminator: six characters of two bytes make 12.
        // Policy 3 names no IDS setting, and the state notice reports the IDS as off.
        EXPECT_EQ(dll.jovLogonUser(L"alice", sizeof L"alice"), JOV_OK);
        EXPECT_EQ(LastNotice<PolicyState>(POLICY_STATE), (PolicyState{3, true, false}));
        EXPECT_TRUE(Allows(SHELL));

        EXPECT_EQ(dll.jovLogoff(), JOV_OK);
        EXPECT_EQ(RuleTexts(), m_officeRules);
    }

    void AddressChange()
    {
        ChangeAddresses({"203.0.113.5"});
        EXPECT_TRUE(Blocks("out tcp 198.51.100.7 80 local=203.0.113.5"));
        EXPECT_TRUE(Allows("out tcp 192.0.2.1 8080 local=203.0.113.5"));
        EXPECT_EQ(CountNotices(POLICY_STATE), 0u) << "the server knows the client under another address";

        // Later steps expect the office policy, so the machine's own addresses must be back before
        // this step ends.
        standin::UseMachineAdapters();
        EXPECT_EQ(dll.jovTriggerIpChange(), JOV_OK);
        EXPECT_EQ(RuleTexts(), m_officeRules);
    }

    void Events()
    {
        // Port 23 is blocked by the rule named "No telnet", and that name has to turn up in the
        // log record together with the program's path.
        EXPECT_FALSE(Connect("out tcp 198.51.100.7 23 program=C:\\telnet.exe"));
        // The answer is an optional: 0 means that the module's callback ran and accepted the
        // notice, while an empty one would mean that no callback was registered.
        EXPECT_EQ(standin::RaiseIntrusion(5, ConnectionOf(SHELL)), 0);
        EXPECT_EQ(standin::RaiseNetworkVirus("WORM.A", ConnectionOf(SHARING)), 0);
        // The log file is read directly below, so the records have to be flushed first. Three
        // events make three records of fixed size; the program's path is stored in narrow
        // characters, the rule and virus names in wide ones.
        EXPECT_EQ(dll.jovFlushLog(), JOV_OK);
        EXPECT_THAT(GetFile(TodaysLogFile()), AllOf(SizeIs(3 * LOG_RECORD_SIZE), HasSubstr("C:\\telnet.exe"),
                                                    HasSubstr(ToBytes(L"No telnet")), HasSubstr(ToBytes(L"WORM.A"))));
        EXPECT_EQ(CountNotices(ALERT), 1u);
    }

    void Upload()
    {
        constexpr uint32_t ONE_HOUR = 3600;
        // Puts the events of the previous step into an earlier second than the request, so the
        // result does not hang on both falling into the same one.
        WaitForNextSecond();
        EXPECT_EQ(dll.jovRequestLogData(ONE_HOUR), JOV_OK);
        EXPECT_THAT(Uploaded(LOG_DATA), AllOf(SizeIs(3 * LOG_RECORD_SIZE), HasSubstr("C:\\telnet.exe")));
        EXPECT_THAT(Uploaded(NETWORK_VIRUS_LOG_DATA), HasSubstr(ToBytes(L"WORM.A")));

        // Only what did not reach the server goes again.
        EXPECT_EQ(dll.jovSetLogDataSendingResult(true, JOV_UPLOAD_FIREWALL), JOV_OK);
        EXPECT_EQ(dll.jovSetLogDataSendingResult(false, JOV_UPLOAD_NETWORK_VIRUS), JOV_OK);
        EXPECT_EQ(dll.jovRequestLogData(ONE_HOUR), JOV_OK);
        // Counts run over both requests of this step. The firewall log was confirmed after the
        // first and is not sent again, which leaves 1; the virus log was reported as failed and
        // goes out a second time, which makes 2.
        EXPECT_EQ(CountNotices(LOG_DATA), 1u);
        EXPECT_EQ(CountNotices(NETWORK_VIRUS_LOG_DATA), 2u);
    }

    void Outbreak()
    {
        PutFile(OUTBREAK_FILE, OutbreakOrder(true, "139,445"));
        EXPECT_EQ(dll.jovApplyOpp(), JOV_OK);
        EXPECT_TRUE(Blocks(SHARING));
        EXPECT_TRUE(Allows(WEB));

        // An address change makes the module work out its rules again, and the order must be put
        // back on top of them.
        EXPECT_EQ(dll.jovTriggerIpChange(), JOV_OK);
        EXPECT_TRUE(Blocks(SHARING)) << "the order outlasts an application";

        // An order is ended by a file that disables it, not by deleting the file. The same ports
        // are named in it, so the return to the office rules can come only from the switch.
        PutFile(OUTBREAK_FILE, OutbreakOrder(false, "139,445"));
        EXPECT_EQ(dll.jovApplyOpp(), JOV_OK);
        EXPECT_EQ(RuleTexts(), m_officeRules);
    }

    void Quarantine()
    {
        OrderQuarantine(true, LegacyProtected(QuarantineListAllowing("198.51.100.7", 22)));
        EXPECT_EQ(dll.jovApplyCnq(true), JOV_OK);
        EXPECT_THAT(GetFile(ISOLATION_FILE), AllOf(HasSubstr("198.51.100.7/255.255.255.255 protocol 6 in ports 22\n"),
                                                   HasSubstr("192.0.2.1/255.255.255.255 protocol 6 out\n")));
        EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 1u);
        EXPECT_EQ(LastNotice<uint32_t>(QUARANTINE_STATE), 1u);
        EXPECT_EQ(CountNotices(QUARANTINE_ALERT), 1u);
        EXPECT_TRUE(Allows(SHELL));
    }

    void Lifting()
    {
        OrderQuarantine(false);
        EXPECT_EQ(dll.jovApplyCnq(false), JOV_OK);
        EXPECT_FALSE(HasFile(ISOLATION_FILE));
        EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 0u);
        EXPECT_EQ(LastNotice<uint32_t>(QUARANTINE_STATE), 0u);
        // The alert belongs to the start of a quarantine. Lifting one changes the state notice to
        // 0 but raises no alert.
        EXPECT_EQ(CountNotices(QUARANTINE_ALERT), 0u);
        EXPECT_EQ(RuleTexts(), m_officeRules);
    }

    void Update()
    {
        // The pattern's version is taken from its file name, yxf200.ptn giving 200, while the
        // driver's version comes from the content of the file, which here is just the text 2.0.0.
        PutFile("temp\\jov\\yxf200.ptn", "a newer pattern");
        PutFile("temp\\jov\\YXLWF.sys", "2.0.0");
        EXPECT_EQ(dll.jovUpdateJov(), JOV_OK);
        EXPECT_GE(CountNotices(COMPONENT_UPDATED), 1u);
        EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "2.0.0");
        EXPECT_EQ(GetDword(REG_JOV_KEY, "RIXPatternVer"), 200u);

        // New drivers restart the engine, which forgets all that it was told.
        EXPECT_EQ(standin::CountCalls("yxJovSrvStop"), 1u);
        // After the engine's restart the module must have handed over the rules, the pattern and
        // the callbacks again without being asked.
        ExpectAtWork();
    }

    void Stop()
    {
        EXPECT_EQ(dll.jovStopService(), JOV_OK);
        EXPECT_EQ(Status(), JOV_STATUS_STOPPED);
        EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVServiceStatus"), 0u);
        // Port 22 is not open in the office policy, so its passing shows that nothing is filtered
        // any more.
        EXPECT_TRUE(Allows(SHELL));
    }

    void SecondStart()
    {
        ASSERT_EQ(dll.jovStartService(), JOV_OK);
        EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVServiceStatus"), 100u);
        ExpectAtWork();
        // A new address within the office network: the policy stays the same, but its rules must
        // hold for the new local address too.
        ChangeAddresses({"192.0.2.11"});
        EXPECT_TRUE(Allows("in tcp 198.51.100.7 445 local=192.0.2.11"));
    }

    void Uninstall()
    {
        EXPECT_EQ(dll.jovStopService(), JOV_OK);
        EXPECT_EQ(dll.jovUninstallService(), JOV_OK);
        // The service manager removes a service only when the last handle to it is closed, so the
        // status may lag behind the call and is polled.
        EXPECT_TRUE(Eventually([&] { return Status() == JOV_STATUS_NOT_INSTALLED; }));
        EXPECT_THAT(ToolRuns(), AllOf(Contains(StartsWith("yxlwfins|-u")), Contains(StartsWith("yxwfpins|-u"))));

        EXPECT_EQ(dll.dllFinalize(), JOV_OK);
        EXPECT_EQ(standin::CountOpenIpcChannels(), 0);
        // Finalising must also let go of the engine's interface library, not just of the IPC
        // channels.
        EXPECT_EQ(GetModuleHandleA("YxJovApi.dll"), nullptr);
    }

private:
    // The engine has the office's rules and the newer pattern, and its events arrive.
    void ExpectAtWork()
    {
        // Expects the newer pattern, so it can be called only once Update has run.
        EXPECT_EQ(Status(), JOV_STATUS_RUNNING);
        EXPECT_EQ(RuleTexts(), m_officeRules);
        EXPECT_THAT(standin::GetEngineSwitches().patternFile, EndsWith("yxf200.ptn"));
        EXPECT_NE(standin::GetEngineSwitches().idsBits, 0u);

        // Earlier steps have filled the same log, so the check measures growth: one blocked
        // connection adds exactly one record, which proves that the firewall callback arrives.
        const size_t logged = GetFile(TodaysLogFile()).size();
        EXPECT_FALSE(Connect("out tcp 198.51.100.7 23"));
        EXPECT_EQ(dll.jovFlushLog(), JOV_OK);
        EXPECT_THAT(GetFile(TodaysLogFile()), SizeIs(logged + LOG_RECORD_SIZE));
    }

    // Filled by NewPolicy and empty until then; a comparison before that step would be
    // meaningless.
    std::vector<std::string> m_officeRules;
};

// Each step sees only its own notices, calls and tool runs.
#define STEP(name)                                                                                                     \
    standin::ResetIpc();                                                                                               \
    standin::ForgetCalls();                                                                                            \
    ForgetToolRuns();                                                                                                  \
    {                                                                                                                  \
        SCOPED_TRACE(#name);                                                                                           \
        ASSERT_NO_FATAL_FAILURE(name());                                                                               \
    }

TEST_F(Life, FromInstallCheckToUninstall)
{
    // The order is the life of the machine and cannot be shuffled. Upload, for example, needs the
    // three records from Events, and Stop and SecondStart rely on the pattern from Update.
    STEP(InstallCheck)
    STEP(Install)
    STEP(FirstStart)
    STEP(NewPolicy)
    STEP(Logon)
    STEP(AddressChange)
    STEP(Events)
    STEP(Upload)
    STEP(Outbreak)
    STEP(Quarantine)
    STEP(Lifting)
    STEP(Update)
    STEP(Stop)
    STEP(SecondStart)
    STEP(Uninstall)
}
#undef STEP

// The callbacks that the engine holds, by the kind of notice that each is for.
std::vector<std::string> RegisteredCallbacks()
{
    const standin::EngineSwitches engine = standin::GetEngineSwitches();
    const std::pair<const char*, bool> callbacks[] = {
        {"firewall", engine.onFirewall},       {"intrusion", engine.onIntrusion},   {"virus", engine.onVirus},
        {"application", engine.onApplication}, {"adapter", engine.onAdapterChange}, {"address", engine.onAddressChange},
        {"location", engine.onLocationChange},
    };
    // The names keep the order of the table, so two results can be compared directly, as
    // Restarting does.
    std::vector<std::string> registered;
    for (const auto& [kind, isRegistered] : callbacks)
    {
        if (isRegistered)
            registered.emplace_back(kind);
    }
    return registered;
}

// Each kind of notice that the engine gives. A notice that no callback takes answers nothing.
const std::function<std::optional<int>()> EVERY_NOTICE[] = {
    [] { return standin::RaiseFirewallEvent({0x4}, ConnectionOf(SHELL)); },
    [] { return standin::RaiseIntrusion(5, ConnectionOf(SHELL)); },
    [] { return standin::RaiseNetworkVirus("WORM.A", ConnectionOf(SHARING)); },
    [] { return standin::RaiseApplicationDecision(1, 1, ConnectionOf(BROWSING)); },
    standin::RaiseAdapterChange,
    standin::RaiseAddressChange,
    standin::RaiseLocationChange,
};

using Unloading = RegisteredClientTest;

// A host may unload the module without stopping it. The engine then goes on filtering with the module's rules,
// and must no longer call it, whatever made the module listen.
TEST_F(Unloading, WithoutAStopLeavesTheEngineFilteringAndCallingNothing)
{
    // Both the policy and the order are in place before the module is loaded, so there are rules
    // to be left behind in the engine.
    DeliverPolicy("Level=high");
    PutFile(OUTBREAK_FILE, OutbreakOrder(true, "445"));
    const struct
    {
        const char* listening;
        std::function<int(const Dll&)> call;
    } cases[] = {
        {"after a start", [](const Dll& dll) { return dll.jovStartService(); }},
        {"after switching the firewall on",
         [](const Dll& dll) {
             // The firewall is set to off first so that jovEnableJov has something to switch.
             // AllowConfigJOV stays set after this case, which is why the loop clears it for the
             // next one.
             SetDword(REG_JOV_KEY, "AllowConfigJOV", 1);
             SetDword(REG_JOV_KEY, "EnableJOV", 0);
             return dll.jovEnableJov(1);
         }},
        {"after a lifted quarantine", [](const Dll& dll) { return dll.jovApplyCnq(0); }},
    };
    for (const auto& [listening, call] : cases)
    {
        SCOPED_TRACE(listening);
        standin::ResetEngine();
        standin::PretendEngineRunning();
        SetDword(REG_JOV_KEY, "AllowConfigJOV", 0);

        // Kept outside the inner block, because they are compared after the module is gone. The
        // end of that block destroys dll and so unloads the module, with neither a stop nor
        // dllFinalize called by the test.
        std::vector<std::string> rules;
        bool filtering = false;
        {
            const Dll dll;
            ASSERT_EQ(dll.dllInitialize(), JOV_OK);
            EXPECT_EQ(call(dll), JOV_OK);
            // Without a callback to begin with, the empty list after unloading would prove
            // nothing.
            ASSERT_THAT(RegisteredCallbacks(), Not(IsEmpty()));
            rules = RuleTexts();
            filtering = standin::GetEngineSwitches().filtering;
        }
        // These two must be fatal: raising a notice while a callback is still registered would
        // jump into memory that no longer holds the module.
        ASSERT_EQ(GetModuleHandleA(DLL_FILE), nullptr);
        ASSERT_THAT(RegisteredCallbacks(), IsEmpty()) << "these would call into the unloaded module";
        for (const auto& raise : EVERY_NOTICE)
            EXPECT_EQ(raise(), std::nullopt);
        EXPECT_EQ(RuleTexts(), rules);
        // Compared with the earlier value and not with true, as the ways of listening need not
        // leave the same switch position.
        EXPECT_EQ(standin::GetEngineSwitches().filtering, filtering);
    }

    const Dll dll;
    ASSERT_EQ(dll.dllInitialize(), JOV_OK);
    ASSERT_EQ(dll.jovStartService(), JOV_OK);
    SettleEngineNotices();
    EXPECT_TRUE(Blocks(SHARING));
}

// An engine that refused to finalise the module's context still holds it, and the callbacks that came through it;
// they can be taken back only through that context. One that finalised it holds none of ours.
TEST_F(Unloading, AfterARefusedStopTakesTheCallbacksBackThroughTheContextThatTheEngineHolds)
{
    // One function for each of the seven kinds in RegisteredCallbacks. A new kind of callback
    // needs an entry in both places and in EVERY_NOTICE.
    constexpr const char* RELEASES[] = {"yxJovFwSetEvent",     "yxJovIdsEnableEvent", "yxJovPymEnableEvent",
                                        "yxJovApfEnableEvent", "yxJovIpcEnableEvent", "yxJovNicEnableEvent",
                                        "yxJovLocEnableEvent"};
    // If finalising is refused as well, one context stays open and the releases must name it. If
    // only the stop is refused, finalising went through, no context is left, and the releases are
    // expected with context 0.
    const struct
    {
        const char* refused;
        std::vector<std::string> calls;
        size_t heldContexts;
    } cases[] = {
        {"finalise and stop", {"yxJovFinalize", "yxJovSrvStop"}, 1},
        {"only the stop", {"yxJovSrvStop"}, 0},
    };
    DeliverPolicy("Level=high");
    for (const auto& [refused, calls, heldContexts] : cases)
    {
        SCOPED_TRACE(refused);
        standin::ResetEngine();
        standin::PretendEngineRunning();

        YxJovContext held = 0;
        size_t registrations = 0;
        {
            const Dll dll;
            ASSERT_EQ(dll.dllInitialize(), JOV_OK);
            ASSERT_EQ(dll.jovStartService(), JOV_OK);
            for (const std::string& call : calls)
                standin::FailCall(call, -1, 1);
            EXPECT_NE(dll.jovStopService(), JOV_OK);
            const std::vector<YxJovContext> contexts = standin::OpenContexts();
            ASSERT_EQ(contexts.size(), heldContexts);
            held = contexts.empty() ? 0 : contexts.front();
            // Marks how many callback calls were recorded up to now, those of the refused stop
            // included. What comes after this mark was done by unloading alone.
            registrations = standin::CallbackCalls().size();
        }
        ASSERT_EQ(GetModuleHandleA(DLL_FILE), nullptr);

        const auto text = [](const std::string& function, YxJovContext context, int result) {
            return function + "(" + std::to_string(context) + ") = " + std::to_string(result);
        };
        std::vector<std::string> releases;
        for (const standin::CallbackCall& call : standin::CallbackCalls() | std::views::drop(registrations))
            releases.push_back(text(call.function, call.context, call.result));
        std::vector<std::string> expected;
        for (const char* release : RELEASES)
            expected.push_back(text(release, held, 0));
        // The order of the releases is free, but a missing, repeated or additional one fails, and
        // so does one with the wrong context or a result other than 0.
        EXPECT_THAT(releases, testing::UnorderedElementsAreArray(expected));
        ASSERT_THAT(RegisteredCallbacks(), IsEmpty()) << "these would call into the unloaded module";
        for (const auto& raise : EVERY_NOTICE)
            EXPECT_EQ(raise(), std::nullopt);

        // A newly loaded module must be able to start although the engine may still hold the old
        // context, and its stop must succeed this time.
        const Dll dll;
        ASSERT_EQ(dll.dllInitialize(), JOV_OK);
        EXPECT_EQ(dll.jovStartService(), JOV_OK);
        EXPECT_EQ(standin::RaiseIntrusion(5, ConnectionOf(SHELL)), 0);
        EXPECT_EQ(dll.jovStopService(), JOV_OK);
    }
}

using Restarting = RegisteredClientTest;

// A refused stop leaves the module with the context that it had, and the engine may still hold it. Or the engine
// may have restarted on its own since, as after a crash and the service manager's recovery, and then holds none of
// ours. Either way a start that answers 0 has the engine filtering by the policy and telling the module, as after
// the first start, and what follows leaves no context and no callback of ours behind.
TEST_F(Restarting, EndsLikeAFirstStartWhateverBecameOfTheEnginesContext)
{
    const struct
    {
        const char* world;
        bool refusedStop;
        bool restarted;
    } cases[] = {
        {"a refused stop", true, false},
        {"a refused stop, then a restart of the engine's own", true, true},
        {"a restart of the engine's own while the module ran", false, true},
    };
    DeliverPolicy("Level=high");
    for (const auto& [world, refusedStop, restarted] : cases)
    {
        SCOPED_TRACE(world);
        standin::ResetEngine();
        standin::PretendEngineRunning();
        {
            const Dll dll;
            ASSERT_EQ(dll.dllInitialize(), JOV_OK);
            ASSERT_EQ(dll.jovStartService(), JOV_OK);
            SettleEngineNotices();
            // What the first start achieved is the measure for the second one: same rules, same
            // set of callbacks.
            const std::vector<std::string> rules = RuleTexts();
            const std::vector<std::string> callbacks = RegisteredCallbacks();
            if (refusedStop)
            {
                // Both calls are refused, so the engine keeps the context and goes on running.
                standin::FailCall("yxJovFinalize", -1, 1);
                standin::FailCall("yxJovSrvStop", -1, 1);
                EXPECT_NE(dll.jovStopService(), JOV_OK);
            }
            if (restarted)
            {
                ASSERT_EQ(standin::RestartEngine(), 0);
            }

            EXPECT_EQ(dll.jovStartService(), JOV_OK);
            // Exactly one: a second would be a leak of the old context, none would mean that the
            // start did not reach the engine.
            EXPECT_THAT(standin::OpenContexts(), SizeIs(1));
            SettleEngineNotices();
            EXPECT_EQ(RuleTexts(), rules);
            EXPECT_TRUE(Blocks(SHARING));
            EXPECT_EQ(RegisteredCallbacks(), callbacks);
            EXPECT_EQ(standin::RaiseIntrusion(5, ConnectionOf(SHELL)), 0);

            // Runs at the moment the engine's service is stopped and so checks the order of the
            // shutdown: the context has to be finalised before the stop, not merely by the end of
            // it.
            standin::OnCall("yxJovSrvStop", [] { EXPECT_THAT(standin::OpenContexts(), IsEmpty()); });
            EXPECT_EQ(dll.jovStopService(), JOV_OK);
            // An empty function takes the hook away, so that it does not judge later stops.
            standin::OnCall("yxJovSrvStop", {});
            EXPECT_EQ(dll.jovStartService(), JOV_OK);
            SettleEngineNotices();
        }
        ASSERT_EQ(GetModuleHandleA(DLL_FILE), nullptr);
        // The module was unloaded while started, so the engine keeps its one context and goes on
        // filtering; just the callbacks are withdrawn.
        EXPECT_THAT(standin::OpenContexts(), SizeIs(1));
        EXPECT_THAT(RegisteredCallbacks(), IsEmpty()) << "these would call into the unloaded module";
        for (const auto& raise : EVERY_NOTICE)
            EXPECT_EQ(raise(), std::nullopt);
    }
}

// A library whose clean-up failed may still run code of its own. It is tried again as the module is finalised,
// and then left loaded for the rest of the process.
TEST_F(Unloading, LeavesAnIsolationLibraryThatCouldNotCleanUp)
{
    constexpr char ISOLATION_LIBRARY[] = "libDrossel.dll";
    standin::PretendEngineRunning();
    // Were the library loaded already, finding it at the end would say nothing about this test.
    ASSERT_EQ(GetModuleHandleA(ISOLATION_LIBRARY), nullptr);
    {
        const Dll dll;
        ASSERT_EQ(dll.dllInitialize(), JOV_OK);
        // Two failures with result 5: one for the clean-up within jovApplyCnq, one for the second
        // try as the module is unloaded. The quarantine itself is still reported as applied.
        standin::FailCall("Deinit", 5, 2);
        EXPECT_EQ(dll.jovApplyCnq(1), JOV_OK);
    }
    EXPECT_EQ(standin::CountCalls("Deinit"), 2u);
    EXPECT_NE(GetModuleHandleA(ISOLATION_LIBRARY), nullptr);

    // A new module finds the library still loaded and must be able to lift the quarantine
    // nevertheless.
    const Dll dll;
    ASSERT_EQ(dll.dllInitialize(), JOV_OK);
    EXPECT_EQ(dll.jovApplyCnq(0), JOV_OK);
    EXPECT_FALSE(HasFile(ISOLATION_FILE));
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 0u);
}

} // namespace
