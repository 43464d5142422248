// Shared fixture of the vehicle-log data tests: a card data folder in the test's device root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "vehiclelog/data/datafiles.h"

namespace vlogtest {

inline std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

inline void WriteHost(const std::string& rel, const void* data, std::size_t n) {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream f(Host(rel), std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

inline std::vector<char> ReadHost(const std::string& rel) {
    std::ifstream f(Host(rel), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool HostExists(const std::string& rel) { return std::filesystem::exists(Host(rel)); }

// No card folder name: the card files lie in \OdolinePlusData.
class CardFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(Host("OdolinePlusData"));
        std::filesystem::remove_all(Host("ResidentFlash"));
        std::filesystem::create_directories(Host("OdolinePlusData"));
        std::filesystem::create_directories(Host("ResidentFlash/VxRestore"));
        vlog::LoadSdFolder();
    }
};

}  // namespace vlogtest
