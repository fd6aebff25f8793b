// Who is logged on. Profiles that are bound to a user apply only while that user is the only one.
#pragma once

#include <cstdint>
#include <string>

// A name of this size or more is never stored, and no more than this is ever read of one.
inline constexpr uint32_t MAX_USER_NAME_BYTES = 514;

// 0, or the result of the application that the logon called for.
int jov_LogonUser(const wchar_t* userName, uint32_t sizeInBytes);
void jov_Logoff();

// Empty when nobody, or more than one user, is logged on.
std::wstring jov_GetLogonUserName();
