// The keys are the binary values under HKLM\SOFTWARE\Corvane\Standins\PublicKeys.
#include "companions/lorvex.h"

#include "common/unique_resource.h"
#include "standins/probe/probe.h"

namespace
{

UniqueKey OpenKeyList()
{
    UniqueKey key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Standins\\PublicKeys", 0, KEY_READ, key.Put());
    return key;
}

} // namespace

uint32_t GetCertificatePublicKeyAmount()
{
    STANDIN_CALL();
    DWORD amount = 0;
    RegQueryInfoKeyA(OpenKeyList().Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &amount, nullptr,
                     nullptr, nullptr, nullptr);
    return amount;
}

int GetCertificatePublicKey(uint32_t index, uint8_t* buffer, uint32_t* size)
{
    STANDIN_CALL(index);
    char name[MAX_PATH];
    DWORD nameLength = MAX_PATH;
    DWORD keySize = buffer ? *size : 0;
    if (RegEnumValueA(OpenKeyList().Get(), index, name, &nameLength, nullptr, nullptr, buffer, &keySize))
        return false;
    *size = keySize;
    return true;
}
