/*
 * Shows the server's message table in a grid under one tab, with a button that reloads it by query
 * through the frame's data service. The grid reads the TMVDataSet member through a TDataSource.
 * The destructor removes the grid and the source before closing the set. SetColumnWidths stores
 * minimum widths that each download applies to the status column after sizing it to its contents.
 */
#include "rmessages.h"

#include "mvdbviews.h"
#include "mvframe.h"
#include "mvprompts.h"
#include "sunit_5.h"
#include "mvwiretables.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfrMessages::TfrMessages(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frMessages"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    pgMessages = new QTabWidget(this);
    pgMessages->setObjectName(QStringLiteral("pgMessages"));
    tsMessages = new QWidget(pgMessages);
    tsMessages->setObjectName(QStringLiteral("tsMessages"));
    pgMessages->addTab(tsMessages, QStringLiteral("Message editor"));
    auto *tabLay = new QVBoxLayout(tsMessages);
    dsMessages = new TDataSource(&bdsMessages, this);
    dbgMessages = new TDBGrid(tsMessages);
    dbgMessages->setObjectName(QStringLiteral("dbgMessages"));
    // The grid reads the data set member through this source, which is why both are deleted before
    // the set in the destructor.
    dbgMessages->SetDataSource(dsMessages);
    dbgMessages->SetReadOnly(true);
    // Columns are named by their wire field names, so the grid finds them by name, not by
    // position.
    dbgMessages->SetColumns({{wire::Messages.status_desc.name, QStringLiteral("status_desc")},
                             {wire::Messages.Text.name, QStringLiteral("Text")}});
    dbgMessages->setWordWrap(true);
    dbgMessages->horizontalHeader()->setSectionsMovable(true);
    dbgMessages->horizontalHeader()->setStretchLastSection(true);
    tabLay->addWidget(dbgMessages);
    lay->addWidget(pgMessages, 1);

    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Download Messages"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Update Messages"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setEnabled(false);
    Button2->setToolTip(QStringLiteral("Messages are edited on the server"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    lay->addLayout(buttons);
    // The download runs inside Guarded under the caption "Messages.Download error".
    connect(Button1, &QPushButton::clicked, this, [this] {
        Guarded(QStringLiteral("Messages.Download error"), [this] { Button1Click(); });
    });
}

TfrMessages::~TfrMessages()
{
    // The grid and the data source observe the table, which goes before the children do.
    delete dbgMessages;
    delete dsMessages;
    bdsMessages.close();
}

void TfrMessages::SetColumnWidths(int statusWidth, int textWidth)
{
    // Kept so that Button1Click can widen the status column back to its minimum after sizing it to
    // its contents.
    mMinWidths = {statusWidth, textWidth};
    dbgMessages->SetColumns(
        {{wire::Messages.status_desc.name, QStringLiteral("status_desc"), {}, statusWidth, true},
         {wire::Messages.Text.name, QStringLiteral("Text"), {}, textWidth, true}});
}

void TfrMessages::Button1Click()
{
    IMVEdit *service = TFrame::GetDataService();
    // Without a service the press does nothing, and the table is left open as it was.
    if (!service)
        return;
    TWaitCursor wait;
    bdsMessages.close();
    mv::TStringList sql;
    sql.add(QStringLiteral("SQLText=select * from Messages"));
    // When GetQuery reports success but leaves the set closed, the set is opened here.
    if (service->GetQuery(sql, &bdsMessages) && !bdsMessages.active())
        bdsMessages.open();
    // The widths given are the smallest; the status column grows to its longest text.
    if (bdsMessages.active() && !mMinWidths.isEmpty()) {
        // For example, if the status texts need 80 pixels and the minimum is 120, the column ends
        // at 120; if they need 200, it stays at 200. Only column 0 is sized, and the Text column
        // stretches as the last section.
        dbgMessages->resizeColumnToContents(0);
        if (dbgMessages->columnWidth(0) < mMinWidths.at(0))
            dbgMessages->setColumnWidth(0, mMinWidths.at(0));
    }
}
