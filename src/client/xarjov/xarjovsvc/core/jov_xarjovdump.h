// A short plain-text report about the firewall, for support.
#pragma once

class CXarJovDump
{
public:
    virtual ~CXarJovDump() = default;

    // Replaces the file. Failures are only logged.
    void DumpJovConfiguration(const char* path);
};
