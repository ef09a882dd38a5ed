#pragma once
// The dialog in which the question list's code-frame tab edits one frame of the
// questionnaire: a code-frame editor and the buttons that store it or leave it.
#include <QDialog>

class QPushButton;
class TCFEditor;
class TQuestionnaire;

class Tfquery : public QDialog
{
    Q_OBJECT
public:
    // Shows frame cfid of the questionnaire (an empty list for an id not in use yet).
    Tfquery(TQuestionnaire &qnnr, int cfid, QWidget *parent = nullptr);

    // OK: the list is stored as the frame and the dialog closes; a refused list keeps the
    // dialog open with the user's lines.
    void btnOKClick();

    // The question list's "Popup CFEditor".
    static void Popup(TQuestionnaire &qnnr, int cfid, QWidget *parent);

    TCFEditor *CFEditor;
    QPushButton *btnOK, *btnClose, *btnCancel;

private:
    int mCFID;
};
