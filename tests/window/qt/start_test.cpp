// The window started with a PATH, on the Qt backend, on the offscreen platform.

#include "driver.h"
#include "window_test_support.h"

#include <QtTest>

// Must precede start_cases.h, whose cases use both macros. On failure QVERIFY and QCOMPARE return
// from the function they stand in.
#define CHECK(condition) QVERIFY(condition)
#define CHECK_EQ(actual, expected) QCOMPARE(actual, expected)

#include "start_cases.h"

#include <memory>
#include <optional>

class StartTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        m_application = std::make_unique<forms::TApplication>();
    }

    void cleanup()
    {
        forms::setModalHook({});
        // Reverse order of init(): the application object goes while its scratch directory still
        // exists.
        m_application.reset();
        m_dir.reset();
    }

// Makes one test slot per listed case, each calling the startcases function of the same name.
#define START_SLOT(name)                                                                                       \
    void name() { startcases::name(); }
    START_CASES(START_SLOT)
#undef START_SLOT

private:
    // QtTest runs all slots on one StartTest object, so init() and cleanup() renew both members
    // for each case.
    std::optional<windowtest::ScratchDir> m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

QTEST_MAIN(StartTest)
#include "start_test.moc"
