// The pack in which the management server delivers the policies, and the folder they are unpacked to.
#pragma once

#include <cstdint>

// Sets g_szJovPath and g_szProfileSetPath, and creates the policy folder.
void jov_GetProfileName();

// Unpacks and deletes a waiting pack. Without one the result is ERROR_FILE_NOT_FOUND.
int jov_UpdateProfile();

// The extraction callback: 1 extracts the file, 0 skips it.
// Without a name it answers with the force-overwrite mark, and clears it.
uint8_t jov_CheckProfile(const char* strFileName, const char* folder, int phase, void* parameter);
