#pragma once
// Reading invoice-table cells as the invoice files need them.

#include <QString>

namespace qm {

class InvoiceTable;

// A cell's value as text: "" for a null cell, numbers in the general form.
QString cellText(const InvoiceTable &table, int row, int item);
// Neither null nor an empty text.
bool cellPresent(const InvoiceTable &table, int row, int item);
// The cell's text parsed with the system's number format; throws
// EConvertError for a text that is no number.
long double cellNumber(const InvoiceTable &table, int row, int item);

} // namespace qm
