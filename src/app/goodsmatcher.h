#pragma once
// The goods-library matching rule for many names at once: the eligible
// library entries (with a rate and a code known to the tax-code table) are
// read once, and each name is matched in memory with the same answers as
// the exact and LIKE statements of MatchGoodsCode.

#include "app/codelookup.h"

#include <QSqlDatabase>
#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

class GoodsMatcher {
public:
    explicit GoodsMatcher(const QSqlDatabase &libraryDb);

    // Reads the library on the first call (throws EDatabaseError when that
    // fails). goodsName is trimmed and not empty, as for MatchGoodsCode.
    GoodsMatch match(const QString &goodsName);

    // Reads (again) the eligible library entries. Throws EDatabaseError.
    void load();
    bool isLoaded() const { return m_loaded; }
    int entryCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString code, shortName, name;
        int storedLength = 0;   // length of the stored name, blanks included
        std::u32string pattern; // names with wildcards: trimmed, A-Z folded, as code points
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };
    using Index = std::unordered_map<std::u16string, int, Hash, std::equal_to<>>;

    bool better(int candidate, int best) const;
    bool likeContains(const std::u32string &name, const std::u32string &pattern) const;
    GoodsMatch result(int entry) const;

    QSqlDatabase m_db;
    bool m_loaded = false;
    std::vector<Entry> m_entries;        // in the order the join returns them
    Index m_exact;                       // trimmed name -> first entry
    Index m_contained;                   // folded name without wildcards -> best entry
    std::vector<bool> m_keyLengths;      // lengths (UTF-16 units) present in m_contained
    // The first two units of every key of two or more, hashed into bits: a
    // place in a name whose pair is not among them starts no longer key.
    std::vector<bool> m_keyPairs;
    static size_t pairBit(char16_t a, char16_t b) { return ((size_t(a) * 40503u) ^ size_t(b)) & ((1u << 20) - 1); }
    std::vector<int> m_wildcardEntries;  // names holding '%' or '_', best first
};

} // namespace qm
