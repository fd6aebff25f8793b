// usage: StandinHost [--log] EXAMPLES-FOLDER [POLICY-FOLDER]
#include "common/win32.h"
#include "standins/host/host.h"
#include "standins/host/module.h"
#include "standins/logserver/log_server.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>

namespace host
{

namespace
{

using standin::Verdict;

std::optional<standin::LogServer> g_logServer;

// Diagnostic lines that are still on their way belong to the step before.
void PrintHeading(const std::string& text)
{
    if (g_logServer)
        g_logServer->Drain();
    PrintLine();
    PrintLine(text);
}

void ExpectStatus(const Module& module, JovStatus expected)
{
    uint32_t status = 0;
    CALL_EXPORT(module, jovGetServiceStatus, &status);
    if (status != expected)
        throw std::runtime_error("the service status is " + std::to_string(status) + ", not " +
                                 std::to_string(expected));
}

void InstallAndStart(const Module& module, const Delivery& delivery)
{
    ExpectStatus(module, JOV_STATUS_NOT_INSTALLED);
    PutClientFile("XarJov6.dat", standin::Pack(delivery.pack));
    CALL_EXPORT(module, jovInstallService, L"");
    CALL_EXPORT(module, jovStartService);
    ExpectStatus(module, JOV_STATUS_RUNNING);
}

void ShowPolicies(const Module& module, const Delivery& delivery)
{
    uint32_t count = 0;
    CALL_EXPORT(module, jovGetNicCount, &count);
    if (count == 0)
        throw std::runtime_error("the module found no local address");

    std::vector<Row> rows;
    for (uint32_t i = 0; i < count; ++i)
    {
        sockaddr_storage address{};
        uint32_t policyId = 0;
        uint32_t privilege = 0;
        CALL_EXPORT(module, jovGetPolicyId, i, &address, &policyId, &privilege);

        char text[NI_MAXHOST] = "";
        getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST);
        const auto name = delivery.policyNames.find(policyId);
        const bool known = name != delivery.policyNames.end();
        rows.push_back({text, known ? std::to_string(policyId) + " " + name->second : "none: no profile fits"});
    }
    PrintHeading("Installed the drivers and the engine's service, and started with the packed policies:");
    PrintTable({"ADDRESS", "POLICY"}, rows);
}

Row VerdictRow(const Sample& sample, const Verdict& verdict)
{
    return {sample.text, verdict.allowed ? "allowed" : "BLOCKED", ReasonFor(verdict)};
}

void PrintVerdicts(const std::vector<Row>& rows)
{
    PrintTable({"CONNECTION", "VERDICT", "RULE"}, rows);
}

void ShowVerdicts(const std::vector<Sample>& samples)
{
    std::vector<Row> rows;
    for (const Sample& sample : samples)
        rows.push_back(VerdictRow(sample, standin::Connect(sample.connection)));
    PrintHeading("Sample connections (direction, protocol, remote address, destination port):");
    PrintVerdicts(rows);
}

void ShowOutbreak(const Module& module, const Delivery& delivery)
{
    std::vector<Sample> open = delivery.samples;
    std::erase_if(open, [](const Sample& sample) { return !standin::Judge(sample.connection).allowed; });

    PutClientFile(OUTBREAK_ORDER_FILE, delivery.outbreakOrder);
    CALL_EXPORT(module, jovApplyOpp);
    std::vector<standin::EngineRule> rules = standin::ActiveRules();
    std::erase_if(rules, std::not_fn(IsOutbreakRule));
    if (rules.empty())
        throw std::runtime_error(std::string(OUTBREAK_ORDER_FILE) + " put no rule into force");
    PrintHeading("An outbreak order arrives, and its rules go ahead of the policy's:");
    PrintRules(rules);

    std::vector<Row> rows;
    for (const Sample& sample : open)
    {
        if (const Verdict verdict = standin::Judge(sample.connection); !verdict.allowed)
            rows.push_back(VerdictRow(sample, verdict));
    }
    PrintHeading("Connections that it closes:");
    PrintVerdicts(rows);
}

void Run(const Delivery& delivery)
{
    PrintLine("XarJovSvc.dll is the real module. The firewall engine is a stand-in: it judges described");
    PrintLine("connections by the rules that it is given, and filters no packets.");

    SetUpClient();
    PutSamplePrograms(delivery.samples);
    const Module module;
    InstallAndStart(module, delivery);
    ShowPolicies(module, delivery);

    PrintHeading("Active rules; the first that matches decides (\"!\" is every address but):");
    PrintRules(standin::ActiveRules());
    ShowVerdicts(delivery.samples);

    CALL_EXPORT(module, jovFlushLog);
    PrintHeading("The firewall log, read back from its daily file:");
    PrintFirewallLog();

    ShowOutbreak(module, delivery);
    CALL_EXPORT(module, jovStopService);
    ExpectStatus(module, JOV_STATUS_STOPPED);
}

} // namespace

} // namespace host

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);

    std::vector<std::wstring> folders(argv + 1, argv + argc);
    const bool showLog = std::erase(folders, L"--log") != 0;
    try
    {
        if (folders.empty() || folders.size() > 2)
            throw std::runtime_error("usage: StandinHost [--log] EXAMPLES-FOLDER [POLICY-FOLDER]");
        if (showLog)
            host::g_logServer.emplace(host::PrintDiagnostic);
        const ScopeExit endLog([] { host::g_logServer.reset(); });

        host::Run(host::ReadDelivery(folders.back(), folders.front()));
        host::PrintHeading("Stopped.");
        return EXIT_SUCCESS;
    }
    catch (const std::exception& error)
    {
        fprintf(stderr, "error: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
