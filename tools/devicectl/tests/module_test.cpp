// devicectl's module: OpenSSL's library is opened by a verb that signs, checks or digests, not with
// the module (every other verb, the boot among them, starts without its relocations).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tools/devicectl/tests/devicectl_run.h"

using dctest::Devicectl;

namespace {

TEST(Module, OpensLibcryptoOnlyForAVerbThatNeedsIt) {
    const std::string file = "/tmp/hu-dctl-module-" + std::to_string(::getpid()) + ".txt";
    std::ofstream(file) << "card data\n";
    // The dynamic loader names every library it looks for.
    ::setenv("LD_DEBUG", "libs", 1);
    const auto plain = Devicectl("help");
    const auto sign = Devicectl("sign '" + file + "' --as '\\SDMMC\\data.txt'");
    ::unsetenv("LD_DEBUG");
    ::unlink(file.c_str());
    ::unlink((file + ".sig").c_str());
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.out.find("library=libcrypto"), std::string::npos) << "help opened libcrypto";
    EXPECT_EQ(sign.code, 0) << sign.out.substr(0, 2000);
    EXPECT_NE(sign.out.find("library=libcrypto"), std::string::npos) << "the loader's lines are not seen";
}

}  // namespace
