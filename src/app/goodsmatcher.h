#pragma once
// The goods-library matching rule for many names at once: the eligible
// library entries (with a rate and a code known to the tax-code table) are
// read once, and each name is matched in memory with the same answers as
// the exact and LIKE statements of MatchGoodsCode.

#include "app/codelookup.h"

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SqliteStatement;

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
    // The texts of an entry lie one after another in m_chars: trimmed
    // name, code, code name, short name.
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t nameLength = 0, codeLength = 0, codeNameLength = 0, shortNameLength = 0;
        std::int32_t storedLength = 0; // length of the stored name, blanks included
    };
    // Open addressing over entry indexes; 0 is a free slot, else index + 1.
    struct Slot {
        std::uint32_t hash = 0; // high half of the key's hash
        std::uint32_t entry = 0;
    };

    // Incremental hash of UTF-16 units: every prefix of a text has its own.
    static std::uint64_t hashStep(std::uint64_t h, char16_t c) { return (h ^ c) * 0x9E3779B97F4A7C15ull; }
    static constexpr std::uint64_t HashSeed = 0xCBF29CE484222325ull;

    void clear();
    void loadThroughDriver();
    bool loadDirect();
    // Ends the entry whose texts were appended to m_chars from offset on.
    void addEntry(std::uint32_t offset, const std::uint32_t (&lengths)[4], int storedLength);
    void buildIndexes();

    std::u16string_view nameOf(const Entry &e) const { return {m_chars.data() + e.offset, e.nameLength}; }
    bool better(std::uint32_t candidate, std::uint32_t best) const;
    static bool hasWildcard(std::u16string_view s);
    // pairs: whether the name holds surrogate pairs.
    bool likeContains(std::u16string_view name, bool pairs, const std::u32string &pattern) const;
    static bool likeContainsUnits(std::u16string_view name, const std::u32string &pattern);
    GoodsMatch findMatch(const QString &goodsName);
    GoodsMatch result(std::uint32_t entry);
    static constexpr std::uint32_t None = UINT32_MAX;

    QSqlDatabase m_db;
    bool m_loaded = false;
    std::vector<Entry> m_entries; // in the order the join returns them
    std::u16string m_chars;

    // trimmed name -> first entry
    std::vector<Slot> m_exact;
    // A-Z-folded name without wildcards -> best entry
    std::vector<Slot> m_contained;
    int m_exactShift = 64, m_containedShift = 64;
    std::vector<bool> m_keyLengths; // lengths (UTF-16 units) present in m_contained
    // Every prefix of every contained key, hashed into bits: a place in a
    // name whose prefix is not among them starts no longer key.
    std::vector<bool> m_prefixes;
    static constexpr int PrefixBits = 20;
    std::vector<std::uint32_t> m_wildcardEntries; // names holding '%' or '_', best first
    std::vector<std::u32string> m_wildcardPatterns; // beside m_wildcardEntries: trimmed, A-Z folded
    size_t m_longestName = 0; // UTF-16 units of the longest trimmed name
    // The last name asked for (shared with the caller's text) and its answer.
    QString m_lastName;
    GoodsMatch m_lastMatch;
    bool m_hasLast = false;
    // The answers given so far, by entry (index + 1 into m_results): lines
    // matched to one entry share its texts rather than each holding copies.
    std::vector<std::uint32_t> m_resultOf;
    std::vector<GoodsMatch> m_results;
};

} // namespace qm
