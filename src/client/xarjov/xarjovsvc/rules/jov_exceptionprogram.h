// The program to which an exception of a policy is limited.
#pragma once

#include "engine/jov_rulerecords.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Lives as long as one rule table. It reads the hash switch, a drive and a digest once, however many exceptions
// and addresses share them.
class CXarJovProgramResolver
{
public:
    // Limits the rule to the program that the policy's setting names, if it names one.
    // Unless the result is 0, the exception must give no rule.
    int LimitToProgram(SXAR_JOV_RULE_ACCESS& access, const wchar_t* setting, uint32_t kind);

private:
    struct Digest
    {
        int result;
        std::string text;
    };

    bool IsOnLocalDisk(const wchar_t* path);
    bool IsHashMatchEnabled();
    bool SetHash(SXAR_JOV_RULE_ACCESS& access, const wchar_t* path);

    std::optional<bool> m_bHashMatch;
    std::map<std::wstring, UINT> m_driveTypes;
    std::map<std::wstring, Digest> m_digests;
};

// The application settings of exceptions that could not be resolved in the last application.
// Safe beside a running one.
std::vector<std::wstring> jov_CopyUnresolvedApfReg();
void jov_ClearUnresolvedApfReg();
