// SHA-1 digests, and RC4 encryption of whole files under the deployment's pass phrase.
#pragma once

#include "server/libcspencrypter/csp_result.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// A caller's buffer for a raw digest.
class ICspBuffer
{
public:
    virtual ~ICspBuffer() = default;
    virtual void Prepare() = 0;
    virtual size_t Size() const = 0;
    virtual uint8_t* Data() = 0;
};

// Every operation returns a CspResult. Digests as text are 40 lower-case hexadecimal digits.
class CCspEncrypter
{
public:
    int EncryptFileToFile(const wchar_t* source, const wchar_t* destination) const;
    int DecryptFileToMemory(const wchar_t* source, std::string& content) const;
    int DecryptFileToFile(const wchar_t* source, const wchar_t* destination) const;

    int Sha1CalculateStream(std::istream& input, std::wstring& digest) const;
    int Sha1CalculateFile(const wchar_t* path, ICspBuffer& digest) const;
    int Sha1CalculateFile(const wchar_t* path, std::string& digest) const;
    int Sha1CalculateFile(const wchar_t* path, std::wstring& digest) const;
    int Sha1CalculateFileToFile(const wchar_t* source, const wchar_t* destination) const;
};
