// Short ways to give the client policies, and to ask the stand-in engine what became of them.
//
//   PutPolicy(1, "Level=high", {"Name=Web; Action=allow; Direction=in; Protocol=tcp; Ports=80,443"});
//   PutProfiles({"Policy=2; User=alice", "Policy=1"});
//   EXPECT_TRUE(Allows("in tcp 198.51.100.7 443"));
//
// The keys are those of standins/policyfiles/policy.h and profile_set.h, with "; " in place of line ends.
// A text that the stand-in would refuse fails the test.
//
// A driver file's version, for JOVGetDriverVersion, is its text: PutFile("YXLWF.sys", "1.2.3").
#pragma once

#include "standins/engine/engine_control.h"
#include "standins/policyfiles/pack.h"
#include "standins/policyfiles/policy.h"
#include "tests/support/client_test.h"

standin::PackedFile PolicyFile(uint32_t policyId, const std::string& settings,
                               const std::vector<std::string>& exceptions = {});
standin::PackedFile ProfileSetFile(const std::vector<std::string>& profiles);

// Straight into the JOV folder, as if they had been unpacked.
void PutPolicy(uint32_t policyId, const std::string& settings, const std::vector<std::string>& exceptions = {});
void PutProfiles(const std::vector<std::string>& profiles);
standin::Policy GetPolicy(uint32_t policyId);

// As XarJov6.dat. DeliverPolicy packs policy 1 with a profile set that gives it to every address.
void DeliverPack(const std::vector<standin::PackedFile>& files);
void DeliverPolicy(const std::string& settings, const std::vector<std::string>& exceptions = {});

// The files of a pack in the client folder.
std::vector<standin::PackedFile> UnpackFile(const std::string& relativePath);

// Connections are written as standin::ParseConnection reads them: "out udp 2001:db8::7 53 program=C:\x.exe".
standin::Connection ConnectionOf(const std::string& text);
testing::AssertionResult Allows(const std::string& connection);
testing::AssertionResult Blocks(const std::string& connection);
int DecidingRule(const std::string& connection); // its index; 0 when no rule matches

// The same as Allows, and the engine reports the connection as its rule and the event mask say.
bool Connect(const std::string& connection);

// EngineRule::Text and the indexes of the rules of one set, or with 0 of all active sets.
std::vector<std::string> RuleTexts(uint16_t set = 0);
std::vector<int> RuleIndexes(uint16_t set = 0);
