#include "app/goodsmatcher.h"
#include "app/database.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace qm {

namespace {

// LIKE folds A to Z only; every other character compares exactly.
inline char32_t foldAscii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }
inline char16_t foldAscii16(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

std::u16string toU16(const QString &s) { return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), s.size()); }

std::u32string foldedCodePoints(const QString &s)
{
    std::u32string out;
    out.reserve(s.size());
    for (char32_t c : s.toUcs4())
        out.push_back(foldAscii(c));
    return out;
}

} // namespace

GoodsMatcher::GoodsMatcher(const QSqlDatabase &libraryDb) : m_db(libraryDb) {}

void GoodsMatcher::load()
{
    m_loaded = false;
    m_entries.clear();
    m_exact.clear();
    m_contained.clear();
    m_keyLengths.clear();
    m_keyPairs.assign(size_t(1) << 20, false);
    m_wildcardEntries.clear();

    // Same join and filter as the matching statements, so the rows come back
    // in the order those statements scan them (the goods library in row
    // order); ties between equal names or lengths go to the earlier row.
    QSqlQuery q = execSql(m_db, QStringLiteral("select trim(a.MC),length(a.MC),a.SSFLBM,b.SPMC,b.SPJC "
                                               "from qyspbm a,data.ssflbm b "
                                               "where (a.SL is not null) and a.SSFLBM=b.SPBM"));
    while (q.next()) {
        if (q.value(0).isNull())
            continue; // a null name matches nothing
        const QString trimmed = q.value(0).toString();
        Entry e;
        e.storedLength = q.value(1).toInt();
        e.code = columnText(q, 2);
        e.name = columnText(q, 3);
        e.shortName = columnText(q, 4);
        const int index = int(m_entries.size());
        std::u16string key = toU16(trimmed);
        m_exact.try_emplace(key, index);
        // Only names with wildcards are matched by pattern.
        const bool wildcard = trimmed.contains(QLatin1Char('%')) || trimmed.contains(QLatin1Char('_'));
        if (wildcard)
            e.pattern = foldedCodePoints(trimmed);
        m_entries.push_back(std::move(e));
        if (trimmed.isEmpty())
            continue;
        if (wildcard) {
            m_wildcardEntries.push_back(index);
            continue;
        }
        for (char16_t &c : key)
            c = foldAscii16(c);
        if (m_keyLengths.size() <= key.size())
            m_keyLengths.resize(key.size() + 1, false);
        m_keyLengths[key.size()] = true;
        if (key.size() >= 2)
            m_keyPairs[pairBit(key[0], key[1])] = true;
        auto [it, inserted] = m_contained.try_emplace(std::move(key), index);
        if (!inserted && better(index, it->second))
            it->second = index;
    }
    std::stable_sort(m_wildcardEntries.begin(), m_wildcardEntries.end(),
                     [this](int a, int b) { return m_entries[a].storedLength > m_entries[b].storedLength; });
    m_loaded = true;
}

bool GoodsMatcher::better(int candidate, int best) const
{
    if (best < 0)
        return true;
    const int lc = m_entries[candidate].storedLength, lb = m_entries[best].storedLength;
    return lc > lb || (lc == lb && candidate < best);
}

// name LIKE '%' || pattern || '%' where '%' in the pattern matches any run
// and '_' one character. Each '%'-separated piece has a fixed length, so
// taking the leftmost place of every piece in turn decides the match.
bool GoodsMatcher::likeContains(const std::u32string &name, const std::u32string &pattern) const
{
    size_t from = 0;
    size_t p = 0;
    while (p < pattern.size()) {
        if (pattern[p] == U'%') {
            ++p;
            continue;
        }
        size_t end = pattern.find(U'%', p);
        if (end == std::u32string::npos)
            end = pattern.size();
        const size_t len = end - p;
        bool found = false;
        for (size_t start = from; start + len <= name.size(); ++start) {
            size_t k = 0;
            while (k < len && (pattern[p + k] == U'_' || pattern[p + k] == foldAscii(name[start + k])))
                ++k;
            if (k == len) {
                from = start + len;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        p = end;
    }
    return true;
}

GoodsMatch GoodsMatcher::result(int entry) const
{
    GoodsMatch m;
    if (entry < 0)
        return m;
    const Entry &e = m_entries[entry];
    m.found = true;
    m.code = e.code;
    m.shortName = e.shortName;
    m.name = e.name;
    return m;
}

GoodsMatch GoodsMatcher::match(const QString &goodsName)
{
    if (!m_loaded)
        load();

    const std::u16string_view exactKey(reinterpret_cast<const char16_t *>(goodsName.utf16()), size_t(goodsName.size()));
    if (auto it = m_exact.find(exactKey); it != m_exact.end())
        return result(it->second);

    std::u16string folded(exactKey);
    for (char16_t &c : folded)
        c = foldAscii16(c);
    int best = -1;
    const std::u16string_view view(folded);
    const size_t maxLen = std::min(view.size(), m_keyLengths.empty() ? size_t(0) : m_keyLengths.size() - 1);
    for (size_t start = 0; start < view.size(); ++start) {
        const bool pairKnown = start + 1 < view.size() && m_keyPairs[pairBit(view[start], view[start + 1])];
        for (size_t len = 1; len <= maxLen && start + len <= view.size(); ++len) {
            if (!m_keyLengths[len])
                continue;
            if (len >= 2 && !pairKnown)
                break;
            auto it = m_contained.find(view.substr(start, len));
            if (it != m_contained.end() && better(it->second, best))
                best = it->second;
        }
    }
    if (!m_wildcardEntries.empty()) {
        const std::u32string name = foldedCodePoints(goodsName);
        for (int index : m_wildcardEntries) {
            // Sorted best first: nothing later can beat the current best.
            if (best >= 0 && !better(index, best))
                break;
            if (likeContains(name, m_entries[index].pattern)) {
                best = index;
                break;
            }
        }
    }
    return result(best);
}

} // namespace qm
