/*
 * Checks which language variant of a library is loaded and which language a file or the client
 * has. A test fills the client folder with copies of fixture libraries and pretends system and
 * user languages through g_seam. It then compares the path of the loaded module, relative to the
 * client folder, with the expected one. Files and languages have to be in place before the call
 * that is tested.
 */
#include "client/libyxmultilang/multi_lang.h"
#include "common/unique_resource.h"
#include "tests/support/client_test.h"

namespace
{

constexpr LANGID ENGLISH = 0x0409;
constexpr LANGID JAPANESE = 0x0411;
constexpr LANGID GERMAN = 0x0407;

// Globals, because the functions that g_seam points to take no argument through which a test could
// hand them the language.
LANGID g_systemLanguage;
LANGID g_userLanguage;

LANGID WINAPI GetPretendedSystemLanguage()
{
    return g_systemLanguage;
}

LANGID WINAPI GetPretendedUserLanguage()
{
    return g_userLanguage;
}

// The user's language is English unless given, so that taking it in place of a German or Japanese
// system language shows in the result.
void PretendLanguages(LANGID system, LANGID user = ENGLISH)
{
    g_systemLanguage = system;
    g_userLanguage = user;
    g_seam.GetSystemDefaultLangID = GetPretendedSystemLanguage;
    g_seam.GetUserDefaultLangID = GetPretendedUserLanguage;
}

void PutLibrary(const std::string& relativePath, const std::string& fixture)
{
    // CopyFileA creates no folders. Putting an empty file first provides the one in a path such as
    // a.b\Res.dll, and FALSE lets the copy overwrite that file.
    PutFile(relativePath, "");
    ASSERT_TRUE(CopyFileA((RESOURCE_LIBRARIES + fixture + ".dll").c_str(), ClientPath(relativePath).c_str(), FALSE));
}

// The base library is Japanese, so that English is a variant like any other.
void PutLibraryWithVariants(std::initializer_list<std::string> suffixes)
{
    PutLibrary("Res.dll", "ja_7_0");
    for (const std::string& suffix : suffixes)
        PutLibrary("Res_" + suffix + ".dll", "en_7_0");
}

// Relative to the client folder.
std::string PathOf(HMODULE module)
{
    char path[MAX_PATH];
    // Skips as many characters as the client folder has, so the module must lie in that folder.
    return module && GetModuleFileNameA(module, path, MAX_PATH) ? path + ClientPath().size() : "(none)";
}

std::string Unload(HMODULE module)
{
    // The temporary owner frees the library at the end of this statement, after the path has been
    // read. A library that stayed loaded could not be overwritten by the next case.
    return PathOf(UniqueModule(module).Get());
}

} // namespace

using MultiLang = ClientTest;

TEST_F(MultiLang, LoadsTheClosestLanguage)
{
    PutLibraryWithVariants({"en", "ja", "de", "es", "tr", "zh_cn", "zh_tw"});
    // The low ten bits are the primary language: 0x0807 shares 0x07 with German 0x0407 and takes
    // the German file. Chinese goes by region, 0x1004 to zh_cn and 0x0C04 to zh_tw. Turkish has
    // its file for 0x041F but not for 0x081F, which falls back to English like 0x040C, for which
    // there is no file. Japanese stays with the base library, although Res_ja.dll exists.
    const std::pair<LANGID, const char*> cases[] = {
        {JAPANESE, "Res.dll"},     {GERMAN, "Res_de.dll"},    {0x0807, "Res_de.dll"},    {0x0C0A, "Res_es.dll"},
        {0x0804, "Res_zh_cn.dll"}, {0x1004, "Res_zh_cn.dll"}, {0x0C04, "Res_zh_tw.dll"}, {0x041F, "Res_tr.dll"},
        {0x081F, "Res_en.dll"},    {0x040C, "Res_en.dll"},    {0x0439, "Res_en.dll"},
    };
    for (const auto& [language, expected] : cases)
    {
        PretendLanguages(language);
        EXPECT_EQ(Unload(LoadLibrary_MultiLangW(L"Res.dll", LANGUAGE_OF_SYSTEM)), expected) << std::hex << language;
    }

    // System and user differ here, so the Spanish result proves that 2 means the user's language.
    PretendLanguages(GERMAN, 0x040A);
    EXPECT_EQ(Unload(LoadLibrary_MultiLangA("Res.dll", 2)), "Res_es.dll");
}

TEST_F(MultiLang, VariantMustShareMajorAndMinorVersion)
{
    PretendLanguages(JAPANESE);
    PutLibrary("Res.dll", "en_7_0");
    for (const auto& [variant, expected] :
         {std::pair("ja_7_0", "Res_ja.dll"), {"ja_7_1", "Res.dll"}, {"ja_6_0", "Res.dll"}})
    {
        PutLibrary("Res_ja.dll", variant);
        EXPECT_EQ(Unload(LoadLibrary_MultiLangW(L"Res.dll", LANGUAGE_OF_SYSTEM)), expected) << variant;
    }

    // The loop left a variant of version 6.0, which Res.dll with its 7.0 does not accept.
    // Reference.dll takes the place of Res.dll in the comparison, and as it is 6.0 too, the same
    // variant is now loaded.
    PutLibrary("Reference.dll", "ja_6_0");
    EXPECT_EQ(Unload(LoadLibrary_MultiLangW(L"Res.dll", LANGUAGE_OF_SYSTEM, L"Reference.dll")), "Res_ja.dll");
}

TEST_F(MultiLang, OnlyANameWithADriveKeepsItsFolder)
{
    PretendLanguages(GERMAN);
    PutLibraryWithVariants({"de"});
    // A second pair in a folder of its own lets the result tell which folder was used. The
    // folder's name has a dot, which must not be taken for the start of the extension.
    PutLibrary("a.b\\Res.dll", "ja_7_0");
    PutLibrary("a.b\\Res_de.dll", "en_7_0");

    EXPECT_EQ(Unload(LoadLibrary_MultiLangA(ClientPath("a.b\\Res.dll").c_str(), 1)), "a.b\\Res_de.dll");
    EXPECT_EQ(Unload(LoadLibrary_MultiLangA("a.b\\Res.dll", 1)), "Res_de.dll");
    // Both long names exceed MAX_PATH, which is 260, and have to end as null just like a missing
    // file.
    for (const std::string& name : {std::string("Missing.dll"), std::string(300, 'x'), std::string(600, 'x')})
        EXPECT_EQ(LoadLibrary_MultiLangA(name.c_str(), 1), nullptr);
    EXPECT_EQ(LoadLibrary_MultiLangA(nullptr, 1), nullptr);
}

TEST_F(MultiLang, Windows9xTakesTheExactSystemLanguageOrEnglishOfAnyVersion)
{
    PretendWindows(WINDOWS_98);
    PutLibraryWithVariants({"en", "ja"});
    // Version 6.0 beside a base of 7.0, which would be refused on later systems but is loaded
    // here.
    PutLibrary("Res_de.dll", "ja_6_0");
    for (const auto& [language, expected] :
         {std::pair(GERMAN, "Res_de.dll"), {0x0807, "Res_en.dll"}, {0x040A, "Res_en.dll"}, {JAPANESE, "Res.dll"}})
    {
        PretendLanguages(language);
        // The user's language is asked for and is English, yet German gives Res_de.dll, so the
        // system's language counts. 0x0807 is not exactly 0x0407 and falls back to English.
        EXPECT_EQ(Unload(LoadLibrary_MultiLangA("Res.dll", LANGUAGE_OF_USER)), expected) << std::hex << language;
    }
}

TEST_F(MultiLang, ProductLanguageIsTheFilesOrElseTheClients)
{
    PutLibrary("Res.dll", "en_7_0");
    // The client's language comes from this library on Windows NT and from wyvwin97.dll on Windows
    // 9x. They differ, so the result shows which one was read.
    PutLibrary("wyvntres.dll", "ja_7_0");
    PutLibrary("wyvwin97.dll", "en_7_0");
    PutFile("NoVersion.dll", "text");
    EXPECT_EQ(GetProductLangIdA(nullptr), 0);

    SetString(REG_CLIENT_KEY, "Application Path", ClientPath("Anything.exe"));
    EXPECT_EQ(GetProductLangIdW(L"Res.dll"), ENGLISH);
    for (const char* file : std::initializer_list<const char*>{nullptr, "", "NoVersion.dll"})
        EXPECT_EQ(GetProductLangIdA(file), JAPANESE);

    SetString(REG_CLIENT_KEY, "Application Path", "client");
    EXPECT_EQ(GetProductLangIdW(nullptr), 0);

    PretendWindows(WINDOWS_98);
    SetString(REG_CLIENT_KEY_9X, "Application Path", ClientPath());
    EXPECT_EQ(GetProductLangIdA(nullptr), ENGLISH);
}

TEST_F(MultiLang, ResourceModuleIsSoughtUntilFoundAndThenKept)
{
    PretendLanguages(JAPANESE);
    EXPECT_EQ(GetResourceModuleHandle(nullptr), GetModuleHandleA(nullptr));

    PutLibrary("Mervic.exe", "en_7_0");
    PutLibrary("Mervic_ja.exe", "ja_7_0");
    EXPECT_EQ(GetResourceModuleHandle("Mervic_ja.exe"), nullptr);
    const HMODULE module = GetResourceModuleHandle(nullptr);
    EXPECT_EQ(PathOf(module), "Mervic_ja.exe");

    // The language changes after the module was found, but the same handle has to come back.
    PretendLanguages(ENGLISH);
    EXPECT_EQ(GetResourceModuleHandle(nullptr), module);
    EXPECT_EQ(GetResourceModuleHandle("Mervic_ja.exe"), module);
}

// The switch is read once, so each case needs a process of its own.
TEST_F(MultiLang, EnglishIsChosenOnlyByAMultiLanguageClientOfAnotherLanguage)
{
    // Runs in the child process of EXPECT_EXIT and prints its choice to stderr, where the matcher
    // looks for it.
    const auto select = [](const std::string& support, LANGID system) {
        SetString(REG_CLIENT_KEY, "Application Path", ClientPath());
        PutLibrary("wyvntres.dll", "ja_7_0");
        PutFile("Xarscan.ini", "[INI_CLIENT_SETUP_SECTION]\nSupportMultiLang=" + support);
        PretendLanguages(system);
        // Has the switch read now. The file is emptied afterwards, so the choice below can rest
        // only on the kept answer.
        IsMultiLangSupported();
        PutFile("Xarscan.ini", "");
        fputs(SelectByProductLanguage("localized", "english"), stderr);
        exit(0);
    };
    // The client is Japanese. With the switch at 1 a German system gets English and a Japanese one
    // the localized text, while a 2 does not count as switched on.
    EXPECT_EXIT(select("1", GERMAN), testing::ExitedWithCode(0), "english");
    EXPECT_EXIT(select("1", JAPANESE), testing::ExitedWithCode(0), "localized");
    EXPECT_EXIT(select("2", GERMAN), testing::ExitedWithCode(0), "localized");

    EXPECT_EQ(SelectByProductLanguage<const char>("localized", nullptr), nullptr);
    EXPECT_EQ(SelectByProductLanguage<const char>(nullptr, "english"), nullptr);
}
