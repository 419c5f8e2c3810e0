// Tax-code text rule, tax-code look-up and goods-library matching. The
// in-memory matcher is checked against the two matching statements
// themselves, run here with bound values.

#include "app/codelookup.h"
#include "app/database.h"
#include "app/goodsmatcher.h"
#include "codetables.h"
#include "platform/errors.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace qm;
using qmtest::CodeTables;
using qmtest::nullMark;

namespace {

// Takes only the first result row, mapping columns code, name and short name in select order, and
// leaves found false when there is none; the statement's order by therefore decides the winner.
GoodsMatch firstRow(QSqlQuery &q)
{
    GoodsMatch m;
    if (q.next()) {
        m.found = true;
        m.code = q.value(0).toString();
        m.name = q.value(1).toString();
        m.shortName = q.value(2).toString();
    }
    return m;
}

// The rule as the two statements state it.
GoodsMatch oracle(const QSqlDatabase &db, const QString &name)
{
    // Both passes share this join: only library rows with a non-null SL take part, so an empty SL
    // still counts, and the raw SSFLBM must equal a tax code exactly, with no zero trimming on
    // this side.
    const QString head = QStringLiteral("select a.SSFLBM,b.SPMC,b.SPJC from qyspbm a,data.ssflbm b where (a.SL is not "
                                        "null) and a.SSFLBM=b.SPBM and ");
    QSqlQuery q(db);
    // Exact pass: the goods name must equal the stored name with its spaces trimmed, compared
    // case-sensitively.
    if (!q.prepare(head + QStringLiteral("?=trim(a.MC) ")))
        qFatal("%s", qPrintable(q.lastError().text()));
    q.addBindValue(name);
    q.exec();
    GoodsMatch m = firstRow(q);
    if (m.found)
        return m;
    QSqlQuery c(db);
    // Containment pass: the trimmed stored name, wrapped in %, is a like pattern against the goods
    // name, so a stored % or _ acts as a wildcard and SQLite folds only A to Z. Blank names are
    // left out, and the longest untrimmed name wins, e.g. ' 苹果礼 ' (5) beats 红富士 (3). The data rows
    // expect ties to go to the earlier row.
    if (!c.prepare(head + QStringLiteral("? like '%'||trim(a.MC)||'%' and trim(a.MC)<>'' order by length(a.MC) desc")))
        qFatal("%s", qPrintable(c.lastError().text()));
    c.addBindValue(name);
    c.exec();
    return firstRow(c);
}

// Folds a whole match into one string, so a single QCOMPARE checks the found flag, code, short
// name and name together.
QString describe(const GoodsMatch &m)
{
    return m.found ? QStringLiteral("%1/%2/%3").arg(m.code, m.shortName, m.name) : QStringLiteral("none");
}

} // namespace

class TestCodeLookup : public QObject {
    Q_OBJECT
private slots:
    void trimCodeZeros_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        // TrimCodeZeros removes surrounding blanks, then trailing zeros, and keeps inner zeros,
        // e.g. "101040100" gives "1010401"; an ideographic space is not treated as a blank.
        QTest::newRow("19 digits") << "1010101000000000000" << "1010101";
        QTest::newRow("inner zeros stay") << "101040100" << "1010401";
        QTest::newRow("blanks around") << "  1010101000 \t" << "1010101";
        QTest::newRow("zeros only") << "000" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("no zeros") << "30401" << "30401";
        QTest::newRow("ideographic space kept") << QStringLiteral("101\u3000") << QStringLiteral("101\u3000");
    }
    void trimCodeZeros()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QCOMPARE(TrimCodeZeros(code), key);
    }

    void lookupTaxCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("name");
        // Codes are reduced the same way before the look-up; "1010101 00" still finds 1010101, so
        // a blank left after cutting the zeros is dropped too.
        QTest::newRow("short form") << "1010101" << true << "谷物" << "稻谷";
        QTest::newRow("trailing zeros") << "1010101000000000000" << true << "谷物" << "稻谷";
        QTest::newRow("blanks around") << " 1010101 " << true << "谷物" << "稻谷";
        QTest::newRow("blank before the zeros") << "1010101 00" << true << "谷物" << "稻谷";
        // Unlike goods matching, a tax code whose rate is empty is not found, just as with a null
        // rate.
        QTest::newRow("empty rate only") << "3040101" << false << "" << "";
        QTest::newRow("null rate only") << "3040102" << false << "" << "";
        QTest::newRow("unknown") << "999" << false << "" << "";
        // A quote in the code gives not-found rather than a statement error.
        QTest::newRow("quote") << "10'1" << false << "" << "";
        QTest::newRow("zeros only without empty code") << "000" << false << "" << "";
        QTest::newRow("null short name") << "1020304" << true << "" << "名称";
    }
    void lookupTaxCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, found);
        QFETCH(QString, shortName);
        QFETCH(QString, name);
        CodeTables db;
        db.addTaxCode(QStringLiteral("1010101"), QStringLiteral("稻谷"), QStringLiteral("谷物"));
        db.addTaxCode(QStringLiteral("3040101"), QStringLiteral("服务"), QStringLiteral("服务"), QStringLiteral(""));
        db.addTaxCode(QStringLiteral("3040102"), QStringLiteral("服务"), QStringLiteral("服务"), QVariant());
        // Written directly so that SPJC is stored as null; the look-up reports it as an empty
        // short name.
        qm::execSql(db.taxDb(), QStringLiteral("insert into ssflbm values('1020304','名称',null,'0.13')"));
        const TaxCodeInfo info = LookupTaxCode(db.taxDb(), code);
        QCOMPARE(info.found, found);
        QCOMPARE(info.shortName, shortName);
        QCOMPARE(info.name, name);
    }

    void zerosOnlyUsesTheEmptyKey()
    {
        CodeTables db;
        db.addTaxCode(QString(QLatin1String("")), QStringLiteral("空"), QStringLiteral("空码"));
        // Both "000" and a null string reduce to the same key as the stored empty code.
        QVERIFY(LookupTaxCode(db.taxDb(), QStringLiteral("000")).found);
        QVERIFY(LookupTaxCode(db.taxDb(), QString()).found);
    }

    void lookupErrorPropagates()
    {
        CodeTables db;
        // Without the table the statement fails, and the failure surfaces as EDatabaseError rather
        // than a not-found result.
        qm::execSql(db.taxDb(), QStringLiteral("drop table ssflbm"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, LookupTaxCode(db.taxDb(), QStringLiteral("1")));
    }

    // Library rows "MC|SL|SSFLBM"; the tax-code table holds 101 (苹果类),
    // 102 (礼盒类) and 103 (杂项).
    void matchGoods_data()
    {
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("code"); // empty: no match

        QTest::newRow("longest contained wins")
            << QStringList{"苹果|0.13|101", "红富士苹果|0.13|102"} << "红富士苹果礼盒" << "102";
        QTest::newRow("exact before longer contained")
            << QStringList{"红富士苹果礼盒大|0.13|101", "苹果|0.13|102"} << "苹果" << "102";
        QTest::newRow("stored with blanks, exact")
            << QStringList{"  苹果  |0.13|101", "苹|0.13|102"} << "苹果" << "101";
        // The longer exact row is skipped because its rate is null, so the containment pass picks
        // 苹果.
        QTest::newRow("null rate never used")
            << QStringList{"红富士苹果|<null>|101", "苹果|0.13|102"} << "红富士苹果" << "102";
        QTest::newRow("empty rate counts as present") << QStringList{"苹果||101"} << "苹果" << "101";
        QTest::newRow("library code with trailing zeros")
            << QStringList{"苹果|0.13|1010000", "果|0.13|103"} << "苹果" << "103";
        QTest::newRow("code unknown to the code table") << QStringList{"苹果|0.13|999"} << "苹果" << "";
        QTest::newRow("blank name matches nothing") << QStringList{"   |0.13|101"} << "苹果" << "";
        // A stored % is a pattern that fits every goods name.
        QTest::newRow("percent matches everything") << QStringList{"%|0.13|103"} << "任何商品" << "103";
        QTest::newRow("A-Z without case") << QStringList{"ABC|0.13|101"} << "xabcx" << "101";
        QTest::newRow("abc against ABC by containment") << QStringList{"ABC|0.13|101"} << "abc" << "101";
        QTest::newRow("underscore wildcard") << QStringList{"红_苹果|0.13|101"} << "红富苹果" << "101";
        // _ must consume exactly one character, so 红苹果 is one short.
        QTest::newRow("underscore needs one character") << QStringList{"红_苹果|0.13|101"} << "红苹果" << "";
        QTest::newRow("percent inside") << QStringList{"红%果|0.13|101"} << "红富士苹果" << "101";
        QTest::newRow("no case folding beyond A-Z")
            << QStringList{QStringLiteral("ÄPFEL|0.13|101")} << QStringLiteral("äpfel") << "";
        QTest::newRow("full-width letters exact")
            << QStringList{QStringLiteral("ＡＢＣ|0.13|101")} << QStringLiteral("ａｂｃ") << "";
        QTest::newRow("length counts stored blanks")
            << QStringList{"红富士|0.13|101", " 苹果礼 |0.13|102"} << "红富士苹果礼盒" << "102";
        QTest::newRow("equal length: earlier row")
            << QStringList{"红富|0.13|101", "果礼|0.13|102"} << "红富士苹果礼盒" << "101";
        QTest::newRow("equal names: earlier row")
            << QStringList{"苹果|0.13|102", "苹果|0.13|101"} << "苹果" << "102";
        QTest::newRow("goods name with a quote") << QStringList{"O'Neil|0.13|101"} << "O'Neil" << "101";
        QTest::newRow("exact is case-sensitive, containment is not")
            << QStringList{"apple|0.13|101", "APPLE|0.13|102"} << "APPLE" << "102";
        QTest::newRow("nothing") << QStringList{"香蕉|0.13|101"} << "苹果" << "";
        // Names far longer than any library name are read in place.
        QTest::newRow("long name, longest contained at the end")
            << QStringList{"苹果|0.13|101", "红富士苹果|0.13|102"} << QString(3000000, QLatin1Char('x')) + "红富士苹果"
            << "102";
        QTest::newRow("long name, underscore over a pair at the end")
            << QStringList{"红_苹果|0.13|101"} << QString(3000000, QChar(0x679C)) + QStringLiteral("红😀苹果") << "101";
        QTest::newRow("long name, nothing") << QStringList{"红_苹果|0.13|101", "香蕉|0.13|102"}
                                            << QString(3000000, QLatin1Char('x')) << "";
    }
    void matchGoods()
    {
        QFETCH(QStringList, library);
        QFETCH(QString, goods);
        QFETCH(QString, code);
        CodeTables db;
        db.addTaxCode(QStringLiteral("101"), QStringLiteral("苹果类"), QStringLiteral("苹果"));
        db.addTaxCode(QStringLiteral("102"), QStringLiteral("礼盒类"), QStringLiteral("礼盒"));
        // 103 has a null rate in the tax-code table, yet the rows above expect it to match; only
        // the library's SL is filtered.
        db.addTaxCode(QStringLiteral("103"), QStringLiteral("杂项"), QStringLiteral("杂"), QVariant());
        // 101 is added a second time, so the join yields two rows for that code, and every path
        // must agree with the first.
        db.addTaxCode(QStringLiteral("101"), QStringLiteral("苹果类"), QStringLiteral("苹果"));
        db.addGoodsRows(library);

        const GoodsMatch expected = oracle(db.libraryDb(), goods);
        // Each data row's expected code is checked against the statements themselves first. After
        // that, both the one-shot MatchGoodsCode and a loaded GoodsMatcher must reproduce the
        // statements' whole answer.
        QCOMPARE(expected.found ? expected.code : QString(), code);
        const GoodsMatch oneShot = MatchGoodsCode(db.libraryDb(), goods);
        QCOMPARE(describe(oneShot), describe(expected));
        GoodsMatcher matcher(db.libraryDb());
        QCOMPARE(describe(matcher.match(goods)), describe(expected));
    }

    void matcherLoadsOnceAndReportsErrors()
    {
        CodeTables db;
        db.addTaxCode(QStringLiteral("101"), QStringLiteral("苹果类"), QStringLiteral("苹果"));
        db.addGoods(QStringLiteral("苹果"), QStringLiteral("0.13"), QStringLiteral("101"));
        GoodsMatcher matcher(db.libraryDb());
        QVERIFY(matcher.match(QStringLiteral("苹果")).found);
        // The matcher keeps the library as it read it, until load reads it again.
        db.clearGoods();
        QVERIFY(matcher.match(QStringLiteral("苹果")).found); // still the library as read
        matcher.load();
        QVERIFY(!matcher.match(QStringLiteral("苹果")).found);

        // The statements join data.ssflbm, so without the data schema both the matcher and the
        // one-shot path must throw.
        db.exec(QStringLiteral("detach database data"));
        GoodsMatcher broken(db.libraryDb());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, broken.match(QStringLiteral("苹果")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, MatchGoodsCode(db.libraryDb(), QStringLiteral("苹果")));
        // The on-demand assignment shows the message: the same words either way.
        QString matcherMessage, statementMessage;
        try {
            broken.match(QStringLiteral("苹果"));
        } catch (const EDatabaseError &e) {
            matcherMessage = e.message();
        }
        try {
            MatchGoodsCode(db.libraryDb(), QStringLiteral("苹果"));
        } catch (const EDatabaseError &e) {
            statementMessage = e.message();
        }
        QVERIFY(!matcherMessage.isEmpty());
        QCOMPARE(matcherMessage, statementMessage);
    }

    // Lines matched to one entry share its texts (a large list would
    // otherwise hold a copy per line); a new reading gives new answers.
    void matcherAnswersShareTexts()
    {
        CodeTables db;
        db.addTaxCode(QStringLiteral("101"), QStringLiteral("苹果类"), QStringLiteral("苹果"));
        db.addTaxCode(QStringLiteral("102"), QStringLiteral("梨类"), QStringLiteral("梨"));
        db.addGoods(QStringLiteral("苹果"), QStringLiteral("0.13"), QStringLiteral("101"));
        GoodsMatcher matcher(db.libraryDb());
        const GoodsMatch exact = matcher.match(QStringLiteral("苹果"));
        const GoodsMatch contained = matcher.match(QStringLiteral("红苹果"));
        QCOMPARE(describe(contained), QStringLiteral("101/苹果/苹果类"));
        QCOMPARE(describe(exact), describe(contained));
        // Equal data pointers show that both answers share the entry's string storage instead of
        // holding copies.
        QCOMPARE(exact.code.constData(), contained.code.constData());
        QCOMPARE(exact.name.constData(), contained.name.constData());
        QCOMPARE(exact.shortName.constData(), contained.shortName.constData());
        db.clearGoods();
        db.addGoods(QStringLiteral("苹果"), QStringLiteral("0.13"), QStringLiteral("102"));
        matcher.load();
        // After load, the same library name maps to the new code and its texts.
        QCOMPARE(describe(matcher.match(QStringLiteral("红苹果"))), QStringLiteral("102/梨/梨类"));
    }

    // A tax-code table of the invoicing software need not declare its
    // columns as text: numbers, reals and blobs read as the driver reads them.
    void valuesOfOtherTypes_data()
    {
        // Both columns hold SQL literals spliced into the insert, so each row stores values of the
        // type the literal gives.
        QTest::addColumn<QString>("spmc"); // SQL literal
        QTest::addColumn<QString>("spjc");
        QTest::newRow("integer and real") << "42" << "0.1";
        QTest::newRow("large real") << "1e20" << "-2.5";
        QTest::newRow("blob") << "x'e88bb9e69e9c'" << "x''";
        QTest::newRow("null and empty") << "null" << "''";
        QTest::newRow("four-byte UTF-8") << "x'f09f9880e88bb9'" << "cast(x'f09f9880e88bb9' as text)";
        QTest::newRow("malformed UTF-8") << "cast(x'e8ff41' as text)" << "cast(x'c0af' as text)";
        QTest::newRow("UTF-8 cut short and a surrogate") << "cast(x'41e88b' as text)" << "cast(x'eda080' as text)";
        QTest::newRow("U+FFFE and U+FFFF") << "cast(x'41efbfbe' as text)" << "cast(x'efbfbf42' as text)";
    }
    void valuesOfOtherTypes()
    {
        QFETCH(QString, spmc);
        QFETCH(QString, spjc);
        CodeTables db;
        qm::execSql(db.taxDb(), QStringLiteral("drop table ssflbm"));
        // Columns without declared types keep whatever type each value was inserted with.
        qm::execSql(db.taxDb(), QStringLiteral("create table ssflbm(SPBM, SPMC, SPJC, SL)"));
        qm::execSql(db.taxDb(), QStringLiteral("insert into ssflbm values('101',%1,%2,'0.13')").arg(spmc, spjc));
        db.addGoods(QStringLiteral("苹果"), QStringLiteral("0.13"), QStringLiteral("101"));

        // The expected texts are what columnText makes of the driver's values; finish releases
        // this read before the other statements run.
        QSqlQuery q = qm::execSql(db.taxDb(), QStringLiteral("select SPMC,SPJC from ssflbm where SPBM=?"),
                                  {QStringLiteral("101")});
        QVERIFY(q.next());
        const QString name = columnText(q, 0), shortName = columnText(q, 1);
        q.finish();
        const TaxCodeInfo info = LookupTaxCode(db.taxDb(), QStringLiteral("101"));
        QVERIFY(info.found);
        QCOMPARE(info.name, name);
        QCOMPARE(info.shortName, shortName);
        // A null must stay null and an empty value empty, as the "null and empty" row checks.
        QCOMPARE(info.name.isNull(), name.isNull());
        QCOMPARE(info.shortName.isNull(), shortName.isNull());

        // One name takes the exact pass and the other the containment pass, and each must return
        // the same texts.
        for (const QString &goods : {QStringLiteral("苹果"), QStringLiteral("红苹果")}) {
            GoodsMatcher matcher(db.libraryDb());
            const GoodsMatch m = matcher.match(goods);
            QCOMPARE(describe(m), describe(oracle(db.libraryDb(), goods)));
            QCOMPARE(m.name, name);
            QCOMPARE(m.shortName, shortName);
        }
    }

    // The look-ups of one object share one read; it ends with the object,
    // and a transaction the connection was already in stays the caller's.
    void lookupReadEndsWithTheObject()
    {
        CodeTables db;
        db.addTaxCode(QStringLiteral("1010101"), QStringLiteral("稻谷"), QStringLiteral("谷物"));
        QSqlDatabase tax = db.taxDb();
        {
            TaxCodeLookup lookup(tax);
            QVERIFY(lookup(QStringLiteral("1010101")).found);
            QVERIFY(!lookup(QStringLiteral("999")).found);
            QVERIFY(lookup(QStringLiteral("10101010")).found);
        }
        // SQLite refuses a nested BEGIN, so a successful transaction here means the lookups left
        // none open.
        QVERIFY(tax.transaction()); // no transaction left open
        {
            TaxCodeLookup lookup(tax);
            QVERIFY(lookup(QStringLiteral("1010101")).found);
        }
        // This write happens inside the caller's transaction opened above, after a lookup object
        // has come and gone.
        db.addTaxCode(QStringLiteral("102"), QStringLiteral("名"), QStringLiteral("简"));
        QVERIFY(tax.commit()); // still the caller's transaction, with its write
        QVERIFY(LookupTaxCode(tax, QStringLiteral("102")).found);

        // A failure midway: the driver's way answers, in its own words; a
        // write made on the connection meanwhile is kept.
        QString expected;
        {
            // A separate database supplies the message that the plain LookupTaxCode path gives for
            // a missing table.
            CodeTables other;
            qm::execSql(other.taxDb(), QStringLiteral("drop table ssflbm"));
            try {
                LookupTaxCode(other.taxDb(), QStringLiteral("102"));
            } catch (const EDatabaseError &e) {
                expected = e.message();
            }
        }
        QString message;
        {
            TaxCodeLookup lookup(tax);
            QVERIFY(lookup(QStringLiteral("102")).found);
            // The table is dropped while the lookup object is alive, so its next call fails
            // partway through its shared read.
            qm::execSql(tax, QStringLiteral("drop table ssflbm"));
            try {
                lookup(QStringLiteral("102"));
            } catch (const EDatabaseError &e) {
                message = e.message();
            }
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(message, expected);
        // A new transaction can start, so nothing was left open; the later failing look-up shows
        // the drop was kept.
        QVERIFY(tax.transaction());
        QVERIFY(tax.rollback());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, LookupTaxCode(tax, QStringLiteral("102")));
    }

    // Generated libraries and names from a small alphabet, so that exact
    // hits, containment, wildcards, case and ties all occur often.
    void randomAgainstStatements()
    {
        const QStringList alphabet = {QStringLiteral("苹"), QStringLiteral("果"), QStringLiteral("红"),
                                      QStringLiteral("a"),  QStringLiteral("A"),  QStringLiteral("b"),
                                      QStringLiteral("B"),  QStringLiteral("é"),  QStringLiteral("É"),
                                      QStringLiteral("1"),  QStringLiteral("😀")};
        // A fixed seed makes any reported mismatch repeat on the next run.
        QRandomGenerator rng(20261212);
        auto word = [&](int maxLen, bool wild) {
            QString s;
            // Words have 1 to maxLen characters; with wild set, about 4 in 100 become % and 4 in
            // 100 become _.
            const int n = 1 + rng.bounded(maxLen);
            for (int i = 0; i < n; ++i) {
                const int r = rng.bounded(100);
                if (wild && r < 4)
                    s += QLatin1Char('%');
                else if (wild && r < 8)
                    s += QLatin1Char('_');
                else
                    s += alphabet.at(rng.bounded(alphabet.size()));
            }
            return s;
        };
        for (int round = 0; round < 3; ++round) {
            CodeTables db;
            for (int c = 0; c < 40; ++c)
                db.addTaxCode(QStringLiteral("C%1").arg(c), QStringLiteral("N%1").arg(c), QStringLiteral("J%1").arg(c),
                              c % 7 == 0 ? QVariant() : QVariant(QStringLiteral("0.13")));
            for (int e = 0; e < 150; ++e) {
                QString mc = word(4, true);
                // About one name in ten gets a leading blank, one a trailing pair of blanks, and
                // one is replaced by blanks only.
                const int pad = rng.bounded(10);
                if (pad == 0)
                    mc = QLatin1Char(' ') + mc;
                else if (pad == 1)
                    mc += QStringLiteral("  ");
                else if (pad == 2)
                    mc = QStringLiteral("  ");
                const int s = rng.bounded(10);
                // About one row in ten has a null SL, one an empty SL, and the rest 0.13.
                const QVariant sl = s == 0 ? QVariant() : QVariant(s == 1 ? QString(QLatin1String("")) : QStringLiteral("0.13"));
                const int c = rng.bounded(45);
                const QString code = c >= 40 ? QStringLiteral("C%10").arg(c - 40) : QStringLiteral("C%1").arg(c);
                db.addGoods(mc, sl, code);
            }
            GoodsMatcher matcher(db.libraryDb());
            // Goods names carry no wildcards and have up to 8 characters; every one must give the
            // oracle's exact answer.
            for (int i = 0; i < 1000; ++i) {
                const QString goods = word(8, false);
                const GoodsMatch expected = oracle(db.libraryDb(), goods);
                const GoodsMatch got = matcher.match(goods);
                if (describe(got) != describe(expected))
                    QFAIL(qPrintable(QStringLiteral("round %1, goods %2: %3 instead of %4")
                                         .arg(round).arg(goods, describe(got), describe(expected))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCodeLookup)
#include "tst_codelookup.moc"
