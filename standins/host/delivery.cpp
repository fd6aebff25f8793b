/*
 * Reads a folder of policy files into a Delivery and checks them on the way. The policies come
 * first, because the profile set is checked against the policy numbers that they bring, and the
 * outbreak order and the sample connections follow. Files are opened relative to the current
 * directory, which belongs to the whole process and is put back at the end. Whatever is missing or
 * malformed ends the reading with an exception that names it.
 */
#include "common/file_system.h"
#include "common/text.h"
#include "common/unique_resource.h"
#include "standins/common/files.h"
#include "standins/host/host.h"
#include "standins/policyfiles/policy.h"
#include "standins/policyfiles/profile_set.h"
#include "standins/probe/probe.h"

#include <stdexcept>

namespace host
{

namespace
{

using standin::PackedFile;
using standin::SyntaxError;

constexpr char SAMPLES_FILE[] = "connections.txt";

// Files are then opened by their bare names, so that the folder's own need not fit the ANSI code page.
void EnterFolder(const std::wstring& folder)
{
    if (!SetCurrentDirectoryW(folder.c_str()))
        throw std::runtime_error("cannot open the folder " + standin::Narrow(folder.c_str()));
}

PackedFile Read(const std::string& name)
{
    const auto bytes = standin::ReadWholeFile(name);
    if (!bytes)
        throw std::runtime_error("cannot read " + name);
    return {name, *bytes};
}

// Puts the file and line in front of a syntax error, as in "connections.txt:4: " and then the
// message. Only SyntaxError is translated; other exceptions pass through.
template <class Parser>
auto Parse(const PackedFile& file, Parser parse)
{
    try
    {
        return parse(file.bytes);
    }
    catch (const SyntaxError& error)
    {
        throw std::runtime_error(file.name + ":" + std::to_string(error.line) + ": " + error.message);
    }
}

void AddPolicies(Delivery& delivery)
{
    for (const std::string& name : ListFiles("*.ini").value_or(std::vector<std::string>()))
    {
        // The outbreak order is an .ini file too but no policy, and its name would fail the check
        // for a number.
        if (EqualsNoCase(name, OUTBREAK_ORDER_FILE))
            continue;
        const auto id = standin::PolicyIdOf(name);
        if (!id)
            throw std::runtime_error(name + ": a policy is named by its number, like " + standin::PolicyFileName(1));
        delivery.pack.push_back(Read(name));
        delivery.policyNames[*id] = Parse(delivery.pack.back(), standin::ParsePolicy).name;
    }
    // Also makes sure that AddProfileSet finds a first policy. A folder that could not be listed
    // ends up here as well.
    if (delivery.pack.empty())
        throw std::runtime_error("the folder holds no policy, such as " + standin::PolicyFileName(1));
}

// Without a profile set, every address gets the policy with the lowest number.
void AddProfileSet(Delivery& delivery)
{
    const std::string name = standin::PROFILE_SET_FILE;
    // The map is sorted by number, so its first entry is the lowest: with policies 3 and 7 the
    // made-up profile says "Policy=3".
    const std::string lowest = std::to_string(delivery.policyNames.begin()->first);
    delivery.pack.push_back(PathExists(name) ? Read(name) : PackedFile{name, "[Profile]\nPolicy=" + lowest});
    Parse(delivery.pack.back(), [&](std::string_view text) {
        for (const standin::Profile& profile : standin::ParseProfileSet(text))
        {
            // Thrown inside the parser on purpose, so that Parse can add the file name to the
            // profile's line.
            if (!delivery.policyNames.contains(profile.policyId))
                throw SyntaxError{profile.line, "there is no " + standin::PolicyFileName(profile.policyId)};
        }
    });
}

std::vector<Sample> ParseSamples(std::string_view text)
{
    std::vector<Sample> samples;
    for (const auto& [line, content] : standin::ContentLines(text))
    {
        const auto connection = standin::ParseConnection(std::string(content));
        if (!connection)
            throw SyntaxError{line, "expected a connection such as \"in tcp 198.51.100.7 445\""};
        samples.push_back({std::string(content), *connection});
    }
    return samples;
}

} // namespace

Delivery ReadDelivery(const std::wstring& folder, const std::wstring& examples)
{
    // Runs on every way out, exceptions included.
    const ScopeExit leave([] { SetCurrentDirectoryA(GetHostFolder().c_str()); });
    // Goes back to the delivery's folder each time, since the call before may have ended in the
    // examples. Both paths should be absolute, because a relative one would be resolved against
    // whichever folder is current.
    const auto ownOrExample = [&](const char* name) {
        EnterFolder(folder);
        if (!PathExists(name))
            EnterFolder(examples);
        return Read(name);
    };

    Delivery delivery;
    EnterFolder(folder);
    AddPolicies(delivery);
    AddProfileSet(delivery);
    delivery.outbreakOrder = ownOrExample(OUTBREAK_ORDER_FILE).bytes;
    delivery.samples = Parse(ownOrExample(SAMPLES_FILE), ParseSamples);
    return delivery;
}

} // namespace host
