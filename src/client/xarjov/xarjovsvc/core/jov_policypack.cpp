/*
 * Sets the paths of the policy folder and unpacks a waiting pack into it. During the extraction
 * fpkExtract calls back jov_CheckProfile, which decides by file name what may be written. The two
 * share g_bForceOverwrite: a marker file in the pack sets it, and a call with a null name takes it
 * back. jov_GetProfileName has to run before jov_UpdateProfile, which relies on the folder path.
 */
#include "core/jov_policypack.h"

#include "base/jov_policyinfo.h"
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "base/jov_state.h"
#include "common/boundary.h"
#include "common/file_system.h"
#include "common/md5.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"

#include <vector>

namespace
{

constexpr char PACK_FILE[] = "XarJov6.dat";
constexpr char FORCE_OVERWRITE_FILE[] = "ForceOverwrite.dat";
constexpr char PROFILE_SET_FILE[] = "XarJovProfile.dat";
constexpr char POLICY_SET_FILE[] = "KetlJovPolicySet.dat";

constexpr uint32_t MARKS_OF_POLICIES = 2;

// The pack being extracted replaces even the policies that were changed on the client. Under g_ruleBuildLock.
bool g_bForceOverwrite = false;

bool TakeForceOverwriteMark()
{
    // A null name makes the callback hand over the mark and clear it in one step.
    return jov_CheckProfile(nullptr, nullptr, 0, nullptr) != 0;
}

// A name of a file right in the policy folder: no path, no stream, no "..", no device.
bool StaysInPolicyFolder(const char* name)
{
    if (strpbrk(name, "\\/:"))
        return false;
    char folder[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    GetFullPathNameA(g_szJovPath, MAX_PATH, folder, nullptr);
    GetFullPathNameA((std::string(g_szJovPath) + name).c_str(), MAX_PATH, file, nullptr);
    // The folder ends in a backslash, so a sibling whose name merely begins alike does not match.
    // A name of ".." resolves to the parent and fails the first test; an empty one gives the
    // folder itself and fails the second.
    return TextOf(file).starts_with(TextOf(folder)) && TextOf(file) != TextOf(folder);
}

// A policy that the user has changed survives the delivery of a new pack.
bool MayReplacePolicy(const char* fileName)
{
    uint32_t policyId = 0;
    if (const int result = JOVResolvePolicyId(fileName, &policyId))
    {
        XAR_LOG(LOG_FATAL, "jov_CheckProfile(strFileName = %s) fail to resolve policy ID, dwRet = %d", fileName,
                result);
        return false;
    }
    JovPolicyInfo info;
    // A policy that is not there yet cannot have been changed, so it may be written.
    return jov_ReadPolicyInfo(policyId, info) == JOV_ERR_POLICYID_NOTFOUND || info.locallyModified == 0;
}

int ReadModifiedMarks(std::vector<JovModifiedMark>& marks)
{
    uint32_t count = 0;
    // Without a buffer this only asks for the count; the second call fetches the marks.
    int result = JOVGetAllModifiedInformation(g_szJovPath, MARKS_OF_POLICIES, &count, nullptr);
    if (result != 0 || count == 0)
        return result;

    XAR_LOG(LOG_DEBUG, "jov_UpdateProfile() modified policy count = %d", count);
    try
    {
        marks.resize(count);
    }
    catch (const std::exception&)
    {
        XAR_LOG(LOG_FATAL, "jov_UpdateProfile() fail to allocate memory.");
        return result;
    }
    result = JOVGetAllModifiedInformation(g_szJovPath, MARKS_OF_POLICIES, &count, marks.data());
    // Fits the list to what was really delivered: room for 5 and a count of 3 leaves 3, and a
    // count of 7 is cut to 5. After a failure it is empty, so nothing is written back later.
    marks.resize(result == 0 ? std::min<size_t>(count, marks.size()) : 0);
    return result;
}

// The server compares it with that of the pack it would send.
void RecordPackDigest(const std::string& pack)
{
    std::string digest;
    CFileMD5().GetFileMD5(digest, pack);
    jov_SetJovRegValue("LastPackedProfileMD5", REG_SZ, digest.c_str(), static_cast<DWORD>(digest.size() + 1));
}

} // namespace

void jov_GetProfileName()
{
    const std::string folder = jov_ClientPath(JOV_FOLDER_NAME);
    // The trailing backslash is needed, as file names are appended to this path directly.
    CopyText(g_szJovPath, folder + '\\');
    CopyText(g_szProfileSetPath, folder + '\\' + PROFILE_SET_FILE);
    if (!PathExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr))
        XAR_LOG(LOG_FATAL, "jov_GetProfileName() fail to create JOV folder: %s, error = %d", folder, GetLastError());
    XAR_LOG(LOG_DEBUG, "jov_GetProfileName() profile = %s, JOV path = %s", g_szProfileSetPath, g_szJovPath);
}

int jov_UpdateProfile()
{
    const std::lock_guard lock(g_ruleBuildLock);
    const std::string pack = jov_ClientPath(PACK_FILE);
    if (!IsPathWritable(pack))
    {
        // Fetched before logging, which could change the thread's last error.
        const int error = static_cast<int>(GetLastError());
        XAR_LOG(LOG_FATAL, "jov_UpdateProfile() fail to access new profile, dwRet = %d", error);
        return error;
    }

    // Drops a mark left by an earlier run. A failed extraction returns without taking it, and with
    // no modified marks the test at the end does not reach it.
    TakeForceOverwriteMark();
    std::vector<JovModifiedMark> marks;
    // Read before the extraction, which can overwrite files in the same folder.
    const int result = ReadModifiedMarks(marks);
    if (!fpkExtract(pack.c_str(), g_szJovPath, jov_CheckProfile, nullptr))
    {
        XAR_LOG(LOG_FATAL, "jov_UpdateProfile() fail to extract file.");
        return R_JOV_FAILED;
    }

    // The digest needs the file, so it is taken before the pack is deleted.
    if (PathExists(pack))
        RecordPackDigest(pack);
    DeleteFileA(pack.c_str());
    // After a forced overwrite the old marks are not restored, since the policies they described
    // have been replaced.
    if (!marks.empty() && !TakeForceOverwriteMark())
        JOVSetAllModifiedInformation(g_szJovPath, static_cast<uint32_t>(marks.size()), marks.data());
    // This is the result of reading the marks. If it is not 0, the pack has been unpacked all the
    // same.
    return result;
}

uint8_t jov_CheckProfile(const char* strFileName, const char* folder, int phase, void*)
{
    return GuardBoundary(__func__, false, [&] {
        XAR_LOG(LOG_DEBUG, "jov_CheckProfile(strFileName = %s, strFolder = %s, nPhase = %d) bForceOverwrite = %d",
                strFileName, folder, phase, g_bForceOverwrite);
        if (!strFileName)
            return std::exchange(g_bForceOverwrite, false);
        if (EqualsNoCase(strFileName, FORCE_OVERWRITE_FILE))
        {
            // Counts only for files that come later in the pack; those before it were judged
            // without the mark.
            g_bForceOverwrite = true;
            return false;
        }
        // Comes before the force test, so that a forced pack is held to the folder too.
        if (!StaysInPolicyFolder(strFileName))
        {
            XAR_LOG(LOG_FATAL, "jov_CheckProfile(strFileName = %s) is outside the policy folder", strFileName);
            return false;
        }
        // The two set files are let through by name, before MayReplacePolicy tries to resolve a
        // policy ID from the name.
        return g_bForceOverwrite || EqualsNoCase(strFileName, PROFILE_SET_FILE) ||
               EqualsNoCase(strFileName, POLICY_SET_FILE) || MayReplacePolicy(strFileName);
    });
}
