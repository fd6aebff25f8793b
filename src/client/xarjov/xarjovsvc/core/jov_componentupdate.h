// Takes in the engine components and patterns that the client's updater has delivered.
#pragma once

// 0 when the update, and the new application of the policy that it may call for, went through.
int jov_UpdateRixComponent();
