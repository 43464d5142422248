// Tests of CRegistryKey: create, query with defaults, set, close.
#include <gtest/gtest.h>

#include "common/ui/RegistryKey.h"

namespace {

// Checks that without an open key a query answers 0 and not the caller's default, and that a value
// set through one object is read back by a second one opened on the same path.
TEST(RegistryKey, NoKeyOpenGivesZeroNotDefault) {
    CRegistryKey k;
    EXPECT_EQ(k.QueryDWORD(u"X", 10), 0u);
    EXPECT_FALSE(k.SetDWORD(u"X", 1));
}

TEST(RegistryKey, CreateSetQueryAndReopen) {
    {
        CRegistryKey k;
        EXPECT_FALSE(k.Open(HKEY_LOCAL_MACHINE, u"Software\\Test\\RegKey"));
        ASSERT_TRUE(k.Create(HKEY_LOCAL_MACHINE, u"Software\\Test\\RegKey"));
        EXPECT_TRUE(k.SetDWORD(u"Value", 77));
        EXPECT_EQ(k.QueryDWORD(u"Value", 5), 77u);
        // The caller's default comes back when the key is open but the value is absent.
        EXPECT_EQ(k.QueryDWORD(u"Missing", 5), 5u);
    }
    CRegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_LOCAL_MACHINE, u"Software\\Test\\RegKey"));
    EXPECT_EQ(k.QueryDWORD(u"Value", 5), 77u);
    k.Close();
    EXPECT_FALSE(k.IsOpen());
    EXPECT_EQ(k.QueryDWORD(u"Value", 5), 0u);
}

}  // namespace
