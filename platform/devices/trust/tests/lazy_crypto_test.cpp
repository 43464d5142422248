// The trust check's crypto library is opened by the first check, not with every program that links
// the drivers' library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/types.h"
#include "platform/devices/trust/trust.h"

namespace {

bool CryptoMapped() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) found = std::strstr(line, "/libcrypto.so") != nullptr;
    std::fclose(maps);
    return found;
}

TEST(LazyCrypto, OpenedByTheFirstKeyOrSignatureWork) {
    EXPECT_FALSE(CryptoMapped()) << "a program that checks nothing does not carry the crypto library";
    std::string fingerprint;
    EXPECT_EQ(wce::AddTrustedKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", &fingerprint),
              static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_TRUE(fingerprint.empty());
    EXPECT_TRUE(CryptoMapped());
}

}  // namespace
