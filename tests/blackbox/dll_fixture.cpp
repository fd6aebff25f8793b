#include "tests/blackbox/dll_fixture.h"

#include <ctime>

namespace
{

struct BlockHeader
{
    uint32_t policyId;
    uint16_t level;
    uint16_t unused = 0;
};

struct BlockException
{
    uint16_t unused;
    wchar_t name[128];
    uint16_t action = 2;     // allow
    uint16_t directions = 1; // inbound
    uint16_t portCount = 1;
    uint16_t portType = 3; // a list
    uint16_t protocol = 2; // TCP
    uint16_t ports[32];
    uint16_t addressType = 2; // one IPv4 address
    wchar_t address1[65];
    wchar_t address2[66];
    uint32_t applicationKind;
    wchar_t application[260];
    uint16_t prefixLength;
    uint16_t padding;
};
static_assert(sizeof(BlockHeader) == 8 && sizeof(BlockException) == 1124);

} // namespace

Dll::Dll() : m_library(LoadLibraryA(ClientPath(DLL_FILE).c_str()))
{
    if (!m_library)
        throw std::runtime_error("cannot load the module: error " + std::to_string(GetLastError()));
#define BIND_SLOT(name)                                                                                                \
    if (!FindExport(Handle(), #name, name))                                                                            \
        throw std::runtime_error("the module does not export " #name);
    JOV_EXPORTS(BIND_SLOT)
#undef BIND_SLOT
}

Dll::~Dll()
{
    dllFinalize();
}

RegisteredClientTest::RegisteredClientTest()
{
    SetString(REG_CLIENT_KEY, "Application Path", ClientPath());
    SetString(REG_CLIENT_KEY, "IP", standin::LOCAL_IPV4);
    SetString(REG_CLIENT_KEY, "Server", "server.example");
    SetDword(REG_CLIENT_KEY, "ServerPort", 8080);
    SetDword(REG_CLIENT_KEY, "LocalServerPort", 21112);
    SetDword(REG_JOV_KEY, "AllowConfigJOV", 0);
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    SetDword(REG_MISC_KEY, "IsLocked", 1);
    PutFile("yxf100.ptn", "the first pattern");
}

void DllTest::Start() const
{
    standin::PretendEngineRunning();
    EXPECT_EQ(dll.dllInitialize(), JOV_OK);
    EXPECT_EQ(dll.jovStartService(), JOV_OK);
}

size_t CountNotices(Notice code)
{
    return standin::SentCommands(code).size();
}

void ChangeAddresses(const std::vector<std::string>& addresses)
{
    standin::SetAdapters({{addresses}});
    SettleEngineNotices();
}

// The adapter-change thread does the work of every notice in turn, and that of this one last.
// The engine tells only a module that listens. The module listens from the first application that switches
// filtering on, so not yet after a start that applied nothing, nor while the end of an outbreak order that
// no policy needs has switched filtering off. The change waits until it does.
void SettleEngineNotices()
{
    const size_t before = CountNotices(ADAPTERS_CHANGED);
    std::optional<int> raised;
    EXPECT_TRUE(Eventually([&] { return (raised = standin::RaiseAdapterChange()).has_value(); }))
        << "the module does not listen for adapter changes";
    ASSERT_EQ(raised, 0);
    EXPECT_TRUE(Eventually([&] { return CountNotices(ADAPTERS_CHANGED) > before; }));
}

std::string PolicyBlockHeader(uint32_t policyId, SecurityLevel level)
{
    return ToBytes(BlockHeader{policyId, level});
}

std::string BlockExceptionAllowing(const std::wstring& remote, uint16_t inboundTcpPort)
{
    BlockException exception{.ports = {inboundTcpPort}};
    wcscpy(exception.name, L"Pushed");
    remote.copy(exception.address1, std::size(exception.address1));
    return ToBytes(exception);
}

std::string OutbreakOrder(bool enable, const std::string& inboundTcpPorts)
{
    return "[DASK_PRODUCT_QUORVEL_ZR]\r\nEnable=" + std::to_string(enable) +
           "\r\nBlockAllPorts=false\r\nTotalBlockPortNumber=1\r\nBlockPortDirection1=SD_Incoming\r\n"
           "BlockPortProtocol1=TCP\r\nBlockPortNumber1=" +
           inboundTcpPorts + "\r\n";
}

std::string QuarantineListAllowing(const std::string& remote, uint16_t inboundTcpPort)
{
    return "<RULE><DIRECTION>INBOUND</DIRECTION><IP>" + remote + "</IP><PORTTYPE>LIST</PORTTYPE><PORTS>" +
           std::to_string(inboundTcpPort) + "</PORTS><PROTOCOL>TCP</PROTOCOL></RULE>";
}

void OrderQuarantine(bool isolate, const std::string& protectedList)
{
    SetString(REG_MISC_KEY, "cnqPublish", protectedList);
    SetDword(REG_MISC_KEY, "cnqIssue", isolate);
}

std::string TodaysLogFile()
{
    const __time64_t now = _time64(nullptr);
    char name[MAX_PATH];
    strftime(name, sizeof name, "JOV\\JovLog_%Y%m%d.dat", _localtime64(&now));
    return name;
}

void WaitForNextSecond()
{
    const __time64_t start = _time64(nullptr);
    EXPECT_TRUE(Eventually([&] { return _time64(nullptr) > start; }));
}
