// The base of the simulated drivers opened by name (internal to platform/devices): a stream device
// that takes control codes and no reads or writes, the checks every control code makes of its
// buffers, and the debug line a refused call leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/devices_hook.h"

namespace wce::dev {

class SimDevice : public StreamDevice {
public:
    explicit SimDevice(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    // These drivers are driven by control codes only.
    BOOL Read(void* buffer, DWORD toRead, DWORD* read) override;
    BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) override;

protected:
    // Fails with ERROR_INVALID_PARAMETER after a debug line "[NAME] control 0x... refused: why".
    BOOL Refuse(DWORD code, const char* why) const;
    // The input must hold at least `need` bytes; the output at least `need` bytes.
    bool InputHolds(const void* in, DWORD inSize, DWORD need) const { return in && inSize >= need; }
    bool OutputHolds(const void* out, DWORD outSize, DWORD need) const { return out && outSize >= need; }

private:
    std::string name_;
};

// Writes one line to the debug output ("[NAME] text").
void DeviceLog(const std::string& device, const std::string& text);

// Registers an opener for exactly one device name ("PIC1:", any case), for any access, sharing and
// disposition: make() gives the new device object.
void RegisterSimDevice(std::u16string_view name, std::function<std::shared_ptr<StreamDevice>()> make);

}  // namespace wce::dev
