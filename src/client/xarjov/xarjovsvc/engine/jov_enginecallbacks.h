// The callbacks that the adapter registers with the engine. The service core defines them.
#pragma once

#include "companions/yxjovapi.h"

extern "C" {
int QelFwCallBack(uint32_t word, SXAR_JOV_ENGINE_EVENT* event);
int QelIdsCallBack(uint32_t word1, uint32_t word2, uint16_t subType, const SXAR_JOV_CONNECTION* connection);
int QelPymCallBack(uint32_t word1, uint32_t word2, const char* message, const SXAR_JOV_CONNECTION* connection);
int QelApfCallback(uint32_t word, const SXAR_JOV_APF_EVENT* decision);
int CbNicChange();
int CbLocChange();
}
