#include "client/libyxmultilang/language_suffixes.h"

#include <algorithm>
#include <span>

namespace
{

struct SuffixRow
{
    WORD language;
    const wchar_t* suffix;
};

constexpr SuffixRow BY_LANGID[] = {
    {0x0409, L"en"}, {0x0404, L"zh_tw"}, {0x0804, L"zh_cn"}, {0x0411, L"ja"}, {0x0412, L"ko"}, {0x040C, L"fr"},
    {0x0407, L"de"}, {0x040A, L"es"},    {0x0C0A, L"es"},    {0x0410, L"it"}, {0x0416, L"pt"}, {0x0415, L"pl"},
    {0x0419, L"ru"}, {0x0405, L"cs"},    {0x041F, L"tr"},    {0x0408, L"el"}, {0x0413, L"nl"}, {0x041D, L"sv"},
    {0x0406, L"da"}, {0x0414, L"nb"},    {0x040D, L"he"},    {0x0401, L"ar"}, {0x041E, L"th"},
};

constexpr SuffixRow BY_PRIMARY_LANGUAGE[] = {
    {LANG_ENGLISH, L"en"}, {LANG_JAPANESE, L"ja"},  {LANG_KOREAN, L"ko"},  {LANG_FRENCH, L"fr"},
    {LANG_GERMAN, L"de"},  {LANG_SPANISH, L"es"},   {LANG_ITALIAN, L"it"}, {LANG_PORTUGUESE, L"pt"},
    {LANG_POLISH, L"pl"},  {LANG_RUSSIAN, L"ru"},   {LANG_CZECH, L"cs"},   {LANG_DUTCH, L"nl"},
    {LANG_SWEDISH, L"sv"}, {LANG_NORWEGIAN, L"nb"}, {LANG_ARABIC, L"ar"},
};

const wchar_t* FindSuffix(std::span<const SuffixRow> table, WORD language)
{
    const auto row = std::ranges::find(table, language, &SuffixRow::language);
    return row != table.end() ? row->suffix : nullptr;
}

} // namespace

const wchar_t* ExactSuffixOf(LANGID language)
{
    return FindSuffix(BY_LANGID, language);
}

std::vector<const wchar_t*> FallbackSuffixesOf(LANGID language)
{
    if (PRIMARYLANGID(language) == LANG_CHINESE)
        return {SUBLANGID(language) == SUBLANG_CHINESE_SINGAPORE ? L"zh_cn" : L"zh_tw", ENGLISH_SUFFIX};
    if (const wchar_t* suffix = FindSuffix(BY_PRIMARY_LANGUAGE, PRIMARYLANGID(language)))
        return {suffix, ENGLISH_SUFFIX};
    return {ENGLISH_SUFFIX};
}
