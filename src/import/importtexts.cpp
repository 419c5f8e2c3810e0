#include "import/importtexts.h"
#include "platform/numtext.h"

namespace qm::importtexts {

namespace {
QString rowCol(int n, int c)
{
    return QStringLiteral("第") + QString::number(n) + QStringLiteral("行，第") + QString::number(c) + QStringLiteral("列");
}
QString row(int n) { return QStringLiteral("第") + QString::number(n) + QStringLiteral("行："); }
QString bracketed(const QString &message) { return QStringLiteral("【") + message + QStringLiteral("】"); }
} // namespace

QString tooFewColumns(CellSource::Kind kind)
{
    return kind == CellSource::Excel ? QStringLiteral("开票清单的Excel表有问题，列数不满6列!")
                                     : QStringLiteral("开票清单的Excel表数据有问题，列数不满6列!");
}

QString discountAboveAmount(long double amount)
{
    return QStringLiteral("折扣金额不能大于本行的商品金额") + FloatToStr(amount);
}

QString amountCellFailed(int n, int c, const QString &message)
{
    return rowCol(n, c) + QStringLiteral("金额栏数据有问题，应该为大于0的数字！") + bracketed(message);
}

QString rateCellFailed(int n, int c, const QString &message)
{
    return rowCol(n, c) + QStringLiteral("是税率，应该为数字！") + bracketed(message);
}

QString quantityCellFailed(CellSource::Kind kind, int n, int c, const QString &message)
{
    return rowCol(n, c)
        + (kind == CellSource::Excel ? QStringLiteral("是商品的数量，要么填数字、要么空着不填！")
                                     : QStringLiteral("数量栏数据有问题，要么填大于0的数字、要么空着不填！"))
        + bracketed(message);
}

QString priceCellFailed(CellSource::Kind kind, int n, int c, const QString &message)
{
    return rowCol(n, c)
        + (kind == CellSource::Excel ? QStringLiteral("是商品的单价，要么填数字、要么空着不填！")
                                     : QStringLiteral("单价栏数据有问题，要么填大于0的数字、要么空着不填！"))
        + bracketed(message);
}

QString discountCellFailed(int n, int c, const QString &message)
{
    return rowCol(n, c) + QStringLiteral("折扣金额数据有误！") + bracketed(message);
}

QString cellFormatFailed(int n, int c) { return rowCol(n, c) + QStringLiteral("数据格式错误，请参照模板填写。"); }

QString rateAboveMaximum(int n, long double rate)
{
    return row(n) + QStringLiteral("税率[") + FloatToStr(rate) + QStringLiteral("]大于增值税最大税率17%");
}

QString rateNotComputable(int n, long double rate)
{
    return row(n) + QStringLiteral("税率[") + FloatToStr(rate) + QStringLiteral("]有误，无法从含税金额算出税额");
}

QString quantityOrPrice(int n) { return row(n) + QStringLiteral("数量或单价有错误!"); }

QString productDiffers(int n, long double quantity, long double price, long double amount)
{
    return row(n) + QStringLiteral("数量[") + FloatToStr(quantity) + QStringLiteral("]×单价[") + FloatToStr(price)
        + QStringLiteral("]不等于金额[") + FloatToStr(amount) + QStringLiteral("]");
}

QString stopped(const QString &errorList)
{
    return QStringLiteral("销售清单有以下错误，已终止导入，请检查数据：") + LineBreak + errorList;
}

QString problems(const QString &problemList)
{
    return QStringLiteral("销售清单有以下问题，请检查数据：") + LineBreak + problemList;
}

QString totals(long double withTax, long double withoutTax, long double tax)
{
    const QString mask = QStringLiteral("0.00");
    return QStringLiteral("本开票清单合计数") + LineBreak + LineBreak + QStringLiteral("　含税金额合计：")
        + FormatFloat(mask, withTax) + LineBreak + QStringLiteral("不含税金额合计：") + FormatFloat(mask, withoutTax)
        + LineBreak + QStringLiteral("　　　税额合计：") + FormatFloat(mask, tax);
}

QString overLimit(const QString &limitText)
{
    return QStringLiteral("请注意，该份销货清单的不含税金额合计数超过了开票限额【") + limitText + QStringLiteral("】!");
}

} // namespace qm::importtexts
