// Network quarantine: the isolation library cuts the machine off from all but the hosts named here.
#include "client/libstdmisutils/smu_issuercheckedload.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/mbwc.h"
#include "companions/libdrossel.h"
#include "containment/jov_connectioncut.h"
#include "containment/jov_quarantineports.h"
#include "containment/jov_xarjovopp.h"
#include "network/jov_serveraddresses.h"
#include "rules/jov_quarantinelist.h"

namespace
{

constexpr char FUNCTION[] = "CXarJovOpp::EnableNetworkQuarantine";

constexpr char LIBRARY_FILE[] = "libDrossel.dll";
constexpr char DUMP_FILE[] = "temp\\DumpedFilterParams.txt";
constexpr wchar_t MODULE_NAME[] = L"***YX-NetworkIsolationModule***";

struct DrosselApi
{
#define DECLARE_SLOT(name, parameters) int(*name) parameters = nullptr;
    DROSSEL_ENTRY_POINTS(DECLARE_SLOT)
#undef DECLARE_SLOT

    bool Bind(HMODULE library)
    {
#define BIND_SLOT(name, parameters) FindExport(library, #name, name)&&
        return DROSSEL_ENTRY_POINTS(BIND_SLOT) true;
#undef BIND_SLOT
    }
};

// A context whose clean-up failed. Its library stays loaded until a later try succeeds, and for good when none
// does: it may still have threads or filters of its own that run its code. Not an owner, so that the list's
// destructor frees nothing while the module is being unloaded.
struct PendingCleanUp
{
    HMODULE library;
    decltype(DrosselApi::Deinit) deinit;
    DrosselContext context;
};

CXarJovLock g_cleanUpLock;
std::vector<PendingCleanUp> g_pendingCleanUps; // guarded by g_cleanUpLock

void RetryCleanUps()
{
    const std::lock_guard lock(g_cleanUpLock);
    std::vector<PendingCleanUp> failed;
    for (PendingCleanUp& pending : g_pendingCleanUps)
    {
        const int result = pending.deinit(&pending.context);
        XAR_LOG(LOG_I, "%s - [NI Module][Deinit again][%d]", FUNCTION, result);
        if (result != 0)
            failed.push_back(pending);
        else
            FreeLibrary(pending.library);
    }
    g_pendingCleanUps = std::move(failed);
}

JovL4Proto IcmpOf(const CXarSockAddrStorage& address)
{
    return address.IsIPv6() ? JOV_L4_ICMPV6 : JOV_L4_ICMP;
}

// The library and one context of it, for one order. Results are those of EnableNetworkQuarantine.
class Isolation
{
public:
    int Open(const std::string& libraryPath);
    int Isolate();
    int Lift();
    int Close();

private:
    bool AddRegisteredExceptions();
    void AddRegisteredException(const QuarantineException& entry);
    void AddBuiltInExceptions();
    void AllowHost(const CXarSockAddrStorage& host);
    int Allow(const std::string& text, const CXarSockAddrStorage& address, const std::vector<uint16_t>& ports,
              JovL4Proto protocol, DrosselDirection direction);
    void LogFilterCount();

    UniqueModule m_library;
    DrosselApi m_api;
    DrosselContext m_context = nullptr;
};

int Isolation::Open(const std::string& libraryPath)
{
    m_library.Reset(LoadLibraryExWithIssuerCheckA(MAKER_NAME, libraryPath.c_str(), nullptr, 0));
    if (!m_library)
    {
        XAR_LOG(LOG_E, "%s - [NI Module][LoadModule][LoadLibraryExWithIssuerCheckA()][Failed]", FUNCTION);
        return static_cast<int>(GetLastError());
    }
    if (!m_api.Bind(m_library.Get()))
    {
        XAR_LOG(LOG_E, "%s - [NI Module][LoadModule][Get function pointer][Failed]", FUNCTION);
        return ERROR_INVALID_HANDLE;
    }
    XAR_LOG(LOG_I, "%s - [NI Module][LoadModule][Complete]", FUNCTION);

    const std::string dumpFile = jov_ClientPath(DUMP_FILE);
    XAR_LOG(LOG_I, "%s - [NI Module][Dump file][%s]", FUNCTION, dumpFile);
    const int result = m_api.Init(&m_context, MBWC::MBToWCString(dumpFile.c_str()).c_str(), MODULE_NAME, 0);
    if (result != 0)
        XAR_LOG(LOG_E, "%s - [NI Module][Init][Error][%d]", FUNCTION, result);
    return result;
}

int Isolation::Isolate()
{
    if (!AddRegisteredExceptions())
    {
        m_api.Deinit(&m_context);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    AddBuiltInExceptions();

    LogFilterCount();
    int permitFilters = 0;
    int blockFilters = 0;
    const int result = m_api.Block(m_context, &permitFilters, &blockFilters);
    XAR_LOG(LOG_I, "%s - [NI Module][Block][%d] CreatedPermitFilter = %d, CreatedBlockFilter = %d", FUNCTION, result,
            permitFilters, blockFilters);
    if (result != 0)
    {
        XAR_LOG(LOG_E, "%s - [NI Module][Block][Failed!!]", FUNCTION);
        return result;
    }
    LogFilterCount();

    if (ReadConnectionTerminationFlag())
    {
        XAR_LOG(LOG_I, "%s - [ConnectionTerminationForCNQ] need to terminate current connection", FUNCTION);
        CutConnection();
    }
    return 0;
}

int Isolation::Lift()
{
    LogFilterCount();
    const int result = m_api.Unblock(m_context);
    XAR_LOG(LOG_I, "%s - [NI Module][Unblock][%d]", FUNCTION, result);
    if (result != 0)
        XAR_LOG(LOG_E, "%s - [NI Module][Unblock][Failed!!]", FUNCTION);
    else
        LogFilterCount();
    return result;
}

int Isolation::Close()
{
    const int result = m_api.Deinit(&m_context);
    XAR_LOG(LOG_I, "%s - [NI Module][Deinit][%d]", FUNCTION, result);
    if (result != 0)
    {
        XAR_LOG(LOG_E, "%s - [NI Module][Deinit][Failed!!] It is tried again at the next lifting.", FUNCTION);
        const std::lock_guard lock(g_cleanUpLock);
        g_pendingCleanUps.push_back({m_library.Release(), m_api.Deinit, m_context});
    }
    m_library.Reset();
    XAR_LOG(LOG_I, "%s - [NI Module][End]", FUNCTION);
    return result;
}

// False when memory ran out.
bool Isolation::AddRegisteredExceptions()
{
    XAR_LOG(LOG_I, "%s - [NI Module][LoadExcList][Start]", FUNCTION);
    const QuarantineList list = ReadQuarantineList(QuarantineListReader::Isolation);
    if (list.outOfMemory)
        return false;
    if (!list.retrieved)
    {
        XAR_LOG(LOG_I,
                "%s - [NI Module][LoadExcList][No customized exception, Use the built-in Server IP as the only one]",
                FUNCTION);
    }

    try
    {
        for (const QuarantineException& entry : list.entries)
            AddRegisteredException(entry);
    }
    catch (const std::bad_alloc&)
    {
        XAR_LOG(LOG_E, "%s - [InputFromCM][pPort][Memory allocate failed!!]", FUNCTION);
        return false;
    }
    XAR_LOG(LOG_I, "%s - [NI Module][LoadExcList][Finished]", FUNCTION);
    return true;
}

void Isolation::AddRegisteredException(const QuarantineException& entry)
{
    const CXarSockAddrStorage address(entry.ip.c_str());
    if (!address.IsIPv4() && !address.IsIPv6())
    {
        XAR_LOG(LOG_W, "%s - Invalid IP data.", FUNCTION);
        return;
    }
    const bool allPorts = entry.portType == JOV_PORT_ANY;
    const std::vector<uint16_t> ports = allPorts ? std::vector<uint16_t>() : ParseQuarantinePorts(entry.ports);
    if (!allPorts && ports.empty())
    {
        XAR_LOG(LOG_W, "%s - Invalid port data.", FUNCTION);
        return;
    }

    const std::vector<JovL4Proto> protocols = entry.protocol == JOV_L4_ALL
                                                  ? std::vector{JOV_L4_TCP, JOV_L4_UDP, IcmpOf(address)}
                                                  : std::vector{entry.protocol};
    const auto allow = [&](DrosselDirection direction) {
        for (const JovL4Proto protocol : protocols)
        {
            const int result = Allow(entry.ip, address, ports, protocol, direction);
            XAR_LOG(LOG_I, "%s - [InputFromCM][AddOneExcToExcList][%s][%d] = %d", FUNCTION, entry.ip, protocol, result);
        }
    };

    // An unknown direction counts as inbound.
    if (entry.direction != JOV_DIRECTION_OUT)
        allow(DROSSEL_INBOUND);
    if (entry.direction & JOV_DIRECTION_OUT)
        allow(DROSSEL_OUTBOUND);
}

// An isolated machine must still hear the order that lifts its isolation, and deliver its evidence.
void Isolation::AddBuiltInExceptions()
{
    const AddressList management = jov_CopyServerAddresses();
    XAR_LOG(LOG_I, "%s - [NI Module][Server IP count][%d]", FUNCTION, static_cast<int>(management.size()));

    AddressList relay, datalake, upload;
    DWORD port = HTTPS_PORT;
    jov_GetPellowRelayServerIP(relay, &port);
    jov_GetDatalakeServerIP(datalake, &port);
    jov_GetFileUploadServerIP(upload);
    const AddressList loopback{CXarSockAddrStorage("127.0.0.1"), CXarSockAddrStorage("::1")};

    for (const AddressList& hosts : {management, relay, datalake, upload, loopback})
    {
        for (const CXarSockAddrStorage& host : hosts)
            AllowHost(host);
    }
}

void Isolation::AllowHost(const CXarSockAddrStorage& host)
{
    const std::string text = host.ToString();
    if (!host.IsIPv4() && !host.IsIPv6())
    {
        XAR_LOG(LOG_E, "%s - [NI Module]IP(%s) type unknown", FUNCTION, text);
        return;
    }
    for (const JovL4Proto protocol : {IcmpOf(host), JOV_L4_TCP, JOV_L4_UDP})
    {
        Allow(text, host, {}, protocol, DROSSEL_INBOUND);
        Allow(text, host, {}, protocol, DROSSEL_OUTBOUND);
    }
}

int Isolation::Allow(const std::string& text, const CXarSockAddrStorage& address, const std::vector<uint16_t>& ports,
                     JovL4Proto protocol, DrosselDirection direction)
{
    return m_api.AddOneExcToExcList(m_context, text.c_str(), address.IsIPv6() ? "128" : "255.255.255.255",
                                    static_cast<int>(ports.size()), ports.empty() ? nullptr : ports.data(),
                                    static_cast<int>(protocol), direction);
}

void Isolation::LogFilterCount()
{
    int count = 0;
    const int result = m_api.HaveYXFiltersInBFE(m_context, &count);
    XAR_LOG(LOG_I, "%s - [NI Module][HaveYXFiltersInBFE][%d] count = %d", FUNCTION, result, count);
}

} // namespace

int CXarJovOpp::EnableNetworkQuarantine(bool bEnable)
{
    XAR_LOG(LOG_I, "%s - [NI Module][Start] bEnable = %d", FUNCTION, bEnable);
    const std::string folder = GetHostFolder();
    if (folder.empty())
    {
        XAR_LOG(LOG_E, "%s - [NI Module][Get Current folder Failed!!]", FUNCTION);
        return static_cast<int>(GetLastError());
    }
    const std::string libraryPath = folder + LIBRARY_FILE;
    XAR_LOG(LOG_I, "%s - [NI Module][Library][%s]", FUNCTION, libraryPath);
    jov_GetServerIP();

    if (!bEnable)
        RetryCleanUps();
    Isolation isolation;
    if (const int result = isolation.Open(libraryPath))
        return result;
    if (const int result = bEnable ? isolation.Isolate() : isolation.Lift())
        return result;

    // The machine is isolated or free as asked, whatever the clean-up gives.
    isolation.Close();
    return 0;
}

void CXarJovOpp::RetryIsolationCleanUp()
{
    RetryCleanUps();
    const std::lock_guard lock(g_cleanUpLock);
    if (!g_pendingCleanUps.empty())
    {
        XAR_LOG(LOG_E, "%s - [NI Module][Deinit failed again] %d libraries stay loaded until the process ends",
                FUNCTION, static_cast<int>(g_pendingCleanUps.size()));
    }
}
