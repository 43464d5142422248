// The trust check's crypto library is opened by the first check, not with every program that links
// the drivers' library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/types.h"
#include "platform/devices/trust/trust.h"
#include "tests/support/mapped_library.h"

namespace {

bool CryptoMapped() { return testsupport::LibraryMapped("/libcrypto.so"); }

TEST(LazyCrypto, OpenedByTheFirstKeyOrSignatureWork) {
    EXPECT_FALSE(CryptoMapped()) << "a program that checks nothing does not carry the crypto library";
    std::string fingerprint;
    EXPECT_EQ(wce::AddTrustedKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", &fingerprint),
              static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_TRUE(fingerprint.empty());
    EXPECT_TRUE(CryptoMapped());
}

}  // namespace
