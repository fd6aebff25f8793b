// Applying a policy of two-way exceptions to every local address. The floor is the policy library's calls, the
// tests of the exit event and the engine's adds. Both start from an engine without the earlier rules.
#include "benchmarks/benchmarks.h"
#include "benchmarks/client.h"

#include "base/jov_policyinfo.h"
#include "common/checked_format.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "core/jov_application.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_xarjovrixadapter.h"
#include "standins/engine/engine_control.h"

namespace
{

constexpr int EXCEPTIONS = 1000;
constexpr int FEWER_BY = 10;
constexpr int ROUNDS = 21;
constexpr double TARGET = 1.5;
constexpr double GROWTH_TARGET = 12;
constexpr double MEMORY_TARGET = 2;

constexpr int ADDRESSES = std::size(LOCAL_ADDRESSES);
constexpr int DIRECTIONS = 2;

// The engine takes calls only through the context that the running service holds.
YxJovContext ServiceContext()
{
    const std::vector<YxJovContext> contexts = standin::OpenContexts();
    Require(contexts.size() == 1, "one connection to the engine");
    return contexts.front();
}

int RulesFor(int exceptions)
{
    return ADDRESSES * exceptions * DIRECTIONS;
}

constexpr wchar_t PROGRAM[] = L"C:\\Program Files\\Example\\example.exe";

// Each exception has a name and remote addresses of its own, and the kinds take turns.
constexpr const char* KINDS[] = {
    "Action=allow\nProtocol=tcp\nPorts=80,443,8080\nAddress=",
    "Action=block\nProtocol=udp\nPorts=5000-5100\nAddress=198.18.0.0-",
    "Action=allow+log\nProtocol=any\nAddress=",
    "Action=allow\nProtocol=tcp+udp\nPorts=3389\nProgram=C:\\Program Files\\Example\\example.exe\nAddress=",
};

bool IsProgramException(int number)
{
    return number % std::size(KINDS) == std::size(KINDS) - 1;
}

void PutExceptions(int count)
{
    std::string text = "[Policy]\n";
    for (int number = 0; number < count; ++number)
    {
        text += FormatText("[Exception]\nName=Exception number %d\nDirection=both\n%s%s\n", number,
                           KINDS[number % std::size(KINDS)], RemoteAddress(number));
    }
    PutPolicy(standin::ParsePolicy(text));
}

void RemoveRules()
{
    g_lpQelAdapter->RemoveAllRules(&g_sRuleSetIndex);
}

void Apply()
{
    int result = R_JOV_FAILED;
    jov_WithApplyMutex([&] { result = jov_ApplyProfile(false, true); });
    Require(result == R_JOV_SUCCESS, "the application to succeed");
}

void RequireActiveRules(size_t rules)
{
    Require(standin::CountActiveRules() == rules, Grouped(rules) + " active rules in the engine");
}

// The rules that any policy gets.
size_t CountBuiltInRules()
{
    PutExceptions(0);
    Apply();
    return standin::CountActiveRules();
}

// `measure` runs the application and gives its figure.
double MeasureModule(int exceptions, size_t builtInRules, const Sampler& measure)
{
    PutExceptions(exceptions);
    RemoveRules();
    const double figure = measure();
    RequireActiveRules(builtInRules + RulesFor(exceptions));
    return figure;
}

void FetchException(int position)
{
    uint32_t tag, directions, applicationKind;
    uint16_t action, portType, prefixLength, ports[JOV_EXCEPTION_MAX_PORTS];
    int16_t protocol, portCount, addressType;
    wchar_t name[JOV_EXCEPTION_NAME_SIZE], addresses[2][JOV_EXCEPTION_ADDRESS_SIZE];
    wchar_t application[JOV_EXCEPTION_APPLICATION_SIZE], path[MAX_PATH];
    JOVFetchAExceptionW(position, &tag, name, &action, &directions, &protocol, &portType, &portCount, ports,
                        &addressType, addresses[0], addresses[1], &applicationKind, application, &prefixLength);
    JOVGetAppFilterSetting(application, applicationKind, path, MAX_PATH);
}

// The number of exceptions.
int ReadPolicy()
{
    JovPolicyInfo policy;
    jov_ReadPolicyInfo(POLICY_ID, policy);
    int count = 0;
    JOVFetchAllExceptionsFromPolicyFile(g_szJovPath, POLICY_ID, &count);
    for (int position = 1; position <= count && WaitForSingleObject(g_hExitEvent.Get(), 0) == WAIT_TIMEOUT; ++position)
        FetchException(position);
    JOVFreePolicySpace();
    return count;
}

double TimeFloor(int exceptions)
{
    PutExceptions(exceptions);
    RemoveRules();

    const EngineApi binding;
    const EngineSlots& engine = *binding;
    const SXAR_JOV_RULE rule = MakeAccessRule(JOV_L3_IPV4, JOV_L4_TCP, JOV_DIRECTION_IN, JOV_ACTION_ACCEPT);

    // The engine takes a program rule's file as it adds the rule, so those rules are added as the module adds them.
    SXAR_JOV_RULE programRule = rule;
    CopyText(programRule.Access.wszAppName, PROGRAM);
    programRule.Access.bCalcHash = 1;
    SXAR_JOV_RULESET set{};
    const YxJovContext context = ServiceContext();
    const double seconds = TimeOf([&] {
        int rules = 0;
        for (int address = 0; address < ADDRESSES; ++address)
            rules += DIRECTIONS * ReadPolicy();

        engine.yxJovRulAddRuleSet(context, &set);
        const uint16_t setIndex = set.wIndex;
        for (uint16_t index = 1; index <= rules; ++index)
        {
            const int exception = (index - 1) / DIRECTIONS % exceptions;
            engine.yxJovRulAdd(context, setIndex, index, IsProgramException(exception) ? &programRule : &rule);
        }
        engine.yxJovRulActivateRuleSet(context, &setIndex, 1);
    });

    RequireActiveRules(RulesFor(exceptions));
    engine.yxJovRulDeleteRuleSet(context, set.wIndex);
    return seconds;
}

} // namespace

void MeasureApplication(const Table& table, Scale scale)
{
    const int exceptions = scale.Work(EXCEPTIONS);
    const int rules = RulesFor(exceptions);
    const size_t builtInRules = CountBuiltInRules();
    const auto timeModule = [&](int count) { return MeasureModule(count, builtInRules, [] { return TimeOf(Apply); }); };
    const Sampler module = [&] { return timeModule(exceptions); };

    const Medians all = Compare(scale.Rounds(ROUNDS), module, [&] { return TimeFloor(exceptions); });
    table.AddTimes(FormatText("applying %d addresses x %s two-way exceptions", ADDRESSES, Grouped(exceptions)), all,
                   TARGET);
    table.AddTimes(FormatText("  each of the %s rules", Grouped(rules)),
                   {all.module / rules, all.floor / rules, all.ratio});

    const int fewer = exceptions / FEWER_BY;
    table.AddTimes(FormatText("  against %d exceptions", fewer),
                   Compare(scale.Rounds(ROUNDS), module, [&] { return timeModule(fewer); }), GROWTH_TARGET);

    const double peak = MeasureModule(exceptions, builtInRules, [] { return AddedPeakOf(Apply); });
    table.AddMemory("  added peak heap, against the rules' own bytes", peak, rules * sizeof(SXAR_JOV_RULE),
                    MEMORY_TARGET);
}
