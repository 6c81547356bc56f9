// The window started with a PATH, on the Qt backend, on the offscreen platform.

#include "driver.h"
#include "window_test_support.h"

#include <QtTest>

#define CHECK(condition) QVERIFY(condition)
#define CHECK_EQ(actual, expected) QCOMPARE(actual, expected)

#include "case_scope.h"
#include "start_cases.h"

#include <optional>

class StartTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_scope.emplace();
    }

    void cleanup()
    {
        m_scope.reset();
    }

#define START_SLOT(name)                                                                                       \
    void name() { startcases::name(); }
    START_CASES(START_SLOT)
#undef START_SLOT

private:
    std::optional<windowtest::CaseScope> m_scope;
};

QTEST_MAIN(StartTest)
#include "start_test.moc"
