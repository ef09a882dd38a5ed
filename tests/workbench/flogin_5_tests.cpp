// The login and sign-up dialog against the real survey server.
#include "flogin_5.h"

#include "dmv_r_5.h"
#include "mvtext.h"
#include "wbtestsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs against a real server session whose token is forgotten, so the dialog starts logged out;
// the relay is cleared so counts see only the dialog's requests. TearDown destroys the dialog
// before the session.
struct LoginFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    std::unique_ptr<TfLogIn> dlg;

    void SetUp() override
    {
        session = std::make_unique<TServerSession>();
        ASSERT_TRUE(session->ready()) << "survey server did not start";
        // A fresh session that is not logged in yet.
        session->dataModule().ForgetSessionToken();
        session->relay().clear();
        dlg = std::make_unique<TfLogIn>();
    }
    void TearDown() override
    {
        dlg.reset();
        session.reset();
    }

    // Types a company id and leaves the edit.
    void leaveCompany(const QString &id)
    {
        dlg->leUid->setText(id);
        // leUidEditingDone looks the company up only when the text is flagged modified; without
        // this flag the call asks nothing, as the later unchanged leave shows.
        dlg->leUid->setModified(true);
        dlg->leUidEditingDone();
    }
    // Counts GetFunction bodies naming the function; each startsWith result adds 0 or 1.
    int functionCalls(const QByteArray &name) const
    {
        int n = 0;
        for (const QString &b : session->relay().bodies("/e/GetFunction"))
            n += b.startsWith(QStringLiteral("FunctionName=") + QString::fromLatin1(name));
        return n;
    }
};

TEST_F(LoginFixture, CompanyLookUp)
{
    leaveCompany(QStringLiteral("NOSUCHCOMPANY"));
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral(
                                      "Company ID \"NOSUCHCOMPANY\" not found. Please try again")});
    EXPECT_EQ(dlg->leUid->text(), QString());

    prompts.clear();
    leaveCompany(session->company);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(dlg->leIvid->isEnabled());
    // Two calls: one for the unknown id, which clears the field, and one for the known company,
    // which enables the user field.
    EXPECT_EQ(functionCalls("dbfUserCount"), 2);

    // Leaving again without a change, or on the sign-up tab, asks nothing.
    dlg->leUidEditingDone();
    dlg->TabControl1->setCurrentIndex(1);
    leaveCompany(QStringLiteral("OTHER"));
    // Still 2: the unchanged leave and the leave on the sign-up tab (index 1) send no lookup.
    EXPECT_EQ(functionCalls("dbfUserCount"), 2);
}

TEST_F(LoginFixture, LogInAcceptedAndRefused)
{
    dlg->leUid->setText(session->company);
    dlg->leIvid->setText(session->user);
    dlg->lePassword->setText(QStringLiteral("wrong password"));
    dlg->bbtnOKClick();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Login failed - ")));
    // Result 0 means the dialog stays open after a refused login.
    EXPECT_EQ(dlg->result(), 0);

    prompts.clear();
    dlg->lePassword->setText(session->password);
    dlg->bbtnOKClick();
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    EXPECT_FALSE(session->dataModule().SessionToken().isEmpty());
    // The login's parameters travel in the server's order.
    const QStringList bodies = session->relay().bodies("/e/GetFunction");
    // Parameters are joined with ';' as company;user;password, which is why a semicolon in either
    // id is refused before sending.
    EXPECT_EQ(bodies.last(), QStringLiteral("FunctionName=dbfLogIn&Params=") + session->company
                                 + u';' + session->user + u';' + session->password);
}

TEST_F(LoginFixture, RequiredFieldsAndSemicolonsAreCheckedBeforeSending)
{
    struct Row
    {
        const char *name;
        int tab;
        QString company, user, password;
        QString message;
    };
    // Tab 0 is log in and tab 1 sign up; each names its required fields differently, and the
    // semicolon check covers both ids.
    const std::vector<Row> rows = {
        {"log in without password", 0, "ACME", "a@b", "",
         "Please fill in User_ID, (email) and Password"},
        {"log in without user", 0, "ACME", "", "pw",
         "Please fill in User_ID, (email) and Password"},
        {"sign up without e-mail", 1, "NEWCO", "", "pw",
         "Please fill in User_ID, Email and Password"},
        {"sign up without company", 1, "", "a@b", "pw",
         "Please fill in User_ID, Email and Password"},
        {"semicolon in company", 0, "AC;ME", "a@b", "pw",
         "Company ID and User ID must not contain \";\""},
        {"semicolon in user", 0, "ACME", "a;b", "pw",
         "Company ID and User ID must not contain \";\""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        TfLogIn d;
        d.TabControl1->setCurrentIndex(row.tab);
        d.leUid->setText(row.company);
        d.leIvid->setText(row.user);
        d.lePassword->setText(row.password);
        d.bbtnOKClick();
        EXPECT_EQ(prompts.messages(), QStringList{row.message});
        EXPECT_EQ(d.result(), 0);
    }
    // Every row is stopped in the dialog, so the server never receives a request.
    EXPECT_TRUE(session->relay().requests().isEmpty());
}

TEST_F(LoginFixture, CancelSendsNothing)
{
    dlg->show();
    dlg->activateWindow();
    // Keyboard input only reaches the edit once the window is active, so the test waits for that
    // before typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    dlg->leUid->setFocus();
    QTest::keyClicks(dlg->leUid, QStringLiteral("ACME"));
    QTest::mouseClick(dlg->bbtnCancel, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), int(QDialog::Rejected));
    EXPECT_EQ(dlg->Message, QStringLiteral("Login cancelled"));
    dlg->hide();
    // Lets queued events run, so a request posted late would still be caught.
    QCoreApplication::processEvents();
    EXPECT_TRUE(session->relay().requests().isEmpty());
}

TEST_F(LoginFixture, SignUpNewAndOccupiedId)
{
    // A lower-cased new company id is accepted on sign-up; the existing company id then gets the
    // occupied message and the field is cleared.
    const QString id = session->company + QStringLiteral("NEW");
    dlg->TabControl1->setCurrentIndex(1);
    dlg->leUid->setText(mv::LowerCase(id));
    dlg->leIvid->setText(QStringLiteral("new@example.invalid"));
    dlg->lePassword->setText(QStringLiteral("another pass"));
    dlg->bbtnOKClick();
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));

    TfLogIn again;
    again.TabControl1->setCurrentIndex(1);
    again.leUid->setText(session->company);
    again.leIvid->setText(QStringLiteral("x@example.invalid"));
    again.lePassword->setText(QStringLiteral("pw"));
    again.bbtnOKClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Your ID is already occupied. Please try another one")});
    EXPECT_EQ(again.leUid->text(), QString());
    EXPECT_EQ(again.result(), 0);
}

TEST(LoginFaults, UnreachableServerKeepsUserIdRequired)
{
    TRecordingPrompts prompts;
    // A server that gives no answer: the lookup reports it and leaves the user field enabled, and
    // sign-up reports the same instead of claiming the id is taken, keeping the typed company id.
    TFixedAnswerSession down("", false);
    TfLogIn dlg;
    dlg.leUid->setText(QStringLiteral("ACME"));
    dlg.leUid->setModified(true);
    dlg.leUidEditingDone();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Server is not responding. Try Later.")});
    EXPECT_TRUE(dlg.leIvid->isEnabled());

    // Sign-up without an answer says so too, instead of "already occupied".
    prompts.clear();
    dlg.TabControl1->setCurrentIndex(1);
    dlg.leIvid->setText(QStringLiteral("a@b"));
    dlg.lePassword->setText(QStringLiteral("pw"));
    dlg.bbtnOKClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Server is not responding. Try Later.")});
    EXPECT_EQ(dlg.leUid->text(), QStringLiteral("ACME"));
}

TEST(LoginFaults, NonNumericCountNamesTheOnlyUser)
{
    TRecordingPrompts prompts;
    // A non-numeric count is taken as the one user's id: it fills the user field and disables it,
    // and the refusal text is kept in Message.
    TFixedAnswerSession fixed("kim@example.invalid");
    TfLogIn dlg;
    dlg.leUid->setText(QStringLiteral("ACME"));
    dlg.leUid->setModified(true);
    dlg.leUidEditingDone();
    EXPECT_EQ(dlg.leIvid->text(), QStringLiteral("kim@example.invalid"));
    EXPECT_FALSE(dlg.leIvid->isEnabled());
    // OK now needs only company id and password; the refusal text is shown.
    dlg.lePassword->setText(QStringLiteral("pw"));
    dlg.bbtnOKClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Login failed - kim@example.invalid")});
    EXPECT_EQ(dlg.Message, QStringLiteral("kim@example.invalid"));
}

} // namespace
