#pragma once
// The fixed texts of the sales-list import, in one place.

#include "import/cellsource.h"

#include <QString>

namespace qm::importtexts {

inline const QString LineBreak = QStringLiteral("\r\n");

// Open dialog.
inline const QString OpenFilter = QStringLiteral("开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*");
inline const QString OpenTitle = QStringLiteral("导入开票销货清单（Excel表格）");

// Early ends.
inline const QString TooFewRows = QStringLiteral("开票清单的Excel表不满两行，无数据!");
QString tooFewColumns(CellSource::Kind kind);

// Failures inside one cell; `message` is the failure's own text.
inline const QString ZeroAmount = QStringLiteral("金额不该为0");
inline const QString ZeroQuantity = QStringLiteral("数量不该为0");
inline const QString ZeroPrice = QStringLiteral("单价不该为0");
inline const QString NegativeDiscount = QStringLiteral("折扣金额不能小于0");
// Beyond what the amount item holds (or not finite).
inline const QString AmountOutOfRange = QStringLiteral("金额超出范围，绝对值最大为922337203685477.5807");
QString discountAboveAmount(long double amount);

QString amountCellFailed(int n, int c, const QString &message);
QString rateCellFailed(int n, int c, const QString &message);
QString quantityCellFailed(CellSource::Kind kind, int n, int c, const QString &message);
QString priceCellFailed(CellSource::Kind kind, int n, int c, const QString &message);
QString discountCellFailed(int n, int c, const QString &message);
QString cellFormatFailed(int n, int c);

// Row checks.
QString rateAboveMaximum(int n, long double rate);
QString rateNotComputable(int n, long double rate);
QString quantityOrPrice(int n);
QString productDiffers(int n, long double quantity, long double price, long double amount);

// After the reading.
QString stopped(const QString &errorList);
QString problems(const QString &problemList);
QString totals(long double withTax, long double withoutTax, long double tax);
QString overLimit(const QString &limitText);

} // namespace qm::importtexts
