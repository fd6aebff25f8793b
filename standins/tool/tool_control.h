// How tests and the stand-in tool talk: through two files in the client folder.
#pragma once

namespace standin
{

// One line for each run: the tool's name without ".exe", then each argument as it arrived, joined by "|".
inline constexpr char TOOL_JOURNAL[] = "standin_tools.log";

// A section for each tool's name, with the keys ExitCode, Output, Repeat (of the output), AwaitEvent (the name of
// an event that it waits for after its output, at most a minute) and PauseMs.
// The section "name firstArgument" goes before the section "name".
inline constexpr char TOOL_SCRIPT[] = "standin_tools.ini";

} // namespace standin
