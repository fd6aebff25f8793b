// Turns what the engine reports into records of the firewall log.
#pragma once

#include "engine/jov_eventrecords.h"

// Where all the engine's event callbacks meet, on several threads at once. 0, or R_JOV_RIX_NO_EVENT.
int HandleJovEvent(const SXAR_JOV_ENGINE_EVENT* psEvent);

// Forgets the mail clients that were announced, and that addresses have changed.
void jov_ResetEngineEvents();
