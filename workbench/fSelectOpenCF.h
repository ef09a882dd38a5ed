#pragma once
// The modal dialog in which open coding lets the user choose the question whose open
// answers are to be coded. The caller fills bdsOpenCFList (the answer of its query) and
// shows the dialog; the current row on OK is the choice.
#include "mvdataset.h"

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class TDataSource;
class TDBGrid;

// The width of the last of the grid's columns so that all fill the client width (the
// grid's viewport) exactly: the client width less every other column's; never below 20.
int LastColumnWidth(const QList<int> &otherWidths, int clientWidth);

class TSelectOpenCF : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectOpenCF(QWidget *parent = nullptr);
    ~TSelectOpenCF() override;

    // After the list is opened: fits the last column to the grid's client width.
    void bdsOpenCFListAfterOpen();

    TMVDataSet bdsOpenCFList;
    TDataSource *dsOpenCSList;
    TDBGrid *DBGrid1;
    QDialogButtonBox *ButtonPanel1;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
