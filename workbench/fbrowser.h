#pragma once
// The "Browse" window: a small window that shows one HTML text as a page, such as a
// respondent's collected answers. The screens that open it take the window from a factory
// (wbframes.h), which tests replace to record what the window was given without starting a
// web engine.
#include <QDialog>
#include <QString>

class QVBoxLayout;

class TfrBrowser : public QDialog
{
    Q_OBJECT
public:
    explicit TfrBrowser(QWidget *parent = nullptr);
    ~TfrBrowser() override;

    // The text shown.
    QString Content;
    // Keeps the text and shows it (once the page view exists).
    virtual void SetContent(const QString &text);

protected:
    // The page view is made when the window is first shown, so that a window that is
    // never shown needs no web engine.
    void showEvent(QShowEvent *event) override;

private:
    void navigate();
    QVBoxLayout *mLayout;
    QWidget *mView = nullptr;
};
