// The kit's inspector (what a file holds, before it is played) and the stream and caps objects it
// answers with. Discovery runs inside Wait, within Wait's time, through GstDiscoverer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/media/caps_fields.h"
#include "platform/media/csrmedia.h"

namespace wce::media {

class Caps final : public ICSRCaps {
public:
    explicit Caps(CapsFields fields) : fields_(std::move(fields)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    // The field's type and size in bytes (a string's size includes its terminator). With a NULL
    // buffer only the size; CSR_E_BUFFER (size set) when the buffer is too small; CSR_E_NOFIELD
    // when the caps do not hold the field.
    HRESULT GetField(LPCWSTR name, DWORD* type, void* buffer, DWORD* size) override;

private:
    ~Caps() = default;
    std::atomic<ULONG> refs_{1};
    CapsFields fields_;
};

class Inspector final : public ICSRInspector, public ICSRStream {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    // Checks the path (fails at once as the player's Open does); flags are accepted and not used.
    HRESULT Open(LPCWSTR path, DWORD flags) override;
    // Inspects the opened file within ms, then sets `done` (when given) whatever the result:
    // S_OK, CSR_E_TIMEOUT, E_FAIL (not a media file), E_UNEXPECTED (nothing opened).
    HRESULT Wait(DWORD ms, HANDLE done) override;
    // Index 2 only: the first video stream's leaf caps; E_FAIL without a video stream.
    HRESULT GetCaps(DWORD index, ICSRCaps** caps) override;

private:
    ~Inspector() = default;
    std::atomic<ULONG> refs_{1};
    std::mutex mu_;
    std::string host_;
    bool inspected_ = false;
    bool hasVideo_ = false;
    CapsFields video_;
};

}  // namespace wce::media
