// The name under which the maker signs its code.
#pragma once

inline constexpr char MAKER_NAME[] = "Corvane, Inc.";
inline constexpr wchar_t MAKER_NAME_W[] = L"Corvane, Inc.";
