# What a deployment sets for itself: cmake --preset win32 -DXARJOV_<NAME>=<value>.
# The defaults are for development only. Code reads them from the generated "build_settings.h".

function(xarjov_setting name default description)
  set(XARJOV_${name} "${default}" CACHE STRING "${description}")
  string(REPLACE "\\" "\\\\" literal "${XARJOV_${name}}")
  string(REPLACE "\"" "\\\"" literal "${literal}")
  set(settings "${settings}\n// ${description}\n#define XARJOV_${name} \"${literal}\"\n" PARENT_SCOPE)
endfunction()

set(settings "")

# Cryptography
# Only what was protected with the same values can be read. The tests' ciphertexts use these defaults.
xarjov_setting(CSP_PASS_PHRASE "5b7d1ef6-0fea-4a75-b0f6-60c93f04c9b8"
  "Pass phrase of encrypted files: a GUID without braces")
xarjov_setting(STRING_AES_KEY "da56a6335bc2b7adf972a40c84a5abbf692ef24b3650aa9a428dff29564d0065"
  "Key of !CRYPTEX! and !CRYPTEX3! strings: 32 bytes in hexadecimal")
xarjov_setting(STRING_AES_VECTOR "bc453be9983889459b53b9e8b3b60806"
  "Initialisation vector of !CRYPTEX! and !CRYPTEX3! strings: 16 bytes in hexadecimal")
xarjov_setting(STRING_INSTALLATION_VECTOR "41fc9bf4b5099fda3ae36640735874b1"
  "Initialisation vector of !CRYPTCSTEX! strings: 16 bytes in hexadecimal")
xarjov_setting(STRING_ENTROPY "4144d73c3db632022af02360b92f63879ee7d36bfd412daedff671e9e2cea57e82b8b8"
  "Data-protection entropy of untagged strings: 35 bytes in hexadecimal")
xarjov_setting(STRING_LEGACY_TEXT_1 "development-first"
  "First text that the key of !CRYPT! strings is mixed from: 17 ASCII characters")
xarjov_setting(STRING_LEGACY_TEXT_2 "development-next"
  "Second text that the key of !CRYPT! strings is mixed from: 16 ASCII characters")
xarjov_setting(STRING_LEGACY_KEY_START "f4954c41a3db1e49"
  "What those texts are mixed into: 8 bytes in hexadecimal")
xarjov_setting(STRING_LEGACY_CHECK_START "4421c0d9"
  "Starting value of the check in !CRYPT! tokens: 4 bytes in hexadecimal, the lowest first")

# Hosts that the client must always reach. A quarantine lets them through, so the defaults can never resolve.
xarjov_setting(UPLOAD_INTSTG_HOSTS "upload-1;upload-2" "Default file-upload hosts of the staging group, separated by semicolons")
xarjov_setting(UPLOAD_INTSTG_SUFFIX ".staging.invalid" "Domain suffix of the staging group's file-upload hosts")
xarjov_setting(UPLOAD_PROD_HOSTS "upload-1;upload-2" "Default file-upload hosts of the production group, separated by semicolons")
xarjov_setting(UPLOAD_PROD_SUFFIX ".production.invalid" "Domain suffix of the production group's file-upload hosts")
xarjov_setting(UPLOAD_FIXED_HOST "upload" "The file-upload host that no registry value replaces")
xarjov_setting(UPLOAD_FIXED_SUFFIX ".datalake.invalid" "Domain suffix of the fixed file-upload host")

# Component update
xarjov_setting(FOREIGN_COMPONENTS
  "XarListen.exe,XarUpdate.dll,XarUpdate64.dll,XarPatch.exe,XarPatch64.exe,Framework.zip,Framework64.zip,Console.zip,XarUpgrade.exe,Html.zip"
  "Files of the client's other components, which an engine update must not bring along")

# Web proxy component
xarjov_setting(PROXY_WHITE_LIST "EXAMPLEUPDATER=example-updater.exe,EXAMPLEBACKUP=example-backup.exe"
  "Programs that the web proxy leaves alone, as ID=program, separated by commas")
xarjov_setting(PROXY_HOSTED_WHITE_LIST "EXAMPLEAGENT=example-agent.exe"
  "Further such programs, for a hosted client only")
xarjov_setting(PROXY_HOSTED_LEGACY_ENTRY "EXAMPLELEGACY=example-legacy.exe"
  "One more for a hosted client, listed before Windows 7 and taken off the list from then on")
xarjov_setting(PROXY_VIDEO_ADDRESS "192.0.2.80"
  "IPv4 address of the video service that the web proxy of a hosted client leaves alone")

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/build_settings.h" @ONLY
  CONTENT "// Generated from cmake/settings.cmake.\n#pragma once\n@settings@")
