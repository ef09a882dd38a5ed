/*
 * Holds the active prompt service and its Qt implementation, plus helpers that turn exceptions
 * into messages. Prompts() hands out the service set through SetPrompts; when none is set, it uses
 * one TQtPrompts built on first use. Every box and both Guarded helpers reach the user through it.
 */
#include "mvprompts.h"

#include "mverrors.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QUrl>

namespace {

// Not owned; it stays set until SetPrompts is called again, so the object given must outlive its
// use.
IPrompts *gPrompts = nullptr;

TQtPrompts &qtPrompts()
{
    static TQtPrompts instance;
    return instance;
}

QWidget *activeParent()
{
    return QApplication::activeWindow();
}

// Caption order: the caller's caption, else DefaultCaption when set, else the application name.
QString appCaption(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    return TQtPrompts::DefaultCaption.isEmpty() ? QApplication::applicationName()
                                                : TQtPrompts::DefaultCaption;
}

} // namespace

QString TQtPrompts::DefaultCaption;

IPrompts &Prompts()
{
    return gPrompts ? *gPrompts : qtPrompts();
}

void SetPrompts(IPrompts *prompts)
{
    gPrompts = prompts;
}

namespace {

// A short text makes a narrow box whose title the window manager cuts: the box is made
// at least as wide as its title needs.
void fitTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // The width is the title text's advance plus 120. The spacer goes in a new last row spanning
    // every column, so the box cannot be laid out narrower than that.
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void TQtPrompts::ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, appCaption({}), text, QMessageBox::Ok, activeParent());
    fitTitle(box);
    box.exec();
}

TModalResult TQtPrompts::Confirm(const QString &caption, const QString &text, int buttons)
{
    QMessageBox::StandardButtons std;
    if (buttons & mbYes)
        std |= QMessageBox::Yes;
    if (buttons & mbNo)
        std |= QMessageBox::No;
    if (buttons & mbCancel)
        std |= QMessageBox::Cancel;
    if (buttons & mbOK)
        std |= QMessageBox::Ok;
    QMessageBox box(QMessageBox::Question, appCaption(caption), text, std, activeParent());
    fitTitle(box);
    // Any other outcome, such as Cancel or closing the box, counts as mrCancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TModalResult::mrYes;
    case QMessageBox::No:
        return TModalResult::mrNo;
    case QMessageBox::Ok:
        return TModalResult::mrOk;
    default:
        return TModalResult::mrCancel;
    }
}

bool TQtPrompts::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    // value seeds the edit field and is written back only when the user accepts.
    QString text =
        QInputDialog::getText(activeParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

QString TQtPrompts::OpenFileName(const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(activeParent(), title, {}, filter);
}

QString TQtPrompts::SaveFileName(const QString &title, const QString &filter)
{
    return QFileDialog::getSaveFileName(activeParent(), title, {}, filter);
}

bool TQtPrompts::OpenUrl(const QString &url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

int TQtPrompts::ExecDialog(QDialog &dialog)
{
    return dialog.exec();
}

// Override cursors stack, so each BeginWait needs exactly one EndWait; TWaitCursor pairs them by
// scope.
void TQtPrompts::BeginWait()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TQtPrompts::EndWait()
{
    QApplication::restoreOverrideCursor();
}

// Rethrows the exception being handled, so it must run inside a catch block; outside one, throw;
// calls std::terminate. EMVError is tried first so that its own message() is used.
QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const EMVError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void GuardedStep(const QString &operation, const std::function<void()> &body)
{
    try {
        body();
    } catch (const EAbort &) {
    } catch (...) {
        // Example: operation "Save" with an error text "disk full" gives "Save failed: disk full".
        const QString text = operation + QStringLiteral(" failed: ") + CurrentExceptionText();
        // A failing message box is swallowed so that nothing escapes the guard into the event
        // loop.
        try {
            Prompts().ShowMessage(text);
        } catch (...) {}
    }
}

bool ConfirmReplaceRows(int rows, const QString &owner, const QString &detail)
{
    if (rows <= 0)
        return true;
    // Example: 3 rows of "question X" give "Replace the 3 rows of question X?", followed by a
    // blank line and the detail when one is given.
    QString text = rows == 1 ? QStringLiteral("Replace the 1 row of ") + owner
                             : QStringLiteral("Replace the %1 rows of ").arg(rows) + owner;
    text += QLatin1Char('?');
    if (!detail.isEmpty())
        text += QStringLiteral("\r\n\r\n") + detail;
    return Prompts().Confirm(QString(), text, mbOK | mbCancel) == TModalResult::mrOk;
}

void Guarded(const QString &message, const std::function<void()> &body)
{
    try {
        body();
    } catch (const EAbort &) {
    } catch (...) {
        QString text = message.isEmpty() ? CurrentExceptionText() : message;
        try {
            Prompts().ShowMessage(text);
        } catch (...) {}
    }
}
