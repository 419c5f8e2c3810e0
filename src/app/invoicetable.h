#pragma once
// The invoice-line table: records 0..n-1 in import order, items 0..11.
// A cell is null (an invalid QVariant) or holds a value of its item's type.
// Record indexes never change with the display order; views sort through a
// proxy model.

#include <QAbstractTableModel>
#include <QColor>
#include <QVariant>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qm {

enum InvoiceItem {
    ItemSeq = 0,       // integer: line number (sheet row - 1)
    ItemName = 1,      // text: goods name
    ItemSpec = 2,      // text: model (规格型号)
    ItemUnit = 3,      // text: unit of measure
    ItemQuantity = 4,  // text: quantity as read
    ItemPrice = 5,     // text: unit price as read
    ItemAmount = 6,    // currency: line amount
    ItemRate = 7,      // text: tax rate as a fraction
    ItemCode = 8,      // text: tax classification code (editable)
    ItemShortName = 9, // text: code short name
    ItemCodeName = 10, // text: code name
    ItemDiscount = 11, // text: discount amount
    InvoiceItemCount = 12
};

// Highlight of a cell: the code cell of a line without a code, and the
// short-name and name cells of a line whose code is unknown.
enum class CellHighlight { None, NoCode, UnknownCode };

// A cell look that replaces the view's normal one.
struct CellStyle {
    QColor background;
    QColor text;
};

// Null, or a text that is empty after trimming.
bool isEmptyCell(const QVariant &value);

// The amount item is a currency value: a signed 64-bit count of
// ten-thousandths, so at most 922337203685477.5807 either way.
inline constexpr long double AmountCellMax = 922337203685477.5807L;
// Finite and within the amount item's range.
bool fitsAmountCell(long double value);

class InvoiceTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit InvoiceTable(QObject *parent = nullptr);

    int recordCount() const { return m_recordCount; }
    void setRecordCount(int n);   // keeps records below n; new records are all null
    void clear() { setRecordCount(0); }

    QVariant value(int record, int item) const;
    // A number written into a text item is stored as its general-form text
    // (FloatToStr); the amount (item 6) is kept to 4 decimals as a currency
    // value.
    void setValue(int record, int item, const QVariant &value);
    // The same for a text, without the QVariant round trip where the item
    // keeps texts as they are (every item but the line number and amount).
    void setValue(int record, int item, const QString &text);

    // The highlight a cell gets when painted, decided from the record's
    // current values.
    CellHighlight highlight(int record, int item) const;
    // A cell as the table shows it (amounts with "0.00;-0.00").
    QString displayText(int record, int item) const;

    // Between beginUpdate and endUpdate writes raise no recordChanged and
    // views are refreshed once at the end.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // Header captions of items 5 and 6 depend on whether amounts include tax.
    void setTaxInclusiveCaptions(bool inclusive);
    QString caption(int item) const { return m_captions[item]; }

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A cell was changed by the user (outside begin/end update).
    void recordChanged(int record, int item);

private:
    // Cells are kept by kind rather than as QVariants (a third of the
    // memory for a large list): a text item's value in a QString slot, the
    // line number's and the amount's in an 8-byte slot, anything else a
    // cell may hold in m_others. std::vector, not QList: a QList grows a
    // resize to the next power of two.
    enum class CellKind : std::uint8_t { Null, Text, Int, LongLong, Double, Other };
    union Number {
        qint64 i;
        double d;
    };
    static constexpr int TextItemCount = InvoiceItemCount - 2;
    static constexpr int NumberItemCount = 2;

    size_t cellIndex(int record, int item) const { return size_t(record) * InvoiceItemCount + size_t(item); }
    // Index of a cell's slot in m_texts or m_numbers; -1 where the item has none.
    static qsizetype textSlot(int record, int item);
    static qsizetype numberSlot(int record, int item);
    // Stores an already converted value without signals.
    void store(int record, int item, const QVariant &value);
    // Sets up the storage of the records below `records` (all null), or
    // drops that of the records from there on.
    void storeUpTo(int records);
    // Sets up the storage of a record about to be written, and of a few
    // after it.
    void makeStored(int record);

    int m_recordCount = 0;
    int m_stored = 0; // records with storage; the rest are all null
    std::vector<CellKind> m_kinds;   // per cell
    std::vector<QString> m_texts;    // per text item
    std::vector<Number> m_numbers;   // per line number and amount
    std::unordered_map<size_t, QVariant> m_others; // by cell index
    std::array<QString, InvoiceItemCount> m_captions;
    int m_updateDepth = 0;
};

} // namespace qm
