// The device root: the host folder that holds everything the device keeps.
#pragma once

#include <string>

namespace wce {

// Absolute host path of the device root: $DEVICE_ROOT, else <cwd>/build/device. Created on first
// use; DEVICE_ROOT is then set in the environment so that started programs share the same root.
const std::string& DeviceRoot();
// A short stable key naming this root's host-side shared objects (shared memory, sockets).
const std::string& DeviceRootKey();
// Host folder for the layer's own state (registry database, kernel lock, logs): <root>/.system
const std::string& SystemDir();
// True once the root this process found (or made) at its first use is gone: its system folder
// deleted or moved, or in its place a new one that a later program made at the same path.
bool RootRemoved();
// The root's identity as this process found it (the mark made with the root, else the system
// folder's "<device>:<inode>"), empty if it found none.
std::string RootIdentity();
// For a process the device starts in a root that exists already (the watchdog), called before
// anything asks for the root: a root missing by then was removed, and is not made again.
void UseExistingRootOnly();

// The root's system folder going away (the root removed): its descriptor becomes readable when the
// folder is deleted or moved, and Gone() then says whether it is gone (a folder made again at the
// same path by a later program is not the removed root).
class RootRemoval {
public:
    RootRemoval();
    ~RootRemoval();
    RootRemoval(const RootRemoval&) = delete;
    RootRemoval& operator=(const RootRemoval&) = delete;
    int Fd() const { return fd_; }
    bool Gone();  // takes what the descriptor holds

private:
    int fd_;
};

}  // namespace wce
