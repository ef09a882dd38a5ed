#pragma once
// The "Multi-language" tab: the current question's texts in the default language beside
// their translation into one of the project's survey languages. Translations live in the
// server's table TEXTS (one row per project, question and language); every row the frame
// posts is sent at once.
#include "mvdataset.h"
#include "mvframe.h"

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

class TfrLang : public TProjectFrame
{
    Q_OBJECT
public:
    explicit TfrLang(QWidget *parent = nullptr);
    ~TfrLang() override;

    // The grid's data rows, in order (row 0 of the grid is the first of them).
    enum TTextRow {
        trQText,
        trOptions,
        trRCodes,
        trValidRCodes,
        trElements,
        trValidElements,
        trETCS,
        trCount
    };
    // The TEXTS column of a grid row.
    static QString TextsColumn(int row);

    QString ProjectID; // the open project; empty when none

    // Downloads the project's texts and languages; the empty id closes them.
    void LoadLanguages(const QString &id);
    // ---- the main window's project frame: the project's languages, none after closing
    void SetPID(const QString &pid) override { LoadLanguages(pid); }
    void Clear() override { LoadLanguages(QString()); }
    void setCQ(TQuestion *question) override;
    void FillGrid();
    // Moves to the current question's row for the selected language; true when found.
    bool LocateQuestion();
    // The selected survey language; empty for "Default" or none.
    QString SelectedLanguage() const;

    // ---- handlers
    void cbLanguagesSelect(int index);
    void btnNewLangClick();
    void sgTextsClick(int row, int column); // a double click
    void sgTextsEditingDone(int row, int column);
    void bdsTextsAfterPost(TMVDataSet &ds);

    // ---- components, named as in the layout
    QWidget *Panel1;
    QLabel *Label1, *Label2;
    QComboBox *cbLanguages;
    QPushButton *btnNewLang;
    TStringGrid *sgTexts;
    TMVDataSet bdsTexts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    bool isSyncedRow(int row) const;
    void ensureQuestionRow();
    void setTranslationEditable();
    void commitCellEdit();
    void attachSending(bool on);
};
