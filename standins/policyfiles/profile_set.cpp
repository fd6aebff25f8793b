#include "standins/policyfiles/profile_set.h"

#include "common/text.h"
#include "companions/xarjovcommon.h"

namespace standin
{

namespace
{

constexpr Word STATUSES[] = {{"zero", JOV_CLIENT_STATUS_ZERO}, {"nonzero", JOV_CLIENT_STATUS_NONZERO}};
constexpr Word LOCATIONS[] = {{"in", JOV_LOCATION_IN_OFFICE}, {"out", JOV_LOCATION_OUT_OF_OFFICE}};

std::optional<AddressRange> ReadRange(const IniEntry* entry)
{
    const auto range = entry ? AddressRange::Parse(entry->value) : std::nullopt;
    if (entry && !range)
        entry->Refuse("an address, first-last or address/length");
    return range;
}

Profile ReadProfile(IniSection& section)
{
    Profile profile{.line = section.line,
                    .addresses = ReadRange(section.Take("Address")),
                    .gateways = ReadRange(section.Take("Gateway"))};
    section.Take("Name"); // for the reader of the file only
    section.ReadNumber("Policy", profile.policyId);
    section.ReadWord("Privilege", profile.privilege, SWITCH_WORDS);
    section.ReadText("User", profile.user);
    section.ReadText("Domain", profile.domain);
    section.ReadText("Client", profile.client);
    section.ReadText("Adapter", profile.adapter);
    section.ReadNumber("Platform", profile.platform);
    section.ReadWord("Status", profile.status, STATUSES);
    section.ReadWord("Location", profile.location, LOCATIONS);
    section.RefuseUnknownKeys();
    if (!section.Take("Policy"))
        throw SyntaxError{section.line, "the profile names no Policy"};
    return profile;
}

} // namespace

std::vector<Profile> ParseProfileSet(std::string_view text)
{
    std::vector<Profile> profiles;
    for (IniSection& section : ParseIni(text))
    {
        if (!EqualsNoCase(section.name, "Profile"))
            throw SyntaxError{section.line, "expected [Profile], not [" + std::string(section.name) + "]"};
        profiles.push_back(ReadProfile(section));
    }
    return profiles;
}

} // namespace standin
