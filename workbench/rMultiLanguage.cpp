/*
 * Shows one question's texts beside their translation into a chosen language and sends every
 * translation change to the server. LoadLanguages fills the texts dataset for a project and builds
 * the language list from it. setCQ and a language choice refill the grid through FillGrid, which
 * makes sure the row for that question and language exists. Both in-place typing and the text
 * dialog end in sgTextsEditingDone, which posts the row; the afterPost hook, set only while a
 * project's texts are loaded, then writes it to the server. Pending cell edits are committed
 * before the question, language or project changes, so they land on the row they were typed for.
 */
#include "rMultiLanguage.h"

#include "codeframe_5.h"
#include "ftexteditor.h"
#include "mverrors.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "sunit_5.h"
#include "sunit_5_wrappers.h"
#include "uquestion_5.h"
#include "mvwiretables.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

// The first combo entry; its index 0 stands for the question's own texts, and SelectedLanguage
// treats it as no language.
const QString kDefault = QStringLiteral("Default");
const QString kSurveyLanguage = QStringLiteral("Survey Language");
// Grid columns: the row title, the question's own texts, and the chosen language's texts.
constexpr int ColTitle = 0, ColDefault = 1, ColSurvey = 2;

// Language names are stored and compared as they are typed: keep them plain.
bool isLanguageName(const QString &name)
{
    // Example: "PT-BR" passes, while "PT BR" is refused for the blank and a 21-character name for
    // its length. Letters may be any Unicode letters; digits only 0 to 9.
    if (name.isEmpty() || name.size() > 20)
        return false;
    for (QChar c : name)
        if (!c.isLetter() && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'_')
            return false;
    return true;
}

// Grid cells show lines broken by "\n"; the stored texts break them by CR LF.
QString toStored(const QString &cell)
{
    return mv::SplitLines(cell).join(QStringLiteral("\r\n"));
}

QString toCell(const QString &stored)
{
    return mv::SplitLines(stored).join(u'\n');
}

QString linesOf(const TCodeFrame *frame)
{
    return frame ? frame->Lines().join(u'\n') : QString();
}

} // namespace

TfrLang::TfrLang(QWidget *parent) : TProjectFrame(parent)
{
    setObjectName(QStringLiteral("frLang"));
    buildLayout();
    bdsTexts.setIndexFieldNames(QStringLiteral("Lang;QNumber"));
}

TfrLang::~TfrLang()
{
    // The post hook captures this frame, so it is removed before the frame goes away.
    attachSending(false);
}

void TfrLang::buildLayout()
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(4, 4, 4, 4);
    Label1 = new QLabel(QStringLiteral("Select language: "), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbLanguages = new QComboBox(Panel1);
    cbLanguages->setObjectName(QStringLiteral("cbLanguages"));
    cbLanguages->setMinimumWidth(140);
    Label1->setBuddy(cbLanguages);
    btnNewLang = new QPushButton(QStringLiteral("Add Language"), Panel1);
    btnNewLang->setObjectName(QStringLiteral("btnNewLang"));
    Label2 = new QLabel(QStringLiteral("DOUBLE CLICK on a cell to change to new language"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    top->addWidget(Label1);
    top->addWidget(cbLanguages);
    top->addWidget(btnNewLang);
    top->addWidget(Label2, 1);
    lay->addWidget(Panel1);

    // One grid row per text kind. The titles table and TextsColumn are both indexed by these row
    // numbers.
    sgTexts = new TStringGrid(trCount, 3, this);
    sgTexts->setObjectName(QStringLiteral("sgTexts"));
    sgTexts->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Default Language"), kSurveyLanguage});
    sgTexts->verticalHeader()->setVisible(false);
    sgTexts->horizontalHeader()->setSectionResizeMode(ColTitle, QHeaderView::ResizeToContents);
    sgTexts->horizontalHeader()->setSectionResizeMode(ColDefault, QHeaderView::Stretch);
    sgTexts->horizontalHeader()->setSectionResizeMode(ColSurvey, QHeaderView::Stretch);
    // A double click opens the text dialog; typing edits the cell in place.
    sgTexts->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    static const char *const titles[trCount] = {
        "Q Text", "Options", "RCodes", "Valid RCodes", "Elements", "Valid Elements", "ETCS"};
    for (int row = 0; row < trCount; ++row) {
        for (int col = 0; col < 3; ++col)
            sgTexts->SetCell(row, col,
                             col == ColTitle ? QString::fromLatin1(titles[row]) : QString());
        // The title and default columns are never editable and take the window colour; the survey
        // column's flags are set by setTranslationEditable.
        for (int col : {ColTitle, ColDefault}) {
            sgTexts->item(row, col)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            sgTexts->item(row, col)->setBackground(palette().brush(QPalette::Window));
        }
    }
    // The viewport's resizes are caught in eventFilter.
    sgTexts->viewport()->installEventFilter(this);
    setTranslationEditable();
    lay->addWidget(sgTexts, 1);

    connect(cbLanguages, &QComboBox::activated, this,
            [this](int index) { Guarded({}, [&] { cbLanguagesSelect(index); }); });
    connect(btnNewLang, &QPushButton::clicked, this,
            [this] { Guarded({}, [&] { btnNewLangClick(); }); });
    connect(sgTexts, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { Guarded({}, [&] { sgTextsClick(row, column); }); });
    connect(sgTexts, &TStringGrid::EditingDone, this,
            [this](int row, int column) { Guarded({}, [&] { sgTextsEditingDone(row, column); }); });
}

QString TfrLang::TextsColumn(int row)
{
    const auto &t = wire::Texts;
    // Maps each grid row to its Texts table column; a row outside the grid gives an empty name.
    static const wire::TColumn *const columns[trCount] = {
        &t.QText, &t.Options, &t.CodeFrame, &t.ValidC, &t.Battery, &t.ValidB, &t.ETCS};
    return row >= 0 && row < trCount ? columns[row]->name : QString();
}

QString TfrLang::SelectedLanguage() const
{
    // Index 0 (Default) and -1 (an empty list) both mean no language.
    return cbLanguages->currentIndex() > 0 ? cbLanguages->currentText() : QString();
}

void TfrLang::attachSending(bool on)
{
    // While the hook is set, every post of bdsTexts is sent to the server by bdsTextsAfterPost,
    // including the rows this frame inserts itself.
    if (on)
        bdsTexts.afterPost = [this](TMVDataSet &ds) { bdsTextsAfterPost(ds); };
    else
        bdsTexts.afterPost = {};
}

void TfrLang::commitCellEdit()
{
    // Only an open in-place editor is committed: its text is written to the cell and the editor
    // closed, so the typing is not lost when the grid is refilled.
    if (QWidget *editor = sgTexts->indexWidget(sgTexts->currentIndex())) {
        emit sgTexts->itemDelegate()->commitData(editor);
        emit sgTexts->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TfrLang::isSyncedRow(int row) const
{
    if (!mQuestion)
        return false;
    // Example: question 12 with GetSyncC 12 has its own code frame, and any other value means the
    // frame comes from another question. The elements row compares with the negated number, -12
    // for question 12.
    if (row == trRCodes)
        return mQuestion->GetSyncC() != mQuestion->Qnumber;
    if (row == trElements)
        return mQuestion->GetSyncB() != -mQuestion->Qnumber;
    return false;
}

void TfrLang::setTranslationEditable()
{
    const bool language = !SelectedLanguage().isEmpty();
    for (int row = 0; row < trCount; ++row) {
        QTableWidgetItem *cell = sgTexts->item(row, ColSurvey);
        // A survey cell is editable only when a real language and a question are shown and the row
        // is not taken from another question.
        const bool editable = language && mQuestion && !isSyncedRow(row);
        cell->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        cell->setBackground(editable ? palette().brush(QPalette::Base)
                                     : palette().brush(QPalette::Window));
    }
}

bool TfrLang::eventFilter(QObject *watched, QEvent *event)
{
    // Rows are fitted to the width their columns have now.
    if (watched == sgTexts->viewport() && event->type() == QEvent::Resize)
        sgTexts->AutoSizeRows();
    return TFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- loading

void TfrLang::LoadLanguages(const QString &id)
{
    // A translation still being typed belongs to the project shown so far.
    commitCellEdit();
    // The id is trimmed, so an id made only of blanks counts as no project.
    ProjectID = mv::Trim(id);
    // The hook is detached before closing and set again only after a successful load, so nothing
    // done during loading is sent.
    attachSending(false);
    bdsTexts.close();
    cbLanguages->clear();
    if (ProjectID.isEmpty()) {
        // With no project, the grid is emptied through setCQ(nullptr) and the combo stays empty.
        setCQ(nullptr);
        return;
    }
    if (GetDataService() && GetTexts(ProjectID, bdsTexts)) {
        QStringList languages{kDefault};
        if (TField *lang = bdsTexts.findField(wire::Texts.Lang.name)) {
            // Names are upper-cased and each is kept once, in the order first met, after Default.
            // Example: rows "fr", "DE" and "Fr" give Default, FR, DE.
            for (bdsTexts.first(); !bdsTexts.eof(); bdsTexts.next()) {
                const QString name = mv::UpperCase(lang->asString());
                if (!languages.contains(name))
                    languages << name;
            }
        }
        cbLanguages->addItems(languages);
        // The dataset is opened if the fetch left it closed, so the locate, insert and post calls
        // that follow have an open dataset.
        if (!bdsTexts.active())
            bdsTexts.open();
        attachSending(true);
    }
    // The default texts until the user picks a language: the title, the selection and the
    // cells then all speak of the same one.
    cbLanguages->setCurrentIndex(cbLanguages->count() > 0 ? 0 : -1);
    FillGrid();
}

void TfrLang::setCQ(TQuestion *question)
{
    // The pending edit is committed while the previous question is still current, so it is stored
    // for that question.
    commitCellEdit();
    TFrame::setCQ(question);
    mQuestion = question;
    FillGrid();
}

bool TfrLang::LocateQuestion()
{
    const QString lang = SelectedLanguage();
    if (!mQuestion || lang.isEmpty() || !bdsTexts.active())
        return false;
    // Compared as values: nothing typed becomes part of a filter expression.
    return bdsTexts.locate(QStringLiteral("Lang;QNumber"), {lang, mQuestion->Qnumber},
                           loCaseInsensitive);
}

void TfrLang::ensureQuestionRow()
{
    if (LocateQuestion())
        return;
    // With no row yet for this question in this language, one is inserted with only the project,
    // question number and language set. It is posted at once and so sent through the hook. Callers
    // make sure mQuestion is set.
    bdsTexts.insert();
    bdsTexts.fieldByName(wire::Texts.Project_id.name)->setAsString(ProjectID);
    bdsTexts.fieldByName(wire::Texts.QNumber.name)->setAsInteger(mQuestion->Qnumber);
    bdsTexts.fieldByName(wire::Texts.Lang.name)->setAsString(SelectedLanguage());
    bdsTexts.post();
}

void TfrLang::FillGrid()
{
    for (int row = 0; row < trCount; ++row) {
        sgTexts->SetCell(row, ColDefault, QString());
        sgTexts->SetCell(row, ColSurvey, QString());
    }
    // Without a question, both text columns stay empty.
    if (mQuestion) {
        const TQuestion &q = *mQuestion;
        sgTexts->SetCell(trQText, ColDefault, toCell(q.GetQText()));
        sgTexts->SetCell(trOptions, ColDefault, q.Options.lines.join(u'\n'));
        // A frame shared from another question is translated there.
        if (!isSyncedRow(trRCodes))
            sgTexts->SetCell(trRCodes, ColDefault, linesOf(q.CodeFrame()));
        sgTexts->SetCell(trValidRCodes, ColDefault, q.ValidC.lines.join(u'\n'));
        if (!isSyncedRow(trElements))
            sgTexts->SetCell(trElements, ColDefault, linesOf(q.BatteryFrame()));
        sgTexts->SetCell(trValidElements, ColDefault, q.ValidB.lines.join(u'\n'));
        sgTexts->SetCell(trETCS, ColDefault, q.ETCS.lines.join(u'\n'));

        // With a language chosen, the cells are read from the row ensureQuestionRow has just
        // located or posted. So showing a question in a language creates its row when it is
        // missing.
        if (!SelectedLanguage().isEmpty() && bdsTexts.active()) {
            ensureQuestionRow();
            for (int row = 0; row < trCount; ++row)
                if (TField *f = bdsTexts.findField(TextsColumn(row)))
                    sgTexts->SetCell(row, ColSurvey, toCell(f->asString()));
        }
    }
    const QString language = SelectedLanguage();
    sgTexts->horizontalHeaderItem(ColSurvey)->setText(
        language.isEmpty() ? kSurveyLanguage : QStringLiteral("Language: ") + language);
    setTranslationEditable();
    sgTexts->AutoSizeRows();
}

// ---------------------------------------------------------------- handlers

void TfrLang::cbLanguagesSelect(int index)
{
    commitCellEdit();
    // Before another language is shown, a row still in edit or insert is posted, so its text is
    // sent for the language it was typed in. Choosing Default (index 0) skips this step.
    if (index > 0) {
        const TDataSetState state = bdsTexts.state();
        if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
            bdsTexts.post();
    }
    // The activated signal has already moved the combo, but the call from btnNewLangClick has not,
    // so the index is set here.
    if (cbLanguages->currentIndex() != index)
        cbLanguages->setCurrentIndex(index);
    FillGrid(); // titles the column after the language shown
}

void TfrLang::btnNewLangClick()
{
    if (ProjectID.isEmpty())
        return;
    QString answer;
    if (!Prompts().InputQuery(QStringLiteral("New Language"),
                              QStringLiteral("New Language to define"), answer))
        return;
    // Names are trimmed and upper-cased before the checks, so "  fr " becomes "FR" and matches an
    // FR entry already listed.
    const QString lang = mv::UpperCase(mv::Trim(answer));
    if (lang.isEmpty())
        return;
    if (!isLanguageName(lang)) {
        Prompts().ShowMessage(QStringLiteral("A language name holds only letters, digits, \"-\" "
                                             "and \"_\", at most 20"));
        return;
    }
    for (int i = 0; i < cbLanguages->count(); ++i)
        if (cbLanguages->itemText(i) == lang) {
            Prompts().ShowMessage(QStringLiteral("Language %1 already defined").arg(lang));
            return;
        }
    if (!bdsTexts.active()) {
        Prompts().ShowMessage(QStringLiteral("The project's translations could not be loaded"));
        return;
    }
    cbLanguages->addItem(lang);
    // A row with question number 0 records the language itself, so it is listed on the next load
    // even before any question is translated. Posting it sends it to the server.
    bdsTexts.insert();
    bdsTexts.fieldByName(wire::Texts.Project_id.name)->setAsString(ProjectID);
    bdsTexts.fieldByName(wire::Texts.QNumber.name)->setAsInteger(0);
    bdsTexts.fieldByName(wire::Texts.Lang.name)->setAsString(lang);
    bdsTexts.post();
    // The language just added is the one the user goes on to translate into.
    cbLanguagesSelect(cbLanguages->count() - 1);
}

void TfrLang::sgTextsClick(int row, int column)
{
    // This check comes before the column check, so while Default is shown, a double click on any
    // cell asks for a language.
    if (SelectedLanguage().isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("Please select a language first (not default)"));
        return;
    }
    if (column != ColSurvey || row < 0 || row >= trCount || !mQuestion)
        return;
    if (isSyncedRow(row)) {
        Prompts().ShowMessage(QStringLiteral("This codeframe is synced."));
        return;
    }
    QString text = sgTexts->Cell(row, ColSurvey);
    // An empty or blank translation opens the dialog with the default text.
    if (mv::Trim(text).isEmpty())
        text = sgTexts->Cell(row, ColDefault);
    const std::optional<QString> edited = TTextEditor::Edit(text, this);
    // A cancelled dialog changes nothing.
    if (!edited)
        return;
    sgTexts->SetCell(row, ColSurvey, *edited);
    // The dialog's result takes the same path as in-place typing, so it is stored and sent the
    // same way.
    sgTextsEditingDone(row, ColSurvey);
    sgTexts->AutoSizeRow(row);
}

void TfrLang::sgTextsEditingDone(int row, int column)
{
    if (column != ColSurvey || row < 0 || row >= trCount || !mQuestion
        || SelectedLanguage().isEmpty() || !bdsTexts.active() || isSyncedRow(row))
        return;
    ensureQuestionRow();
    TField *field = bdsTexts.findField(TextsColumn(row));
    // The cell's lines are joined by CR LF before comparing, so an unchanged cell posts nothing.
    const QString text = toStored(sgTexts->Cell(row, ColSurvey));
    if (!field || field->asString() == text)
        return;
    bdsTexts.edit();
    field->setAsString(text);
    // Posted at once: the translation is sent now, not when the user moves on.
    bdsTexts.post();
}

void TfrLang::bdsTextsAfterPost(TMVDataSet &ds)
{
    QString answer;
    // Without a data service the answer stays empty and the message is shown.
    if (IMVEdit *service = GetDataService())
        service->SetRecordFromDataSet(answer, wire::TextsPost.table, ds);
    // Only an answer equal to the table's name counts as saved.
    if (answer != wire::TextsPost.table)
        Prompts().ShowMessage(QStringLiteral("Translation not saved"));
}
