/*
 * Shows an object's published properties in a two-column grid and writes edits back, and builds
 * the options panel for one survey question. The grid rebuilds all rows on each object change:
 * checkboxes for booleans, combo boxes for enumerations, and text cells otherwise, each writing
 * through setProperty. The panel creates its nested box panels once, then binds controls to the
 * current question's properties through mBinder. On each setCQ it refills the subtype radio group,
 * then shows panels and relabels or rebinds controls according to the question's kind family.
 * Battery mode switches the code-frame controls to their battery-variant properties, and the
 * Unsync button cuts a question's link to a shared code frame.
 */
#include "roptions_3.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvprompts.h"
#include "mvradiogroup.h"
#include "mvtext.h"
#include "sunit_5_names.h"
#include "uquestion_5_kindcodes.h"
#include "uquestion_5_kinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QVBoxLayout>

// ---------------------------------------------------------------- property grid

namespace {

// What a user reads for a published name: the ordering prefix ("a_") and the lower-case
// prefix of an enumeration member ("it") dropped, the words of the rest parted
// ("a_InputType" is "Input type", "itEmail" is "Email").
QString caption(const QString &name)
{
    // These captions are given directly because the splitting rule below would produce something
    // else: "itPassWord" would become "Pass word" and "itUrl" would become "Url".
    static const QHash<QString, QString> special = {
        {QStringLiteral("itPassWord"), QStringLiteral("Password")},
        {QStringLiteral("itUrl"), QStringLiteral("URL")},
    };
    if (const auto it = special.find(name); it != special.end())
        return *it;
    QString rest = name;
    // The two-character prefix is dropped only when its second character is '_' and text follows,
    // so "a_InputType" becomes "InputType" but a bare "a_" is kept.
    if (rest.size() > 2 && rest.at(1) == u'_')
        rest.remove(0, 2);
    // Counts the leading lower-case characters. They are removed only when something follows them,
    // so an all-lower name such as "size" stays whole and "itEmail" becomes "Email".
    int lower = 0;
    while (lower < rest.size() && rest.at(lower).isLower())
        ++lower;
    if (lower > 0 && lower < rest.size())
        rest.remove(0, lower);
    QString out;
    // A space goes in only at a lower-to-upper boundary, with the capital lowered. "InputType"
    // becomes "Input type", while a run of capitals is untouched: "DKPrompt" stays "DKPrompt".
    for (int i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (i > 0 && c.isUpper() && rest.at(i - 1).isLower())
            out += QLatin1Char(' ') + c.toLower();
        else
            out += c;
    }
    return out;
}

// Column 0 shows the caption, so RowOf and writeText read the real property name from this role on
// the column-0 item.
constexpr int NameRole = Qt::UserRole + 1; // the published name behind a caption

} // namespace

TPropertyGrid::TPropertyGrid(QWidget *parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setMaximumWidth(370);
    // cellChanged also fires when code sets a cell's text. This is why writeText ignores changes
    // made while mLoading is set.
    connect(this, &QTableWidget::cellChanged, this, &TPropertyGrid::writeText);
}

// A null object leaves the grid empty, because reload returns right after clearing.
void TPropertyGrid::SetObject(TPersistent *object)
{
    mObject = object;
    reload();
}

// Matches the stored published name, not the shown caption, and ignores case. Returns -1 when no
// row has that name.
int TPropertyGrid::RowOf(const QString &name) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, 0)
            && item(r, 0)->data(NameRole).toString().compare(name, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

void TPropertyGrid::reload()
{
    // mLoading stays true for the whole rebuild, including the early return, so setting
    // checkboxes, combos and cells here writes nothing back. The rollback restores its earlier
    // value on exit.
    QScopedValueRollback loading(mLoading, true);
    clearContents();
    setRowCount(0);
    if (!mObject)
        return;
    const QColor maroon(0x80, 0, 0);
    const auto props = mObject->propClass().all();
    // The row count is set for all properties first, and each loop pass then fills the row at
    // `row`.
    setRowCount(int(props.size()));
    int row = 0;
    for (const TPropInfo *p : props) {
        auto *nameItem = new QTableWidgetItem(caption(p->name));
        nameItem->setData(NameRole, p->name);
        nameItem->setToolTip(p->name);
        // Only enabled: the caption cell can be neither edited nor selected.
        nameItem->setFlags(Qt::ItemIsEnabled);
        setItem(row, 0, nameItem);
        const QVariant v = p->read(*mObject);
        const QString name = p->name;
        if (p->kind == TPropKind::pkBoolean) {
            auto *box = new QCheckBox(this);
            box->setChecked(v.toBool());
            // A property without a writer gets a disabled checkbox, so it shows its value but
            // cannot be toggled.
            box->setEnabled(bool(p->write));
            // The name is captured by value because the lambda outlives this loop. The mLoading
            // test skips toggles caused by a reload.
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
                if (!mLoading && mObject)
                    Guarded({}, [&] { mObject->setProperty(name, on); });
            });
            setCellWidget(row, 1, box);
        } else if (p->kind == TPropKind::pkEnum) {
            auto *combo = new QComboBox(this);
            for (const QString &member : p->enumNames)
                combo->addItem(caption(member), member);
            // The property's integer value is used as the list position, and the write below sends
            // the activated position. The enumNames order therefore has to match the values.
            combo->setCurrentIndex(v.toInt());
            combo->setEnabled(bool(p->write));
            QPalette pal = combo->palette();
            pal.setColor(QPalette::ButtonText, maroon);
            pal.setColor(QPalette::Text, maroon);
            combo->setPalette(pal);
            // activated fires only on a user's choice, not on the setCurrentIndex above.
            connect(combo, &QComboBox::activated, this, [this, name](int index) {
                if (!mLoading && mObject)
                    Guarded({}, [&] { mObject->setProperty(name, index); });
            });
            setCellWidget(row, 1, combo);
        } else {
            // All other kinds become text cells. A property without a writer gets a cell that is
            // enabled but not editable, and integers are right-aligned.
            auto *valueItem = new QTableWidgetItem(mv::VariantToText(v));
            valueItem->setForeground(maroon);
            if (!p->write)
                valueItem->setFlags(Qt::ItemIsEnabled);
            if (p->kind == TPropKind::pkInteger)
                valueItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(row, 1, valueItem);
        }
        ++row;
    }
    resizeColumnToContents(0);
}

void TPropertyGrid::writeText(int row, int column)
{
    // Only edits in the value column of a complete row are written. Changes made during reload, or
    // while a refused value is being restored, return here.
    if (mLoading || !mObject || column != 1 || !item(row, 0) || !item(row, 1))
        return;
    const QString name = item(row, 0)->data(NameRole).toString();
    bool ok = false;
    // ok starts false and is set only from setProperty's result.
    Guarded({}, [&] { ok = mObject->setProperty(name, item(row, 1)->text()); });
    if (!ok) {
        // A refused value: show what the object holds.
        QScopedValueRollback loading(mLoading, true);
        // Setting the text fires cellChanged again, and the raised mLoading makes that call return
        // at once.
        item(row, 1)->setText(mv::VariantToText(mObject->property(name)));
    }
}

// ---------------------------------------------------------------- panel

namespace {

// A named widget with a margin-free box layout in the given direction. Panels can be nested and
// shown or hidden as a unit.
QWidget *panel(QWidget *parent, const QString &name, QBoxLayout::Direction dir)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *lay = new QBoxLayout(dir, w);
    lay->setContentsMargins(0, 0, 0, 0);
    return w;
}

void add(QWidget *parent, QWidget *child)
{
    // Relies on the parent's layout being a QBoxLayout, which every parent passed in this file is,
    // since each comes from panel.
    static_cast<QBoxLayout *>(parent->layout())->addWidget(child);
}

template<class T>
T *named(T *w, const QString &name)
{
    // Returns the same pointer with its own type, so a control can be created, named and stored in
    // one expression.
    w->setObjectName(name);
    return w;
}

// A question without code-frame options at all.
bool noFrameOptions(const TQuestion *q)
{
    // For these kinds the whole code-frame group box is hidden.
    return IsInIntArray(q->QType,
                        {qkNull, qkTextDisplay, qkSkip, qkIfBlock, qkSection, qkBlockEnd});
}

using enum TKindFamily;

// The question's family decides most of the panel.
bool is(const TQuestion *q, TKindFamily family)
{
    return KindTraits(q->QType).family == family;
}

bool structural(const TQuestion *q)
{
    // Block starts, control kinds and user-defined forms hide the code-frame option panel, the
    // response switches and the input options.
    return is(q, kfBlockStart) || is(q, kfControls) || q->QType == qkUserDefinedForm;
}

bool rankLike(int subType)
{
    // Tested on the subtype option, not on QType, so a question keeps its rank labels and lists
    // whenever its subtype is one of these three.
    return subType == qkRankOrder || subType == qkCascade || subType == qkSortChoices;
}

} // namespace

TfrOptions::TfrOptions(QWidget *parent) : TOptionsPanel(parent)
{
    setObjectName(QStringLiteral("frOptions"));
    // The layout must come first, because the bind calls below need the controls to exist.
    buildLayout();
    for (auto [c, n] : {std::pair<QWidget *, const char *>{tiedPreText, "Pre_Text"},
                        {tiedPostText, "Post_Text"},
                        {tiedOwoSText, "OwoSPrompt"},
                        {tiedowsText, "OwSPrompt"},
                        {tiedDKText, "DKPrompt"},
                        {tiedNoneText, "NonePrompt"},
                        {tirgSubType, "SubType"},
                        {ticbRequired, "Required"},
                        {ticbDK, "DK"},
                        {ticbNone, "None"},
                        {ticbMultiSelect, "MultiSelect"},
                        {ticbShowCode, "ShowCode"},
                        {tiedMin, "MinDef"},
                        {tiedMax, "MaxDef"},
                        {tiedStep, "StepDef"},
                        {ticbShowSum, "ShowSum"},
                        {tiedResidualCode, "ResidualCode"},
                        {tiedPattern, "InputPattern"}})
        bind(c, QString::fromLatin1(n));
    // Binds the five code-frame controls (sync id, both "other" boxes, sort and randomize) to
    // their non-battery properties and refreshes the sync display.
    SetBatteryMode(false);
    // Limits take numbers only, and a minimum is never above its maximum.
    mBinder.SetCheck(tiedMin, [this](const QString &v) { return limitFault(v, true); });
    // Step only has to be a number. It has no partner limit, so it goes through numberFault alone.
    mBinder.SetCheck(tiedMax, [this](const QString &v) { return limitFault(v, false); });
    mBinder.SetCheck(tiedStep, [this](const QString &v) { return numberFault(*lblStep, v); });
    // Changing the subtype changes which labels and properties apply, so UpdateLabels runs on
    // every click.
    connect(tirgSubType, &TRadioGroup::Clicked, this, &TfrOptions::UpdateLabels);
    connect(btnUnsync, &QPushButton::clicked, this, &TfrOptions::btnUnsyncClick);
    connect(ticbShowSum, &QCheckBox::clicked, this, &TfrOptions::ticbShowSumClick);
}

void TfrOptions::bind(QWidget *control, const QString &name)
{
    mBinder.Bind(control, mQuestion, name);
}

QString TfrOptions::BoundName(const QWidget *control) const
{
    return mBinder.BoundName(control);
}

void TfrOptions::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbOptions"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *lay = new QVBoxLayout(body);

    tirgSubType = named(new TRadioGroup(QStringLiteral("Question type"), 2, body),
                        QStringLiteral("tirgSubType"));
    lay->addWidget(tirgSubType);

    // Response switches.
    pnlDK = panel(body, QStringLiteral("pnlDK"), QBoxLayout::TopToBottom);
    ticbRequired = named(new QCheckBox(QStringLiteral("Response Required"), pnlDK),
                         QStringLiteral("ticbRequired"));
    add(pnlDK, ticbRequired);
    pnlDKSub = panel(pnlDK, QStringLiteral("pnlDKSub"), QBoxLayout::TopToBottom);
    ticbDK = named(new QCheckBox(QStringLiteral("Don't know (text below)"), pnlDKSub),
                   QStringLiteral("ticbDK"));
    tiedDKText = named(new QLineEdit(pnlDKSub), QStringLiteral("tiedDKText"));
    add(pnlDKSub, ticbDK);
    add(pnlDKSub, tiedDKText);
    add(pnlDK, pnlDKSub);
    pnlNone = panel(pnlDK, QStringLiteral("pnlNone"), QBoxLayout::TopToBottom);
    ticbNone = named(new QCheckBox(QStringLiteral("None"), pnlNone), QStringLiteral("ticbNone"));
    tiedNoneText = named(new QLineEdit(pnlNone), QStringLiteral("tiedNoneText"));
    add(pnlNone, ticbNone);
    add(pnlNone, tiedNoneText);
    add(pnlDK, pnlNone);
    pnlAdditionalOptions =
        panel(pnlDK, QStringLiteral("pnlAdditionalOptions"), QBoxLayout::LeftToRight);
    ticbMultiSelect = named(new QCheckBox(QStringLiteral("Multi Select"), pnlAdditionalOptions),
                            QStringLiteral("ticbMultiSelect"));
    ticbShowCode = named(new QCheckBox(QStringLiteral("Show Code"), pnlAdditionalOptions),
                         QStringLiteral("ticbShowCode"));
    add(pnlAdditionalOptions, ticbMultiSelect);
    add(pnlAdditionalOptions, ticbShowCode);
    add(pnlDK, pnlAdditionalOptions);
    lay->addWidget(pnlDK);

    // Input limits and texts.
    pnlOpenOptions = panel(body, QStringLiteral("pnlOpenOptions"), QBoxLayout::TopToBottom);
    pnlIntOptions = panel(pnlOpenOptions, QStringLiteral("pnlIntOptions"), QBoxLayout::LeftToRight);
    // Builds a row with a label and an edit. It stores both through the reference-to-pointer
    // parameters so the members get set, and makes the edit the label's buddy.
    auto labelled = [](QWidget *parent, const QString &name, QLabel *&label, const QString &ln,
                       const QString &caption, QLineEdit *&edit, const QString &en) {
        QWidget *p = panel(parent, name, QBoxLayout::LeftToRight);
        label = named(new QLabel(caption, p), ln);
        edit = named(new QLineEdit(p), en);
        label->setBuddy(edit);
        add(p, label);
        add(p, edit);
        return p;
    };
    pnlMin = labelled(pnlIntOptions, QStringLiteral("pnlMin"), lblMin, QStringLiteral("lblMin"),
                      QStringLiteral("Min Value"), tiedMin, QStringLiteral("tiedMin"));
    pnlMax = labelled(pnlIntOptions, QStringLiteral("pnlMax"), lblMax, QStringLiteral("lblMax"),
                      QStringLiteral("Max Value"), tiedMax, QStringLiteral("tiedMax"));
    add(pnlIntOptions, pnlMin);
    add(pnlIntOptions, pnlMax);
    add(pnlOpenOptions, pnlIntOptions);
    pnlStep =
        labelled(pnlOpenOptions, QStringLiteral("pnlStep"), lblStep, QStringLiteral("lblStep"),
                 QStringLiteral("Step Value"), tiedStep, QStringLiteral("tiedStep"));
    add(pnlOpenOptions, pnlStep);
    pnlTextOptions =
        panel(pnlOpenOptions, QStringLiteral("pnlTextOptions"), QBoxLayout::TopToBottom);
    pnlSum = panel(pnlTextOptions, QStringLiteral("pnlSum"), QBoxLayout::LeftToRight);
    ticbShowSum =
        named(new QCheckBox(QStringLiteral("Show Sum"), pnlSum), QStringLiteral("ticbShowSum"));
    tiedResidualCode = named(new QLineEdit(pnlSum), QStringLiteral("tiedResidualCode"));
    add(pnlSum, ticbShowSum);
    add(pnlSum, tiedResidualCode);
    add(pnlTextOptions, pnlSum);
    gbTextOptions = named(new QGroupBox(QStringLiteral("Text options"), pnlTextOptions),
                          QStringLiteral("gbTextOptions"));
    auto *tlay = new QVBoxLayout(gbTextOptions);
    for (auto [lbl, ln, cap, ed, en] :
         {std::tuple{&lblPreText, "lblPreText", "Pre-text", &tiedPreText, "tiedPreText"},
          std::tuple{&lblPostText, "lblPostText", "Post-text", &tiedPostText, "tiedPostText"},
          std::tuple{&lblPattern, "lblPattern", "Pattern", &tiedPattern, "tiedPattern"}}) {
        QWidget *row = labelled(gbTextOptions, QStringLiteral("pnl") + QLatin1String(en + 5), *lbl,
                                QLatin1String(ln), QLatin1String(cap), *ed, QLatin1String(en));
        tlay->addWidget(row);
    }
    add(pnlTextOptions, gbTextOptions);
    add(pnlOpenOptions, pnlTextOptions);
    lay->addWidget(pnlOpenOptions);

    // Code-frame options.
    gbCFOptions = named(new QGroupBox(QStringLiteral("Codeframe Options"), body),
                        QStringLiteral("gbCFOptions"));
    auto *glay = new QVBoxLayout(gbCFOptions);
    pnlSync = panel(gbCFOptions, QStringLiteral("pnlSync"), QBoxLayout::LeftToRight);
    lblSyncQ = named(new QLabel(QStringLiteral("Sync Q: "), pnlSync), QStringLiteral("lblSyncQ"));
    tiedSyncQ = named(new QLineEdit(pnlSync), QStringLiteral("tiedSyncQ"));
    // The shared frame id is not typed in: it changes only through Unsync or the host, and is
    // shown read-only.
    tiedSyncQ->setReadOnly(true);
    tiedSyncQ->setAlignment(Qt::AlignRight);
    btnUnsync =
        named(new QPushButton(QStringLiteral("Unsync"), pnlSync), QStringLiteral("btnUnsync"));
    btnUnsync->setToolTip(QStringLiteral("Use the question's own code frame"));
    add(pnlSync, lblSyncQ);
    add(pnlSync, tiedSyncQ);
    add(pnlSync, btnUnsync);
    glay->addWidget(pnlSync);
    pnlCFOptions = panel(gbCFOptions, QStringLiteral("pnlCFOptions"), QBoxLayout::TopToBottom);
    ticbRandC = named(new QCheckBox(QStringLiteral("Randomize"), pnlCFOptions),
                      QStringLiteral("ticbRandC"));
    ticbSort = named(new QCheckBox(QStringLiteral("Sort (ascending)"), pnlCFOptions),
                     QStringLiteral("ticbSort"));
    add(pnlCFOptions, ticbRandC);
    add(pnlCFOptions, ticbSort);
    pnlOwS = panel(pnlCFOptions, QStringLiteral("pnlOwS"), QBoxLayout::TopToBottom);
    ticbOwS = named(new QCheckBox(QStringLiteral("Other w specification (text below)"), pnlOwS),
                    QStringLiteral("ticbOwS"));
    tiedowsText = named(new QLineEdit(pnlOwS), QStringLiteral("tiedowsText"));
    ticbOwoS = named(new QCheckBox(QStringLiteral("Other w/o specification (text below)"), pnlOwS),
                     QStringLiteral("ticbOwoS"));
    tiedOwoSText = named(new QLineEdit(pnlOwS), QStringLiteral("tiedOwoSText"));
    for (QWidget *w : {static_cast<QWidget *>(ticbOwS), static_cast<QWidget *>(tiedowsText),
                       static_cast<QWidget *>(ticbOwoS), static_cast<QWidget *>(tiedOwoSText)})
        add(pnlOwS, w);
    add(pnlCFOptions, pnlOwS);
    glay->addWidget(pnlCFOptions);
    tiCodeOptions = named(new TPropertyGrid(gbCFOptions), QStringLiteral("tiCodeOptions"));
    // The property grid takes the spare height of the group box when shown. The stretch after it
    // keeps the other options at the top when it is hidden.
    glay->addWidget(tiCodeOptions, 1);
    // Without the property grid the options stay together at the top.
    glay->addStretch(0);
    // The code-frame group box in turn takes the spare height of the panel body.
    lay->addWidget(gbCFOptions, 1);
    lay->addStretch(0);
}

void TfrOptions::setCQ(TQuestion *question)
{
    TFrame::setCQ(question);
    mQuestion = question;
    // The binder switches to the new question before anything reads from it below.
    mBinder.SetObject(question);
    // The item shown belonged to the previous question's editor, which is gone.
    tiCodeOptions->SetObject(nullptr);
    // With no question the panel stays empty: no subtypes, nothing required, and the code-frame
    // and sum controls hidden.
    if (!question) {
        tirgSubType->Clear();
        tirgSubType->setEnabled(false);
        ticbRequired->setChecked(false);
        gbCFOptions->hide();
        tiedResidualCode->hide();
        ticbShowSum->hide();
        return;
    }
    ticbShowSum->show();
    tirgSubType->setEnabled(false);
    // Items are filled before the binder re-reads the subtype, so the value read from the question
    // finds its item. The group is disabled around both steps.
    fillSubTypes();
    mBinder.Refresh(tirgSubType);
    tirgSubType->setEnabled(true);
    updateVisibility();
    UpdateLabels();
}

void TfrOptions::fillSubTypes()
{
    const TQuestion *q = mQuestion;
    const int subType = q->GetIntOption(opSubType);
    using TPairs = QList<std::pair<int, QString>>;
    TPairs pairs;
    // The tests run in order, so the first match wins. Rank-like subtypes are checked before the
    // numeric family, so such a question offers Rank order, Sort and Cascade rather than Integer
    // and Constant sum.
    if (is(q, kfChoice)) {
        pairs = {{qkChoice, QStringLiteral("Choice")}, {stDropDown, QStringLiteral("Drop Down")}};
    } else if (rankLike(subType)) {
        pairs = {{qkRankOrder, QStringLiteral("Rank order")},
                 {qkSortChoices, QStringLiteral("Sort")},
                 {qkCascade, QStringLiteral("Cascade")}};
    } else if (is(q, kfNumeric)) {
        pairs = {{qkInteger, QStringLiteral("Integer")},
                 {qkConstantSum, QStringLiteral("Constant sum")}};
    } else if (q->QType == qkUserDefinedForm) {
        pairs = {{qkUserDefinedForm, QuestionKindNames().value(qkUserDefinedForm)}};
    } else if (is(q, kfOpenText)) {
        pairs = {{qkShortText, QStringLiteral("Short string")},
                 {qkLongText, QStringLiteral("Long text")},
                 {qkEmail, QStringLiteral("Email")},
                 {qkTel, QStringLiteral("Tel")},
                 {qkFile, QStringLiteral("File")},
                 {qkDatePick, QStringLiteral("Date")}};
    } else if (is(q, kfScale)) {
        pairs = {{qkHorizontalScale, QStringLiteral("Point scale")},
                 {qkSlideScale, QStringLiteral("Slide scale")}};
    } else if (is(q, kfGrid)) {
        pairs = {{qkHorizontalGrid, QStringLiteral("Horizontal")},
                 {qkVerticalGrid, QStringLiteral("Vertical")},
                 {qkExclusiveGrid, QStringLiteral("Exclusive (vert.)")}};
    } else if (is(q, kfBlockStart) && q->QType == qkPageBlock) {
        pairs = {{qkPageBlock, QStringLiteral("Page Start")},
                 {qkShareBattery, QStringLiteral("Share Battery")}};
    } else if (is(q, kfBlockStart) && q->QType == qkLoopBlock) {
        pairs = {{qkLoopBlock, QStringLiteral("Loop Block")},
                 {stLoopSelect, QStringLiteral("LoopSelect")}};
    } else {
        // Kinds without a display name (the tasks) still get their one item.
        const std::optional<QString> name = QuestionKindNames().find(q->QType);
        pairs = {{q->QType, name ? *name : QuestionTypeName(q->QType)}};
    }
    QStringList captions;
    QList<int> values;
    // Captions and values are kept in the same order, so the nth caption selects the nth value.
    for (const auto &[value, caption] : pairs) {
        values << value;
        captions << caption;
    }
    tirgSubType->SetItems(captions, values);
}

// For a choice question every panel shows except the text options and the sum. It is not
// structural, it has frame options, it is not open text, and numericValue is false.
void TfrOptions::updateVisibility()
{
    const TQuestion *q = mQuestion;
    const int subType = q->GetIntOption(opSubType);
    const bool frameOptions = !noFrameOptions(q);
    const bool isStructural = structural(q);
    gbCFOptions->setVisible(frameOptions);
    // The property grid is shown only when the subtype is a user-defined form.
    tiCodeOptions->setVisible(subType == qkUserDefinedForm);
    pnlCFOptions->setVisible(!isStructural);
    pnlDK->setVisible(!isStructural && frameOptions);
    pnlOpenOptions->setVisible(!isStructural && frameOptions);
    pnlAdditionalOptions->setVisible(is(q, kfChoice) || is(q, kfScale) || is(q, kfGrid));
    pnlNone->setVisible(is(q, kfChoice) || is(q, kfGrid));
    pnlIntOptions->setVisible(!is(q, kfOpenText));
    // Rank-like subtypes count as numeric but not as a numeric value. They lose the step and text
    // options yet keep the sum panel, which depends on the family alone.
    const bool numericValue = is(q, kfNumeric) && !rankLike(subType);
    pnlStep->setVisible(is(q, kfChoice) || numericValue || is(q, kfOpenText) || is(q, kfScale));
    pnlTextOptions->setVisible(numericValue || is(q, kfOpenText) || is(q, kfScale));
    pnlSum->setVisible(is(q, kfNumeric));
    btnUnsync->setEnabled(IsSynced());
}

void TfrOptions::UpdateLabels()
{
    const TQuestion *q = mQuestion;
    if (!q)
        return;
    const int subType = q->GetIntOption(opSubType);
    // The step edit is rebound to a different property per family: Size for open text, Disp_Cols
    // for choices and grids, ConstSumDef for constant sums, and StepDef otherwise. Open text
    // leaves the min and max labels alone because their row is hidden.
    if (is(q, kfOpenText)) {
        lblStep->setText(QStringLiteral("Size (No. of chars)"));
        bind(tiedStep, QStringLiteral("Size"));
    } else if (is(q, kfChoice) || is(q, kfGrid)) {
        lblMin->setText(QStringLiteral("Min response count"));
        lblMax->setText(QStringLiteral("Max response count"));
        lblStep->setText(QStringLiteral("Display Col. No."));
        bind(tiedStep, QStringLiteral("Disp_Cols"));
        if (is(q, kfGrid))
            SetBatteryMode(BatteryMode);
    } else if (is(q, kfNumeric)) {
        const bool rank = rankLike(subType);
        lblMin->setText(rank ? QStringLiteral("Min Rank") : QStringLiteral("Min value"));
        lblMax->setText(rank ? QStringLiteral("Max Rank") : QStringLiteral("Max value"));
        if (subType == qkConstantSum) {
            lblStep->setText(QStringLiteral("Constant Sum"));
            bind(tiedStep, QStringLiteral("ConstSumDef"));
            ticbShowSum->setText(QStringLiteral("Show Sum (residual code: )"));
            tiedResidualCode->show();
            // Enables the residual-code edit to match Show Sum here, and ticbShowSumClick keeps it
            // in step afterwards.
            tiedResidualCode->setEnabled(ticbShowSum->isChecked());
        } else {
            lblStep->setText(QStringLiteral("Step Value"));
            bind(tiedStep, QStringLiteral("StepDef"));
            ticbShowSum->setText(QStringLiteral("Show Sum"));
            tiedResidualCode->hide();
        }
    } else if (is(q, kfScale)) {
        // Left open by the older panel (it kept whatever the last question set).
        lblMin->setText(QStringLiteral("Min Value"));
        lblMax->setText(QStringLiteral("Max Value"));
        lblStep->setText(QStringLiteral("Step Value"));
        bind(tiedStep, QStringLiteral("StepDef"));
    }
    // For scales the multi-select checkbox becomes Bipolar Scale and writes BipolarScale instead.
    if (is(q, kfScale)) {
        ticbMultiSelect->setText(QStringLiteral("Bipolar Scale"));
        bind(ticbMultiSelect, QStringLiteral("BipolarScale"));
    } else {
        ticbMultiSelect->setText(QStringLiteral("Multi Select"));
        bind(ticbMultiSelect, QStringLiteral("MultiSelect"));
    }
    tiedPattern->setEnabled(is(q, kfOpenText));
    // Disabled for exclusive grids and enabled for every other subtype.
    ticbMultiSelect->setEnabled(subType != qkExclusiveGrid);
}

void TfrOptions::SetBatteryMode(bool battery)
{
    BatteryMode = battery;
    const int subType = mQuestion ? mQuestion->GetIntOption(opSubType) : 0;
    // A short-text subtype shows the code-frame options only in battery mode, and a horizontal
    // scale only outside it.
    if (subType == qkShortText)
        pnlCFOptions->setVisible(battery);
    else if (subType == qkHorizontalScale)
        pnlCFOptions->setVisible(!battery);
    else if (subType == qkExclusiveGrid || subType == qkHorizontalGrid || subType == qkVerticalGrid)
        ticbOwS->setEnabled((subType != qkHorizontalGrid) != battery);
    // Battery mode binds each code-frame control to the B variant of its property and normal mode
    // to the C or plain one, so the same control edits a different setting.
    bind(tiedSyncQ, battery ? QStringLiteral("SyncB") : QStringLiteral("SyncC"));
    bind(ticbOwoS, battery ? QStringLiteral("BOwoS") : QStringLiteral("OwoS"));
    bind(ticbOwS, battery ? QStringLiteral("BOwS") : QStringLiteral("OwS"));
    bind(ticbSort, battery ? QStringLiteral("SortB") : QStringLiteral("SortC"));
    bind(ticbRandC, battery ? QStringLiteral("RandB") : QStringLiteral("RandC"));
    UpdateSync(); // "Unsync" and the id shown belong to the mode
}

std::optional<QString> TfrOptions::numberFault(const QLabel &label, const QString &value)
{
    const QString text = mv::Trim(value);
    // Empty or blank text passes, so a limit can be left unset. For "abc" next to "Min Value" the
    // message is: Min Value takes a number, not "abc".
    if (text.isEmpty() || mv::TryStrToFloat(text))
        return std::nullopt;
    return label.text() + QStringLiteral(" takes a number, not \"") + value + QLatin1Char('"');
}

std::optional<QString> TfrOptions::limitFault(const QString &value, bool minimum) const
{
    // First the entered value must be a number, reported against its own label.
    if (std::optional<QString> fault = numberFault(minimum ? *lblMin : *lblMax, value))
        return fault;
    if (!mQuestion)
        return std::nullopt;
    // Against the other limit as the question holds it.
    const QString other =
        mv::VariantToText(mQuestion->property(mBinder.BoundName(minimum ? tiedMax : tiedMin)));
    const std::optional<double> low = mv::TryStrToFloat(mv::Trim(minimum ? value : other));
    const std::optional<double> high = mv::TryStrToFloat(mv::Trim(minimum ? other : value));
    // A limit the other side cannot parse is not compared, and equal limits pass. A minimum of
    // "10" against a stored maximum of "5" gives "Min value (10) is above Max value (5)" with the
    // current labels.
    if (!low || !high || *low <= *high)
        return std::nullopt;
    return lblMin->text() + QStringLiteral(" (") + mv::Trim(minimum ? value : other)
           + QStringLiteral(") is above ") + lblMax->text() + QStringLiteral(" (")
           + mv::Trim(minimum ? other : value) + QLatin1Char(')');
}

bool TfrOptions::IsSynced() const
{
    if (!mQuestion)
        return false;
    // A question's own frame is its own number: negative in battery mode and positive otherwise.
    // Question 5 counts as unsynced in battery mode when SyncB is -5, and otherwise when SyncC is
    // 5.
    return BatteryMode ? mQuestion->GetSyncB() != -mQuestion->Qnumber
                       : mQuestion->GetSyncC() != mQuestion->Qnumber;
}

void TfrOptions::UpdateSync()
{
    btnUnsync->setEnabled(IsSynced());
    // The binding does not re-read on idle: the frame id the host just read or wrote
    // shows here now.
    mBinder.Refresh(tiedSyncQ);
}

void TfrOptions::SetCodeItem(TCodeItem *item)
{
    // The item is shown only while the grid is visible, which needs a user-defined-form subtype.
    tiCodeOptions->SetObject(item);
}

void TfrOptions::btnUnsyncClick()
{
    if (!mQuestion || !IsSynced())
        return;
    // The shared id can be negative in battery mode, so its absolute value is shown in the
    // question.
    const int shared = BatteryMode ? mQuestion->GetSyncB() : mQuestion->GetSyncC();
    const TModalResult answer = Prompts().Confirm(
        QString(),
        QStringLiteral("Question %1 will no longer use code frame %2. Copy its codes into the "
                       "question's own list?")
            .arg(QString::number(mQuestion->Qnumber), QString::number(std::abs(shared))),
        mbYes | mbNo | mbCancel);
    // Cancel, or any answer besides Yes or No, leaves the link in place.
    if (answer != TModalResult::mrYes && answer != TModalResult::mrNo)
        return; // the link stays
    if (isSignalConnected(QMetaMethod::fromSignal(&TFrame::OwnFrameRequested))) {
        // A connected host does the unlinking; the flag tells it whether to copy the shared codes
        // (Yes) or not (No).
        emit OwnFrameRequested(answer == TModalResult::mrYes);
    } else {
        // On its own (no host), the panel writes the question's own id itself.
        tiedSyncQ->setText(QString::number(BatteryMode ? -mQuestion->Qnumber : mQuestion->Qnumber));
        tiedSyncQ->setModified(true);
        mBinder.Commit(tiedSyncQ);
    }
    // Runs on both paths, so the button and the id shown reflect the question after unlinking.
    UpdateSync();
}

void TfrOptions::ticbShowSumClick()
{
    // The residual code only applies while the sum is shown.
    tiedResidualCode->setEnabled(ticbShowSum->isChecked());
}
