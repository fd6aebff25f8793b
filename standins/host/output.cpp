#include "common/locks.h"
#include "common/text.h"
#include "standins/host/host.h"
#include "standins/probe/probe.h"

namespace
{

CCriticalSectionLocker g_outputLock;

} // namespace

void host::PrintLine(const std::string& line)
{
    const std::lock_guard lock(g_outputLock);
    puts(line.c_str());
    fflush(stdout);
}

// A column in which nothing stands is left out.
void host::PrintTable(const Row& headings, const std::vector<Row>& rows)
{
    std::vector<size_t> widths(headings.size());
    for (const Row& row : rows)
    {
        for (size_t column = 0; column < row.size(); ++column)
        {
            if (!row[column].empty())
                widths[column] = std::max({widths[column], row[column].size(), headings[column].size()});
        }
    }

    const auto print = [&](const Row& row) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column)
        {
            if (widths[column] != 0)
                line.append("  ").append(row[column]).append(widths[column] - row[column].size(), ' ');
        }
        PrintLine(line.substr(0, line.find_last_not_of(' ') + 1));
    };
    const std::lock_guard lock(g_outputLock);
    if (rows.empty())
        return PrintLine("  (none)");
    print(headings);
    std::ranges::for_each(rows, print);
}

// The fields are the command, time, process, thread, level, source file, line and text.
void host::PrintDiagnostic(const std::wstring& message)
{
    constexpr size_t FIELD_COUNT = 8;
    constexpr size_t SOURCE_FIELD = 5;
    constexpr std::string_view PREFIX_END = ".exe]";

    const std::string narrow = standin::Narrow(message.c_str());
    const auto fields = SplitText(narrow, '\t');
    const size_t prefixEnd = narrow.find(PREFIX_END);
    if (fields.size() < FIELD_COUNT || prefixEnd == narrow.npos)
        return PrintLine("log: " + narrow);

    const std::string_view source = fields[SOURCE_FIELD];
    PrintLine("log: " + std::string(source.substr(source.find_last_of("/\\") + 1)) + ":" +
              std::string(fields[SOURCE_FIELD + 1]) + ": " + narrow.substr(prefixEnd + PREFIX_END.size()));
}
