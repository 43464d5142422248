// ReadSettings / SaveSettings: the viewer's registry values.
#include "players/picture/Settings.h"

#include "common/ui/RegHelpers.h"
#include "players/picture/PhotinoDefs.h"
#include "players/picture/PhotinoLogic.h"

// Moves the viewer's settings between the registry and PhotinoSettings. The four options travel by
// row number, so the field lists here and in SaveSettings must keep the order of kOptionRows.
// Options are clamped on reading only.
void ReadOptions(PhotinoSettings* s) {
    DWORD* fields[4] = {&s->slideShowTime, &s->displayRatio, &s->imageRotate, &s->slideShowEffect};
    for (int row = 0; row < 4; ++row) {
        DWORD v = 0;
        ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegPhotino, photino::kOptionRows[row].valueName, &v, 0);
        *fields[row] = photino::ClampOption(row, v);
    }
}

void ReadSettings(PhotinoSettings* s) {
    ReadOptions(s);
    WCHAR text[260] = {};
    // The size is passed in bytes, not characters.
    ReadRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFileName, text, sizeof text);
    s->fileName = text;
    ReadRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFolderName, text, sizeof text);
    s->folderName = text;
}

void SaveSettings(const PhotinoSettings& s, bool hasPictures) {
    const DWORD values[4] = {s.slideShowTime, s.displayRatio, s.imageRotate, s.slideShowEffect};
    for (int row = 0; row < 4; ++row)
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, photino::kOptionRows[row].valueName, values[row]);
    WriteRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFolderName, s.folderName);
    // Without pictures the stored name is left as it was, so the last picture is still remembered.
    if (hasPictures) WriteRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFileName, s.fileName);
}

DWORD ReadHelpView() {
    DWORD v = 1;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, &v, 1);
    return v;
}
