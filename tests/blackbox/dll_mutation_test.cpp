// Damaged forms of all that reaches the module from outside. None may crash it, hang it or switch it off.
// They are the same in every run; GTEST_RANDOM_SEED=<number> gives others. The win64 build traps on more faults.
#include "standins/engine/records.h"
#include "tests/blackbox/dll_fixture.h"
#include "tests/blackbox/mutator.h"

namespace
{

// Fewer for the 32-bit build, which has no traps and may be running under an emulator.
constexpr int MUTANTS = sizeof(void*) == 4 ? 25 : 50;
// A prime that shares no factor with the 2, 3, 4, 7 and 10 by which the tests vary their input, so
// the logged mutants do not all fall on the same variant: 0, 11, 22, 33 and 44 are even and odd in
// turn.
constexpr int LOGGED_SHARE = 11; // one in so many also passes through the diagnostic lines

// Global because the exception handler has a fixed signature and needs the number. The tests also
// use it to choose between variants of their input.
int g_mutant;

// Reports a fault and passes it on, so the outcome of the run is unchanged. Both addresses are
// printed because the module's base can differ between runs: a fault at 0x10012345 with the module
// at 0x10000000 is at offset 0x12345.
LONG WINAPI NameTheMutant(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION || record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
    {
        printf("%s, mutant %d: fault at %p; the module is at %p\n",
               testing::UnitTest::GetInstance()->current_test_info()->name(), g_mutant, record.ExceptionAddress,
               static_cast<void*>(GetModuleHandleA(DLL_FILE)));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class Mutation : public DllTest
{
protected:
    // The policy has to be in place before Start, so that each test begins with an engine that
    // already filters by known rules.
    Mutation()
    {
        PutProfiles({"Policy=1"});
        PutOwnPolicy();
        Start();
    }

    static void PutOwnPolicy() { PutPolicy(1, "Level=high; IDS=on; Alert=on", {"Name=Web; Action=allow; Ports=443"}); }

    // Stops at the first mutant that fails, so the trace names one culprit and later mutants do
    // not run on a damaged state. A failure before the loop keeps it from running at all. Calls
    // and notices are forgotten each time, so the counts in feed belong to one mutant.
    void ForEachMutant(int count, const std::function<void()>& feed)
    {
        for (g_mutant = 0; g_mutant < count && !HasFailure(); ++g_mutant)
        {
            SCOPED_TRACE("mutant " + std::to_string(g_mutant));
            const standin::LogLevelWord level(g_mutant % LOGGED_SHARE == 0 ? LOG_EVERYTHING : LOG_NOTHING);
            standin::ForgetCalls();
            standin::ResetIpc();
            feed();
            // Whatever was fed, the firewall must not have been switched off by it.
            EXPECT_TRUE(standin::GetEngineSwitches().filtering);
        }
    }

    // For inputs that become rules. With the input taken away, no trace of the mutants may be left.
    void ApplyMutants(const std::function<void()>& feed, const std::function<void()>& takeAway)
    {
        // Taken before the first mutant, to be compared once the input is gone.
        const std::vector<std::string> before = RuleTexts();
        std::set<std::vector<std::string>> outcomes;
        ForEachMutant(MUTANTS, [&] {
            feed();
            // Feed has to bring about exactly one application, either through Apply or through a
            // call that applies by itself, such as jovApplyOpp.
            EXPECT_EQ(CountNotices(PROFILE_APPLIED), 1u);
            outcomes.insert(RuleTexts());
        });
        // If the reader refused each mutant outright, the set would hold a single outcome. More
        // than two show that damaged input gets far enough to shape the rules.
        EXPECT_GT(outcomes.size(), 2u) << "the mutants do not reach the reader";

        takeAway();
        Apply();
        EXPECT_EQ(RuleTexts(), before);
    }

    // Without a new pack, this is the answer of an application that went through.
    void Apply() const { EXPECT_EQ(dll.jovApplyProfile(), JOV_E_APPLY_PROFILE); }

    void FlushAndUpload() const
    {
        // The results are reported as failed on purpose: the records then stay due, and the next
        // mutant's request has to read them again.
        EXPECT_EQ(dll.jovFlushLog(), JOV_OK);
        EXPECT_EQ(dll.jovRequestLogData(UINT32_MAX), JOV_OK);
        for (const JovUpload upload : {JOV_UPLOAD_FIREWALL, JOV_UPLOAD_NETWORK_VIRUS})
            EXPECT_EQ(dll.jovSetLogDataSendingResult(false, upload), JOV_OK);
    }

    // The seed flag is 0 unless it is set. Each test gets its own mutator, so its mutants do not
    // depend on which tests ran before it; within a test they follow one sequence, so a late
    // mutant is reproduced by running the earlier ones too.
    Mutator m_mutator{static_cast<uint32_t>(GTEST_FLAG_GET(random_seed))};

private:
    // Installed before the constructor's body runs, so faults during Start are named as well. TRUE
    // puts the handler ahead of those already registered.
    UniqueResource<void*, RemoveVectoredExceptionHandler> m_handler{AddVectoredExceptionHandler(TRUE, NameTheMutant)};
};

TEST_F(Mutation, QuarantineList)
{
    const std::string entries[] = {
        QuarantineListAllowing("198.51.100.7", 22),
        "<RULE><DIRECTION>ANY</DIRECTION><IP>2001:db8::7</IP><PORTTYPE>RANGE</PORTTYPE><PORTS>1000:2000</PORTS>"
        "<PROTOCOL>ANY</PROTOCOL></RULE>",
        "<RULE><DIRECTION>OUTBOUND</DIRECTION><IP>10.0.0.1</IP><PORTTYPE>LIST</PORTTYPE><PORTS>53,80,90:99</PORTS>"
        "<PROTOCOL>UDP</PROTOCOL></RULE>"};
    const std::vector<std::string> words = {"<",   "</RULE>", "<a>",  "<IP/>",        "<![CDATA[", "<!--", "<?xml ",
                                            "&#x", "&#0;",    " a='", "\xEF\xBB\xBF", "\xF0",      "ANY"};

    // Most damage to the markup voids the whole list, so every other mutant has it in the texts only.
    const auto mutateTexts = [&](std::string entry) {
        for (const std::string tag : {"<IP>", "<PORTS>"})
        {
            const size_t start = entry.find(tag) + tag.size();
            const size_t length = entry.find('<', start) - start;
            if (m_mutator.Below(2))
                entry.replace(start, length, m_mutator.Text(entry.substr(start, length), {"::", ".", "%1", ":65535"}));
        }
        return entry;
    };
    ApplyMutants(
        [&] {
            // Odd mutants put two entries with damaged markup in front, even ones leave the markup
            // whole. The list is protected after the damage, so the damage reaches the XML reader
            // and is not caught while unprotecting.
            std::string list = g_mutant % 2 ? m_mutator.Text(entries[0] + entries[1], words) : "";
            for (const std::string& entry : entries)
                list += mutateTexts(entry);
            OrderQuarantine(true, LegacyProtected(list));
            Apply();
            EXPECT_TRUE(HasFile(ISOLATION_FILE));
            // Deleted so that the next mutant's check proves a new file and not one left over.
            DeleteFileA(ClientPath(ISOLATION_FILE).c_str());
        },
        [] { OrderQuarantine(false); });
}

TEST_F(Mutation, ProtectedStrings)
{
    const std::string forms[] = {"!CRYPT!107997794BA9C613590E1BA583C!209AB882E0D7012CED4E65DFD5AFF124A3ACFC12D44",
                                 "!CRYPTEX!5ab22c38fd431b3808dbb0a5beebe4769a0f126f888bead1a5230028e528a9f4",
                                 "!CRYPTEX3!WrIsOP1DGzgI27ClvuvkdpoPEm+Ii+rRpSMAKOUoqfQ=",
                                 "!CRYPTCSTEX!OODvUo6aS4kcnlT0Sv6KJw==",
                                 "!CRYPTNG!c92d4131213b1a44166478898f27461a04",
                                 "!CRYPTNGS!b62a44ec09681c9c2ad6f47c87cc57a8585a326f8af9ee121f5d9cac1ade72d416",
                                 "01000000d08c9ddf0115d1118c7a00c04fc297eb01000000"};
    for (const char* name : {"skos", "skos_s"})
        SetString(REG_SERVER_INFORMATION_KEY "\\data", name, SystemProtected(std::string(48, 'k')));

    const std::vector<std::string> rules = RuleTexts();
    // Calls ForEachMutant directly, since here the rules must stay the same for each mutant, where
    // ApplyMutants demands that they vary.
    ForEachMutant(MUTANTS, [&] {
        const std::string& form = forms[g_mutant % std::size(forms)];
        // Skips the prefix, which has to stay intact for its reader to be chosen. In "!CRYPT!..."
        // the second mark is at 6 and the payload starts at 7. The last form has no mark: find
        // gives npos, adding 1 wraps to 0, and the whole text is payload.
        const size_t payload = form.find('!', 1) + 1;
        OrderQuarantine(true,
                        form.substr(0, payload) + m_mutator.Text(form.substr(payload), {"840", "00", "==", "FF"}));
        EXPECT_EQ(dll.jovApplyOpp(), JOV_OK);
        EXPECT_EQ(RuleTexts(), rules);
    });
}

TEST_F(Mutation, TunnelText)
{
    // The three cover the ways to write an address (single, prefix length, range, mask) and fields
    // left empty. Each rule is damaged on its own before they are joined.
    const std::string rules[] = {"TCP,10.0.0.1,192.0.2.10,1000,80;", "UDP,10.0.0.0/8,10.0.0.1:10.0.0.9,,500:600;",
                                 "ICMP,10.0.0.0/255.0.0.0,,,;"};
    ApplyMutants(
        [&] {
            std::string text;
            for (const std::string& rule : rules)
                text += m_mutator.Text(rule, {"ANY", ",,", ";;", "/", ".", "0x"});
            // The registry does not guarantee a terminator for a string value, so the reader has
            // to go by the stored size.
            SetRawValue(REG_JOV_KEY, "Tunnel", REG_SZ, text); // without a terminator
            Apply();
        },
        [] { DeleteValue(REG_JOV_KEY, "Tunnel"); });
}

// Mostly the values: a key that is damaged is simply not found.
std::string MutatedIni(Mutator& mutator, const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& keys,
                       const std::vector<std::string>& words)
{
    std::string text = "[" + section + "]\r\n";
    // One value in five is damaged, and independently one file in four as a whole. With ten keys
    // that is two damaged values on average, and about one file in twelve comes through untouched
    // (0.8 to the tenth power, times 0.75).
    for (const auto& [key, value] : keys)
        text += key + "=" + (mutator.Below(5) == 0 ? mutator.Text(value, words) : value) + "\r\n";
    return mutator.Below(4) == 0 ? mutator.Text(text, {"[", "]", "\n", "\xFF\xFE"}) : text;
}

TEST_F(Mutation, OutbreakOrder)
{
    ApplyMutants(
        [&] {
            // Blocking everything is the case for one mutant in ten, so that in the others the two
            // port groups decide the rules.
            PutFile(OUTBREAK_FILE, MutatedIni(m_mutator, "DASK_PRODUCT_QUORVEL_ZR",
                                              {{"Enable", "1"},
                                               {"BlockAllPorts", g_mutant % 10 ? "false" : "true"},
                                               {"BlockTrustPort", g_mutant % 3 ? "false" : "true"},
                                               {"TotalBlockPortNumber", "2"},
                                               {"BlockPortDirection1", "SD_Both"},
                                               {"BlockPortProtocol1", "TCP,UDP"},
                                               {"BlockPortNumber1", "139,445,8000:8080"},
                                               {"BlockPortDirection2", "SD_Outgoing"},
                                               {"BlockPortProtocol2", "TCP UDP ICMP"},
                                               {"BlockPortNumber2", "25,"}},
                                              {"Disable", "ICMP", ",,", "1,"}));
            // Applies the order itself and sends the one notice that ApplyMutants counts, so Apply
            // is not called here.
            EXPECT_EQ(dll.jovApplyOpp(), JOV_OK);
        },
        [] { DeleteFileA(ClientPath(OUTBREAK_FILE).c_str()); });
}

TEST_F(Mutation, DefaultRuleFile)
{
    // The file has an effect only while this key exists. That is why taking the input away means
    // deleting the key, although the file stays.
    CreateKey(REG_BROM_KEY);
    ApplyMutants(
        [&] {
            // The two choices run through 4 and 3 values, which have no common factor, so twelve
            // mutants in a row meet each combination once. Mutant 5, for example, gets address
            // choice 2 and port choice 3.
            PutFile("JOV\\JovDefaultRules.ini", MutatedIni(m_mutator, "Exception_1",
                                                           {{"Description", "a rule"},
                                                            {"Direction", LegacyProtected("3")},
                                                            {"Action", LegacyProtected("2")},
                                                            {"Protocol", LegacyProtected("1")},
                                                            {"IPAddressChoice", std::to_string(1 + g_mutant % 4)},
                                                            {"IPAddress1", "10.0.0.0"},
                                                            {"IPAddress2", "255.0.0.0"},
                                                            {"PortChoice", std::to_string(1 + g_mutant % 3)},
                                                            {"Ports", "!CRYPT!107997794BA9C613590E1BA583C!,80"}},
                                                           {"::", "!840", "4"}));
            Apply();
        },
        [] { DeleteKey(REG_BROM_KEY); });
}

TEST_F(Mutation, PolicyBlock)
{
    const std::string exception = BlockExceptionAllowing(L"198.51.100.7", 22);
    const std::vector<size_t> fields = {258, 260, 262, 264, 266, 268, 270, 332, 334, 464, 596, 600, 1120};
    ApplyMutants(
        [&] {
            // The header stays whole and the damage goes into the ten exceptions behind it.
            std::string block = PolicyBlockHeader(1, LEVEL_HIGH);
            for (int i = 0; i < 10; ++i)
                block += m_mutator.Record(exception, fields);

            uint32_t failed = false;
            // Cuts 1 to 1000 bytes off the end, so the block is always incomplete. The call still
            // answers JOV_OK; that the policy was not taken is told by the flag alone. No
            // application may follow from it, as ApplyMutants allows one notice for the two calls
            // here.
            EXPECT_EQ(dll.jovSetAllPolicyInfo(&failed, block.data(), block.size() - 1 - m_mutator.Below(1000)), JOV_OK);
            EXPECT_TRUE(failed);

            // Resets the policy first, so the outcome of this mutant does not build on the
            // previous one. The complete block is then accepted although its exceptions are
            // damaged.
            PutOwnPolicy();
            EXPECT_EQ(dll.jovSetAllPolicyInfo(&failed, block.data(), block.size()), JOV_OK);
            EXPECT_FALSE(failed);
        },
        PutOwnPolicy);
}

TEST_F(Mutation, EngineEvents)
{
    using namespace standin::record;
    SetDword(REG_JOV_KEY, "EnableXarJovLog", 1);
    const Connection connection{0x0800, {.ipv4 = 0xC000020A}, {.ipv4 = 0xC6336407}, IPPROTO_TCP, 1000, 25};
    const Event event{.type = 8, .connection = connection, .direction = EVENT_OUTBOUND, .programIsWide = 1};
    const ApplicationDecision decision{.direction = EVENT_OUTBOUND, .connection = connection};
    const std::vector<size_t> connectionFields = {offsetof(Connection, etherType), offsetof(Connection, protocol)};
    const std::vector<size_t> eventFields = {offsetof(Event, type),       offsetof(Event, subType),
                                             offsetof(Event, connection), offsetof(Event, direction),
                                             offsetof(Event, program),    offsetof(Event, accepted)};
    const std::vector<size_t> decisionFields = {offsetof(ApplicationDecision, direction),
                                                offsetof(ApplicationDecision, set),
                                                offsetof(ApplicationDecision, index)};

    // The callbacks are called directly with raw records, so the damaged bytes reach the module as
    // they are. The copy stays valid as long as the module is not stopped or unloaded.
    const standin::EngineSwitches engine = standin::GetEngineSwitches();
    // Ten times as many as elsewhere, since a callback needs no application of the policy.
    ForEachMutant(10 * MUTANTS, [&] {
        std::string bytes = m_mutator.Record(ToBytes(event), eventFields);
        // The same buffer is overwritten for the next callback, so the module must have copied
        // what it wants to log by the time it returns.
        EXPECT_EQ(engine.onFirewall(0, reinterpret_cast<SXAR_JOV_ENGINE_EVENT*>(bytes.data())), 0);

        bytes = m_mutator.Record(ToBytes(decision), decisionFields);
        EXPECT_EQ(engine.onApplication(0, reinterpret_cast<SXAR_JOV_APF_EVENT*>(bytes.data())), 0);

        bytes = m_mutator.Record(ToBytes(connection), connectionFields);
        // Points into bytes and serves two callbacks, so bytes must not be assigned between them.
        const auto* damaged = reinterpret_cast<SXAR_JOV_CONNECTION*>(bytes.data());
        EXPECT_EQ(engine.onIntrusion(0, 0, m_mutator.Below(20), damaged), 0);
        EXPECT_EQ(engine.onVirus(0, 0, m_mutator.Text("WORM.A1").c_str(), damaged), 0);
    });

    WaitForNextSecond();
    FlushAndUpload();
    EXPECT_EQ(CountNotices(LOG_DATA), 1u);
    // However damaged the events were, the file must consist of whole records, or later readers
    // would lose their place.
    EXPECT_EQ(GetFile(TodaysLogFile()).size() % LOG_RECORD_SIZE, 0u);
}

TEST_F(Mutation, LogFiles)
{
    constexpr size_t OLD_RECORD_SIZE = 800;
    constexpr size_t ADDRESS_TEXTS = 16;
    constexpr size_t ADDRESS_TEXTS_SIZE = 130;

    // One genuine event supplies the record from which the mutants are made.
    standin::RaiseNetworkVirus("WORM.A", ConnectionOf("in tcp 198.51.100.7 445"));
    dll.jovFlushLog();
    const std::string record = GetFile(TodaysLogFile());
    ASSERT_THAT(record, SizeIs(LOG_RECORD_SIZE));
    // Derives the older layout from the current one: the 130 bytes at offset 16 are taken out and
    // the rest is cut to 800.
    const std::string oldRecord =
        std::string(record).erase(ADDRESS_TEXTS, ADDRESS_TEXTS_SIZE).substr(0, OLD_RECORD_SIZE);
    WaitForNextSecond();

    // The files are converted and counted at initialisation, and read for an upload.
    int uploads = 0;
    ForEachMutant(MUTANTS, [&] {
        // The module is finalised before the file is replaced and initialised afterwards, so that
        // it reads the new file from the start. The engine goes on filtering meanwhile, which
        // ForEachMutant checks.
        ASSERT_EQ(dll.dllFinalize(), JOV_OK);
        std::string file;
        for (int i = 0; i < 20; ++i)
            file += m_mutator.Record(g_mutant % 3 ? record : oldRecord, {0, 4, 6, 16, 794, 798});
        // Every third mutant uses the old layout. Odd mutants keep whole records, while even ones
        // also have the file damaged as one text, which can shift the boundaries between records.
        PutFile(TodaysLogFile(), g_mutant % 2 ? file : m_mutator.Text(file));
        ASSERT_EQ(dll.dllInitialize(), JOV_OK);
        FlushAndUpload();
        // Summed up here because ForEachMutant forgets the notices before each mutant. A single
        // file may be too damaged to yield an upload, so the check asks for one over the whole
        // run.
        uploads += CountNotices(NETWORK_VIRUS_LOG_DATA);
    });
    EXPECT_GT(uploads, 0) << "the mutants do not reach the reader";
}

} // namespace
