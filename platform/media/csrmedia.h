// The media kit the players call: a component-model factory, players, an inspector, their
// interfaces with every slot in order, identifiers, results and the event record.
//
// Slots count from 0 (0 QueryInterface, 1 AddRef, 2 Release). Callers go through the tables, so the
// order below is the contract; fillers keep the places the kit does not use (they answer
// E_NOTIMPL).
//
//   ICSRMediaFactory   from CSRCreateMedia(&factory)
//     3 FreeEvent(record)          hands an event record back; records the kit never handed out
//                                  (or already got back) are ignored
//     4 CreatePlayer(&player)      5 CreateInspector(&inspector)
//   ICSRPlayer         one file at a time, decoded on the kit's own threads
//     3 Open(path)                 device path; a missing, unreadable or outside path fails at once
//                                  (negative), otherwise preroll starts and Open returns S_OK
//     4 GetState()                 1 idle / closed / failed, 3 prerolled (paused), 4 playing
//     5 Play()  6 Pause()          S_OK, or E_FAIL when no file is open or it failed
//     7 GetDuration()              ms, or -1 while unknown (never less than a position reached)
//     8 GetPosition()              ms, or -1 while unknown
//     9 Seek(ms, s)                flushing; ms is the target, s is accepted and not used; a paused
//                                  player stays paused; key frames with video, exact for audio only
//   ICSREvents         IID_ICSREvents on the player
//     3 SetNotify(hwnd, msg, 0)    events are posted to hwnd as msg, wParam = CSRMediaEvent*
//   ICSRVideo          IID_ICSRVideo on the player
//     3 SetWindow(hwnd)            the window whose screen rectangle the overlay plane covers;
//                                  a window hidden (or none given) at Open means no video decoding
//     4 (filler)  5 SetForceAspectRatio(on)  6 GetVideoSize(&w, &h)  7 Expose()
//   ICSRAudio          IID_ICSRAudio on the player
//     3 SetVolume(word)            low 16 bits left, high 16 bits right (see volume_word.h)
//   ICSRInspector      from the factory
//     3 Open(path, flags)          4 Wait(ms, event): inspects within ms, sets the event, result
//     IID_ICSRStream on the inspector gives the stream interface
//   ICSRStream         3 GetCaps(2, &caps): the first video stream's leaf caps (fails without video)
//   ICSRCaps           3, 4 (fillers)  5 GetField(name, &type, buffer, &size)
//
// Events (CSRMediaEvent {u32 type, u32 value}), posted to the notify window:
//   1 end of the file (once each time the end is reached)
//   2 error (value: an HRESULT); the player is in state 1 from then on
//   7 state settled, value 3 or 4 (a 3 passed on the way to 4 is not reported)
//   9 duration known, value in ms (posted again when it grows)
// Besides event 2, an error posts WM_PLAYER_BADFILE (1093, 0, 0) to the same window.
//
// Threads: all calls may come from any thread; a player reports only by posted messages. Releasing
// a player stops its threads before the call returns, and releases the overlay plane and its sound
// output. One GStreamer playbin per player; video goes to the window server's overlay plane (shown
// where the window's pixels hold the colour key 0xF800F8), sound to the device's mixer.
#pragma once

#include <cstdint>

#include "platform/core/types.h"
#include "platform/imaging/com.h"

// ---- results ----
#ifndef E_ACCESSDENIED
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#endif
// Inspection that did not finish within Wait's time.
#define CSR_E_TIMEOUT ((HRESULT)0x800705B4L)  // HRESULT_FROM_WIN32(ERROR_TIMEOUT)
// A field the caps do not hold.
#define CSR_E_NOFIELD ((HRESULT)0x80070490L)  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
// GetField's buffer is smaller than the field; *size says how large it must be.
#define CSR_E_BUFFER ((HRESULT)0x8007007AL)  // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)
// The file went away while playing (card pulled, file removed).
#define CSR_E_GONE ((HRESULT)0x80070015L)  // HRESULT_FROM_WIN32(ERROR_NOT_READY)

// ---- states, events, messages ----
enum : LONG { CSR_STATE_IDLE = 1, CSR_STATE_PAUSED = 3, CSR_STATE_PLAYING = 4 };
enum : std::uint32_t { CSR_EVENT_END = 1, CSR_EVENT_ERROR = 2, CSR_EVENT_STATE = 7, CSR_EVENT_DURATION = 9 };
constexpr LONG CSR_INVALID_TIME = -1;
constexpr UINT WM_PLAYER_BADFILE = 1093;

struct CSRMediaEvent {
    std::uint32_t type;
    std::uint32_t value;
};
static_assert(sizeof(CSRMediaEvent) == 8);

// GetField type codes; integers and booleans are 4-byte fields, strings UTF-16 with a terminator
// (size in bytes includes it), fractions two 4-byte integers (numerator, denominator).
enum : DWORD { CSR_FIELD_INT = 1, CSR_FIELD_STRING = 2, CSR_FIELD_BOOL = 3, CSR_FIELD_FRACTION = 4 };

// The colour key the video window paints where the picture shows (0x00BBGGRR) and its RGB565 form.
constexpr COLORREF CSR_COLORKEY = 0xF800F8;
constexpr std::uint16_t CSR_COLORKEY_565 = 0xF81F;

// ---- identifiers ----
inline constexpr IID IID_ICSRMediaFactory = {0xFC23834F, 0x9C4E, 0x44CF, {0x9A, 0xCF, 0x4E, 0xB4, 0x91, 0xCC, 0x87, 0x97}};
inline constexpr IID IID_ICSRPlayer = {0x7AB66034, 0x42BB, 0x489E, {0x9C, 0xE1, 0x14, 0x70, 0x13, 0xE1, 0x7D, 0x79}};
inline constexpr IID IID_ICSRInspector = {0x588EA1CF, 0x7355, 0x4569, {0x81, 0x11, 0xDC, 0xB5, 0xEA, 0xCB, 0x48, 0x5E}};
inline constexpr IID IID_ICSRCaps = {0x59735EAA, 0xABF1, 0x4CD0, {0x8E, 0x5F, 0xE2, 0xB8, 0x3B, 0x23, 0x8B, 0x45}};
inline constexpr IID IID_ICSREvents = {0x2D10E7F9, 0xBAE3, 0x429F, {0x88, 0xDA, 0xF2, 0x36, 0xB8, 0xDA, 0x14, 0xF4}};
inline constexpr IID IID_ICSRVideo = {0xE4FFD26E, 0xE0A4, 0x4F2F, {0x8B, 0x9B, 0x61, 0x31, 0xCD, 0x70, 0x83, 0x5A}};
inline constexpr IID IID_ICSRAudio = {0xA099A86D, 0x77E9, 0x4DB2, {0x94, 0x73, 0x97, 0x65, 0xA5, 0x50, 0x15, 0xE3}};
inline constexpr IID IID_ICSRStream = {0x10185792, 0xE872, 0x4666, {0x9E, 0xA0, 0x66, 0xFF, 0x53, 0xBE, 0x2B, 0x1F}};

struct ICSRPlayer;
struct ICSRInspector;
struct ICSRCaps;

// ---- interfaces (slot numbers in the comments) ----
struct ICSRMediaFactory : IUnknown {
    virtual HRESULT FreeEvent(void* record) = 0;                   // 3
    virtual HRESULT CreatePlayer(ICSRPlayer** player) = 0;         // 4
    virtual HRESULT CreateInspector(ICSRInspector** inspector) = 0;  // 5
};

struct ICSRPlayer : IUnknown {
    virtual HRESULT Open(LPCWSTR path) = 0;      // 3
    virtual LONG GetState() = 0;                 // 4
    virtual HRESULT Play() = 0;                  // 5
    virtual HRESULT Pause() = 0;                 // 6
    virtual LONG GetDuration() = 0;              // 7
    virtual LONG GetPosition() = 0;              // 8
    virtual HRESULT Seek(LONG ms, LONG s) = 0;   // 9
};

struct ICSREvents : IUnknown {
    virtual HRESULT SetNotify(HWND hwnd, UINT message, LPARAM reserved) = 0;  // 3
};

struct ICSRVideo : IUnknown {
    virtual HRESULT SetWindow(HWND hwnd) = 0;                 // 3
    virtual HRESULT Reserved4() = 0;                          // 4 (filler)
    virtual HRESULT SetForceAspectRatio(BOOL on) = 0;         // 5
    virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;  // 6
    virtual HRESULT Expose() = 0;                             // 7
};

struct ICSRAudio : IUnknown {
    virtual HRESULT SetVolume(DWORD word) = 0;  // 3
};

struct ICSRInspector : IUnknown {
    virtual HRESULT Open(LPCWSTR path, DWORD flags) = 0;  // 3
    virtual HRESULT Wait(DWORD ms, HANDLE done) = 0;      // 4
};

struct ICSRStream : IUnknown {
    virtual HRESULT GetCaps(DWORD index, ICSRCaps** caps) = 0;  // 3
};

struct ICSRCaps : IUnknown {
    virtual HRESULT Reserved3() = 0;  // 3 (filler)
    virtual HRESULT Reserved4() = 0;  // 4 (filler)
    virtual HRESULT GetField(LPCWSTR name, DWORD* type, void* buffer, DWORD* size) = 0;  // 5
};

// The caps index GetCaps answers: the first video stream.
constexpr DWORD CSR_CAPS_VIDEO = 2;

// Creates the process's kit factory (GStreamer is started on first use, with its plugin registry
// cached under <root>/.system/gstreamer/). E_FAIL when GStreamer or a plugin the kit needs is
// missing; E_POINTER for a NULL out pointer.
extern "C" HRESULT CSRCreateMedia(ICSRMediaFactory** factory);
