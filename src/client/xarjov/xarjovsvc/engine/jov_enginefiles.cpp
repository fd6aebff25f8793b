// Moves and clears away the engine's files: delivered components, old patterns and stored rules.
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

void DeleteRuleFile(const std::string& name)
{
    const std::string path = jov_ClientPath(name);
    const BOOL bDeleted = DeleteFileA(path.c_str());
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]DeleteRuleFiles() delete file=[%s]. Return Code=%d", path, bDeleted);
}

} // namespace

void CXarJovRixAdapter::MoveAllFiles(const char* source, const char* destination, bool bReplace)
{
    if (!source)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::MoveAllFiles(...) with invalid parameter.");
        return;
    }

    const std::string sourceFolder = WithTrailingBackslash(source);
    const auto names = ListFiles(sourceFolder + "*.*");
    if (!names)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::MoveAllFiles(...) fail to find file, error = %d", GetLastError());
        return;
    }

    for (const std::string& name : *names)
    {
        const std::string from = sourceFolder + name;
        if (!destination)
        {
            DeleteFileA(from.c_str());
            continue;
        }

        const std::string to = WithTrailingBackslash(destination) + name;
        if (jov_MoveFile(from.c_str(), to.c_str(), bReplace))
            continue;
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::MoveAllFiles(...) fail to move file, src = %s, dst = %s, error = %d",
                from, to, GetLastError());
        if (!bReplace)
            DeleteFileA(from.c_str());
    }
}

void CXarJovRixAdapter::DeleteAllPattern(const std::string& folder, uint32_t keepFrom)
{
    const std::string prefix = "yxf";
    const auto names = ListFilesByLongName(folder, prefix + "*.ptn");
    if (!names)
    {
        XAR_LOG(LOG_INFO, "CXarJovRixAdapter::DeleteAllPattern(...), can't find any firewall pattern in %s", folder);
        return;
    }

    for (const std::string& name : *names)
    {
        const std::string path = folder + name;
        if (strtoul(name.c_str() + prefix.size(), nullptr, 10) >= keepFrom)
        {
            XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::DeleteAllPattern(...) reserves firewall pattern file : %s", path);
            continue;
        }
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::DeleteAllPattern(...) deletes firewall pattern file : %s", path);
        DeleteFileA(path.c_str());
    }
}

// So that the engine starts without rules of an earlier run.
void CXarJovRixAdapter::DeleteRuleFiles()
{
    DeleteRuleFile("YxRulMas.dat");
    DeleteRuleFile("YxRulMac.dat");

    const auto names = ListFilesByLongName(jov_ClientPath(""), "YxRl????.dat");
    if (!names)
    {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]DeleteRuleFiles() Cannot find any rule file. ");
        return;
    }
    for (const std::string& name : *names)
        DeleteRuleFile(name);
}
