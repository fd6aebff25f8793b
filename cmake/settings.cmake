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

# Hosts that the client must always reach

# Component update
xarjov_setting(FOREIGN_COMPONENTS
  "XarListen.exe,XarUpdate.dll,XarUpdate64.dll,XarPatch.exe,XarPatch64.exe,Framework.zip,Framework64.zip,Console.zip,XarUpgrade.exe,Html.zip"
  "Files of the client's other components, which an engine update must not bring along")
xarjov_setting(UPDATE_BLOCKED_FILES
  "XarListen.exe,XarUpdate.dll,XarUpdateCore.dll,XarPatch.exe,XarPatch64.exe,XarFramework.zip,XarFramework64.zip,XarConsole.zip,XarUpgrade.exe,XarHtml.zip"
  "Files of other client components, separated by commas, that a firewall update must not take over")

# Web proxy component

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/build_settings.h" @ONLY
  CONTENT "// Generated from cmake/settings.cmake.\n#pragma once\n@settings@")
