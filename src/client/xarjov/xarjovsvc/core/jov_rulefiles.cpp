#include "core/jov_rulefiles.h"

#include "base/jov_state.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/held_file.h"
#include "companions/xarjovcommon.h"
#include "containment/jov_oppdata.h"
#include "rules/jov_xarjovruletable.h"

namespace
{

// Only the policy library knows which files of the folder hold policies.
std::vector<std::string> PolicyFiles()
{
    const std::string folder = WithTrailingBackslash(g_szJovPath);
    std::vector<std::string> files;
    for (const std::string& name : ListFiles(folder + "*").value_or(std::vector<std::string>()))
    {
        uint32_t policyId = 0;
        if (JOVResolvePolicyId(name.c_str(), &policyId) == 0)
            files.push_back(folder + name);
    }
    return files;
}

} // namespace

bool jov_AreRuleFilesFree()
{
    std::vector<std::string> files = PolicyFiles();
    files.push_back(g_szProfileSetPath);
    files.push_back(jov_OppFilePath());
    std::ranges::copy(CXarJovRuleTable::TrustedZoneFiles(), std::back_inserter(files));

    const auto held = std::ranges::find_if(files, IsFileHeld);
    if (held == files.end())
        return true;
    XAR_LOG(LOG_FATAL, "%s() %s is held by another program", __func__, *held);
    return false;
}
