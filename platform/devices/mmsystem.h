// Sound output: waveOut, the audio driver's private waveOutMessage codes, PlaySound and sndPlaySound.
//
// Every output of every program goes through the device's one mixer (platform/devices/sound): the
// speaker or headset level in force, mute and the device volume apply to all of them, and the mixed
// sound goes to the null sink (paced in real time) or to the host's audio device. See
// platform/devices/sound/README.md for the levels' gain, the route and what the mixer records.
//
// One device (id 0). Formats: PCM (WAVE_FORMAT_PCM), 8-bit unsigned or 16-bit signed little-endian,
// mono or stereo, 8000 to 48000 samples per second, nBlockAlign = channels x bits / 8 and
// nAvgBytesPerSec = rate x nBlockAlign. At most 10 outputs are open on the device at once (every
// program's waveOut handles, sounds of PlaySound and the layer's PCM streams together).
#pragma once

#include "platform/core/types.h"

using MMRESULT = UINT;
using MMVERSION = UINT;

// ---- results ----
#define MMSYSERR_BASE 0
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_BADERRNUM 9
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define MMSYSERR_HANDLEBUSY 12
#define WAVERR_BASE 32
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34
#define WAVERR_SYNC 35

// ---- devices and open flags ----
#define WAVE_MAPPER (static_cast<UINT>(-1))
#define WAVE_FORMAT_QUERY 0x0001u
#define WAVE_ALLOWSYNC 0x0002u
#define WAVE_MAPPED 0x0004u
#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_WINDOW 0x00010000u
#define CALLBACK_TASK 0x00020000u
#define CALLBACK_THREAD CALLBACK_TASK
#define CALLBACK_FUNCTION 0x00030000u
#define CALLBACK_EVENT 0x00050000u

// ---- callback messages ----
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE

// ---- formats ----
#define WAVE_FORMAT_PCM 1

// ---- header flags ----
#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

// ---- the audio driver's private waveOutMessage codes (device 0; the first parameter is the value) ----
#define WODM_SET_SPEAKER_VOLUME 0x500D  // speaker level 0-20
#define WODM_SET_HEADSET_VOLUME 0x500F  // headset level 0-20
#define WODM_SET_MUTE_OFF 0x5010
#define WODM_SET_MUTE_ON 0x5011
#define WODM_SET_LINEIN_ON 0x5012
#define WODM_SET_LINEIN_OFF 0x5013
#define WODM_SET_LINEIN_VOLUME 0x5015  // line-input level 0-7
#define WODM_SET_EXT_VOLUME 0x5017     // external-speaker level 0-20

// ---- PlaySound flags ----
#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_ALIAS_ID 0x00110000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
using PWAVEFORMATEX = WAVEFORMATEX*;
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

// A buffer handed to waveOutWrite. The mixer reads lpData until the buffer is returned (WHDR_DONE
// set, WOM_DONE sent); the program must not change or free it before. Loops are not supported
// (dwLoops and the loop flags are ignored: every buffer plays once).
struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using PWAVEHDR = WAVEHDR*;
using LPWAVEHDR = WAVEHDR*;

DECLARE_WCE_HANDLE(HWAVEOUT);
using LPHWAVEOUT = HWAVEOUT*;

// The callback of CALLBACK_FUNCTION: WOM_OPEN, WOM_DONE (dwParam1 = the WAVEHDR*) and WOM_CLOSE.
// It runs on the mixer's callback thread of the program, never on the caller's thread; messages of
// one output come in order (WOM_DONE in the order the buffers were written, WOM_CLOSE last). It may
// set events and change counters; it must not call waveOut functions of the same output.
using DRVCALLBACK = void(CALLBACK*)(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                    DWORD_PTR dwParam2);
using LPWAVECALLBACK = DRVCALLBACK;

// 1: the device's one output device (also with the null sink).
UINT waveOutGetNumDevs();
// uDeviceID 0 or WAVE_MAPPER; CALLBACK_NULL or CALLBACK_FUNCTION (other kinds: MMSYSERR_INVALFLAG).
// WAVE_FORMAT_QUERY only checks the format. WAVERR_BADFORMAT for a format outside the list above;
// MMSYSERR_ALLOCATED when 10 outputs are already open. WOM_OPEN follows on the callback thread.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// Refused with WAVERR_STILLPLAYING while buffers are queued (waveOutReset returns them first).
// WOM_CLOSE has been delivered when it returns (unless called on the callback thread).
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_UNPREPARED for a buffer not prepared, WAVERR_STILLPLAYING for one already queued.
// A trailing part of the buffer shorter than one block is not played.
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Stops the output and returns every queued buffer (WHDR_DONE, WOM_DONE in order); the callbacks
// have been delivered when it returns (unless called on the callback thread).
MMRESULT waveOutReset(HWAVEOUT hwo);
// The volume word: low 16 bits left, high 16 bits right, each a linear factor of 0xFFFF (full).
// On an open output it scales that output; on device 0 (hwo NULL) it scales every output of the
// device, on top of the level in force.
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume);
// The driver's private codes above on device 0 (hwo NULL, 0 or any open output): returns
// MMSYSERR_NOERROR, MMSYSERR_INVALPARAM for a level out of range (nothing changes) or
// MMSYSERR_NOTSUPPORTED for another code. With HKLM "Software\Vantelric" "DualSndOut" = 1 a speaker
// or headset level sets both levels.
MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);

// Plays a WAV file (SND_FILENAME, or a name without SND_ALIAS/SND_RESOURCE: a device path) or a
// WAV image in memory (SND_MEMORY). SND_ASYNC returns once the sound has started; otherwise it
// returns when it has played. A new sound stops the program's sound still playing, unless
// SND_NOSTOP is given: then it returns FALSE while one plays. A NULL name stops the program's sound.
// A missing, corrupt or unsupported file returns FALSE with a debug line. Aliases, resources and
// SND_LOOP are not supported (FALSE). hmod is ignored.
BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hmod, DWORD fdwSound);
// PlaySoundW(name, NULL, flags) with the name taken as a file name unless SND_MEMORY is given.
BOOL sndPlaySoundW(LPCWSTR lpszSound, UINT fuSound);
#define PlaySound PlaySoundW
#define sndPlaySound sndPlaySoundW
