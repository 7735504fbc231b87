// The window's answers to the browser's questions, on a fake browser: the
// login and certificate dialogs, certificates remembered across starts,
// the failed load in the status line, and passwords kept out of what the
// window shows.
#include "form_fixture.h"

#include "app/certificate_dialog.h"
#include "app/login_dialog.h"
#include "browse/address_combo_box.h"
#include "core/secrets.h"
#include "settings/recipe.h"
#include "ui/directory_edit.h"
#include "ui/elided_label.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace framelog;
using namespace framelog::test;

namespace {

AuthChallenge challenge(bool proxy, int refused)
{
    AuthChallenge c;
    c.url = QUrl(QStringLiteral("http://192.168.1.20:8080/live"));
    c.host = QStringLiteral("192.168.1.20:8080");
    c.realm = QStringLiteral("camera");
    c.proxy = proxy;
    c.refused = refused;
    return c;
}

CertificateFacts facts(char fill = '\x5a')
{
    CertificateFacts f;
    f.url = QUrl(QStringLiteral("https://cam.example:8443/"));
    f.host = QStringLiteral("cam.example:8443");
    f.subject = QStringLiteral("cam.example");
    f.issuer = QStringLiteral("Test camera CA");
    f.validFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    f.validUntil = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    f.error = QStringLiteral("The certificate is self-signed, and untrusted");
    f.sha256 = QByteArray(32, fill);
    return f;
}

// The label a field is the buddy of.
QLabel *labelOf(QWidget *dialog, QWidget *field)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

} // namespace

class TestLoginDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loginDialogAnswers();
    void certificateDialogTells();
    void certificateDialogGoesBackByDefault_data();
    void certificateDialogGoesBackByDefault();
    void windowAnswersLogins();
    void windowRemembersCertificates();
    void statusNamesTheFailedLoad();
    void passwordsStayOutOfTheWindow();

private:
    QTemporaryDir dir;
};

void TestLoginDialogs::initTestCase()
{
    QVERIFY(dir.isValid());
    // Remembered certificates go here, never to the user's configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
}

void TestLoginDialogs::loginDialogAnswers()
{
    // Asked again, the user name stands and the password is asked for.
    AuthChallenge again = challenge(false, 1);
    again.user = QStringLiteral("cam");
    again.password = QStringLiteral("wrong");
    LoginDialog dialog(again);
    // The failure is named only when an answer failed; the password is
    // hidden; each field's label names it and takes its mnemonic.
    QVERIFY(dialog.failureLabel->isVisibleTo(&dialog));
    QVERIFY(!LoginDialog(challenge(true, 0)).failureLabel->isVisibleTo(&dialog));
    QCOMPARE(dialog.passwordEdit->echoMode(), QLineEdit::Password);
    for (QLineEdit *field : {dialog.userEdit, dialog.passwordEdit}) {
        QLabel *label = labelOf(&dialog, field);
        QVERIFY(label && label->text().contains(u'&'));
        QVERIFY(!field->accessibleName().isEmpty());
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.userEdit->text(), QStringLiteral("cam"));
    QCOMPARE(dialog.passwordEdit->text(), QString()); // never shown back
    QCOMPARE(QApplication::focusWidget(), dialog.passwordEdit);
    QTest::keyClicks(dialog.passwordEdit, QStringLiteral("s3cret"));
    QTest::keyClick(dialog.passwordEdit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.password(), QStringLiteral("s3cret"));

    // The whole round through askLoginWithDialog: Cancel leaves the
    // challenge unanswered.
    AuthChallenge first = challenge(false, 0);
    QTimer::singleShot(0, this, [] {
        if (auto *open = qobject_cast<LoginDialog *>(QApplication::activeModalWidget()))
            open->reject();
    });
    QVERIFY(!askLoginWithDialog(first, nullptr));
}

void TestLoginDialogs::certificateDialogTells()
{
    const CertificateFacts f = facts();
    CertificateDialog dialog(f);
    QCOMPARE(dialog.fingerprintEdit->text(), fingerprintText(f.sha256));
    QVERIFY(dialog.validityEdit->text().contains(u"2026") &&
            dialog.validityEdit->text().contains(u"2027"));
    for (QLineEdit *field : {dialog.hostEdit, dialog.subjectEdit, dialog.issuerEdit,
                             dialog.validityEdit, dialog.errorEdit, dialog.fingerprintEdit}) {
        QVERIFY(field->isReadOnly());
        QVERIFY(labelOf(&dialog, field));
        QVERIFY(!field->accessibleName().isEmpty());
    }
}

void TestLoginDialogs::certificateDialogGoesBackByDefault_data()
{
    QTest::addColumn<int>("key"); // 0: a click on Continue
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Rejected);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Continue") << 0 << int(QDialog::Accepted);
}

void TestLoginDialogs::certificateDialogGoesBackByDefault()
{
    QFETCH(int, key);
    QFETCH(int, result);
    CertificateDialog dialog(facts());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.goBackButton->isDefault());
    QVERIFY(!dialog.continueButton->isDefault());
    QCOMPARE(dialog.goBackButton->text(), QStringLiteral("&Go back"));
    if (key)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    else
        dialog.continueButton->click();
    QCOMPARE(dialog.result(), result);
}

void TestLoginDialogs::windowAnswersLogins()
{
    FormFixture f;
    QList<AuthChallenge> asked;
    f.form->loginAsker = [&](AuthChallenge &c) {
        asked << c;
        c.user = QStringLiteral("cam");
        c.password = QStringLiteral("s3cret");
        return c.refused == 0; // the second ask is cancelled
    };
    AuthChallenge c = challenge(false, 0);
    emit f.browser->AuthenticationRequired(c);
    QVERIFY(c.answered);
    QCOMPARE(c.password, QStringLiteral("s3cret"));
    AuthChallenge again = challenge(false, 1);
    emit f.browser->AuthenticationRequired(again);
    QVERIFY(!again.answered);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].refused, 1);
}

void TestLoginDialogs::windowRemembersCertificates()
{
    const QString store = dir.filePath(QStringLiteral("config/framelog/trusted-certificates"));
    QFile::remove(store);
    int asked = 0;
    bool answer = false;
    const auto ask = [&](TMainForm &form) {
        form.certificateAsker = [&](const CertificateFacts &) {
            ++asked;
            return answer;
        };
    };
    const auto question = [](FormFixture &f, const CertificateFacts &facts) {
        bool accept = false;
        emit f.browser->CertificateError(facts, accept);
        return accept;
    };
    {
        FormFixture f;
        ask(*f.form);
        QVERIFY(!question(f, facts())); // Go back: nothing kept
        QCOMPARE(asked, 1);
        QVERIFY(!QFile::exists(store));
        answer = true;
        QVERIFY(question(f, facts()));
        QCOMPARE(asked, 2);
        QVERIFY(f.errors.messages.isEmpty());
    }
    {
        // The next start: not asked again for that host and certificate.
        FormFixture f;
        ask(*f.form);
        answer = false;
        QVERIFY(question(f, facts()));
        QCOMPARE(asked, 2);
        // A changed certificate asks again, and so does another host.
        QVERIFY(!question(f, facts('\x01')));
        CertificateFacts elsewhere = facts();
        elsewhere.host = QStringLiteral("other.example");
        QVERIFY(!question(f, elsewhere));
        QCOMPARE(asked, 4);
        // A recipe's trust-certificate needs no question, for any host.
        Recipe recipe;
        recipe.trustCertificates = {fingerprintText(QByteArray(32, '\x01'))};
        f.form->applyRecipe(recipe);
        QVERIFY(question(f, facts('\x01')));
        QCOMPARE(asked, 4);
    }
}

void TestLoginDialogs::statusNamesTheFailedLoad()
{
    QTemporaryDir pictures;
    FormFixture f;
    f.form->FileNameEdit->setText(pictures.filePath(QStringLiteral("p%counter%.jpg")));
    f.form->CaptureTBXItem->trigger();
    f.browser->errorText = QStringLiteral("HTTP 503 Service Unavailable");
    // The run captures what the browser shows, and says what failed.
    f.form->PictureTimerTimer();
    QVERIFY2(f.form->statusText().startsWith(QStringLiteral("Capturing (#1)...")),
             qPrintable(f.form->statusText()));
    QVERIFY2(f.form->statusText().contains(
                 QStringLiteral("page failed to load: HTTP 503 Service Unavailable")),
             qPrintable(f.form->statusText()));
    f.browser->errorText.clear();
    f.form->PictureTimerTimer();
    QVERIFY(!f.form->statusText().contains(QStringLiteral("failed to load")));
    f.form->CaptureTBXItem->trigger();
    QVERIFY(f.form->captureSession().finishPictures());
}

void TestLoginDialogs::passwordsStayOutOfTheWindow()
{
    FormFixture f;
    const QString withPassword = QStringLiteral("http://cam:s3cret@192.168.1.20/live");
    const QString shown = QStringLiteral("http://cam@192.168.1.20/live");
    // Given at start: the browser gets it whole, the field shows none.
    f.form->openAddress(withPassword);
    QCOMPARE(f.browser->calls.last(), QStringLiteral("Navigate(%1)").arg(withPassword));
    QCOMPARE(f.form->AddressComboBoxItem->Text(), shown);
    // Typed and committed: the list keeps it without.
    f.form->AddressComboBoxItem->setText(withPassword);
    f.form->AddressComboBoxItemChange();
    f.form->AddressToolbarMouseDown(Qt::LeftButton, {}, 1, 1);
    QVERIFY(!f.form->windowTitle().contains(QStringLiteral("s3cret")));
    // Reported back by a browser that keeps it in the address.
    emit f.browser->NavigateComplete2(withPassword);
    for (int i = 0; i < f.form->AddressComboBoxItem->count(); ++i)
        QVERIFY(!f.form->AddressComboBoxItem->itemText(i).contains(QStringLiteral("s3cret")));
    QVERIFY(f.form->AddressComboBoxItem->containsItem(shown));
}

QTEST_MAIN(TestLoginDialogs)
#include "test_login_dialogs.moc"
