// The window started with a PATH, on the Win32 backend, run under Wine without a screen.

#include <gtest/gtest.h>

#define CHECK(condition) ASSERT_TRUE(condition)
#define CHECK_EQ(actual, expected) ASSERT_EQ(actual, expected)

#include "case_scope.h"
#include "start_cases.h"

#include <optional>

namespace {

class Start : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scope.emplace();
    }
    void TearDown() override
    {
        m_scope.reset();
    }

private:
    std::optional<windowtest::CaseScope> m_scope;
};

#define START_TEST(name)                                                                                       \
    TEST_F(Start, name) { startcases::name(); }
START_CASES(START_TEST)
#undef START_TEST

} // namespace
