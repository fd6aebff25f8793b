// The ground of the signature tests: the files of make-signed-files, and a Wine that judges them as Windows does.
#pragma once

#include "tests/support/client_test.h"

// Lorvex.dll lists the key of the signer "known", and the invalid-signature record has a folder.
class SignedFileTest : public ClientTest
{
protected:
    SignedFileTest();

    // Supplies the entry points by which the module recognises a platform with several signatures.
    static void PretendMultipleSignPlatform();

    static void InstallCatalog(const std::string& name);
    static std::wstring InvalidSignatureRecord();
};

// Until the test ends: refuses untrusted roots, honours a signature's index, and accepts a good chain's time stamps.
void MendWineTrust();

// Trust states that were opened since MendWineTrust and not closed.
int OpenTrustStates();

std::wstring SignedFile(const std::string& name);
std::string SignedFileBytes(const std::string& name);

// Puts the bytes into the client folder and returns their path.
std::wstring PutWideFile(const std::string& name, const std::string& bytes);
