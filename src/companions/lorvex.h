// Lorvex.dll: the public keys of the maker's code-signing certificates. Loaded at run time.
#pragma once

#include <cstdint>

extern "C" {
uint32_t GetCertificatePublicKeyAmount();

// A key is the bit string of a certificate's subject public key information.
// With a null buffer only the size is written. Nonzero on success.
int GetCertificatePublicKey(uint32_t index, uint8_t* buffer, uint32_t* size);
}
