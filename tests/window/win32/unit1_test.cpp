// The main window TForm1 of Unit1 on the Win32 backend: the shared behaviour cases, run under
// Wine without a screen.

#include <gtest/gtest.h>

#define CHECK(condition) ASSERT_TRUE(condition)
#define CHECK_EQ(actual, expected) ASSERT_EQ(actual, expected)

#include "unit1_cases.h"

#include <memory>
#include <optional>

namespace {

class Unit1 : public ::testing::Test {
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
        EXPECT_EQ(Form1, nullptr); // the forms were destroyed with the application object
        m_dir.reset();
    }

private:
    std::optional<windowtest::ScratchDir> m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

#define UNIT1_TEST(name)                                                                                       \
    TEST_F(Unit1, name) { unit1cases::name(); }
UNIT1_CASES(UNIT1_TEST)
#undef UNIT1_TEST

TEST_F(Unit1, theApplicationTitleIsTheProgramsName)
{
    EXPECT_EQ(forms::Application->Title(), "unit1_win32_test");
}

} // namespace
