// The suffixes by which the variants of a resource library are named.
#pragma once

#include "common/win32.h"

#include <vector>

inline constexpr wchar_t ENGLISH_SUFFIX[] = L"en";

// The suffix of exactly this language and region, or null.
const wchar_t* ExactSuffixOf(LANGID language);

// What may stand in for it, best first. English comes last.
std::vector<const wchar_t*> FallbackSuffixesOf(LANGID language);
