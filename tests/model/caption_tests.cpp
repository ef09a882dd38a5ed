// The two one-line captions of a question: the tree node text and the export label.
#include "MVConstants.h"
#include "testsupport.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

namespace {

struct CaptionRow
{
    // One question set-up and the two captions expected from it. An empty askIf or title means the
    // option is left unset.
    const char *name;
    int kind;
    int number;
    bool required;
    QString qname;
    QString askIf;
    QString title;
    int fsize;
    QString text;
    QString listCaption;
    QString shortCaption;
};

TEST(QuestionCaptions, ListAndShortCaptions)
{
    // Traced: the list caption is the number, "*" when required, ".", "[QName]" when named,
    // "{condition}" when set, then the title or else the text. Line breaks become spaces ("A\r\nB"
    // gives "A B"), and options are trimmed. The block end row falls back to "Block end to #" plus
    // FSize. The skip row's short caption keeps " {}" even with no condition. Long text is cut to
    // 35 units after "1." in the list caption and to 30 in the short one.
    const std::vector<CaptionRow> rows = {
        {"required named choice", 2, 12, true, "Q12", "", "", 0, "How old are you?",
         "12*.[Q12]How old are you?", "How old are you?"},
        {"with a condition", 2, 12, true, "Q12", "#3=1", "", 0, "How old are you?",
         "12*.[Q12]{#3=1}How old are you?", "How old are you?"},
        {"block end", 30, 41, false, "", "", "", 40, "", "41.Block end to #40", "Block end to #40"},
        {"block end with a title", 30, 41, false, "", "", "End", 40, "", "41.End", "End"},
        {"two text lines", 1, 7, false, "", "", "", 0, "A\r\nB", "7.A B", "A B"},
        {"skip with a condition", 21, 8, false, "", "#5>2", "to Q9", 0, "", "8.{#5>2}to Q9",
         " {#5>2}to Q9"},
        {"skip without a condition", 21, 8, false, "", "", "to Q9", 0, "", "8.to Q9", " {}to Q9"},
        {"options are trimmed", 2, 3, false, "", "  #1=2 ", " T ", 0, "x", "3.{#1=2}T", "T"},
        {"long text", 1, 1, false, "", "", "", 0, QString(40, u'x'), "1." + QString(35, u'x'),
         QString(30, u'x')},
    };
    for (const CaptionRow &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh question of the row's kind each time, so no option or flag leaks from one row to
        // the next.
        const auto q = CreateQuestion(r.kind);
        q->Qnumber = r.number;
        q->SetFlag(qfRequired, r.required);
        q->SetQName(r.qname);
        if (!r.askIf.isEmpty())
            q->SetStrOption(opAskIf, r.askIf);
        if (!r.title.isEmpty())
            q->SetStrOption(opTitle, r.title);
        q->FSize = r.fsize;
        q->SetQText(r.text);
        EXPECT_EQ(q->ListCaption(), r.listCaption);
        EXPECT_EQ(q->ShortCaption(), r.shortCaption);
    }
}

TEST(QuestionCaptions, CutsCountCodeUnitsAndKeepCharactersWhole)
{
    // A plain TQuestion with no kind-specific set-up is enough to test the cutting.
    TQuestion q;
    q.Qnumber = 1;
    // Fifty Korean syllables: one code unit each.
    QString korean;
    for (int i = 0; i < 50; ++i)
        korean += QChar(0xAC00 + i);
    q.SetQText(korean);
    EXPECT_EQ(q.ListCaption(), "1." + korean.left(35));
    EXPECT_EQ(q.ShortCaption(), korean.left(30));

    // Characters outside the basic plane take two units; a cut never splits them.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    QString wide;
    for (int i = 0; i < 20; ++i)
        wide += clef;
    q.SetQText(wide);
    EXPECT_EQ(q.ListCaption(), "1." + wide.left(34)); // 17 whole characters
    EXPECT_EQ(q.ShortCaption(), wide.left(30));       // 15 whole characters
    // A leading "a" takes one unit. That leaves 34 of 35 for the list caption, still 17 whole
    // characters. The short caption has 29 left, which would split a pair, so it stops at 28, 14
    // characters.
    q.SetQText("a" + wide);
    EXPECT_EQ(q.ListCaption(), "1.a" + wide.left(34));
    EXPECT_EQ(q.ShortCaption(), "a" + wide.left(28));
}

} // namespace
