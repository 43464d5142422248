// The Wi-Fi layer's crypto library is opened by the first key derived or sealed, not with every
// program (and every devicectl call) that links the layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/wifi/key_seal.h"
#include "platform/wifi/psk.h"
#include "tests/support/mapped_library.h"

namespace {

bool CryptoMapped() { return testsupport::LibraryMapped("/libcrypto.so"); }

TEST(WifiLazyCrypto, OpenedByTheFirstDerivationAndStillRight) {
    EXPECT_FALSE(CryptoMapped()) << "a program that derives and seals nothing does not carry the crypto library";
    // IEEE 802.11i's own test vector: "password" on the SSID "IEEE".
    const std::uint8_t ssid[] = {'I', 'E', 'E', 'E'};
    std::uint8_t psk[32] = {};
    ASSERT_TRUE(wce::wifi::DerivePsk("password", ssid, sizeof ssid, psk));
    EXPECT_TRUE(CryptoMapped());
    const std::uint8_t expected[32] = {0xf4, 0x2c, 0x6f, 0xc5, 0x2d, 0xf0, 0xeb, 0xef, 0x9e, 0xbb, 0x4b,
                                       0x90, 0xb3, 0x8a, 0x5f, 0x90, 0x2e, 0x83, 0xfe, 0x1b, 0x13, 0x5a,
                                       0x70, 0xe2, 0x3a, 0xed, 0x76, 0x2e, 0x97, 0x10, 0xa1, 0x2e};
    EXPECT_EQ(std::memcmp(psk, expected, sizeof psk), 0);

    // Sealed and opened again through the lazily opened functions; a changed byte is refused.
    std::uint8_t data[16] = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'k', 'e', 'y'};
    std::uint8_t nonce[wce::wifi::kSealNonceBytes], tag[wce::wifi::kSealTagBytes];
    ASSERT_TRUE(wce::wifi::SealWithDeviceKey("ctx", 3, data, sizeof data, nonce, tag));
    EXPECT_NE(std::memcmp(data, "secret key", 10), 0);
    std::uint8_t copy[16];
    std::memcpy(copy, data, sizeof copy);
    copy[0] ^= 1;
    EXPECT_FALSE(wce::wifi::OpenWithDeviceKey("ctx", 3, copy, sizeof copy, nonce, tag));
    ASSERT_TRUE(wce::wifi::OpenWithDeviceKey("ctx", 3, data, sizeof data, nonce, tag));
    EXPECT_EQ(std::memcmp(data, "secret key", 10), 0);
}

}  // namespace
