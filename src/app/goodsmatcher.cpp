#include "app/goodsmatcher.h"
#include "app/database.h"
#include "app/sqlitestatement.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <bit>

namespace qm {

namespace {

// LIKE folds A to Z only; every other character compares exactly.
inline char32_t foldAscii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }
inline char16_t foldAscii16(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

std::u32string foldedCodePoints(std::u16string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (char32_t c : QString::fromRawData(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size())).toUcs4())
        out.push_back(foldAscii(c));
    return out;
}

// The code point at i of s and the units it takes; half a pair stands for
// itself.
inline char32_t codePointAt(std::u16string_view s, size_t i, size_t &units)
{
    const char16_t c = s[i];
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1])) {
        units = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    units = 1;
    return c;
}

// Same join and filter as the matching statements, so the rows come back
// in the order those statements scan them (the goods library in row
// order); ties between equal names or lengths go to the earlier row.
constexpr char LibrarySql[] = "select trim(a.MC),length(a.MC),a.SSFLBM,b.SPMC,b.SPJC "
                              "from qyspbm a,data.ssflbm b "
                              "where (a.SL is not null) and a.SSFLBM=b.SPBM";

QString textOf(std::u16string_view s)
{
    if (s.empty())
        return QString(QLatin1String("")); // as columnText gives it
    return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size()));
}

} // namespace

GoodsMatcher::GoodsMatcher(const QSqlDatabase &libraryDb) : m_db(libraryDb) {}

void GoodsMatcher::clear()
{
    m_loaded = false;
    m_entries.clear();
    m_chars.clear();
    m_exact.clear();
    m_contained.clear();
    m_keyLengths.clear();
    m_prefixes.clear();
    m_wildcardEntries.clear();
    m_wildcardPatterns.clear();
    m_resultOf.clear();
    m_results.clear();
    m_longestName = 0;
    m_lastName = QString();
    m_hasLast = false;
}

void GoodsMatcher::load()
{
    clear();
    // The engine's own statement where it can be had; the driver otherwise,
    // and also after any failure, so that errors read as they always have.
    if (!loadDirect()) {
        clear();
        loadThroughDriver();
    }
    buildIndexes();
    m_loaded = true;
}

void GoodsMatcher::addEntry(std::uint32_t offset, const std::uint32_t (&lengths)[4], int storedLength)
{
    Entry e;
    e.offset = offset;
    e.nameLength = lengths[0];
    e.codeLength = lengths[1];
    e.codeNameLength = lengths[2];
    e.shortNameLength = lengths[3];
    e.storedLength = storedLength;
    m_entries.push_back(e);
}

bool GoodsMatcher::loadDirect()
{
    sqlite3 *db = sqliteHandle(m_db);
    if (!db)
        return false;
    SqliteStatement st;
    if (!st.prepare(db, LibrarySql))
        return false;
    while (st.step()) {
        if (st.isNull(0))
            continue; // a null name matches nothing
        const auto offset = std::uint32_t(m_chars.size());
        std::uint32_t lengths[4];
        size_t at = m_chars.size();
        // trimmed name, code, code name, short name
        for (int i = 0; const int col : {0, 2, 3, 4}) {
            st.appendText(col, m_chars);
            lengths[i++] = std::uint32_t(m_chars.size() - at);
            at = m_chars.size();
        }
        addEntry(offset, lengths, int(st.integer(1)));
    }
    return !st.failed();
}

void GoodsMatcher::loadThroughDriver()
{
    QSqlQuery q = execSql(m_db, QString::fromLatin1(LibrarySql));
    while (q.next()) {
        if (q.value(0).isNull())
            continue; // a null name matches nothing
        const auto offset = std::uint32_t(m_chars.size());
        std::uint32_t lengths[4];
        const QString texts[4] = {q.value(0).toString(), columnText(q, 2), columnText(q, 3), columnText(q, 4)};
        for (int i = 0; i < 4; ++i) {
            m_chars.append(reinterpret_cast<const char16_t *>(texts[i].utf16()), size_t(texts[i].size()));
            lengths[i] = std::uint32_t(texts[i].size());
        }
        addEntry(offset, lengths, q.value(1).toInt());
    }
}

bool GoodsMatcher::hasWildcard(std::u16string_view s)
{
    return s.find(u'%') != std::u16string_view::npos || s.find(u'_') != std::u16string_view::npos;
}

void GoodsMatcher::buildIndexes()
{
    const size_t slotCount = std::bit_ceil(std::max<size_t>(16, m_entries.size() * 2));
    const int shift = 64 - std::countr_zero(slotCount);
    m_exact.assign(slotCount, Slot{});
    m_contained.assign(slotCount, Slot{});
    m_exactShift = m_containedShift = shift;
    m_prefixes.assign(size_t(1) << PrefixBits, false);
    const size_t mask = slotCount - 1;

    for (std::uint32_t index = 0; index < m_entries.size(); ++index) {
        const std::u16string_view name = nameOf(m_entries[index]);
        if (name.empty())
            continue; // the goods name is never empty
        m_longestName = std::max(m_longestName, name.size());
        std::uint64_t h = HashSeed;
        for (char16_t c : name)
            h = hashStep(h, c);
        for (size_t s = size_t(h >> shift);; s = (s + 1) & mask) {
            Slot &slot = m_exact[s];
            if (slot.entry == 0) {
                slot = {std::uint32_t(h >> 32), index + 1};
                break;
            }
            if (slot.hash == std::uint32_t(h >> 32) && nameOf(m_entries[slot.entry - 1]) == name)
                break; // the first entry of a name wins
        }

        // Only names with wildcards are matched by pattern.
        if (hasWildcard(name)) {
            m_wildcardEntries.push_back(index);
            continue;
        }
        h = HashSeed;
        for (char16_t c : name) {
            h = hashStep(h, foldAscii16(c));
            m_prefixes[size_t(h >> (64 - PrefixBits))] = true;
        }
        if (m_keyLengths.size() <= name.size())
            m_keyLengths.resize(name.size() + 1, false);
        m_keyLengths[name.size()] = true;
        for (size_t s = size_t(h >> shift);; s = (s + 1) & mask) {
            Slot &slot = m_contained[s];
            if (slot.entry == 0) {
                slot = {std::uint32_t(h >> 32), index + 1};
                break;
            }
            if (slot.hash != std::uint32_t(h >> 32))
                continue;
            const std::u16string_view other = nameOf(m_entries[slot.entry - 1]);
            if (other.size() == name.size()
                && std::equal(name.begin(), name.end(), other.begin(),
                              [](char16_t a, char16_t b) { return foldAscii16(a) == foldAscii16(b); })) {
                if (better(index, slot.entry - 1))
                    slot.entry = index + 1;
                break;
            }
        }
    }
    std::stable_sort(m_wildcardEntries.begin(), m_wildcardEntries.end(), [this](std::uint32_t a, std::uint32_t b) {
        return m_entries[a].storedLength > m_entries[b].storedLength;
    });
    m_wildcardPatterns.reserve(m_wildcardEntries.size());
    for (std::uint32_t index : m_wildcardEntries)
        m_wildcardPatterns.push_back(foldedCodePoints(nameOf(m_entries[index])));
}

bool GoodsMatcher::better(std::uint32_t candidate, std::uint32_t best) const
{
    if (best == None)
        return true;
    const int lc = m_entries[candidate].storedLength, lb = m_entries[best].storedLength;
    return lc > lb || (lc == lb && candidate < best);
}

// name LIKE '%' || pattern || '%' where '%' in the pattern matches any run
// and '_' one character. Each '%'-separated piece has a fixed length in
// characters, so taking the leftmost place of every piece in turn decides
// the match. The name is read in place, folded as it is compared.
bool GoodsMatcher::likeContains(std::u16string_view name, bool pairs, const std::u32string &pattern) const
{
    if (!pairs)
        return likeContainsUnits(name, pattern);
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
        bool found = false;
        for (size_t start = from, units = 0; start < name.size(); start += units) {
            codePointAt(name, start, units);
            size_t at = start, k = p, step = 0;
            for (; k < end && at < name.size(); ++k, at += step) {
                const char32_t c = codePointAt(name, at, step);
                if (pattern[k] != U'_' && pattern[k] != foldAscii(c))
                    break;
            }
            if (k == end) {
                from = at;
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

// The same for a name without surrogate pairs: each unit is a character.
bool GoodsMatcher::likeContainsUnits(std::u16string_view name, const std::u32string &pattern)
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
            while (k < len && (pattern[p + k] == U'_' || pattern[p + k] == char32_t(foldAscii16(name[start + k]))))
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

GoodsMatch GoodsMatcher::result(std::uint32_t entry)
{
    GoodsMatch m;
    if (entry == None)
        return m;
    if (m_resultOf.empty())
        m_resultOf.assign(m_entries.size(), 0);
    if (const std::uint32_t known = m_resultOf[entry])
        return m_results[known - 1];
    const Entry &e = m_entries[entry];
    const char16_t *p = m_chars.data() + e.offset + e.nameLength;
    m.found = true;
    m.code = textOf({p, e.codeLength});
    p += e.codeLength;
    m.name = textOf({p, e.codeNameLength});
    p += e.codeNameLength;
    m.shortName = textOf({p, e.shortNameLength});
    m_results.push_back(m);
    m_resultOf[entry] = std::uint32_t(m_results.size());
    return m;
}

GoodsMatch GoodsMatcher::match(const QString &goodsName)
{
    if (!m_loaded)
        load();
    // Lines often repeat a name, or share one text: the last answer is
    // given again without another scan.
    if (m_hasLast && goodsName.size() == m_lastName.size() &&
        (goodsName.constData() == m_lastName.constData() || goodsName == m_lastName))
        return m_lastMatch;
    m_lastMatch = findMatch(goodsName);
    m_lastName = goodsName; // shared, not copied
    m_hasLast = true;
    return m_lastMatch;
}

GoodsMatch GoodsMatcher::findMatch(const QString &goodsName)
{
    // The name is read in place: a long one is never copied.
    const std::u16string_view name(reinterpret_cast<const char16_t *>(goodsName.utf16()), size_t(goodsName.size()));
    const size_t mask = m_exact.size() - 1;
    std::uint64_t h = HashSeed;
    // A name longer than every library name equals none of them.
    if (name.size() <= m_longestName) {
        for (char16_t c : name)
            h = hashStep(h, c);
        for (size_t s = size_t(h >> m_exactShift);; s = (s + 1) & mask) {
            const Slot &slot = m_exact[s];
            if (slot.entry == 0)
                break;
            if (slot.hash == std::uint32_t(h >> 32) && nameOf(m_entries[slot.entry - 1]) == name)
                return result(slot.entry - 1);
        }
    }

    std::uint32_t best = None;
    const size_t maxLen = std::min(name.size(), m_keyLengths.empty() ? size_t(0) : m_keyLengths.size() - 1);
    for (size_t start = 0; start < name.size(); ++start) {
        h = HashSeed;
        for (size_t len = 1; len <= maxLen && start + len <= name.size(); ++len) {
            h = hashStep(h, foldAscii16(name[start + len - 1]));
            if (!m_prefixes[size_t(h >> (64 - PrefixBits))])
                break;
            if (!m_keyLengths[len])
                continue;
            const std::u16string_view key = name.substr(start, len);
            for (size_t s = size_t(h >> m_containedShift);; s = (s + 1) & mask) {
                const Slot &slot = m_contained[s];
                if (slot.entry == 0)
                    break;
                if (slot.hash != std::uint32_t(h >> 32))
                    continue;
                const std::u16string_view other = nameOf(m_entries[slot.entry - 1]);
                if (other.size() == len
                    && std::equal(key.begin(), key.end(), other.begin(),
                                  [](char16_t a, char16_t b) { return foldAscii16(a) == foldAscii16(b); })) {
                    if (better(slot.entry - 1, best))
                        best = slot.entry - 1;
                    break;
                }
            }
        }
    }
    const bool pairs = !m_wildcardEntries.empty() &&
                       std::any_of(name.begin(), name.end(), [](char16_t c) { return QChar::isSurrogate(c); });
    for (size_t i = 0; i < m_wildcardEntries.size(); ++i) {
        const std::uint32_t index = m_wildcardEntries[i];
        // Sorted best first: nothing later can beat the current best.
        if (best != None && !better(index, best))
            break;
        if (likeContains(name, pairs, m_wildcardPatterns[i])) {
            best = index;
            break;
        }
    }
    return result(best);
}

} // namespace qm
