// libVantok.dll: the client's library for the machine's adapters and their addresses.
#pragma once

#include "common/win32.h"

#include <cstdint>

// The objects are the caller's; what they point to is the library's.
struct CNCAdapterData;
struct CNCMachineData;

enum CNCQueryMethod : int
{
    CNC_QUERY_BASIC = 0, // needs no IPv6 stack
    CNC_QUERY_IPV4 = 1,
};

class CNCXarSockAddrStorage
{
public:
    CNCXarSockAddrStorage();
    CNCXarSockAddrStorage(const CNCXarSockAddrStorage& other);
    CNCXarSockAddrStorage& operator=(const CNCXarSockAddrStorage&) = delete;
    virtual ~CNCXarSockAddrStorage();

    bool IsValid() const;
    operator sockaddr_storage*();
    bool toStringA(char* text, int size) const;

private:
    sockaddr_storage m_address;
};

class CNCNetAddress
{
public:
    CNCNetAddress();
    virtual ~CNCNetAddress();

    void GetXarSockAddrStorage(CNCXarSockAddrStorage& storage) const;

private:
    friend class CNCNetAdapter;
    sockaddr_storage m_address;
};

class CNCNetAdapter
{
public:
    CNCNetAdapter();
    CNCNetAdapter(const CNCNetAdapter&) = delete;
    CNCNetAdapter& operator=(const CNCNetAdapter&) = delete;
    virtual ~CNCNetAdapter();

    unsigned GetAddressesCount() const;
    bool GetAddresses(unsigned index, CNCNetAddress& address) const;

    // `length` is the buffer's size on entry, the MAC address's afterwards.
    bool GetAdapterMAC(uint8_t* mac, int* length) const;

    // The texts last until the object is filled again.
    const char* GetAdapterName() const; // the name that netsh knows the interface by
    const wchar_t* GetAdapterFriendlyName() const;
    const wchar_t* GetAdapterDescription() const;

    uint32_t GetInterfaceType() const; // an IF_TYPE_ value
    uint32_t GetIPv6InterfaceIndex() const;

private:
    friend class CNCNetLocalMachine;
    CNCAdapterData* m_data;
};

class CNCNetLocalMachine
{
public:
    CNCNetLocalMachine();
    explicit CNCNetLocalMachine(CNCQueryMethod method);
    CNCNetLocalMachine(const CNCNetLocalMachine& other);
    CNCNetLocalMachine& operator=(const CNCNetLocalMachine& other);
    virtual ~CNCNetLocalMachine();

    void SetQueryMethod(CNCQueryMethod method);
    void UseIPv4OnVistaOrLater(bool use);

    int LoadAdapters();
    unsigned GetAdapterCount() const;
    bool GetNetAdapter(unsigned index, CNCNetAdapter& adapter) const;

private:
    CNCMachineData* m_data;
};
