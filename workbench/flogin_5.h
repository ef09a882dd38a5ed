#pragma once
// The modal dialog with which a researcher signs in to the survey server, or signs up a
// new user.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTabBar;

class TfLogIn : public QDialog
{
    Q_OBJECT
public:
    explicit TfLogIn(QWidget *parent = nullptr);

    static const QString kLoginCancelled; // "Login cancelled"
    static const QString kNotResponding;  // "Server is not responding. Try Later."

    QString CompanyID() const;
    QString UserID() const;
    QString Password() const;
    // The server's answer after a refused login, or "Login cancelled" after Cancel.
    QString Message;

    // The controls, named as in the layout.
    QTabBar *TabControl1;
    QLineEdit *leUid;
    QLineEdit *leIvid;
    QLineEdit *lePassword;
    QPushButton *bbtnOK;
    QPushButton *bbtnCancel;
    QPushButton *bbtnHelp;

    // Handlers (public so that tests and the layout's signals reach them).
    void leUidEditingDone();
    void leUidEnter();
    void TabControl1Change();
    void bbtnOKClick();
    void bbtnCancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void okLogIn();
    void okSignUp();
    bool refuseSemicolons();

    bool mLookupAttached = true;
    bool mDone = false;
};
