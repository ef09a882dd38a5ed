#include "rqhead_3.h"

#include "mvbinding.h"
#include "mvconditioncheck.h"
#include "mvtext.h"
#include "uquestion_5.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kQNumber = QStringLiteral("QNumber");

} // namespace

TfrQHead::TfrQHead(QWidget *parent) : TFrame(parent), mLink(new TPropBinder(this))
{
    setObjectName(QStringLiteral("frQHead"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    outer->addWidget(Panel3);
    auto *lay = new QVBoxLayout(Panel3);
    lay->setContentsMargins(0, 0, 0, 0);

    pnlHead = new QWidget(Panel3);
    pnlHead->setObjectName(QStringLiteral("pnlHead"));
    pnlHead->setMinimumHeight(112);
    pnlHead->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pnlHead->setBackgroundRole(QPalette::Base);
    pnlHead->setAutoFillBackground(true);
    auto *grid = new QGridLayout(pnlHead);
    tilQno = new QLabel(pnlHead);
    tilQno->setObjectName(QStringLiteral("tilQno"));
    QFont big(QStringLiteral("Arial Black"));
    big.setPointSize(19);
    tilQno->setFont(big);
    // Room for a four-digit number, so the fields beside it stay put from question to
    // question.
    tilQno->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("0000")) + 8);
    tilQno->setForegroundRole(QPalette::Link);
    Label3 = new QLabel(QStringLiteral("Q Name"), pnlHead);
    Label3->setObjectName(QStringLiteral("Label3"));
    tiedQName = new QLineEdit(pnlHead);
    tiedQName->setObjectName(QStringLiteral("tiedQName"));
    // At least the layout's 88 px, and wide enough for a name such as "OTA_GENDER_2".
    tiedQName->setMinimumWidth(std::max(
        88, tiedQName->fontMetrics().horizontalAdvance(QStringLiteral("OTA_GENDER_2W")) + 16));
    Label4 = new QLabel(QStringLiteral("Q Title:"), pnlHead);
    Label4->setObjectName(QStringLiteral("Label4"));
    tiedQTitle = new QLineEdit(pnlHead);
    tiedQTitle->setObjectName(QStringLiteral("tiedQTitle"));
    Label5 = new QLabel(QStringLiteral("AskIf: "), pnlHead);
    Label5->setObjectName(QStringLiteral("Label5"));
    tiedAskIf = new QLineEdit(pnlHead);
    tiedAskIf->setObjectName(QStringLiteral("tiedAskIf"));
    grid->addWidget(tilQno, 0, 0, 2, 1);
    grid->addWidget(Label3, 0, 1);
    grid->addWidget(tiedQName, 0, 2);
    grid->addWidget(Label4, 0, 3);
    grid->addWidget(tiedQTitle, 0, 4);
    grid->addWidget(Label5, 1, 1);
    grid->addWidget(tiedAskIf, 1, 2, 1, 3);
    // What the parser found in the condition, beside it; the text itself stays as typed.
    lblAskIfFault = new QLabel(pnlHead);
    lblAskIfFault->setObjectName(QStringLiteral("lblAskIfFault"));
    QPalette red = lblAskIfFault->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    lblAskIfFault->setPalette(red);
    lblAskIfFault->hide();
    grid->addWidget(lblAskIfFault, 2, 2, 1, 3);
    connect(tiedAskIf, &QLineEdit::editingFinished, this, &TfrQHead::CheckAskIf);
    grid->setColumnStretch(4, 1);
    lay->addWidget(pnlHead);

    pnlText = new QGroupBox(QStringLiteral(" Question Text"), Panel3);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    auto *textLay = new QVBoxLayout(pnlText);
    timmQText = new QPlainTextEdit(pnlText);
    timmQText->setObjectName(QStringLiteral("timmQText"));
    QFont f(QStringLiteral("\uB9D1\uC740 \uACE0\uB515"));
    f.setPixelSize(13);
    timmQText->setFont(f);
    timmQText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textLay->addWidget(timmQText);
    lay->addWidget(pnlText, 1);

    // One object for every bound control; none until a question is set.
    mLink->Bind(tiedQName, nullptr, QStringLiteral("QName"));
    mLink->Bind(tiedQTitle, nullptr, QStringLiteral("Title"));
    mLink->Bind(tiedAskIf, nullptr, QStringLiteral("AskIf"));
    mLink->Bind(timmQText, nullptr, QStringLiteral("QText"));
    for (QWidget *w : {static_cast<QWidget *>(tiedQName), static_cast<QWidget *>(tiedQTitle),
                       static_cast<QWidget *>(tiedAskIf), static_cast<QWidget *>(timmQText)})
        w->installEventFilter(this);
    connect(mLink, &TPropBinder::Written, this, [this] {
        if (mQuestion)
            emit QuestionWritten(mQuestion);
    });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    AppPropsDeactivate();
            });
    showNumber();
    Panel3->setEnabled(false);
}

void TfrQHead::showNumber()
{
    // The number is shown only: a label writes nothing back.
    if (mQuestion && mQuestion->hasProperty(kQNumber))
        tilQno->setText(mv::VariantToText(mQuestion->property(kQNumber)));
    else
        tilQno->clear();
}

void TfrQHead::setCQ(TQuestion *question)
{
    // A control still being typed in when another question is chosen (from a tool button
    // or a command, which leave the focus where it is) belongs to the question it showed:
    // written there now, it is neither lost nor carried over to the next question.
    if (mQuestion && mQuestion != question)
        SaveToQuestion();
    TFrame::setCQ(question);
    mLink->SetObject(question);
    LoadFromQuestion();
    // Typing with no question to take it would be lost.
    Panel3->setEnabled(question != nullptr);
}

void TfrQHead::LoadFromQuestion()
{
    showNumber();
    for (QWidget *w : {static_cast<QWidget *>(tiedQName), static_cast<QWidget *>(tiedQTitle),
                       static_cast<QWidget *>(tiedAskIf), static_cast<QWidget *>(timmQText)})
        mLink->Refresh(w);
    CheckAskIf();
}

void TfrQHead::CheckAskIf()
{
    ShowConditionFault(*lblAskIfFault, ConditionFault(tiedAskIf->text()));
}

bool TfrQHead::SaveToQuestion()
{
    if (!mQuestion)
        return true;
    // Only what the user changed is written: a control that merely shows a value must not
    // add empty option lines to every question it displayed.
    mLink->BeginUpdate();
    if (timmQText->document()->isModified())
        mLink->Commit(timmQText);
    for (QLineEdit *e : {tiedQName, tiedQTitle, tiedAskIf})
        if (e->isModified())
            mLink->Commit(e);
    mLink->EndUpdate();
    showNumber();
    return true;
}

void TfrQHead::timmQTextKeyDown(QWidget *sender, int key, Qt::KeyboardModifiers shift)
{
    const Qt::KeyboardModifiers mods =
        shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool commit = key == Qt::Key_F3 || (key == Qt::Key_S && mods == Qt::ControlModifier);
    if (commit && sender)
        mLink->Commit(sender);
}

void TfrQHead::AppPropsDeactivate()
{
    SaveToQuestion();
}

bool TfrQHead::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        timmQTextKeyDown(qobject_cast<QWidget *>(watched), key->key(), key->modifiers());
    }
    return TFrame::eventFilter(watched, event);
}
