// The forms layer's shared behaviour cases on the Win32 backend, run under Wine without a screen.

#include <gtest/gtest.h>

#define CHECK(condition) ASSERT_TRUE(condition)
#define CHECK_EQ(actual, expected) ASSERT_EQ(actual, expected)

#include "forms_cases.h"

namespace {

class Forms : public ::testing::Test {
protected:
    void SetUp() override { formscases::setUp(); }
    void TearDown() override { formscases::tearDown(); }
};

#define FORMS_TEST(name)                                                                                       \
    TEST_F(Forms, name) { formscases::name(); }
FORMS_CASES(FORMS_TEST)
#undef FORMS_TEST

} // namespace
