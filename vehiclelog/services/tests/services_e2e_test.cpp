// placeholder
#include <gtest/gtest.h>
TEST(ServicesE2e, Placeholder) {}
