// The window started with a PATH, on the Win32 backend, run under Wine without a screen.

#include <gtest/gtest.h>

#define CHECK(condition) ASSERT_TRUE(condition)
#define CHECK_EQ(actual, expected) ASSERT_EQ(actual, expected)

#include "start_cases.h"

#include <memory>
#include <optional>

namespace {

class Start : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.emplace();
        m_application = std::make_unique<forms::TApplication>();
    }
    void TearDown() override
    {
        forms::setModalHook({});
        m_application.reset();
        m_dir.reset();
    }

private:
    std::optional<windowtest::ScratchDir> m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

#define START_TEST(name)                                                                                       \
    TEST_F(Start, name) { startcases::name(); }
START_CASES(START_TEST)
#undef START_TEST

} // namespace
