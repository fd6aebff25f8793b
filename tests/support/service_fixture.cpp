#include "tests/support/service_fixture.h"

ServiceTest::ServiceTest()
{
    EXPECT_EQ(dllInitialize(), JOV_OK);
}

ServiceTest::~ServiceTest()
{
    dllFinalize();
}

InstalledServiceTest::InstalledServiceTest()
{
    standin::PretendEngineRunning();
}

void InstalledServiceTest::StartWith(const std::string& settings, const std::vector<std::string>& exceptions)
{
    DeliverPolicy(settings, exceptions);
    EXPECT_EQ(jovStartService(), JOV_OK);
}
