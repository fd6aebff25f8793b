// A path that opens like a file, gives a few bytes, and then fails to be read.
#pragma once

#include "common/unique_resource.h"

#include <thread>

// Serves one reader, who must come.
class BrokenFile
{
public:
    static constexpr char PATH[] = "\\\\.\\pipe\\broken_file";

private:
    static void Serve(UniqueHandle pipe)
    {
        DWORD written = 0;
        ConnectNamedPipe(pipe.Get(), nullptr);
        WriteFile(pipe.Get(), "half", 4, &written, nullptr);
        FlushFileBuffers(pipe.Get());
    }

    std::jthread m_server{Serve, UniqueHandle(CreateNamedPipeA(PATH, PIPE_ACCESS_OUTBOUND, 0, 1, 64, 64, 0, nullptr))};
};
