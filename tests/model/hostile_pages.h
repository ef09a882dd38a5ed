#pragma once
// Texts that try to break a survey page, put into every kind's pages and scripts: as the
// question text, as a code text, as a respondent's answer (and stored value) and as the
// value of a reference. The script-engine test (model) and the browser test (webview) both
// walk what this writes.
#include "../foundation/nullservice.h"
#include "MVConstants.h"
#include "datacollection_fake.h"
#include "sunit_5_records.h"
#include "umvexpression_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"

#include <QScopedValueRollback>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace hostile {

struct TText
{
    const char *name;
    QString text;
};

// Every markup text that could make an element carries data-hostile, and every script it
// could run sets window.__pwned: a page shows what got through.
inline const std::vector<TText> &Texts()
{
    static const std::vector<TText> texts = {
        {"quotes", QString::fromUtf8("\"double\" 'single' “curly” «angle»")},
        {"backslash", "C:\\now\\ ends in \\"},
        {"script end", "</script><script data-hostile>window.__pwned=1</script>"},
        {"textarea end", "</textarea><img data-hostile src=x onerror=\"window.__pwned=1\">"},
        {"comment", "<!-- never closed"},
        {"separators", QString::fromUtf16(u"a\u2028b\u2029c")},
        {"interpolation", "${x} ${window.__pwned=1}"},
        {"back quote", "`cmd` and ` alone"},
        {"non-ASCII", QString::fromUtf8("기타 ünïcödé 😀")},
        {"very long", QString("long text ").repeated(500)},
        {"line breaks", "one\r\ntwo\nthree\rfour"},
        {"markup", "<b data-hostile>bold</b> & <i>"},
        {"attribute", "x\" autofocus onfocus=\"window.__pwned=1\" y='"},
        {"references", "#3@1 {#4} $1_2 ## #@"},
    };
    return texts;
}

enum class TRole { QuestionText, CodeText, Answer, ReferenceValue };

inline const std::vector<TRole> &Roles()
{
    static const std::vector<TRole> roles = {TRole::QuestionText, TRole::CodeText, TRole::Answer,
                                             TRole::ReferenceValue};
    return roles;
}

inline const char *RoleName(TRole role)
{
    switch (role) {
    case TRole::QuestionText:
        return "question text";
    case TRole::CodeText:
        return "code text";
    case TRole::Answer:
        return "answer";
    case TRole::ReferenceValue:
        return "reference value";
    }
    return "";
}

// Whether the role's text is the respondent's (or a stored value): then it must stay text.
// The designer's own texts are HTML by design.
inline bool FromRespondent(TRole role)
{
    return role == TRole::Answer || role == TRole::ReferenceValue;
}

// The open-answer texts of the server: each is the hostile text.
class TOpenTextService : public TNullService
{
public:
    explicit TOpenTextService(const QString &text) : mText(text) {}
    void GetFunction(QString &answer, TdbFunctions code, const QVariantList &) override
    {
        answer = code == TdbFunctions::dbfOpenText ? mText : QString();
    }

private:
    QString mText;
};

// The services of one scene: the data collection (answer rows with the text), the data
// service (open answers with the text) and every reference valued as the text, each put
// back as it was when the scene ends.
class TScene
{
public:
    TScene(TRole role, const QString &text)
        : mOpenTexts(role == TRole::Answer ? text : QStringLiteral("Other answer")),
          mDataService(DataService, &mOpenTexts), mReferences(OnReferenceValue)
    {
        const QString value = role == TRole::ReferenceValue ? text : QStringLiteral("7");
        OnReferenceValue = [value](TMVSpec &, TSample *) { return value; };
        const QString answer = role == TRole::Answer ? text : QStringLiteral("fine");
        mService.service.nextLoopCode = -1;
        mService.service.answerCodes = QStringLiteral("1,2");
        mService.service.rows = [answer](int) { return Rows(answer); };
    }

    // Answer rows with every column a writer reads (names are matched without case): an
    // open answer (100005) that is the text (first: a long text shows its first row), an
    // ordinary row and a row whose element is an open answer and whose stored code is the
    // text.
    static std::unique_ptr<TMVDataSet> Rows(const QString &answer)
    {
        return AnswerRows({"ele"}, {"RCode", "RText", "Subs"},
                          {{2, "100005", answer, "#5@2"},
                           {1, "1", "fine", "#5@1"},
                           {100005, answer, answer, "#5@3"}});
    }

private:
    TOpenTextService mOpenTexts;
    QScopedValueRollback<IMVEdit *> mDataService;
    QScopedValueRollback<TReferenceValueHandler> mReferences;
    TInstalledDataCollection mService;
};

// What one question wrote.
struct TOutput
{
    QString html;        // the preview and the page HTML
    QStringList scripts; // the definition, answer-restore and answer-check scripts
};

// The question of the kind, numbered number, with the text in the role, prepared in the
// mode, and what it writes. Call within a scene of the same role and text.
inline TOutput Write(int kind, int number, bool preview, TRole role, const QString &text,
                     TSample &sample)
{
    std::unique_ptr<TQuestion> q = CreateQuestion(kind);
    q->SetProjectID(QStringLiteral("P1"));
    q->RuntimeID = 7;
    q->Qnumber = number;
    q->FSize = number;
    q->Next_Sibling = number + 1;
    q->First_Child = number + 1;
    q->SetQName(QStringLiteral("Q") + QString::number(number));
    q->Sample = &sample;
    for (const int flag : {qfOwS, qfBOwS, qfDisplayQName, qfRequired, qfRandB, qfRandC})
        q->SetFlag(flag, true);
    q->SetStrOption(opTitle, QStringLiteral("Title"));
    q->ETCS.setText(QStringLiteral("a = 1"));

    const QString codeText = role == TRole::CodeText         ? text
                             : role == TRole::ReferenceValue ? QStringLiteral("Brand #3")
                                                             : QStringLiteral("Yes");
    q->SetQText(role == TRole::QuestionText     ? text
                : role == TRole::ReferenceValue ? QStringLiteral("Pick #3 or {#4} of #@1")
                                                : QStringLiteral("Pick one"));
    auto battery = std::make_unique<TCodeFrame>(-number);
    battery->Add(QStringLiteral("1=") + codeText);
    battery->Add(QStringLiteral("2=Cold"));
    auto codes = std::make_unique<TCodeFrame>(number);
    codes->Add(QStringLiteral("1=") + codeText);
    codes->Add(QStringLiteral("2=No"));
    q->OwnBatteryFrame = std::move(battery);
    q->OwnCodeFrame = std::move(codes);
    if (role == TRole::ReferenceValue)
        q->Validations.setText(QStringLiteral("#@1>#3\\Not #4"));

    q->CData = TScene::Rows(role == TRole::Answer ? text : QStringLiteral("fine"));
    q->Prepare(preview);
    if (!q->CData)
        q->CData = TScene::Rows(role == TRole::Answer ? text : QStringLiteral("fine"));

    TOutput out;
    out.html = q->GetPreviewHTML() + q->GetHTML();
    out.scripts.append(q->GetDefJS());
    out.scripts.append(q->GetAnswerJS());
    // The check is the tail of an "if" statement (or nothing); it is compiled, never run
    // (its error element exists only on a page of the survey runtime).
    const QString check = q->GetCheckJS();
    if (!check.isEmpty())
        out.scripts.append(QStringLiteral("function check") + QString::number(number)
                           + QStringLiteral("(checkOK, ok) { if (ok) ") + check
                           + QStringLiteral("\r\n}"));
    return out;
}

// The kinds a question row may carry.
inline std::vector<int> Kinds()
{
    std::vector<int> kinds;
    for (int kind = kFirstQuestionKind; kind <= kLastQuestionKind; ++kind)
        kinds.push_back(kind);
    return kinds;
}

// A question's number on a page that holds every kind: distinct for every kind.
inline int NumberOf(int kind)
{
    return 100 + kind;
}

} // namespace hostile
