// Renumbering: every question gets the number of its position, and whatever names a
// question by number (references in texts, frame ids, block links, tree links) follows.
#include "uqnnr_5.h"

#include "codeframe_5.h"
#include "uquestion_5_frames.h"

#include <QSet>

#include <algorithm>
#include <climits>

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The new number of a question number held by a question; unchanged otherwise (0 stays
// 0: it means "none" wherever a number is stored).
int mapNumber(const QHash<int, int> &map, int v)
{
    if (v == 0)
        return 0;
    return map.value(v, v);
}

// Stored ids whose sign marks battery frames.
int mapSigned(const QHash<int, int> &map, int v)
{
    if (v == 0 || v == INT_MIN)
        return v;
    if (v > 0)
        return mapNumber(map, v);
    const auto it = map.constFind(-v);
    return it == map.cend() ? v : -*it;
}

} // namespace

QString TQuestionnaire::RewriteRefs(const QString &s, const QHash<int, int> &map, bool html)
{
    if (s.size() < 2 || !s.contains(QLatin1Char('#')))
        return s;
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool inTag = false;
    while (i < n) {
        const QChar c = s.at(i);
        if (html) {
            // A tag opens with "<" and a letter, "/" or "!" ("#5<3" in a text is no tag).
            if (c == QLatin1Char('<') && i + 1 < n
                && (isAsciiLetter(s.at(i + 1)) || s.at(i + 1) == QLatin1Char('/')
                    || s.at(i + 1) == QLatin1Char('!')))
                inTag = true;
            else if (c == QLatin1Char('>'))
                inTag = false;
        }
        if (c != QLatin1Char('#') || inTag) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool digitsOnly = true;
        while (j < n && (isAsciiDigit(s.at(j)) || s.at(j) == QLatin1Char('*'))) {
            if (!isAsciiDigit(s.at(j)))
                digitsOnly = false;
            ++j;
        }
        const QString run = s.mid(i + 1, j - i - 1);
        bool isRef = digitsOnly && !run.isEmpty();
        qint64 value = 0;
        for (QChar c : run) {
            if (!isRef)
                break;
            value = value * 10 + (c.unicode() - '0');
            if (value > INT_MAX)
                isRef = false;
        }
        // "&#39;" is a character reference of HTML, not a question.
        if (isRef && i > 0 && s.at(i - 1) == QLatin1Char('&') && j < n
            && s.at(j) == QLatin1Char(';'))
            isRef = false;
        // "#1E90FF" is a colour: digits running straight into a name.
        if (isRef && j < n && (isAsciiLetter(s.at(j)) || s.at(j) == QLatin1Char('_')))
            isRef = false;
        out += QLatin1Char('#');
        const auto it = isRef ? map.constFind(int(value)) : map.cend();
        if (it != map.cend())
            out += QString::number(*it);
        else
            out += run; // not a reference, or one to a number no question holds
        i = j;
    }
    return out;
}

void TQuestionnaire::Renumber()
{
    // Old number -> new number; a number held twice goes to its first holder. Numbers
    // below 1 name no question (0 is "none" in every link, and "#000000" is black).
    QHash<int, int> map;
    map.reserve(Count());
    for (int i = 0; i < Count(); ++i) {
        const int n = mItems[size_t(i)]->Qnumber;
        if (n >= 1 && !map.contains(n))
            map.insert(n, i + 1);
    }

    // Frames: question-bound ones follow their question; the others keep their id unless
    // a question-bound frame takes it, then they move to a fresh id.
    const std::vector<int> ids = qframes::Ids(*CodeFrames);
    QHash<int, int> frameMap;
    QSet<int> taken;
    for (int id : ids) {
        const int m = mapSigned(map, id);
        if (id != 0 && id != INT_MIN && map.contains(std::abs(id))) {
            frameMap.insert(id, m);
            taken.insert(m);
        }
    }
    // Every new number is reserved, with or without a frame of its own today: a question
    // that has none must not find a leftover frame (a deleted question's codes) under its
    // new number, so such frames move away.
    for (int i = 1; i <= Count(); ++i) {
        taken.insert(i);
        taken.insert(-i);
    }
    int fresh = 100000;
    QSet<int> inUse = taken; // every id a frame holds once the moves are made
    for (int id : ids) {
        fresh = std::max(fresh, frameMap.value(id, id));
        if (!frameMap.contains(id))
            inUse.insert(id);
    }
    // As NewCFID: one above the largest id, or, when the largest id there is is in use, the
    // first free one from 100001 up.
    auto freshId = [&]() {
        if (fresh < INT_MAX) {
            ++fresh;
        } else {
            int id = 100001;
            while (inUse.contains(id))
                ++id;
            fresh = INT_MAX;
            inUse.insert(id);
            return id;
        }
        inUse.insert(fresh);
        return fresh;
    };
    std::vector<std::pair<int, int>> moves;
    for (int id : ids) {
        if (!frameMap.contains(id))
            frameMap.insert(id, taken.contains(id) ? freshId() : id);
        if (frameMap.value(id) != id)
            moves.emplace_back(id, frameMap.value(id));
    }
    // The frames move first: should the collection refuse, no question has changed yet.
    qframes::Rekey(*CodeFrames, moves);
    auto mapSync = [&](int v) {
        const auto it = frameMap.constFind(v);
        return it != frameMap.cend() ? *it : mapSigned(map, v);
    };

    for (int i = 0; i < Count(); ++i) {
        TQuestion &q = *mItems[size_t(i)];
        q.SetQName(RewriteRefs(q.QName, map));
        q.SetQText(RewriteRefs(q.GetQText(), map, true));
        const int syncB = mapSync(q.GetSyncB());
        const int syncC = mapSync(q.GetSyncC());
        q.SyncB = syncB;
        q.SyncC = syncC;
        for (TQuestionLines *l : {&q.ValidB, &q.ValidC, &q.Options, &q.Validations, &q.ETCS})
            l->setText(RewriteRefs(l->text(), map));
        if (KindTraits(q.QType).structural)
            q.FSize = mapNumber(map, q.FSize);
        q.Parent = mapNumber(map, q.Parent);
        q.First_Child = mapNumber(map, q.First_Child);
        q.Next_Sibling = mapNumber(map, q.Next_Sibling);
        q.SetQnumber(i + 1);
    }
}
