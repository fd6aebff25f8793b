// The client in which the benchmarks run.
#pragma once

#include "common/locks.h"
#include "common/unique_resource.h"
#include "standins/policyfiles/policy.h"

inline constexpr const char* LOCAL_ADDRESSES[] = {"192.0.2.10", "192.0.2.11", "192.0.2.12", "192.0.2.13"};
inline constexpr uint32_t POLICY_ID = 1;

// The started service on those addresses, with the diagnostic filter on at threshold 0 and no log server.
class RunningService : CNonCopyable
{
public:
    RunningService();
    ~RunningService() override;

private:
    UniqueHandle m_levelMapping;
};

// Replaces the policy that every address gets. It is not applied.
void PutPolicy(const standin::Policy& policy);

// A different address of the range for benchmarks, 198.18.0.0/15, for each number that fits it.
std::string RemoteAddress(int number);
