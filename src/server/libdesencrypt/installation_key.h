// The key that is this installation's own, made from the time at which the client first ran.
#pragma once

#include <string>

class InstallationKey
{
public:
    // Reads InstallDateTime, and records it when it is missing.
    InstallationKey();

    // The SHA-1 digest of that time as 40 upper-case digits. Empty when there is no time.
    std::string Text() const;

private:
    std::string m_installDateTime;
};
