#include "tests/support/firewall_test.h"

#include "standins/policyfiles/profile_set.h"

namespace
{

std::string Section(const char* name, std::string keys)
{
    for (size_t at; (at = keys.find("; ")) != keys.npos;)
        keys.replace(at, 2, "\n");
    return "[" + (name + ("]\n" + keys + "\n"));
}

template <class Parser>
auto ParseOrFail(Parser parse, const standin::PackedFile& file) -> decltype(parse(file.bytes))
{
    try
    {
        return parse(file.bytes);
    }
    catch (const standin::SyntaxError& error)
    {
        ADD_FAILURE() << file.name << ":" << error.line << ": " << error.message;
        return {};
    }
}

void PutUnpacked(const standin::PackedFile& file)
{
    PutFile("JOV\\" + file.name, file.bytes);
}

testing::AssertionResult HasVerdict(const std::string& connection, bool allowed)
{
    const standin::Verdict verdict = standin::Judge(ConnectionOf(connection));
    const char* otherwise = standin::GetEngineSwitches().filtering ? "no rule matches" : "filtering is off";
    return testing::AssertionResult(verdict.allowed == allowed)
           << connection << ": " << (verdict.rule ? verdict.rule->Text() : otherwise);
}

std::vector<standin::EngineRule> RulesOfSetOrAll(uint16_t set)
{
    return set != 0 ? standin::RulesOf(set) : standin::ActiveRules();
}

} // namespace

standin::PackedFile PolicyFile(uint32_t policyId, const std::string& settings,
                               const std::vector<std::string>& exceptions)
{
    standin::PackedFile file{standin::PolicyFileName(policyId), Section("Policy", settings)};
    for (const std::string& exception : exceptions)
        file.bytes += Section("Exception", exception);
    ParseOrFail(standin::ParsePolicy, file);
    return file;
}

standin::PackedFile ProfileSetFile(const std::vector<std::string>& profiles)
{
    standin::PackedFile file{standin::PROFILE_SET_FILE};
    for (const std::string& profile : profiles)
        file.bytes += Section("Profile", profile);
    ParseOrFail(standin::ParseProfileSet, file);
    return file;
}

void PutPolicy(uint32_t policyId, const std::string& settings, const std::vector<std::string>& exceptions)
{
    PutUnpacked(PolicyFile(policyId, settings, exceptions));
}

void PutProfiles(const std::vector<std::string>& profiles)
{
    PutUnpacked(ProfileSetFile(profiles));
}

standin::Policy GetPolicy(uint32_t policyId)
{
    const std::string name = standin::PolicyFileName(policyId);
    return ParseOrFail(standin::ParsePolicy, {name, GetFile("JOV\\" + name)});
}

void DeliverPack(const std::vector<standin::PackedFile>& files)
{
    PutFile("XarJov6.dat", standin::Pack(files));
}

void DeliverPolicy(const std::string& settings, const std::vector<std::string>& exceptions)
{
    DeliverPack({ProfileSetFile({"Policy=1"}), PolicyFile(1, settings, exceptions)});
}

std::vector<standin::PackedFile> UnpackFile(const std::string& relativePath)
{
    const auto files = standin::Unpack(GetFile(relativePath));
    EXPECT_TRUE(files) << relativePath << " is no pack";
    return files.value_or(std::vector<standin::PackedFile>());
}

standin::Connection ConnectionOf(const std::string& text)
{
    const auto connection = standin::ParseConnection(text);
    EXPECT_TRUE(connection) << "not a connection: " << text;
    return connection.value_or(standin::Connection());
}

testing::AssertionResult Allows(const std::string& connection)
{
    return HasVerdict(connection, true);
}

testing::AssertionResult Blocks(const std::string& connection)
{
    return HasVerdict(connection, false);
}

int DecidingRule(const std::string& connection)
{
    const standin::Verdict verdict = standin::Judge(ConnectionOf(connection));
    return verdict.rule ? verdict.rule->index : 0;
}

bool Connect(const std::string& connection)
{
    return standin::Connect(ConnectionOf(connection)).allowed;
}

std::vector<std::string> RuleTexts(uint16_t set)
{
    std::vector<std::string> texts;
    for (const standin::EngineRule& rule : RulesOfSetOrAll(set))
        texts.push_back(rule.Text());
    return texts;
}

std::vector<int> RuleIndexes(uint16_t set)
{
    std::vector<int> indexes;
    for (const standin::EngineRule& rule : RulesOfSetOrAll(set))
        indexes.push_back(rule.index);
    return indexes;
}
