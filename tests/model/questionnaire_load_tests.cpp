// A large generated questionnaire of every kind, loaded from its three tables: every field
// of every question, frame, line and item comes out as it did when these fingerprints were
// taken. The load is tuned for speed again and again; this is what keeps it loading the
// same questionnaire.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvdataset.h"
#include "mvpacket.h"
#include "mvwiretables.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <set>

namespace {

// Kind codes of the traits table once each, and two codes without a kind.
std::vector<int> everyKind()
{
    // std::set drops repeated kind codes and keeps them ascending, so the returned vector is
    // sorted and question numbers are handed out in that order of kinds.
    std::set<int> kinds;
    for (const TKindTraits &t : KindTraitsTable())
        kinds.insert(t.kind);
    kinds.insert(10);
    kinds.insert(99);
    return {kinds.begin(), kinds.end()};
}

// Every kind gets kVariants rows in each of kCopies copies, so each kind has 48 rows; each copy
// shifts the variant by one so that, e.g., copy 1 gives kind rows the variants 1..7 then 0.
constexpr int kVariants = 8;
constexpr int kCopies = 6;

// A text of the variant: empty, one line, breaks of every form (a last one too), non-ASCII.
QString variantText(int v, int n)
{
    // Variants 6 and 7 wrap to the texts of 0 and 1; case 3 mixes a lone CR, a lone LF and CRLF,
    // and the default is a bare break.
    switch (v % 6) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("Question %1").arg(n);
    case 2:
        return QStringLiteral("Question %1\r\nsecond line").arg(n);
    case 3:
        return QStringLiteral("a\rb\nc\r\n\r\nd %1\r\n").arg(n);
    case 4:
        return QStringLiteral("Gr\u00FC\u00DFe %1 \u2713 \U0001F600\nzwei").arg(n);
    default:
        return QStringLiteral("\r\n");
    }
}

// Lines without '=' or with an empty name, a lower-case name, mixed breaks and references to other
// questions with '#' are all fed to the options parser here.
QString variantOptions(int v, int n)
{
    switch (v % 5) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("Title=T%1\r\nAskIf=#%2=1\r\nMinValue=1").arg(n).arg(n - 1);
    case 2:
        return QStringLiteral("SubType=17\r\nMaxValue=#%1\r\nno value here\r\n=x").arg(n);
    case 3:
        return QStringLiteral("title=lower case\nSubType=99\rConstSumDef=50");
    default:
        return QStringLiteral("Title=\u00E9t\u00E9 %1").arg(n);
    }
}

// One dataset per wire table; generate defines and fills them, and roundTrip copies them into a
// second set.
struct Tables
{
    TMVDataSet questions, frames, options;
};

// Rows of every kind in variants: project ids and names at and past their 20 characters,
// every list column, flags, own, shared, missing and copied frames, per-code options, tree
// links with blocks, and rows the tree does not reach.
void generate(Tables &t, bool defaultsRow)
{
    // Each dataset needs its columns defined before it is opened and rows can be appended.
    wire::Questions.define(t.questions);
    wire::CodeFrames.define(t.frames);
    wire::CodeOptions.define(t.options);
    t.questions.open();
    t.frames.open();
    t.options.open();
    const std::vector<int> kinds = everyKind();
    struct Planned
    {
        int number, kind, v;
    };
    // Question numbers run from 1 to last in push order, copy by copy, with every kind in each
    // copy.
    std::vector<Planned> planned;
    int n = 0;
    for (int copy = 0; copy < kCopies; ++copy)
        for (int kind : kinds)
            for (int v = 0; v < kVariants; ++v)
                planned.push_back({++n, kind, (v + copy) % kVariants});
    const int last = n;
    // Appends one frame row with project, frame id, order, code and text; the last two columns
    // stay 0 and the project defaults to "1".
    auto code = [&t](int cfid, int ord, const QVariant &c, const QString &text,
                     const QString &project = QStringLiteral("1")) {
        t.frames.appendRecord({project, cfid, ord, c, text, 0, 0});
    };
    std::vector<std::pair<int, int>> secondRuns; // frame, lines: rows that come back later
    for (const Planned &p : planned) {
        const int v = p.v;
        // Cycles the project through "1", "P1" and an id longer than twenty characters.
        const QString project = v % 3 == 0   ? QStringLiteral("1")
                                : v % 3 == 1 ? QStringLiteral("P1")
                                             : QStringLiteral("a-project-id-past-twenty");
        // Variant 3 has a null name and variant 5 one longer than twenty characters.
        const QVariant name = v == 3   ? QVariant()
                              : v == 5 ? QVariant(QStringLiteral("ANameLongerThanTwentyUnits"))
                                       : QVariant(QStringLiteral("Q%1").arg(p.number));
        // Frames: 1 own answer frame, 2 own battery, 3 both, 4 a shared one, 5 missing
        // with a column copy, 6 missing with a null column, else none.
        int syncB = 0, syncC = 0;
        QVariant battery, codeFrame;
        // Mixes the question number in so that a kind does not get the same frames for the same
        // variant; e.g. number 15, variant 2: (2 + 2) % 8 = 4, a shared frame; 0 and 7 give none.
        const int frames = (v + p.number / 7) % 8;
        if (frames == 1 || frames == 3)
            syncC = p.number;
        if (frames == 2 || frames == 3)
            syncB = -p.number;
        // Ids 1 and -2 are the keys other questions' own frames may have, so these rows point at
        // frames they do not own.
        if (frames == 4) {
            syncC = 1;
            syncB = -2;
        }
        // Frame ids from 900000 up have no frame rows, so only the copies in the row's own columns
        // carry codes; the battery copy holds a line whose code is not a number.
        if (frames == 5) {
            syncC = 900000 + p.number;
            syncB = -(900000 + p.number);
            codeFrame = QStringLiteral("1=Copy one\r\n2=Copy two");
            battery = QStringLiteral("7=Row\r\nx=No number");
        }
        if (frames == 6) {
            syncC = 800000 + p.number;
            syncB = -(800000 + p.number);
        }
        // An own answer frame has 4 + v codes, each with order and code equal.
        if (syncC == p.number) {
            for (int c = 1; c <= 4 + v; ++c)
                code(p.number, c, QString::number(c), QStringLiteral("Code %1 \u00E4").arg(c));
            if (v == 2)
                secondRuns.push_back({p.number, 2});
        }
        // Battery rows use project "2", write code 2 as " 02" with a blank and a leading zero, and
        // end with a row whose code and text are null.
        if (syncB == -p.number) {
            for (int c = 1; c <= 3; ++c)
                code(-p.number, c, c == 2 ? QStringLiteral(" 02") : QString::number(c),
                     QStringLiteral("Row %1").arg(c), QStringLiteral("2"));
            code(-p.number, 4, QVariant(), QVariant().toString());
        }
        // The second order number gets both "Required" and "inputtype", a name that differs only
        // in case from the first row's "InputType".
        if (v % 2 == 0 && (syncB != 0 || syncC != 0)) {
            t.options.appendRecord({project, p.number, 1, "InputType", "itNumber"});
            t.options.appendRecord({project, p.number, 2, "Required", "true"});
            t.options.appendRecord({project, p.number, 2, "inputtype", "itDate"});
        }
        // Every tenth question opens a block of the next two; some others are unreached.
        auto unreached = [](int number) { return number % 13 == 0 && number % 10 >= 4; };
        // Skips a number the tree does not reach; e.g. 26 is a multiple of 13 ending in 6, so
        // following(25) gives 27, and past last the link is 0.
        auto following = [last, &unreached](int number) {
            const int next = number + 1 + (unreached(number + 1) ? 1 : 0);
            return next <= last ? next : 0;
        };
        int parent = 0, firstChild = 0, next = following(p.number);
        // A number ending in 1 opens a block of the next two rows, and its own next link jumps
        // past them; the check keeps both children within last.
        if (p.number % 10 == 1 && p.number + 2 < last) {
            firstChild = p.number + 1;
            next = following(p.number + 2);
        }
        // Children point back to their opener, e.g. 12 and 13 to 11; the second child ends the
        // chain with next 0.
        if (p.number % 10 == 2 || p.number % 10 == 3)
            parent = p.number - (p.number % 10 - 1);
        if (p.number % 10 == 3)
            next = 0;
        // A row nothing links to also links to nothing, so the tree walk can never reach it.
        if (unreached(p.number))
            parent = next = 0;
        // Multiples of one constant give each variant a different bit pattern; every third
        // question also flips the battery-sharing bit.
        const int flags = (v * 0x1234567) ^ (p.number % 3 == 0 ? qfShareBattery : 0);
        // Order is 0 for every fourth variant, so many rows tie on it; variant 6 puts number - 1
        // in the fifth column, and each list column is filled for only one variant.
        t.questions.appendRecord({project,
                                  p.number,
                                  v % 4 == 0 ? 0 : p.number * 10,
                                  p.kind,
                                  v == 6 ? p.number - 1 : v,
                                  syncB,
                                  syncC,
                                  flags,
                                  name,
                                  variantText(v, p.number),
                                  v == 1 ? QStringLiteral("1-3;5") : QString(),
                                  v == 2 ? QStringLiteral("\"a;b\";2\r\n4") : QString(),
                                  variantOptions(v + p.number, p.number),
                                  v == 3 ? QStringLiteral("a=1 b=2\r\nc") : QString(),
                                  v == 4 ? QStringLiteral("#@1>0\\Too small\r\n#2\\x") : QString(),
                                  parent,
                                  firstChild,
                                  next,
                                  battery,
                                  codeFrame});
    }
    // These late rows come after every question's rows, so a frame's lines are not contiguous in
    // the table and must still join their frame.
    for (const auto &[frame, lines] : secondRuns)
        for (int c = 1; c <= lines; ++c)
            code(frame, 100 + c, QString::number(100 + c), QStringLiteral("Late %1").arg(c));
    // Rows for frame id 0 and for a null frame id, which no question names.
    code(0, 1, "1", "Frame zero");
    t.frames.appendRecord({"1", QVariant(), 1, "5", "No number", 0, 0});
    // The defaults row has number 0 and its next link 1; without it the load has no root and takes
    // the rows in order.
    if (defaultsRow)
        t.questions.appendRecord({"1",
                                  0,
                                  0,
                                  0,
                                  0,
                                  -1,
                                  0,
                                  qfDisplayQName,
                                  "",
                                  "Defaults",
                                  "",
                                  "",
                                  "Title=Survey",
                                  "",
                                  "",
                                  0,
                                  0,
                                  1,
                                  QStringLiteral("1=One\r\n2=Two"),
                                  QVariant()});
    // Added in both modes, so in the row-order pass it names a question that does not exist.
    t.options.appendRecord({"1", 0, 1, "Size", "4"});
}

QString text(const QString &s)
{
    // Keeps a null string apart from an empty one in the dump.
    return s.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + s + QLatin1Char('"');
}

QString lines(const QStringList &l)
{
    QStringList out;
    for (const QString &s : l)
        out << text(s);
    // The count in front keeps ["a,b"] apart from ["a","b"].
    return QStringLiteral("%1[%2]").arg(l.size()).arg(out.join(QLatin1Char(',')));
}

QString listDump(const TQuestionLines &l)
{
    // The delimiter, quote character, strictness and name-value separator are written after the
    // lines with no separator between them.
    return lines(l.lines)
           + QStringLiteral(" %1%2%3%4")
                 .arg(l.delimiter)
                 .arg(l.quoteChar)
                 .arg(l.strictDelimiter)
                 .arg(l.nameValueSeparator);
}

QString frameDump(const TCodeFrame *f)
{
    if (!f)
        return QStringLiteral("none");
    QString out = QStringLiteral("frame %1 caption %2 project %3 qno %4 break %5 vars %6 %7")
                      .arg(f->CFID)
                      .arg(text(f->Caption))
                      .arg(f->ProjectID)
                      .arg(f->QNo)
                      .arg(text(f->LineBreak()))
                      .arg(lines(f->VarNames))
                      .arg(lines(f->Lines()));
    // An empty slot is passed over but the index still counts it, so a gap shows in the numbering.
    for (int i = 0; i < f->Count(); ++i) {
        const TCodeItem *item = f->Item(i);
        if (!item)
            continue;
        out += QStringLiteral("\n  item %1: code %2 text %3 project %4 qno %5 html %6 %7 %8")
                   .arg(i)
                   .arg(item->Code)
                   .arg(text(item->CodeText))
                   .arg(text(item->ProjectID))
                   .arg(item->QNo)
                   .arg(text(item->HtmlType))
                   .arg(item->CodeInName)
                   .arg(lines(item->lines()));
    }
    return out;
}

QString questionDump(const TQuestion &q, const TQuestionnaire &qnnr)
{
    QStringList f;
    // Both the stored SyncB/SyncC and the values returned by GetSyncB/GetSyncC are dumped; frame
    // sharing and run-time lists count only as 0 or 1.
    f << QString::fromLatin1(q.className()) << text(q.ProjectID) << text(q.QName)
      << QString::number(q.Ord) << QString::number(q.Qnumber) << QString::number(q.QType)
      << QString::number(q.FSize) << QString::number(q.SyncB) << QString::number(q.SyncC)
      << QString::number(q.GetSyncB()) << QString::number(q.GetSyncC()) << QString::number(q.Flags)
      << listDump(q.TextLines) << listDump(q.ValidB) << listDump(q.ValidC) << listDump(q.Options)
      << listDump(q.Validations) << listDump(q.ETCS) << frameDump(q.OwnBatteryFrame.get())
      << frameDump(q.OwnCodeFrame.get()) << text(q.PTitle) << QString::number(q.RuntimeID)
      << QString::number(q.Parent) << QString::number(q.First_Child)
      << QString::number(q.Next_Sibling) << QString::number(q.SharedFrames == qnnr.CodeFrames.get())
      << QString::number(!!q.ChoiceList) << QString::number(!!q.BatteryList)
      << QString::number(!!q.CData) << QString::number(q.Sample != nullptr)
      << QString::number(q.PreviewMode) << text(q.PreparedText) << text(q.PreparedHtml)
      << QString::number(q.RunFlagsOn) << QString::number(q.RunFlagsOff);
    // Records which frame the question ends up using, 0 where it has none.
    const TCodeFrame *b = q.BatteryFrame();
    const TCodeFrame *c = q.CodeFrame();
    f << QStringLiteral("battery %1 codes %2").arg(b ? b->CFID : 0).arg(c ? c->CFID : 0);
    return f.join(QLatin1Char('|'));
}

quint64 fingerprint(const QString &s)
{
    // An FNV-1a style hash over each UTF-16 unit: xor in the unit, then multiply; any changed
    // character changes the fingerprint.
    quint64 h = 1469598103934665603ULL;
    for (const QChar c : s) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

// The dump of a loaded questionnaire by part: each kind's questions, the defaults, the
// frames and the load report.
std::map<QString, QString> loadedParts(Tables &t)
{
    auto qnnr = TQuestionnaire::CreateForProject("1");
    // The report is kept so its row-order flag, cycle stop and appended numbers join the dump as a
    // part of their own.
    const TQnnrLoadReport report = qnnr->LoadFromDataSets(t.questions, t.frames, t.options);
    std::map<QString, QString> parts;
    for (int i = 0; i < qnnr->Count(); ++i) {
        const TQuestion &q = *qnnr->Items(i);
        // The row's kind names the part: a question may hold another kind than its row.
        t.questions.locate("Number", q.Qnumber);
        const int kind = t.questions.fieldByName("Kind")->asInteger();
        // Dumps are joined in load order, so a change of order alone changes the part's
        // fingerprint.
        parts[QStringLiteral("kind %1").arg(kind)] += questionDump(q, *qnnr) + '\n';
    }
    parts["defaults"] = questionDump(*qnnr->QnnrDefaults, *qnnr);
    QString frames;
    // Frames are dumped in the collection's own key order.
    for (int i = 0; i < qnnr->CodeFrames->Count(); ++i)
        frames += QStringLiteral("%1: ").arg(qnnr->CodeFrames->KeyAt(i))
                  + frameDump(qnnr->CodeFrames->FrameAt(i)) + '\n';
    parts["frames"] = frames;
    QStringList appended;
    for (int n : report.appended)
        appended << QString::number(n);
    parts["report"] = QStringLiteral("%1 %2 %3")
                          .arg(report.rowOrder)
                          .arg(report.cycleStopped)
                          .arg(appended.join(QLatin1Char(',')));
    return parts;
}

void roundTrip(Tables &from, Tables &to)
{
    // Each table goes out to a packet and back into an empty dataset of the target.
    LoadDataSetFromPacket(to.questions, SaveDataSetToPacket(from.questions));
    LoadDataSetFromPacket(to.frames, SaveDataSetToPacket(from.frames));
    LoadDataSetFromPacket(to.options, SaveDataSetToPacket(from.options));
}

// Fingerprints of each part's dump, taken with the load as it was before it was made
// faster: tree walk with a defaults row, and row order without one.
struct Golden
{
    const char *part;
    quint64 tree;
    quint64 rowOrder;
};
// Entries follow the string order of the map keys, so "kind 10" comes before "kind 2"; a part
// equal in both columns loads the same with and without the defaults row.
const Golden kGolden[] = {
    {"defaults", 8210019715944968004ULL, 1789273002678334087ULL},
    {"frames", 751256536907742875ULL, 751256536907742875ULL},
    {"kind -1", 8153809564174504709ULL, 2298294640163755285ULL},
    {"kind 0", 10889060740156258565ULL, 7616832073032958959ULL},
    {"kind 1", 5151510641898865997ULL, 12103340844935753629ULL},
    {"kind 10", 1029011808096078347ULL, 4740144532757692877ULL},
    {"kind 11", 15596155552956053212ULL, 16934921759420287520ULL},
    {"kind 12", 16986231026525417240ULL, 16986231026525417240ULL},
    {"kind 13", 17532779572412858753ULL, 11753211370865752363ULL},
    {"kind 14", 8641999763950817561ULL, 11573183458564687697ULL},
    {"kind 15", 2458710754912183026ULL, 5346468407262267478ULL},
    {"kind 16", 12887757122644269513ULL, 2030123565243051397ULL},
    {"kind 17", 4435200037234831784ULL, 13688277812555733998ULL},
    {"kind 18", 10013855024605483999ULL, 5993242228161527087ULL},
    {"kind 19", 6552179696414267193ULL, 3496402887951452657ULL},
    {"kind 2", 8303172873302945300ULL, 1408234440703915880ULL},
    {"kind 20", 9885038702861847369ULL, 6924941632806607097ULL},
    {"kind 21", 4873915998389622057ULL, 10605605670771214307ULL},
    {"kind 22", 3391642057567110732ULL, 389344729744871128ULL},
    {"kind 23", 16137196592436272754ULL, 5518419830899045794ULL},
    {"kind 24", 12214687787375085228ULL, 14053299514220124918ULL},
    {"kind 25", 17472306977028772240ULL, 9994976624278685286ULL},
    {"kind 26", 3027701519978601655ULL, 7888630798501352783ULL},
    {"kind 27", 3760635705226917226ULL, 14858649892511957050ULL},
    {"kind 28", 15221942500200290765ULL, 10230692545599673045ULL},
    {"kind 29", 9152738779188892714ULL, 2366021443867013386ULL},
    {"kind 3", 17075418115881293151ULL, 3318058377147173511ULL},
    {"kind 30", 7178429872428545939ULL, 12986219495178586851ULL},
    {"kind 31", 7854225910928845437ULL, 5199389088986070305ULL},
    {"kind 32", 9194619371457186065ULL, 199551950666710291ULL},
    {"kind 33", 13662442156812900148ULL, 9117648372063848542ULL},
    {"kind 34", 3088836693765632176ULL, 3645229953334161278ULL},
    {"kind 35", 17517384836609714961ULL, 12434494632563228735ULL},
    {"kind 36", 3325662702185713273ULL, 14369560152416095423ULL},
    {"kind 37", 5157454636168315682ULL, 7916527423361269428ULL},
    {"kind 38", 12018423268251113829ULL, 7768781158286772109ULL},
    {"kind 39", 15018758926413081874ULL, 4291299829810522090ULL},
    {"kind 4", 13324426466789274918ULL, 6203491936936414740ULL},
    {"kind 40", 2671863145444167652ULL, 16167167455339585440ULL},
    {"kind 41", 10808644117747040214ULL, 4638522578533335056ULL},
    {"kind 42", 3864937783342690251ULL, 3743551575066890689ULL},
    {"kind 43", 10230392326179589017ULL, 14106978097241488847ULL},
    {"kind 44", 12746828043268767950ULL, 6686983271909377642ULL},
    {"kind 45", 13782378799676849349ULL, 1061106604872835869ULL},
    {"kind 46", 11538186360158611570ULL, 13585239539768864896ULL},
    {"kind 47", 5208601171162497215ULL, 14345707182111646261ULL},
    {"kind 48", 265991436394749512ULL, 9609876938523046888ULL},
    {"kind 49", 2145430179671439482ULL, 2145430179671439482ULL},
    {"kind 5", 17022138394578055446ULL, 14393761252139408940ULL},
    {"kind 50", 13251153991640403514ULL, 2509595112690581326ULL},
    {"kind 51", 18254446659870433293ULL, 8707712739136291877ULL},
    {"kind 52", 5375862321331766142ULL, 14944094286730837504ULL},
    {"kind 53", 9555625650427660162ULL, 3820696280367306790ULL},
    {"kind 54", 3258676141280508122ULL, 2275175913046553132ULL},
    {"kind 55", 18001213842087228789ULL, 4227279840745217353ULL},
    {"kind 56", 9266040713040755921ULL, 9675698327739428019ULL},
    {"kind 6", 7337087289467530510ULL, 15702232486900427326ULL},
    {"kind 7", 12147069840318731958ULL, 14690360053514384064ULL},
    {"kind 8", 8185245078306979734ULL, 11977130050674655582ULL},
    {"kind 9", 12201769638924989625ULL, 14944129597854572183ULL},
    {"kind 99", 10976469278329641870ULL, 7529117199428001108ULL},
    {"report", 2086484810898677317ULL, 8859772508322266690ULL},
};

TEST(QuestionnaireLoad, EveryKindLoadsEveryFieldAsBefore)
{
    std::map<QString, quint64> tree, rowOrder;
    // The first pass fills tree, the second rowOrder; the checks below read the map of the current
    // pass.
    for (const bool defaultsRow : {true, false}) {
        SCOPED_TRACE(defaultsRow ? "tree" : "row order");
        Tables appended;
        generate(appended, defaultsRow);
        // Decoded rows hold their texts otherwise than rows set one by one: both load alike.
        Tables decoded;
        roundTrip(appended, decoded);
        const auto parts = loadedParts(decoded);
        // The tables built by appending and the ones decoded from packets must dump identically,
        // part by part.
        EXPECT_EQ(loadedParts(appended), parts);
        // Beyond the kinds, the parts include defaults, frames and report.
        ASSERT_GT(parts.size(), everyKind().size());
        for (const auto &[part, dump] : parts)
            (defaultsRow ? tree : rowOrder)[part] = fingerprint(dump);
        // Printing waits for the second pass, when both maps are filled, and writes lines in
        // kGolden's own format.
        if (qEnvironmentVariableIsSet("MV_PRINT_LOAD_GOLDEN") && !defaultsRow)
            for (const auto &[part, print] : tree)
                printf("    {\"%s\", %lluULL, %lluULL},\n", qPrintable(part),
                       (unsigned long long)print, (unsigned long long)rowOrder[part]);
        for (const Golden &g : kGolden) {
            const auto &prints = defaultsRow ? tree : rowOrder;
            const auto it = prints.find(QString::fromLatin1(g.part));
            // A missing part stops the pass, since its dump cannot be shown.
            ASSERT_NE(it, prints.end()) << g.part;
            EXPECT_EQ(it->second, defaultsRow ? g.tree : g.rowOrder)
                << g.part << " now loads as\n"
                << parts.at(QString::fromLatin1(g.part)).left(4000).toStdString();
        }
    }
    // No part exists that the table lacks, since both are keyed by the same names.
    EXPECT_EQ(tree.size(), std::size(kGolden));
}

} // namespace
