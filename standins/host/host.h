// The stand-in service host: it plays the client around the real XarJovSvc.dll, and shows what the module did.
// Whatever goes wrong is thrown as a std::runtime_error whose text is meant for the user.
#pragma once

#include "standins/engine/engine_control.h"
#include "standins/policyfiles/pack.h"

#include <map>
#include <string>
#include <vector>

namespace host
{

struct Sample
{
    std::string text;
    standin::Connection connection;
};

// What the management server would send, and the connections to try it with.
struct Delivery
{
    std::vector<standin::PackedFile> pack;
    std::map<uint32_t, std::string> policyNames;
    std::string outbreakOrder;
    std::vector<Sample> samples;
};

inline constexpr char OUTBREAK_ORDER_FILE[] = "YxOpp.ini";

// Checks every file. The order and the samples come from `examples` when `folder` has none.
Delivery ReadDelivery(const std::wstring& folder, const std::wstring& examples);

// Writes what the rest of the client would have left in the registry and the client folder.
void SetUpClient();
void PutClientFile(const std::string& name, const std::string& bytes);
void PutSamplePrograms(const std::vector<Sample>& samples); // those that the machine does not have

// Lines do not mix, whichever thread prints them.
using Row = std::vector<std::string>;
void PrintLine(const std::string& line = {});
void PrintTable(const Row& headings, const std::vector<Row>& rows);
void PrintDiagnostic(const std::wstring& message);

bool IsOutbreakRule(const standin::EngineRule& rule);
void PrintRules(const std::vector<standin::EngineRule>& rules);
std::string ReasonFor(const standin::Verdict& verdict);

// Reads the daily files back.
void PrintFirewallLog();

} // namespace host
