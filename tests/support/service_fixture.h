// Fixtures for tests of the service, which is linked into the test program.
#pragma once

#include "jov_xarjovsvc.h"
#include "tests/support/firewall_test.h"

// The module is initialised, on a clean client. Nothing is installed or started.
class ServiceTest : public ClientTest
{
protected:
    ServiceTest();
    ~ServiceTest() override;
};

// The same with an engine that seems installed and running. A program's first start installs the drivers.
class InstalledServiceTest : public ServiceTest
{
protected:
    InstalledServiceTest();

    // Delivers that one policy for all addresses (see DeliverPolicy) and starts the service.
    void StartWith(const std::string& settings, const std::vector<std::string>& exceptions = {});
};
