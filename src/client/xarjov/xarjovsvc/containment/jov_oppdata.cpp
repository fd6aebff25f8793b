#include "containment/jov_oppdata.h"

#include "base/jov_result.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "rules/jov_rulebuilding.h"

namespace
{

constexpr char OPP_FILE[] = "YxOpp.ini";
constexpr char OPP_SECTION[] = "DASK_PRODUCT_QUORVEL_ZR";
constexpr size_t MAX_TEXT_LENGTH = 1023;

class OppFile
{
public:
    const std::string& Path() const { return m_path; }

    int Number(const char* key) const
    {
        return static_cast<int>(GetPrivateProfileIntA(OPP_SECTION, key, 0, m_path.c_str()));
    }

    std::string Text(const std::string& key) const
    {
        char text[MAX_TEXT_LENGTH + 1] = {};
        GetPrivateProfileStringA(OPP_SECTION, key.c_str(), "", text, sizeof text, m_path.c_str());
        return text;
    }

    std::string Text(const char* word, int entry) const { return Text(FormatText("%s%d", word, entry)); }

    bool IsEnabled() const { return Number("Enable") != 0; }
    bool IsPortBlockDisabled() const { return EqualsNoCase(Text("BlockAllPorts"), "Disable"); }
    bool BlocksAllPorts() const { return EqualsNoCase(Text("BlockAllPorts"), "true"); }
    int CountEntries() const { return Number("TotalBlockPortNumber"); }

private:
    std::string m_path = jov_OppFilePath();
};

JovDirection MakOppDir(std::string_view text)
{
    static constexpr Keyword<JovDirection> directions[] = {
        {"SD_Incoming", JOV_DIRECTION_IN}, {"SD_Outgoing", JOV_DIRECTION_OUT}, {"SD_Both", JOV_DIRECTION_BOTH}};
    return ValueOfKeyword(directions, text).value_or(JOV_DIRECTION_NONE);
}

// The names may stand anywhere in the text, with any separator.
uint8_t MakeOppProtocol(std::string_view text)
{
    static constexpr Keyword<JovOppProtocol> protocols[] = {
        {"TCP", JOV_OPP_TCP}, {"UDP", JOV_OPP_UDP}, {"ICMP", JOV_OPP_ICMP}};
    const std::string upper = ToUpper(text);
    uint8_t bits = 0;
    for (const auto& [word, bit] : protocols)
    {
        if (upper.find(word) != std::string::npos)
            bits |= bit;
    }
    return bits;
}

// Cuts the text at commas. A piece without a port is left out, since the engine would read it as all ports.
std::vector<std::string> SplitPortText(std::string_view text)
{
    // A text that fills its buffer may have lost the end of its last number.
    if (text.size() == MAX_TEXT_LENGTH)
        text = WholePortsWithin(text, MAX_TEXT_LENGTH - 1);

    std::vector<std::string> pieces;
    while (!text.empty())
    {
        const std::string_view piece = WholePortsWithin(text);
        if (piece.find_first_of("0123456789") != std::string_view::npos)
            pieces.emplace_back(piece);
        else
            XAR_LOG(LOG_FATAL, "%s - Invalid port list.", "CXarJovOpp::EnableOpp");
        const size_t comma = text.find(',', piece.size());
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return pieces;
}

void ReadPortLists(const OppFile& file, SXAR_JOV_OPP_PORTBLOCK& order)
{
    for (int entry = 1; entry <= std::min(order.nNumOfPortList, MAX_OPP_RULES); ++entry)
    {
        order.portLists.push_back({MakOppDir(file.Text("BlockPortDirection", entry)),
                                   MakeOppProtocol(file.Text("BlockPortProtocol", entry)),
                                   SplitPortText(file.Text("BlockPortNumber", entry))});
    }
}

} // namespace

int MakeOppData(SXAR_JOV_OPP_PORTBLOCK& order)
{
    const OppFile file;
    if (!PathExists(file.Path()))
    {
        XAR_LOG(LOG_FATAL, "CXarJovOpp::MakeOppData(...) access denied to %s, err = %d", file.Path(), GetLastError());
        return R_JOV_FAILED;
    }
    if (!file.IsEnabled())
    {
        XAR_LOG(LOG_ERROR, "CXarJovOpp::MakeOppData(...) OPP is disabled.");
        return R_JOV_SUCCESS;
    }
    if (file.IsPortBlockDisabled())
    {
        XAR_LOG(LOG_ERROR, "CXarJovOpp::MakeOppData(...) OPP block port is disabled.");
        return R_JOV_SUCCESS;
    }

    order.bEnable = true;
    order.bBlockAll = file.BlocksAllPorts();
    if (order.bBlockAll)
        order.blockAllDirection = MakOppDir(file.Text("BlockAllPortDirection"));
    order.bBlockTrustPort = EqualsNoCase(file.Text("BlockTrustPort"), "true");
    order.nNumOfPortList = file.CountEntries();
    if (order.nNumOfPortList < 1)
    {
        XAR_LOG(LOG_DEBUG, "CXarJovOpp::MakeOppData(...) Total block port is 0");
        return R_JOV_SUCCESS;
    }

    ReadPortLists(file, order);
    XAR_LOG(LOG_DEBUG,
            "CXarJovOpp::MakeOppData(...) bBlockAll = %d (direction %d), bBlockTrustPort = %d, nNumOfPortList = %d",
            order.bBlockAll, order.blockAllDirection, order.bBlockTrustPort, order.nNumOfPortList);
    return R_JOV_SUCCESS;
}

std::string jov_OppFilePath()
{
    return jov_ClientPath(OPP_FILE);
}

bool jov_IsEnableOppPortBlock()
{
    const OppFile file;
    XAR_LOG(LOG_DEBUG, "jov_IsEnableOppPortBlock() OPP configuration file = %s", file.Path());
    if (!PathExists(file.Path()))
    {
        XAR_LOG(LOG_FATAL,
                "jov_IsEnableOppPortBlock() OPP configuration file (%s) is access denied or isn't exist, err = %d",
                file.Path(), GetLastError());
        return false;
    }
    if (!file.IsEnabled())
    {
        XAR_LOG(LOG_ERROR, "jov_IsEnableOppPortBlock() OPP is disabled.");
        return false;
    }
    if (file.IsPortBlockDisabled())
    {
        XAR_LOG(LOG_ERROR, "jov_IsEnableOppPortBlock() OPP block port is disabled.");
        return false;
    }
    if (file.BlocksAllPorts())
    {
        XAR_LOG(LOG_ERROR, "jov_IsEnableOppPortBlock() OPP block all of ports");
        return true;
    }
    const int entries = file.CountEntries();
    XAR_LOG(LOG_ERROR, "jov_IsEnableOppPortBlock() TotalBlockPortNumber = %d", entries);
    return entries > 0;
}
