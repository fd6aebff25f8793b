#include "common/seam.h"

#include <wintrust.h>

#include <ctime>

namespace
{

// The address of an imported function is not known at compile time; that of this forwarder is.
template <auto Function, class... Arguments>
auto WINAPI Call(Arguments... arguments) -> decltype(Function(arguments...))
{
    return Function(arguments...);
}

} // namespace

constinit SystemSeam g_seam{
    .Now = []() -> int64_t { return _time64(nullptr); },
    .GetTickCount = Call<::GetTickCount>,
    .Sleep = Call<::Sleep>,
    .WaitForSingleObject = Call<::WaitForSingleObject>,
    .WaitForMultipleObjects = Call<::WaitForMultipleObjects>,
    .GetVersionExA = Call<::GetVersionExA>,
    .GetSystemDefaultLangID = Call<::GetSystemDefaultLangID>,
    .GetUserDefaultLangID = Call<::GetUserDefaultLangID>,
    .CreateProcessW = Call<::CreateProcessW>,
    .ChangeServiceConfig2W = Call<::ChangeServiceConfig2W>,
    .WinVerifyTrust = Call<::WinVerifyTrust>,
    .CertVerifyCertificateChainPolicy = Call<::CertVerifyCertificateChainPolicy>,
    .WriteFile = Call<::WriteFile>,
    .getaddrinfo = Call<::getaddrinfo>,
    .GetProcAddress = Call<::GetProcAddress>,
};
