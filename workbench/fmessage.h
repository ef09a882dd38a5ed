#pragma once
// The small progress window of long work (the data export): a bold main line, a second
// line that repaints whenever it changes, and a close button that stays hidden.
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

    QLabel *lMain;
    QLabel *lSub;
    QPushButton *bbtnClose;
};
