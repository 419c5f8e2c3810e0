#pragma once
// Result files of the invoicing software, written as plain text for tests
// and benchmarks.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qmtest {

// One response value element, e.g. kpjgElement("FP_DM", "050001900111").
QString kpjgElement(const QString &name, const QString &text);

// A complete result file: the given value elements inside the response node
// under the document element root, declared in the given encoding.
QString kpjgXml(const QString &values, const QString &root = QStringLiteral("business"),
                const QString &encoding = QStringLiteral("UTF-8"));

// The six values of an issued (code "0000") or refused invoice.
QString kpjgValues(const QString &returnCode, const QString &returnMsg,
                   const QString &serial = QStringLiteral("QM20261210000001"));

// Writes bytes to path and sets the file's last-write time (when valid).
// Returns false on any failure.
bool writeKpjgFile(const QString &path, const QByteArray &bytes,
                   const QDateTime &modified = QDateTime());

} // namespace qmtest
