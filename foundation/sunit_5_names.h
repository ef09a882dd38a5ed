#pragma once
// The display lists of survey methods and question kinds.
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A map from an integer code to a display text. A code without a row has no entry: a
// lookup answers nothing rather than failing, so a caller listing several kinds can still
// show the others.
class TDisplayList
{
public:
    void add(int code, const QString &text) { mItems.insert(code, text); }
    bool contains(int code) const { return mItems.contains(code); }
    std::optional<QString> find(int code) const;
    // The text of the code, or the empty text when it has no row.
    QString value(int code) const { return mItems.value(code); }
    int count() const { return int(mItems.size()); }
    // Every code with a row, in ascending order.
    QList<int> codes() const { return mItems.keys(); }

private:
    QMap<int, QString> mItems;
};

// Survey methods (the kind of a solicitor) by code. Filled on first use.
const TDisplayList &SurveyMethodNames();
// Question kinds by code, as the options panel captions its kind choices.
const TDisplayList &QuestionKindNames();
