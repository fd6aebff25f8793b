// The client's texts come in one resource library for each language: Mervic_ja.exe is the Japanese Mervic.exe.
#pragma once

#include "common/win32.h"

enum LanguageChoice : int
{
    LANGUAGE_OF_USER = 0, // as does any value but the next
    LANGUAGE_OF_SYSTEM = 1,
};

// Load the variant of `file` that suits the language best, or else the file itself. A variant must have the major
// and minor version of `versionReference`, by default the file. A name without a drive is sought beside the host.
HMODULE LoadLibrary_MultiLangW(const wchar_t* file, int languageChoice, const wchar_t* versionReference = nullptr);
HMODULE LoadLibrary_MultiLangA(const char* file, int languageChoice);

// A module that is already loaded. For null: the monitor's resources in the system's language, loaded on first
// use and kept, or the host program while they cannot be loaded.
HMODULE GetResourceModuleHandle(const char* moduleName);

// The language that the file was built for, or else the installed client; 0 when neither tells. `file` may be null.
LANGID GetProductLangIdW(const wchar_t* file);
LANGID GetProductLangIdA(const char* file);

// Read once for each process.
bool IsMultiLangSupported();

// A multi-language client that was built for another language than the system's speaks English.
bool UsesLocalizedTexts();

// Null when either is null.
template <class T>
T* SelectByProductLanguage(T* localized, T* english)
{
    if (!localized || !english)
        return nullptr;
    return UsesLocalizedTexts() ? localized : english;
}
