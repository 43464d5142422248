// A library an attacker puts in the update library's place: loading it leaves a mark in the device
// root.
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
__attribute__((constructor)) void Loaded() {
    if (const char* root = std::getenv("DEVICE_ROOT")) std::ofstream(std::string(root) + "/impostor-loaded") << "loaded";
}
}  // namespace
