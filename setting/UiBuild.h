// SetSettingUiOptions: the settings program's options of the shared UI library, set once at start.
#pragma once

void SetSettingUiOptions();
