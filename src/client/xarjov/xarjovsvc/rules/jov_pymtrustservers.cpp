// The servers whose traffic is not scanned for network viruses.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"

namespace
{

constexpr DWORD SERVER_LIST_BYTES = 1024;

SXAR_JOV_RULE MakePymException(const SXAR_JOV_RULE_IP& source, const SXAR_JOV_RULE_IP& destination)
{
    SXAR_JOV_RULE rule{};
    rule.bActive = 1;
    rule.Type = JOV_RULE_PYM_EXCEPTION;
    rule.Pym = {.SrcIp = source,
                .DstIp = destination,
                .SrcPort = AnyPort(),
                .DstPort = AnyPort(),
                .dwEngineWords = {3, 0, 0, 1, 1, 0, 0, 15}};
    CopyText(rule.Pym.szMessage, "PYMEXP");
    return rule;
}

} // namespace

int CXarJovRuleTable::SetPymTrustServers()
{
    const WinsockScope winsock;
    if (const int error = winsock.GetError())
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetPymTrustServers() fail to start up Winsocket, dwRet = %d", error);
        return error;
    }

    DWORD dwEnableNVTrustList = 0;
    std::string servers;
    int result = jov_GetJovRegValue("EnableNVTrustList", dwEnableNVTrustList);
    if (dwEnableNVTrustList == 1)
        result = jov_GetJovRegValue("PymTrustServer", servers, SERVER_LIST_BYTES);
    if (dwEnableNVTrustList != 1 || result != ERROR_SUCCESS)
    {
        XAR_LOG(
            LOG_WARNING,
            "CXarJovRuleTable::SetPymTrustServers() Fail to get PYM trust servers or it's empty. dwEnableNVTrustList = %d",
            dwEnableNVTrustList);
        return result;
    }

    // The scanner gets each record at once, and the engine gets it again with the set.
    const auto add = [&](SXAR_JOV_RULE rule, const char* side) {
        rule.wIndex = static_cast<uint16_t>(++m_nPymTrustRules);
        m_vecPym.Append(rule.wIndex, rule);
        if (m_instJovRixAdapter && m_instJovRixAdapter->AddPymExceptionRuleEx(&rule) == R_JOV_SUCCESS)
            XAR_LOG(LOG_WARNING, "CXarJovRuleTable::SetPymTrustServers() Successfully added at %s IP", side);
    };
    for (const std::string_view piece : SplitText(servers, ';'))
    {
        const std::string name(piece);
        CXarSockAddrStorage address;
        if (!StringToSockAddr(name.c_str(), &address))
            continue;
        add(MakePymException(OneAddress(address), AnyAddress()), "Src");
        add(MakePymException(AnyAddress(), OneAddress(address)), "Dest");
        XAR_LOG(LOG_WARNING, "CXarJovRuleTable::SetPymTrustServers() add PYM trust servers: %s", name);
    }
    return R_JOV_SUCCESS;
}
