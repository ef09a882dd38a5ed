#pragma once
// The top part of the question editor: number, name, title, ask-if condition and text of
// the current question, each control bound by property name to the question object.
#include "mvframe.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TPropBinder;

class TfrQHead : public TFrame
{
    Q_OBJECT
public:
    explicit TfrQHead(QWidget *parent = nullptr);

    void setCQ(TQuestion *question) override;
    // Every bound control re-reads its property.
    void LoadFromQuestion() override;
    // The controls holding unwritten edits write them into the question.
    bool SaveToQuestion() override;
    // F3 (any modifiers) or Ctrl+S writes the sending control at once; the key goes on.
    void timmQTextKeyDown(QWidget *sender, int key, Qt::KeyboardModifiers shift);
    // Another application got the focus: what was typed so far goes into the question.
    void AppPropsDeactivate();
    // Shows beside the field what the parser finds in the ask-if condition (nothing when
    // it reads cleanly); the condition is kept as typed either way.
    void CheckAskIf();

    TPropBinder &MultiPropertyLink1() { return *mLink; }

    QWidget *Panel3, *pnlHead;
    QLabel *tilQno, *Label3, *Label4, *Label5, *lblAskIfFault;
    QLineEdit *tiedQName, *tiedQTitle, *tiedAskIf;
    QGroupBox *pnlText;
    QPlainTextEdit *timmQText;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNumber();
    TPropBinder *mLink;
};
