// A program linked without the drivers' library (as the linker leaves a program that calls nothing
// in it) still reaches the unit's drivers by name, the NDIS drivers with the Wi-Fi library's adapter;
// an opener the program registered itself stays.
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

#include "platform/core/devices_hook.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace {

// Written out rather than taken from the drivers' header: this test must not refer to the library.
constexpr DWORD kPicRegRead = 0xD000003Cu;
constexpr DWORD kBklGetLevel = 0x00220008u;
constexpr DWORD kUidGetNumber = 0xA00100CCu;

bool Loaded(const char* library) {
    struct Search {
        const char* name;
        bool found;
    } search{library, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

HANDLE g_ownOpener = reinterpret_cast<HANDLE>(0x5150);

TEST(DriversUnlinked, DeviceNamesLoadTheDriversAndReachThem) {
    // What the test means: the program was linked without the drivers' library in its list.
    ASSERT_FALSE(Loaded("libwce_devices")) << "the drivers' library is linked into this test";
    ASSERT_FALSE(Loaded("libwce_wifi"));

    // The program's own opener for one of the drivers' names, registered before they load.
    wce::RegisterDeviceOpener(u"MTK1:", [](std::u16string_view, DWORD, DWORD, DWORD, DWORD) { return g_ownOpener; });

    struct Row {
        const char16_t* name;
        DWORD code;
        std::uint8_t in;  // one input byte when inSize is 1
        DWORD inSize;
        DWORD outSize;
        DWORD answered;
    } rows[] = {
        {u"PIC1:", kPicRegRead, 4, 1, 1, 1},  // the version register
        {u"bkl1:", kBklGetLevel, 0, 0, 4, 4},
        {u"UID1:", kUidGetNumber, 0, 0, 4, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name, r.name + 4));
        HANDLE h = Open(r.name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        std::uint8_t out[16] = {};
        DWORD got = 0;
        std::uint8_t in = r.in;
        EXPECT_TRUE(DeviceIoControl(h, r.code, r.inSize ? &in : nullptr, r.inSize, out, r.outSize, &got, nullptr))
            << "error " << GetLastError();
        EXPECT_EQ(got, r.answered);
        CloseHandle(h);
    }
    EXPECT_TRUE(Loaded("libwce_devices"));

    // The NDIS drivers answer with the simulated adapter of the Wi-Fi library.
    for (const char16_t* name : {u"NDS0:", u"UIO1:"}) {
        HANDLE h = Open(name);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    EXPECT_TRUE(Loaded("libwce_wifi"));

    EXPECT_EQ(Open(u"MTK1:"), g_ownOpener);

    // A name no driver has still fails as a missing device, and costs no second load.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(u"ZZQ9:"), INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
