#pragma once
// A settings file in the Windows profile format: "[section]" lines and
// "key=value" lines. Section and key names match without regard to case.
// A write replaces the value in place (or adds the key at the end of its
// section, or the section at the end of the file) and keeps every other
// line as it was, comments and unknown keys included. Each write goes to
// disk at once, through a temporary file and a rename. Values read as the
// Windows profile functions read them: blanks around cut, one pair of
// enclosing quotes stripped, backslashes kept. No value is written with a
// line break (each becomes a blank), so none can add a line of its own.

#include <QString>
#include <QStringList>

namespace qm {

class IniFile {
public:
    // Reads the file when it exists; a missing or unreadable file reads as
    // empty. The text is taken as UTF-8, or as GBK when it is not valid UTF-8.
    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    // Missing key: the default. Present key: its value without surrounding
    // blanks (and without one pair of enclosing quotes).
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; anything else (an empty
    // value too) gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // An integer: 0 is false, any other number true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Throw qm::Exception when the file cannot be written. A value with
    // blanks at either end or in enclosing quotes is written in one more
    // pair of quotes, so it reads back as it was.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // The profile rule for integer texts; false when the text is not one.
    static bool parseInteger(const QString &text, int &value);

private:
    struct Position {
        int sectionLine = -1; // line of "[section]", -1 when missing
        int keyLine = -1;     // line of the key, -1 when missing
        int insertLine = -1;  // where a new key of the section goes
    };
    Position find(const QString &section, const QString &key) const;
    void save() const;

    QString m_fileName;
    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\r\n");
    bool m_bom = false;
};

} // namespace qm
