// SetLineIn and the line-input level over the audio driver's private codes.
#include "players/camera/LineIn.h"

#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/devices/mmsystem.h"

// Sends line input commands to wave device 0 through waveOutMessage; no handle is opened and no
// state is kept, so calls may come in any order.
void SetLineIn(BOOL on) {
    NKDbgPrintfW(on ? u"WODM_SET_LINEIN_ON\r\n" : u"WODM_SET_LINEIN_OFF\r\n");
    const MMRESULT r = waveOutMessage(reinterpret_cast<HWAVEOUT>(0), on ? WODM_SET_LINEIN_ON : WODM_SET_LINEIN_OFF, 0, 0);
    if (r != 0)
        NKDbgPrintfW(on ? u"[AVIN] WODM_SET_LINEIN_ON failed(%d)\r\n" : u"[AVIN] WODM_SET_LINEIN_OFF failed(%d)\r\n",
                     static_cast<int>(GetLastError()));
}

void SetLineInVolume(int level) {
    // The level is passed on unclamped, so the caller must keep it within 0-7.
    waveOutMessage(reinterpret_cast<HWAVEOUT>(0), WODM_SET_LINEIN_VOLUME, static_cast<DWORD_PTR>(level), 0);
}
