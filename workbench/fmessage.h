#pragma once
// The small progress window of long work (the data export): a bold main line, a second
// line that repaints whenever it changes, a close button that stays hidden, and a
// "Cancel" button shown while the work can be stopped. While the work runs nothing closes
// the window (Escape, the window's close button): only Cancel asks the work to stop.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TMsgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMsgForm(QWidget *parent = nullptr);

    void SetMain(const QString &text);
    // Shows the text and lets pending window messages run, so the window repaints.
    void SetSub(const QString &text);
    QString GetSub() const;
    // While busy the window cannot be closed and shows its Cancel button.
    void SetBusy(bool busy);
    bool CancelRequested() const { return mCancelRequested; }
    void reject() override;

    QLabel *lMain;
    QLabel *lSub;
    QPushButton *bbtnClose;
    QPushButton *bbtnCancel;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool mBusy = false;
    bool mCancelRequested = false;
};
