// A program an attacker puts in the updater's place: it leaves a mark in the device root and ends.
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    if (const char* root = std::getenv("DEVICE_ROOT")) std::ofstream(std::string(root) + "/impostor-ran") << "ran";
    return 0;
}
