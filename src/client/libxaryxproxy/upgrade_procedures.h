// The steps that bring the web proxy's configuration up from an older release.
// `folder` is its install folder, with a trailing backslash.
#pragma once

#include <array>
#include <string>

bool UpgradeProcedure_KETL7X_to_KETL80(const std::wstring& folder);
bool UpgradeProcedure_KETL80_to_KETLCommon90(const std::wstring& folder);
bool UpgradeProcedure_ZOBRA50B1_to_ZOBRA50B2(const std::wstring& folder);
bool UpgradeProcedure_AlwaysExecute(const std::wstring& folder);

// What in the registry shows that a step has been taken.
struct UpgradeCheckpoint
{
    const wchar_t* keyPath; // with its root
    const wchar_t* valueName = L"";
};

struct UpgradeProcedure
{
    const wchar_t* label;
    UpgradeCheckpoint checkpoint;
    bool bEnabled;
    bool (*run)(const std::wstring& folder);
};

// Oldest first, for the client's installer to walk.
extern const std::array<UpgradeProcedure, 4> UPGRADE_PROCEDURES;
