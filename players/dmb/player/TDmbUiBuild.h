// The T-DMB player's build of the shared UI library.
#pragma once

// Sets the library's options for this program (before any window is made).
void InitTelvistoUiOptions();
