// waveOut: the programs' output handles over the process's mixer engine, and the driver messages.
#include <cstdint>
#include <string>

#include "platform/core/process.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/engine.h"
#include "platform/devices/sound/log.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/wav.h"
#include "platform/registry/registry.h"

using wce::sound::Engine;

namespace {

// The handle is only the engine's 32-bit id widened to pointer size, not an address: nothing may
// dereference it, and IdOf turns it back.
HWAVEOUT ToHandle(std::uint32_t id) { return reinterpret_cast<HWAVEOUT>(static_cast<std::uintptr_t>(id)); }
std::uint32_t IdOf(HWAVEOUT h) {
    // A value that doesn't fit 32 bits becomes 0 instead of being truncated; otherwise 0x100000001
    // would pass for output 1.
    auto v = reinterpret_cast<std::uintptr_t>(h);
    return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}
// NULL (device 0) and WAVE_MAPPER stand for the device itself.
bool IsDevice(HWAVEOUT h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    // WAVE_MAPPER is an unsigned 32-bit value, so on a 64-bit build it may arrive zero-extended as
    // 0xFFFFFFFF or sign-extended as all ones. Both are accepted.
    return v == 0 || v == 0xFFFFFFFFu || v == static_cast<std::uintptr_t>(-1);
}

// "Launcher.exe (waveOut)": what the history shows for a program's output.
std::u16string OutputName() {
    std::u16string path = wce::SelfDevicePath();
    std::size_t slash = path.find_last_of(u"\\/");
    if (slash != std::u16string::npos) path = path.substr(slash + 1);
    if (path.empty()) path = u"program";
    return path + u" (waveOut)";
}

// A larger cbwh passes, so only a caller whose structure is too short is refused.
bool HeaderOk(LPWAVEHDR pwh, UINT cbwh) { return pwh && cbwh >= sizeof(WAVEHDR); }

}  // namespace

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen) {
    if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (!pwfx) return MMSYSERR_INVALPARAM;
    std::string why;
    if (!wce::sound::CheckPcmFormat(*pwfx, &why)) {
        wce::sound::Log("waveOutOpen: format refused (%s): tag %u, %u ch, %u Hz, %u bits, align %u", why.c_str(),
                        pwfx->wFormatTag, pwfx->nChannels, pwfx->nSamplesPerSec, pwfx->wBitsPerSample, pwfx->nBlockAlign);
        return WAVERR_BADFORMAT;
    }
    // A query ends here with the format already checked. It comes before the phwo test because a
    // query may pass no handle pointer, and nothing is opened.
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (!phwo) return MMSYSERR_INVALPARAM;
    DWORD type = fdwOpen & CALLBACK_TYPEMASK;
    wce::sound::OpenParams p;
    p.kind = wce::sound::OutputKind::WaveOut;
    p.name = OutputName();
    p.format = *pwfx;
    if (type == CALLBACK_FUNCTION) {
        if (!dwCallback) return MMSYSERR_INVALPARAM;
        auto fn = reinterpret_cast<DRVCALLBACK>(dwCallback);
        // The lambda holds fn and dwInstance by value because it is called after this function's
        // locals are gone. It gets the id as an argument, since no id exists until Open has
        // returned, and the header travels as the callback's first parameter.
        p.notify = [fn, dwInstance](std::uint32_t id, UINT msg, WAVEHDR* hdr) {
            fn(ToHandle(id), msg, dwInstance, reinterpret_cast<DWORD_PTR>(hdr), 0);
        };
    } else if (type != CALLBACK_NULL) {
        // Window, thread and event callbacks end up here, before the engine is asked, so there is
        // no output to undo.
        wce::sound::Log("waveOutOpen: callback kind 0x%x not supported", type);
        return MMSYSERR_INVALFLAG;
    }
    std::uint32_t id = 0;
    // *phwo is written only after this succeeds; on a refusal the caller's variable keeps its old
    // value.
    MMRESULT rc = Engine::Get().Open(p, &id);
    if (rc != MMSYSERR_NOERROR) {
        wce::sound::Log("waveOutOpen: refused (%u)%s", rc, rc == MMSYSERR_ALLOCATED ? ": all outputs are in use" : "");
        return rc;
    }
    *phwo = ToHandle(id);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    // With buffers still queued the engine's refusal is passed on unchanged; the caller has to let
    // them finish or call waveOutReset, then close again.
    MMRESULT rc = Engine::Get().Close(IdOf(hwo), wce::sound::PlayState::Ended);
    if (rc == WAVERR_STILLPLAYING) wce::sound::Log("waveOutClose: buffers still queued");
    return rc;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (!Engine::Get().IsOpen(IdOf(hwo))) return MMSYSERR_INVALHANDLE;
    // A null lpData is accepted only together with a length of 0. waveOutWrite repeats this test
    // because the caller can change the header in between.
    if (!HeaderOk(pwh, cbwh) || (!pwh->lpData && pwh->dwBufferLength)) return MMSYSERR_INVALPARAM;
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Only this bit is added and the other flags stay, so preparing a header twice has no further
    // effect.
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (!Engine::Get().IsOpen(IdOf(hwo))) return MMSYSERR_INVALHANDLE;
    if (!HeaderOk(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    // A queued header is still in use by the output, so it must not lose its prepared mark yet. A
    // header that was never prepared passes and succeeds.
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (!Engine::Get().IsOpen(IdOf(hwo))) return MMSYSERR_INVALHANDLE;
    if (!HeaderOk(pwh, cbwh) || (!pwh->lpData && pwh->dwBufferLength)) return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED)) {
        wce::sound::Log("waveOutWrite: header not prepared");
        return WAVERR_UNPREPARED;
    }
    if (pwh->dwFlags & WHDR_INQUEUE) {
        wce::sound::Log("waveOutWrite: header already queued");
        return WAVERR_STILLPLAYING;
    }
    // The engine gets the caller's own pointer, so by the usual waveOut rule the header and its
    // data must stay in place until the buffer is done.
    return Engine::Get().QueueHeader(IdOf(hwo), pwh);
}

MMRESULT waveOutReset(HWAVEOUT hwo) { return Engine::Get().Reset(IdOf(hwo)); }

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume) {
    if (IsDevice(hwo)) {
        wce::sound::MixerShared* s = wce::sound::State();
        // The device volume lives in the shared mixer state, not in an output, so it is written
        // and read only under this lock.
        wce::sound::StateLock lock;
        s->deviceVolume = dwVolume;
        return MMSYSERR_NOERROR;
    }
    return Engine::Get().SetVolume(IdOf(hwo), dwVolume);
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume) {
    // Tested before the handle, so a null pointer gives MMSYSERR_INVALPARAM even when the handle
    // is bad too.
    if (!pdwVolume) return MMSYSERR_INVALPARAM;
    if (IsDevice(hwo)) {
        wce::sound::MixerShared* s = wce::sound::State();
        wce::sound::StateLock lock;
        *pdwVolume = s->deviceVolume;
        return MMSYSERR_NOERROR;
    }
    return Engine::Get().GetVolume(IdOf(hwo), pdwVolume);
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR) {
    // The handle only has to be valid: it isn't passed on, so a message has the same effect
    // through any open output as through the device.
    if (!IsDevice(hwo) && !Engine::Get().IsOpen(IdOf(hwo))) return MMSYSERR_INVALHANDLE;
    // Refused rather than cut by the cast below, which would turn 0x100000001 into 1.
    if (dw1 > 0xFFFFFFFFu) return MMSYSERR_INVALPARAM;
    bool dual = false;
    // The registry is read only for the two volume messages. With the value absent the default 0
    // leaves dual false, and only exactly 1 turns it on.
    if (uMsg == WODM_SET_SPEAKER_VOLUME || uMsg == WODM_SET_HEADSET_VOLUME)
        dual = wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"DualSndOut", 0) == 1;
    MMRESULT rc = wce::sound::ApplyDriverMessage(uMsg, static_cast<DWORD>(dw1), dual);
    if (rc != MMSYSERR_NOERROR)
        wce::sound::Log("waveOutMessage 0x%X (%lu) refused: %s", uMsg, static_cast<unsigned long>(dw1),
                        rc == MMSYSERR_INVALPARAM ? "value out of range" : "unknown message");
    return rc;
}
