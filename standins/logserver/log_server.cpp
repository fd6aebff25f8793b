#include "standins/logserver/log_server.h"

#include <future>
#include <stdexcept>

namespace
{

constexpr wchar_t PIPE_PATH[] = L"\\\\.\\pipe\\Log_ServerNamePipe";
constexpr DWORD BUFFER_SIZE = 16384;
constexpr DWORD CLIENT_WAIT_MS = 5000;

} // namespace

standin::LogServer::LogServer(Handler handler)
    : m_handler(std::move(handler)),
      m_pipe(CreateNamedPipeW(PIPE_PATH, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, BUFFER_SIZE,
                              BUFFER_SIZE, CLIENT_WAIT_MS, nullptr))
{
    if (!m_pipe)
        throw std::runtime_error("cannot create the log server's pipe");

    // The module logs while it is being loaded, and no thread can start during that time.
    std::promise<void> running;
    const std::future<void> started = running.get_future();
    m_thread = std::thread([this, running = std::move(running)]() mutable {
        running.set_value();
        Serve();
    });
    started.wait();
}

standin::LogServer::~LogServer()
{
    Drain();
    m_stopping = true;
    Drain();
    m_thread.join();
}

// The pipe has one instance, so a connection is granted only when those before it are done with.
void standin::LogServer::Drain() const
{
    while (!UniqueHandle(CreateFileW(PIPE_PATH, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) &&
           GetLastError() == ERROR_PIPE_BUSY)
        WaitNamedPipeW(PIPE_PATH, 10);
}

void standin::LogServer::Serve()
{
    while (!m_stopping)
    {
        ConnectNamedPipe(m_pipe.Get(), nullptr);

        // A long message arrives in several pieces.
        std::wstring message;
        wchar_t piece[BUFFER_SIZE / sizeof(wchar_t)];
        for (DWORD size = 0; ReadFile(m_pipe.Get(), piece, sizeof piece, &size, nullptr);)
            message.append(piece, size / sizeof(wchar_t));
        if (message.ends_with(L'\0'))
            m_handler(message.substr(0, message.size() - 1));
        DisconnectNamedPipe(m_pipe.Get());
    }
    m_pipe.Reset();
}

standin::LogLevelWord::LogLevelWord(uint32_t word)
    : m_mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof word,
                                   L"Global\\log_level_map_file")),
      m_view(MapViewOfFile(m_mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof word))
{
    if (!m_view)
        throw std::runtime_error("cannot map the log level word");
    m_previous = std::exchange(*static_cast<uint32_t*>(m_view.Get()), word);
}

standin::LogLevelWord::~LogLevelWord()
{
    *static_cast<uint32_t*>(m_view.Get()) = m_previous;
}
