#include "common/held_file.h"

#include "common/seam.h"
#include "common/unique_resource.h"

namespace
{

constexpr int HELD_FILE_TRIES = 5;
constexpr DWORD HELD_FILE_PAUSE_MS = 250;

bool IsHeldNow(const std::string& path)
{
    const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
    const DWORD error = file ? ERROR_SUCCESS : GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

} // namespace

bool IsFileHeld(const std::string& path)
{
    for (int attempt = 1; IsHeldNow(path); ++attempt)
    {
        if (attempt == HELD_FILE_TRIES)
            return true;
        g_seam.Sleep(HELD_FILE_PAUSE_MS);
    }
    return false;
}
