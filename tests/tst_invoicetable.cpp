// The invoice-line table keeps what is written to it: type and value of every
// kind of cell, nulls, and records kept or cleared when the count changes.
#include "app/invoicetable.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>

using namespace qm;

class TstInvoiceTable : public QObject {
    Q_OBJECT
private slots:
    void valueRoundTrip_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("seq int") << int(ItemSeq) << QVariant(7) << QVariant(7);
        QTest::newRow("seq long long") << int(ItemSeq) << QVariant(qlonglong(5000000000)) << QVariant(qlonglong(5000000000));
        QTest::newRow("seq text") << int(ItemSeq) << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("x"));
        QTest::newRow("seq double") << int(ItemSeq) << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("name text") << int(ItemName) << QVariant(QStringLiteral("商品")) << QVariant(QStringLiteral("商品"));
        QTest::newRow("name empty text") << int(ItemName) << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
        QTest::newRow("name number") << int(ItemName) << QVariant(1.5) << QVariant(QStringLiteral("1.5"));
        QTest::newRow("name date") << int(ItemName) << QVariant(QDate(2024, 1, 2)) << QVariant(QDate(2024, 1, 2));
        QTest::newRow("name null") << int(ItemName) << QVariant() << QVariant();
        QTest::newRow("amount number") << int(ItemAmount) << QVariant(12.34567) << QVariant(12.3457);
        QTest::newRow("amount text") << int(ItemAmount) << QVariant(QStringLiteral("3.5")) << QVariant(3.5);
        QTest::newRow("amount not a number") << int(ItemAmount) << QVariant(QStringLiteral("abc"))
                                             << QVariant(QStringLiteral("abc"));
        QTest::newRow("discount number") << int(ItemDiscount) << QVariant(-2) << QVariant(QStringLiteral("-2"));
        QTest::newRow("code bool") << int(ItemCode) << QVariant(true) << QVariant(true);
        QTest::newRow("code null text") << int(ItemCode) << QVariant(QString()) << QVariant(QString());
    }

    void valueRoundTrip()
    {
        QFETCH(int, item);
        QFETCH(QVariant, written);
        QFETCH(QVariant, expected);
        InvoiceTable t;
        t.setRecordCount(3);
        t.setValue(1, item, written);
        const QVariant read = t.value(1, item);
        QCOMPARE(read.typeId(), expected.typeId());
        QCOMPARE(read, expected);
        QCOMPARE(t.data(t.index(1, item), Qt::EditRole), expected);
        // Neighbours stay null.
        QVERIFY(!t.value(0, item).isValid());
        QVERIFY(!t.value(2, item).isValid());
        QVERIFY(!t.value(1, item == ItemName ? ItemSpec : ItemName).isValid());

        // Written as a text, over a value of another kind, it lands the same.
        if (written.typeId() == QMetaType::QString) {
            t.setValue(1, item, QDate(2024, 1, 2));
            QSignalSpy changed(&t, &QAbstractItemModel::dataChanged);
            t.setValue(1, item, written.toString());
            QCOMPARE(changed.count(), 1);
            QCOMPARE(t.value(1, item).typeId(), expected.typeId());
            QCOMPARE(t.value(1, item), expected);
            QCOMPARE(t.value(1, item).toString().isNull(), expected.toString().isNull());
            t.beginUpdate();
            t.setValue(1, item, written.toString());
            t.endUpdate();
            QCOMPARE(changed.count(), 1); // none inside an update
            QCOMPARE(t.value(1, item), expected);
        }
    }

    // A cell written again holds only the last value, whatever kinds the two
    // values are.
    void overwriteChangesKind()
    {
        InvoiceTable t;
        t.setRecordCount(1);
        const QList<QVariant> seqValues = {3, QStringLiteral("a"), QVariant(), qlonglong(4), QDate(2024, 5, 6), 8};
        for (const QVariant &v : seqValues) {
            t.setValue(0, ItemSeq, v);
            QCOMPARE(t.value(0, ItemSeq), v);
            QCOMPARE(t.value(0, ItemSeq).typeId(), v.typeId());
        }
        const QList<QVariant> codeValues = {QStringLiteral("1010101"), QDate(2024, 5, 6), QVariant(),
                                            QStringLiteral("1020202"), true, QStringLiteral("x")};
        for (const QVariant &v : codeValues) {
            t.setValue(0, ItemCode, v);
            QCOMPARE(t.value(0, ItemCode), v);
            QCOMPARE(t.value(0, ItemCode).typeId(), v.typeId());
        }
    }

    void recordCountKeepsLowerRecords()
    {
        InvoiceTable t;
        t.setRecordCount(3);
        for (int r = 0; r < 3; ++r) {
            t.setValue(r, ItemSeq, r + 1);
            t.setValue(r, ItemName, QStringLiteral("n%1").arg(r));
            t.setValue(r, ItemCode, QDate(2024, 1, r + 1));
            t.setValue(r, ItemAmount, QStringLiteral("bad"));
        }
        t.setRecordCount(2);
        QCOMPARE(t.recordCount(), 2);
        QVERIFY(!t.value(2, ItemName).isValid());
        t.setRecordCount(4);
        QCOMPARE(t.rowCount(), 4);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(t.value(r, ItemSeq), QVariant(r + 1));
            QCOMPARE(t.value(r, ItemName), QVariant(QStringLiteral("n%1").arg(r)));
            QCOMPARE(t.value(r, ItemCode), QVariant(QDate(2024, 1, r + 1)));
            QCOMPARE(t.value(r, ItemAmount), QVariant(QStringLiteral("bad")));
        }
        // Records that come back after a shrink are new: all null.
        for (int r = 2; r < 4; ++r)
            for (int item = 0; item < InvoiceItemCount; ++item)
                QVERIFY2(!t.value(r, item).isValid(), qPrintable(QStringLiteral("%1/%2").arg(r).arg(item)));
        t.clear();
        QCOMPARE(t.recordCount(), 0);
        t.setRecordCount(1);
        QVERIFY(!t.value(0, ItemCode).isValid());
        QVERIFY(!t.value(0, ItemAmount).isValid());
        // Outside the table there is nothing to read or write.
        t.setValue(1, ItemName, QStringLiteral("x"));
        t.setValue(0, InvoiceItemCount, QStringLiteral("x"));
        QVERIFY(!t.value(1, ItemName).isValid());
        QVERIFY(!t.value(-1, ItemName).isValid());
        QVERIFY(!t.value(0, -1).isValid());
    }

    // Editing the code cell: an unchanged text stores nothing and raises no
    // signal; an untouched null cell stays null.
    void codeEdit()
    {
        InvoiceTable t;
        t.setRecordCount(1);
        QSignalSpy changed(&t, &InvoiceTable::recordChanged);
        const QModelIndex code = t.index(0, ItemCode);
        QVERIFY(t.setData(code, QString()));
        QVERIFY(!t.value(0, ItemCode).isValid());
        QCOMPARE(changed.count(), 0);
        QVERIFY(t.setData(code, QStringLiteral("1010101")));
        QCOMPARE(t.value(0, ItemCode), QVariant(QStringLiteral("1010101")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(t.setData(code, QStringLiteral("1010101")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(t.setData(code, QVariant()));
        QVERIFY(!t.value(0, ItemCode).isValid());
        QCOMPARE(changed.count(), 2);
        QVERIFY(!t.setData(t.index(0, ItemName), QStringLiteral("x")));
        QVERIFY(!t.value(0, ItemName).isValid());
    }
};

QTEST_GUILESS_MAIN(TstInvoiceTable)
#include "tst_invoicetable.moc"
