#pragma once
// What the question writer tests build on: questions and frames made in one line, the
// office document a question writes (through the recording suite) and a fixture that
// leaves the process-wide expression handlers cleared around each test.
#include "codeframe_5.h"
#include "umvexpression_5.h"
#include "uoffice_recorder.h"
#include "uquestion_5.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace qout {

inline std::unique_ptr<TCodeFrame> Frame(int id, const QStringList &lines)
{
    auto f = std::make_unique<TCodeFrame>(id);
    for (const QString &l : lines)
        f->Add(l);
    return f;
}

// A question of the kind's own class, as the factory creates it.
inline std::unique_ptr<TQuestion> Make(int kind, int number, const QString &text = {})
{
    std::unique_ptr<TQuestion> q = CreateQuestion(kind);
    q->SetProjectID(QStringLiteral("P1"));
    q->RuntimeID = 7;
    q->Qnumber = number;
    q->SetQText(text);
    return q;
}

// A question of class Q itself, whatever its kind (where the factory would pick the kind's).
template<class Q>
std::unique_ptr<Q> Of(int kind, int number, const QString &text = {})
{
    auto q = std::make_unique<Q>(QStringLiteral("P1"), 7);
    q->SetQType(kind);
    q->Qnumber = number;
    q->SetQText(text);
    return q;
}

struct Written
{
    QStringList content;
    QStringList calls;
};

inline Written WriteOut(TQuestion &q)
{
    TRecordingOffice suite;
    auto doc = suite.newTextDocument();
    auto cursor = doc->text().createTextCursor();
    q.WriteToDocument(*doc, doc->text(), *cursor);
    auto *rec = dynamic_cast<TRecordingDocument *>(doc.get());
    return {ContentLines(doc->content()), rec ? rec->calls() : QStringList()};
}

inline QStringList DocumentCalls(TQuestion &q)
{
    return WriteOut(q).calls;
}

inline QStringList DocumentLines(TQuestion &q)
{
    return WriteOut(q).content;
}

// The lines of a run-time list, "<no list>" without one.
inline QStringList ListLines(const TCodeFrame *f)
{
    return f ? f->Lines() : QStringList({"<no list>"});
}

// A test that sets a reference or variable handler must not leave it to the next test.
class HandlerReset : public ::testing::Test
{
protected:
    // References read "#<n>" as the value of the map, "NULL" when absent.
    static void referenceValues(const QMap<int, QString> &values)
    {
        OnReferenceValue = [values](TMVSpec &ref, TSample *) {
            return values.value(ref.AsSpec().QNo, QStringLiteral("NULL"));
        };
    }

    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        OnReferenceValue = nullptr;
        OnVariableValue = nullptr;
        TQuestion::ExpandReferencesHook() = nullptr;
    }
};

} // namespace qout
