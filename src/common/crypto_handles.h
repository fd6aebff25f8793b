// Owners of CryptoAPI objects. Declare a provider before its keys and hashes, so that it outlives them.
#pragma once

#include "common/unique_resource.h"

#include <wincrypt.h>

inline constexpr size_t SHA1_DIGEST_SIZE = 20;

inline BOOL ReleaseCryptProvider(HCRYPTPROV provider)
{
    return CryptReleaseContext(provider, 0);
}

using UniqueCryptProvider = UniqueResource<HCRYPTPROV, ReleaseCryptProvider>;
using UniqueCryptHash = UniqueResource<HCRYPTHASH, CryptDestroyHash>;
using UniqueCryptKey = UniqueResource<HCRYPTKEY, CryptDestroyKey>;
