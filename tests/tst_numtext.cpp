/*
 * Tests the number-to-text and text-to-number helpers with data tables, and checks each formatting
 * row under '.' and again under ',' as the decimal separator. FloatToStr keeps 15 significant
 * digits, rounds half away from zero and switches to E form from 1E15 up and below 1E-4.
 * FormatFloat takes masks of '0' and '#' digits. TryStrToFloat and StrToFloat accept only ASCII
 * blanks and control characters around a number. RoundFloat rounds to a count of decimals. Two
 * sweeps over 240000 values from a fixed seed compare FloatToStr and RoundFloat against routes
 * built independently, so any failure repeats on every run.
 */
#include "app/roundfloat.h"
#include "invoicefiles/numhelpers.h"
#include "platform/errors.h"
#include "platform/numtext.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qm;

// Runs a test body with the given decimal separator and restores '.'.
struct SeparatorScope {
    // The separator is process-wide. The destructor puts '.' back even when a failing QCOMPARE
    // returns early from the test.
    explicit SeparatorScope(QChar c) { setDecimalSeparator(c); }
    ~SeparatorScope() { setDecimalSeparator(QLatin1Char('.')); }
};

// Long double values travel through the data tables as their exact bytes.
Q_DECLARE_METATYPE(long double)

class TestNumText : public QObject {
    Q_OBJECT
private slots:
    void floatToStr_data()
    {
        QTest::addColumn<long double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0L << "0";
        QTest::newRow("integer") << 1000.0L << "1000";
        QTest::newRow("fraction") << (long double)1234.5 << "1234.5";
        QTest::newRow("double 0.1") << (long double)0.1 << "0.1";
        // The double nearest 2.675 is widened here. Only 15 digits are kept, so it still prints as
        // 2.675.
        QTest::newRow("double 2.675") << (long double)2.675 << "2.675";
        QTest::newRow("negative") << -0.5L << "-0.5";
        // 1/3 shows 15 significant digits; for 2/3 the 16th digit is a 6, so the last digit rounds
        // up to 7.
        QTest::newRow("third") << 1.0L / 3 << "0.333333333333333";
        QTest::newRow("two thirds") << 2.0L / 3 << "0.666666666666667";
        QTest::newRow("1E-4 fixed") << 0.0001L << "0.0001";
        QTest::newRow("1E-5 scientific") << 0.00001L << "1E-5";
        QTest::newRow("small digits") << 0.00012345L << "0.00012345";
        // The value rounds to 1.00000000000000E-4 at 15 digits and then prints in fixed form, so
        // the form is chosen after rounding.
        QTest::newRow("rounds up to 1E-4") << 0.000099999999999999999L << "0.0001";
        QTest::newRow("15 integer digits") << 999999999999999.0L << "999999999999999";
        QTest::newRow("16 integer digits") << 1e15L << "1E15";
        QTest::newRow("scientific digits") << (long double)1.0101e18 << "1.0101E18";
        // Exact binary values whose 16th digit is a 5: half away from zero,
        // not to even.
        QTest::newRow("tie up") << 1234567890123.125L << "1234567890123.13";
        QTest::newRow("tie negative") << -1234567890123.125L << "-1234567890123.13";
        QTest::newRow("tie integer") << 123456789012345.5L << "123456789012346";
        // 15 nines plus a half round to 1000000000000000, which has 16 integer digits and so takes
        // E form.
        QTest::newRow("tie carries to 1E15") << 999999999999999.5L << "1E15";
        QTest::newRow("below tie") << 1234567890123.1249L << "1234567890123.12";
    }
    void floatToStr()
    {
        QFETCH(long double, value);
        QFETCH(QString, expected);
        QCOMPARE(FloatToStr(value), expected);
        SeparatorScope comma(QLatin1Char(','));
        // The digits are the same; only the separator character changes.
        QCOMPARE(FloatToStr(value), QString(expected).replace(QLatin1Char('.'), QLatin1Char(',')));
    }

    void formatFloat_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<long double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.00 plain") << "0.00" << 1234567.891L << "1234567.89";
        QTest::newRow("0.00 zero") << "0.00" << 0.0L << "0.00";
        QTest::newRow("0.00 negative") << "0.00" << -10.0L << "-10.00";
        // -0.001 rounds to zero, and a zero prints without a minus sign.
        QTest::newRow("0.00 tiny negative") << "0.00" << -0.001L << "0.00";
        // 18 leading digits first, then the mask's decimals.
        QTest::newRow("double 2.675") << "0.00" << (long double)2.675 << "2.67";
        QTest::newRow("extended 2.675") << "0.00" << 2.675L << "2.68";
        QTest::newRow("double 0.995") << "0.00" << (long double)0.995 << "0.99";
        QTest::newRow("extended 0.995 carries") << "0.00" << 0.995L << "1.00";
        // A '#' before the point prints no integer zero, so 0.5 becomes ".50".
        QTest::newRow("#.00 half") << "#.00" << 0.5L << ".50";
        QTest::newRow("#.00 zero") << "#.00" << 0.0L << ".00";
        QTest::newRow("#.00 negative") << "#.00" << -0.125L << "-.13";
        QTest::newRow("#.00 integer part") << "#.00" << 12.3L << "12.30";
        QTest::newRow("#.00 rounds to 1") << "#.00" << 0.999L << "1.00";
        // Optional '#' decimals drop trailing zeros and then the point itself.
        QTest::newRow("optional drops point") << "0.######################" << 100.0L << "100";
        QTest::newRow("optional keeps 2.5") << "0.######################" << 2.5L << "2.5";
        // Twenty optional places still show only 18 digits, because the value is cut to 18 digits
        // first.
        QTest::newRow("optional 18 digits") << "0.####################" << 1.0L / 3 << "0.333333333333333333";
        QTest::newRow("optional extended diff") << "0.#################" << 10.0L - 9.9999L << "0.0001";
        // In long double, 10 - 9.9999 at 18 digits is 0.0001 once the trailing zeros go. The
        // double difference keeps its binary error within the 17 places.
        QTest::newRow("optional double diff") << "0.#################" << (long double)(10.0 - 9.9999)
                                              << "0.00009999999999977";
        QTest::newRow("optional rounds to 0") << "0.####" << 0.00004L << "0";
        QTest::newRow("fixed 8") << "0.00000000" << 9.9999L << "9.99990000";
        QTest::newRow("fixed 10") << "0.0000000000" << 1.0L / 3 << "0.3333333333";
        QTest::newRow("0 half up") << "0" << 2.5L << "3";
        QTest::newRow("0 half negative") << "0" << -2.5L << "-3";
        QTest::newRow("0 below half") << "0" << 0.4L << "0";
        // More than 18 integer digits falls back to E form with 15 significant digits.
        QTest::newRow("over 18 integer digits") << "0.###" << 1234567890123456789.0L << "1.23456789012346E18";
    }
    void formatFloat()
    {
        QFETCH(QString, mask);
        QFETCH(long double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatFloat(mask, value), expected);
        SeparatorScope comma(QLatin1Char(','));
        QCOMPARE(FormatFloat(mask, value), QString(expected).replace(QLatin1Char('.'), QLatin1Char(',')));
    }

    void strToFloat_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<long double>("expected");
        const QChar dot = QLatin1Char('.'), comma = QLatin1Char(',');
        QTest::newRow("plain") << dot << "12.5" << true << 12.5L;
        QTest::newRow("blanks around") << dot << " 12.5 " << true << 12.5L;
        QTest::newRow("leading point") << dot << "-.13" << true << -0.13L;
        QTest::newRow("mask text") << dot << ".50" << true << 0.5L;
        QTest::newRow("exponent") << dot << "1E-5" << true << 1e-5L;
        QTest::newRow("plus sign") << dot << "+3" << true << 3.0L;
        QTest::newRow("extended nearest") << dot << "0.13" << true << 0.13L;
        QTest::newRow("comma") << comma << "1,5" << true << 1.5L;
        QTest::newRow("comma exponent") << comma << "1,0101E18" << true << 1.0101e18L;
        QTest::newRow("point under comma") << comma << "1.5" << false << 0.0L;
        QTest::newRow("comma under point") << dot << "1,5" << false << 0.0L;
        QTest::newRow("letters") << dot << "abc" << false << 0.0L;
        QTest::newRow("empty") << dot << "" << false << 0.0L;
        QTest::newRow("blank") << dot << "  " << false << 0.0L;
        // Tab, CR and LF are trimmed like blanks, while U+00A0 and U+3000 make the text invalid
        // even next to ordinary blanks.
        QTest::newRow("tab and line break around") << dot << "\t100\r\n" << true << 100.0L;
        QTest::newRow("non-breaking space before") << dot << QStringLiteral("\u00A0100") << false << 0.0L;
        QTest::newRow("non-breaking space after") << dot << QStringLiteral("100\u00A0") << false << 0.0L;
        QTest::newRow("ideographic space around") << dot << QStringLiteral("\u3000100\u3000") << false << 0.0L;
        QTest::newRow("ideographic space inside blanks") << dot << QStringLiteral(" \u3000100 ") << false << 0.0L;
        QTest::newRow("trailing letter") << dot << "12a" << false << 0.0L;
        QTest::newRow("bare exponent") << dot << "1e" << false << 0.0L;
        QTest::newRow("two points") << dot << "1.2.3" << false << 0.0L;
        QTest::newRow("two signs") << dot << "--1" << false << 0.0L;
        QTest::newRow("hex") << dot << "0x10" << false << 0.0L;
        QTest::newRow("infinity") << dot << "inf" << false << 0.0L;
        QTest::newRow("overflow") << dot << "1e99999" << false << 0.0L;
    }
    void strToFloat()
    {
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(long double, expected);
        SeparatorScope scope(separator);
        // v starts at -1, so a success that never wrote v fails the comparison with expected.
        long double v = -1;
        QCOMPARE(TryStrToFloat(text, v), valid);
        if (valid) {
            QVERIFY(v == expected);
            QVERIFY(StrToFloat(text) == expected);
            return;
        }
        // For invalid text StrToFloat throws EConvertError, and its message quotes the text
        // exactly as passed, blanks included.
        try {
            StrToFloat(text);
            QFAIL("no exception");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
    }

    void roundFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // The double 2.675 lies just below 2.675, yet it rounds to 2.68, like 1.005 to 1.01.
        // Rounding starts from the 15-digit text of the value, not from its binary form.
        QTest::newRow("2.675") << 2.675 << 2.68;
        QTest::newRow("1.005") << 1.005 << 1.01;
        QTest::newRow("0.125") << 0.125 << 0.13;
        QTest::newRow("-0.125") << -0.125 << -0.13;
        QTest::newRow("2.674999") << 2.674999 << 2.67;
        QTest::newRow("0.004") << 0.004 << 0.0;
        QTest::newRow("0.0049999999") << 0.0049999999 << 0.0;
        QTest::newRow("0.005") << 0.005 << 0.01;
        QTest::newRow("12.3") << 12.3 << 12.3;
        QTest::newRow("100") << 100.0 << 100.0;
        // -0.001 rounds to zero at two places; the sweep below also checks which zero it is.
        QTest::newRow("-0.001") << -0.001 << 0.0;
        // The carry runs through every digit, from 99999999.995 to 100000000.
        QTest::newRow("large") << 99999999.995 << 100000000.0;
        // 0.7 + 0.315 lands at 1.0149999999999999; its 15-digit form is 1.015.
        QTest::newRow("sum just below half") << 0.7 + 0.315 << 1.02;
        QTest::newRow("tax 113/1.13*0.13") << 113.0 / 1.13 * 0.13 << 13.0;
    }
    void roundFloat()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(RoundFloat(2, value), expected);
        SeparatorScope comma(QLatin1Char(','));
        // The separator must not change the number returned.
        QCOMPARE(RoundFloat(2, value), expected);
    }

    // Values of the kinds lists hold (integers, cents, products, taxes,
    // binary ties and their neighbours) and random ones of any size.
    static QList<double> sweepValues()
    {
        QRandomGenerator rng(20261212);
        QList<double> out;
        auto add = [&](double v) {
            for (double x : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
                out << x;
                out << -x;
            }
        };
        for (int i = 0; i < 4000; ++i) {
            const double cents = double(rng.bounded(100000000)) / 100.0;
            add(double(rng.bounded(2000000)));
            add(cents);
            add(double(rng.bounded(1000000000)) / std::pow(10.0, 1 + rng.bounded(6)));
            add((1 + rng.bounded(20)) * cents);
            add(cents * 0.13);
            add(cents / 1.13 * 0.13);
            // A whole number plus k/64 is an exact binary fraction.
            add(double(rng.bounded(1000000)) + double(rng.bounded(64)) / 64.0);
            // (2k+1)/2000 gives 0.0005, 0.0015 and so on: exact halves for rounding to three
            // places.
            add((2.0 * rng.bounded(100000) + 1) / 2000.0);
            // The magnitudes are spread evenly in logarithm from 1E-8 to 1E16.
            add(std::pow(10.0, rng.generateDouble() * 24 - 8));
            add(rng.generateDouble() * 1e13);
        }
        return out;
    }

    // The general form against one built from the exact decimal expansion.
    void floatToStrAgreesWithExactDigits()
    {
        for (const double v : sweepValues()) {
            char buf[256];
            // The digits before 'e' are copied without the point, and the exponent is read after
            // it.
            std::snprintf(buf, sizeof buf, "%.150e", std::fabs(v)); // exact for these doubles
            QByteArray digits;
            const char *p = buf;
            for (; *p != 'e'; ++p)
                if (*p != '.')
                    digits += *p;
            int exp10 = std::atoi(p + 1);
            QByteArray kept = digits.left(15);
            // Rounds half up at the 16th digit by hand. If all 15 kept digits are nines, the carry
            // gives "1" and zeros, one zero is chopped to keep 15, and the exponent grows. E.g.
            // 999999999999999.5 gives "1" with exponent 15, which prints as "1E15".
            if (digits.at(15) >= '5') {
                int i = 14;
                while (i >= 0 && kept[i] == '9')
                    kept[i--] = '0';
                if (i >= 0) {
                    ++kept[i];
                } else {
                    kept.prepend('1');
                    kept.chop(1);
                    ++exp10;
                }
            }
            while (kept.endsWith('0'))
                kept.chop(1);
            QString expected = v < 0 ? QStringLiteral("-") : QString();
            const QString d = QString::fromLatin1(kept);
            // A zero value has only zeros in its digits, which are stripped to nothing, and it
            // prints as "0" with no sign.
            if (kept.isEmpty())
                expected = QStringLiteral("0");
            else if (exp10 >= 15 || exp10 < -4)
                expected += d.left(1) + (d.size() > 1 ? QLatin1Char('.') + d.mid(1) : QString()) + u'E' + QString::number(exp10);
            else if (exp10 < 0)
                expected += QStringLiteral("0.") + QString(-exp10 - 1, u'0') + d;
            else if (d.size() <= exp10 + 1)
                expected += d + QString(exp10 + 1 - d.size(), u'0');
            else
                expected += d.left(exp10 + 1) + u'.' + d.mid(exp10 + 1);
            QCOMPARE(FloatToStr(v), expected);
        }
    }

    // Rounding goes the long way round through the texts; whatever shortcut
    // it takes gives the same double, sign of zero included.
    void roundFloatAgreesWithTextRoute()
    {
        for (const double v : sweepValues()) {
            for (int digits = 1; digits <= 4; ++digits) {
                const QString mask = QStringLiteral("#.") + QString(digits, QLatin1Char('0'));
                const double expected = double(StrToFloat(FormatFloat(mask, StrToFloat(FloatToStr(v)))));
                const double got = RoundFloat(digits, v);
                if (std::memcmp(&got, &expected, sizeof got) != 0)
                    QFAIL(qPrintable(QStringLiteral("RoundFloat(%1, %2) gave %3, not %4")
                                         .arg(digits)
                                         .arg(v, 0, 'g', 17)
                                         .arg(got, 0, 'g', 17)
                                         .arg(expected, 0, 'g', 17)));
            }
        }
    }

    void divideToText_data()
    {
        QTest::addColumn<QString>("dividend");
        QTest::addColumn<QString>("divisor");
        QTest::addColumn<QString>("expected");
        // "1+r": the divisor is 1 plus a parsed rate cell, as in the export.
        QTest::newRow("10/(1+0.13)") << "10" << "1+0.13" << "8.849557522123893805";
        QTest::newRow("10/1.13") << "10" << "1.13" << "8.849557522123893805";
        // The long double sum 1 + 0.13 and the division land exactly on 100 at 18 decimals.
        QTest::newRow("113/(1+0.13)") << "113" << "1+0.13" << "100";
        QTest::newRow("100/3") << "100" << "3" << "33.333333333333333333";
        QTest::newRow("1/3") << "1" << "3" << "0.333333333333333333";
        QTest::newRow("2/(1+0.06)") << "2" << "1+0.06" << "1.886792452830188679";
        QTest::newRow("7/7") << "7" << "7" << "1";
        QTest::newRow("-10/(1+0.13)") << "-10" << "1+0.13" << "-8.849557522123893805";
        QTest::newRow("1.00/3") << "1.00" << "3" << "0.333333333333333333";
        QTest::newRow("quarter") << "1" << "4" << "0.25";
    }
    void divideToText()
    {
        QFETCH(QString, dividend);
        QFETCH(QString, divisor);
        QFETCH(QString, expected);
        // For "1+" rows the sum is formed in long double after parsing the rate alone.
        const long double y = divisor.startsWith(QLatin1String("1+")) ? 1 + StrToFloat(divisor.mid(2))
                                                                       : StrToFloat(divisor);
        QCOMPARE(DivideToText(StrToFloat(dividend), y), expected);
    }

    // Numbers are padded with zeros to four digits, and longer ones are not cut, so 10000 stays
    // "10000".
    void formatSeq4_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << 1 << "0001";
        QTest::newRow("12") << 12 << "0012";
        QTest::newRow("9999") << 9999 << "9999";
        QTest::newRow("10000") << 10000 << "10000";
    }
    void formatSeq4()
    {
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(FormatSeq4(n), expected);
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestNumText)
#include "tst_numtext.moc"
