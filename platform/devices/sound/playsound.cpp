// PlaySound and sndPlaySound: one sound at a time per program, read whole, checked, then played
// through an output of the process's mixer engine.
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/engine.h"
#include "platform/devices/sound/log.h"
#include "platform/devices/sound/wav.h"

using wce::sound::Engine;

namespace {

// Larger sound files are refused (about six minutes of 44.1 kHz stereo).
constexpr std::size_t kMaxSoundBytes = 64u << 20;

struct Playing {
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    std::uint32_t id = 0;
};

std::mutex g_mu;  // one PlaySound call of the process at a time
std::shared_ptr<Playing> g_current;

bool IsPlaying(const std::shared_ptr<Playing>& p) {
    if (!p) return false;
    std::lock_guard<std::mutex> lk(p->m);
    return !p->closed;
}

void WaitClosed(const std::shared_ptr<Playing>& p) {
    std::unique_lock<std::mutex> lk(p->m);
    p->cv.wait(lk, [&] { return p->closed; });
}

// Stops the program's sound and waits until its output has closed (g_mu held).
void StopCurrent() {
    std::shared_ptr<Playing> p = std::move(g_current);
    if (!IsPlaying(p)) return;
    Engine::Get().Reset(p->id);
    // The output closes itself once its buffer is returned; close it here in case it had none.
    Engine::Get().Close(p->id, wce::sound::PlayState::Stopped);
    WaitClosed(p);
}

bool ReadSoundFile(LPCWSTR path, std::vector<std::uint8_t>* out) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        wce::sound::Log("PlaySound: cannot open %s (error %u)", wce::ToUtf8(path).c_str(), GetLastError());
        return false;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(h, &high);
    if (high != 0 || size == INVALID_FILE_SIZE || size > kMaxSoundBytes) {
        wce::sound::Log("PlaySound: %s is too large", wce::ToUtf8(path).c_str());
        CloseHandle(h);
        return false;
    }
    out->resize(size);
    DWORD got = 0;
    BOOL ok = size == 0 || ReadFile(h, out->data(), size, &got, nullptr);
    CloseHandle(h);
    if (!ok || got != size) {
        wce::sound::Log("PlaySound: cannot read %s", wce::ToUtf8(path).c_str());
        return false;
    }
    return true;
}

}  // namespace

BOOL PlaySoundW(LPCWSTR pszSound, HMODULE, DWORD fdwSound) {
    std::unique_lock<std::mutex> lk(g_mu);
    if (!pszSound) {
        StopCurrent();
        return TRUE;
    }
    if ((fdwSound & (SND_RESOURCE & ~SND_MEMORY)) || (fdwSound & SND_ALIAS)) {
        wce::sound::Log("PlaySound: sound aliases and resources are not supported");
        return FALSE;
    }
    if (fdwSound & SND_LOOP) {
        wce::sound::Log("PlaySound: SND_LOOP is not supported");
        return FALSE;
    }
    if ((fdwSound & SND_NOSTOP) && IsPlaying(g_current)) return FALSE;

    bool memory = fdwSound & SND_MEMORY;
    std::u16string name = memory ? u"(memory)" : std::u16string(wce::U16View(pszSound));
    const std::uint8_t* image = nullptr;
    std::size_t imageSize = 0;
    std::vector<std::uint8_t> file;
    if (memory) {
        // The image's size is its RIFF size; the header itself is checked by the reader.
        image = reinterpret_cast<const std::uint8_t*>(pszSound);
        std::uint32_t riff = 0;
        std::memcpy(&riff, image + 4, 4);
        imageSize = std::memcmp(image, "RIFF", 4) == 0 ? std::min<std::size_t>(8u + riff, kMaxSoundBytes) : 12;
    } else {
        if (!ReadSoundFile(pszSound, &file)) return FALSE;
        image = file.data();
        imageSize = file.size();
    }
    wce::sound::WavImage wav;
    std::string why;
    if (!wce::sound::ParseWav(image, imageSize, &wav, &why)) {
        wce::sound::Log("PlaySound: %s refused: %s", wce::ToUtf8(name).c_str(), why.c_str());
        return FALSE;
    }

    StopCurrent();
    auto playing = std::make_shared<Playing>();
    wce::sound::OpenParams p;
    p.kind = wce::sound::OutputKind::PlaySound;
    p.name = name;
    p.format = wav.format;
    p.notify = [playing](std::uint32_t id, UINT msg, WAVEHDR*) {
        if (msg == WOM_DONE && Engine::Get().QueuedBytes(id) == 0) Engine::Get().Close(id, wce::sound::PlayState::Ended);
        if (msg == WOM_CLOSE) {
            std::lock_guard<std::mutex> g(playing->m);
            playing->closed = true;
            playing->cv.notify_all();
        }
    };
    MMRESULT rc = Engine::Get().Open(p, &playing->id);
    if (rc != MMSYSERR_NOERROR) {
        wce::sound::Log("PlaySound: %s not played: no free output (%u)", wce::ToUtf8(name).c_str(), rc);
        return FALSE;
    }
    if (wav.dataBytes == 0) {
        Engine::Get().Close(playing->id, wce::sound::PlayState::Ended);
    } else {
        Engine::Get().QueueCopy(playing->id, image + wav.dataOffset, wav.dataBytes);
    }
    g_current = playing;
    if (fdwSound & SND_ASYNC) return TRUE;
    // A synchronous sound may still be stopped from another thread meanwhile.
    lk.unlock();
    WaitClosed(playing);
    return TRUE;
}

BOOL sndPlaySoundW(LPCWSTR lpszSound, UINT fuSound) {
    DWORD flags = fuSound & (SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP);
    if (!(flags & SND_MEMORY)) flags |= SND_FILENAME;
    return PlaySoundW(lpszSound, nullptr, flags);
}

namespace {
// The play-sound routine is also one of the core library's numbered entry points.
const bool g_ordinal = (wce::RegisterCoreOrdinal(378, reinterpret_cast<FARPROC>(&PlaySoundW)), true);
}  // namespace
