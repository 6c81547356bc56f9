// The forms layer's shared behaviour cases on the Qt backend, on the offscreen platform.

#include <QtTest>

#define CHECK(condition) QVERIFY(condition)
#define CHECK_EQ(actual, expected) QCOMPARE(actual, expected)

#include "forms_cases.h"

class FormsCasesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { formscases::setUp(); }
    void cleanup() { formscases::tearDown(); }

#define FORMS_SLOT(name)                                                                                       \
    void name() { formscases::name(); }
    FORMS_CASES(FORMS_SLOT)
#undef FORMS_SLOT
};

QTEST_MAIN(FormsCasesTest)
#include "forms_cases_test.moc"
