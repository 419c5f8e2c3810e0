#include "app/roundfloat.h"
#include "platform/errors.h"
#include "platform/numtext.h"

#include <QtTest>

using namespace qm;

class TestNumText : public QObject {
    Q_OBJECT
private slots:
    void roundFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.675") << 2.675 << 2.68;
        QTest::newRow("1.005") << 1.005 << 1.01;
        QTest::newRow("0.125") << 0.125 << 0.13;
        QTest::newRow("-0.125") << -0.125 << -0.13;
        QTest::newRow("2.674999") << 2.674999 << 2.67;
        QTest::newRow("0.004") << 0.004 << 0.0;
        QTest::newRow("12.3") << 12.3 << 12.3;
    }
    void roundFloat()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(RoundFloat(2, value), expected);
    }
    void parseError()
    {
        try {
            StrToFloat(QStringLiteral("abc"));
            QFAIL("no exception");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("'abc' is not a valid floating point value"));
        }
    }
};

QTEST_GUILESS_MAIN(TestNumText)
#include "tst_numtext.moc"
