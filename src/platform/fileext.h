#pragma once
// Replacing a file name's extension: the settings file beside the program,
// the names the save dialogs propose and the numbered invoice files.

#include <QString>

namespace qm {

// Where the file name starts and what counts as its extension. By default
// the name follows the last '/' and its last '.' starts the extension, even
// as its first character.
enum class FileExtRule {
    Plain,
    // '\' also ends a folder: a name typed as a Windows path.
    BackslashSeparates,
    // A leading '.' belongs to the name: ".清单" has no extension.
    LeadingDotIsName,
};

// The path with its file name's extension replaced by ext (which brings its
// own dot), or ext appended when the name has none. The folder part is kept
// as it stands.
QString changeFileExt(const QString &path, const QString &ext, FileExtRule rule = FileExtRule::Plain);

} // namespace qm
