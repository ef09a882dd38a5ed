#pragma once
// The server's table of messages (one row per message: a status description and a text)
// on the "Project Options" page. The grid only shows the table: edits would never reach
// the server, so it is read-only and "Update Messages" stays disabled.
#include "mvdataset.h"

#include <QFrame>
#include <QList>

class QPushButton;
class QTabWidget;
class TDataSource;
class TDBGrid;

class TfrMessages : public QFrame
{
    Q_OBJECT
public:
    explicit TfrMessages(QWidget *parent = nullptr);
    ~TfrMessages() override;

    // The smallest widths of the "status_desc" and "Text" columns.
    void SetColumnWidths(int statusWidth, int textWidth);

    // "Download Messages": reloads the table from the server (closed first, so every press
    // shows the server's rows as they are now). A refused query leaves the table closed;
    // nothing is shown.
    void Button1Click();

    QTabWidget *pgMessages;
    QWidget *tsMessages;
    TDBGrid *dbgMessages;
    QPushButton *Button1;
    QPushButton *Button2;
    TMVDataSet bdsMessages;
    TDataSource *dsMessages;

private:
    QList<int> mMinWidths;
};
