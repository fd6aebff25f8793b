// Results of CCspEncrypter and CCspHelper.
#pragma once

enum CspResult : int
{
    CSP_OK = 0,
    CSP_BAD_INPUT = -46501, // a null path, a stream without data, or input that cannot be read
    CSP_OUT_OF_MEMORY = -46503,
    CSP_ACQUIRE_FAILED = -46504,
    CSP_RELEASE_FAILED = -46505,
    CSP_OPEN_FILE_FAILED = -46506,
    CSP_FILE_SIZE_FAILED = -46507,
    CSP_CREATE_MAPPING_FAILED = -46508,
    CSP_MAP_VIEW_FAILED = -46509,
    CSP_CREATE_HASH_FAILED = -46511,
    CSP_HASH_DATA_FAILED = -46512,
    CSP_READ_DIGEST_FAILED = -46513,
    CSP_DERIVE_KEY_FAILED = -46514,
    CSP_ENCRYPT_FAILED = -46515,
    CSP_DECRYPT_FAILED = -46516,
};
