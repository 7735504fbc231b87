// The rules behind real cameras, without a browser: fingerprints, passwords
// kept out of addresses, the back-off of a camera that is down and the
// watch for its return, profile
// names and locks, remembered certificates, password files and the recipe
// keys that carry them.
#include "core/browser_profile.h"
#include "core/secrets.h"
#include "record/page_outage.h"
#include "record/record_options.h"
#include "record/return_watch.h"
#include "settings/certificate_exceptions.h"
#include "settings/credentials.h"
#include "settings/recipe.h"

#include <QCommandLineParser>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace framelog;

namespace {

const QByteArray
    kSha(QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
const QString kShaText = QStringLiteral(
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
    "EE:FF");

QString writeFile(const QString &path, const QByteArray &text, QFile::Permissions mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
    file.close();
    QFile::setPermissions(path, mode);
    return path;
}

template <class F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

RecordPlan planFor(const QStringList &arguments)
{
    QCommandLineParser parser;
    addRecordOptions(parser);
    if (!parser.parse(recordArguments(QStringList{QStringLiteral("framelog-record")} + arguments)))
        throw ERecipe(parser.errorText());
    return recordPlan(parser);
}

constexpr auto kOwn = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class TestCameraRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fingerprints_data();
    void fingerprints();
    void passwordsLeaveAddresses_data();
    void passwordsLeaveAddresses();
    void retriesBackOff_data();
    void retriesBackOff();
    void outagesAreCounted();
    void aClosedPortThatOpensIsBack_data();
    void aClosedPortThatOpensIsBack();
    void theOldPageIsNoPicture_data();
    void theOldPageIsNoPicture();
    void profileNames_data();
    void profileNames();
    void aProfileHasOneProcess();
    void certificatesAreRemembered();
    void passwordFiles_data();
    void passwordFiles();
    void cameraKeys_data();
    void cameraKeys();
    void credentialsInThePlan();
    void sharedProfilesAgreeOnOffline_data();
    void sharedProfilesAgreeOnOffline();

private:
    QTemporaryDir dir;
};

void TestCameraRules::initTestCase()
{
    QVERIFY(dir.isValid());
    // Never the user's own folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
}

void TestCameraRules::fingerprints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("as shown") << kShaText << true;
    QTest::newRow("lower case") << kShaText.toLower() << true;
    QTest::newRow("bare hex") << QString(kShaText).remove(u':') << true;
    QTest::newRow("openssl's form") << QStringLiteral("sha256 Fingerprint=") + kShaText << false;
    QTest::newRow("with a prefix") << QStringLiteral("SHA256:") + kShaText << true;
    QTest::newRow("spaces") << QString(kShaText).replace(u':', u' ') << true;
    QTest::newRow("one pair short") << kShaText.left(kShaText.size() - 3) << false;
    QTest::newRow("not hex") << QString(kShaText).replace(u'A', u'G') << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCameraRules::fingerprints()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto parsed = parseFingerprint(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, kSha);
        QCOMPARE(fingerprintText(*parsed), kShaText);
    }
}

void TestCameraRules::passwordsLeaveAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "http://cam:s3cret@192.168.1.20/live"
                                       << "http://cam@192.168.1.20/live";
    QTest::newRow("https with port") << "https://admin:p%40ss@cam.example:8443/a?b=1"
                                     << "https://admin@cam.example:8443/a?b=1";
    QTest::newRow("no scheme") << "cam:s3cret@cam.example/live"
                               << "http://cam@cam.example/live";
    QTest::newRow("user alone") << "http://cam@cam.example/"
                                << "http://cam@cam.example/";
    QTest::newRow("a colon in the path") << "http://cam.example/a:b@c"
                                         << "http://cam.example/a:b@c";
    QTest::newRow("plain") << "http://cam.example/"
                           << "http://cam.example/";
    QTest::newRow("a word") << "camera"
                            << "camera";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCameraRules::passwordsLeaveAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(withoutPassword(address), shown);
    QVERIFY(!withoutPassword(address).contains(QStringLiteral("s3cret")));
}

void TestCameraRules::retriesBackOff_data()
{
    QTest::addColumn<qint64>("capMs");
    QTest::addColumn<QList<qint64>>("delays"); // seconds, after 1, 2, 3... failures
    QTest::newRow("to five minutes")
        << PageOutage::kLongestRetryMs << QList<qint64>{5, 10, 20, 40, 80, 160, 300, 300, 300};
    QTest::newRow("reload every 10 s") << qint64(10000) << QList<qint64>{5, 10, 10, 10};
    QTest::newRow("reload every 30 s") << qint64(30000) << QList<qint64>{5, 10, 20, 30, 30};
    QTest::newRow("below the first step") << qint64(2000) << QList<qint64>{2, 2};
}

void TestCameraRules::retriesBackOff()
{
    QFETCH(qint64, capMs);
    QFETCH(QList<qint64>, delays);
    PageOutage outage(capMs);
    for (int i = 0; i < delays.size(); ++i)
        QCOMPARE(outage.failed(1000 * i) / 1000, delays[i]);
    // Far beyond: still the cap, no overflow.
    QCOMPARE(PageOutage::retryDelayMs(1000000, capMs), std::min(capMs, delays.last() * 1000));
    // A good load starts the next outage from the first step again.
    outage.loaded(100000);
    QCOMPARE(outage.failed(200000) / 1000, delays.first());
}

void TestCameraRules::outagesAreCounted()
{
    PageOutage outage;
    QCOMPARE(outage.summaryText(0), QString());
    QVERIFY(!outage.loaded(10)); // up all along: nothing to report

    outage.failed(1000);
    outage.missTick();
    outage.failed(6000); // a retry within the same outage
    outage.missTick();
    outage.missTick();
    QCOMPARE(outage.missedNow(), 3);
    QCOMPARE(outage.loaded(21000), std::optional<qint64>(20000));
    QVERIFY(!outage.down());
    QCOMPARE(outage.summaryText(30000),
             QStringLiteral("3 missed while the page was down (1 outage, 20 s)"));

    // Down again at the end of the run: counted up to then.
    outage.failed(100000);
    QCOMPARE(outage.missedNow(), 0);
    outage.missTick();
    QCOMPARE(outage.summaryText(165000),
             QStringLiteral("4 missed while the page was down (2 outages, 1 min 25 s)"));
}

void TestCameraRules::aClosedPortThatOpensIsBack_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("openAtFirst");
    QTest::addColumn<bool>("back");
    QTest::newRow("closed, then open") << "http" << false << true;
    QTest::newRow("https, closed, then open") << "https" << false << true;
    // A camera that answers with an error: reaching it is not the trouble.
    QTest::newRow("open throughout") << "http" << true << false;
    QTest::newRow("not a web address") << "ftp" << false << false;
}

void TestCameraRules::aClosedPortThatOpensIsBack()
{
    QFETCH(QString, scheme);
    QFETCH(bool, openAtFirst);
    QFETCH(bool, back);
    QTcpServer camera;
    QVERIFY(camera.listen(QHostAddress::LocalHost));
    const quint16 port = camera.serverPort();
    if (!openAtFirst)
        camera.close();
    ReturnWatch watch(nullptr, 50);
    QSignalSpy cameBack(&watch, &ReturnWatch::cameBack);
    watch.watch(QUrl(QStringLiteral("%1://127.0.0.1:%2/live").arg(scheme).arg(port)));
    QCOMPARE(watch.watching(), scheme != u"ftp");
    QTest::qWait(300); // a few knocks at the port as it is
    QCOMPARE(cameBack.count(), 0);
    if (!openAtFirst)
        QVERIFY(camera.listen(QHostAddress::LocalHost, port));
    if (back) {
        QVERIFY(cameBack.wait(5000));
        QVERIFY(!watch.watching()); // once: the load that follows says the rest
    } else {
        QVERIFY(!cameBack.wait(500));
    }
}

void TestCameraRules::theOldPageIsNoPicture_data()
{
    QTest::addColumn<int>("changedBlocks"); // of 100 (80 x 80 pixels)
    QTest::addColumn<qint64>("afterMs");    // since the page came back
    QTest::addColumn<bool>("old");
    QTest::newRow("the same") << 0 << qint64(100) << true;
    QTest::newRow("a caret blinked") << 2 << qint64(100) << true;
    QTest::newRow("another page") << 3 << qint64(100) << false;
    QTest::newRow("the same, but late") << 0 << PageOutage::kSettleMs + 1 << false;
}

void TestCameraRules::theOldPageIsNoPicture()
{
    QFETCH(int, changedBlocks);
    QFETCH(qint64, afterMs);
    QFETCH(bool, old);
    QImage down(80, 80, QImage::Format_RGB32);
    down.fill(Qt::white);
    QImage now = down;
    for (int i = 0; i < changedBlocks; ++i)
        now.setPixel(i * 8, 0, qRgb(0, 0, 0));

    PageOutage outage;
    outage.failed(0);
    outage.setDownPicture(down);
    QVERIFY(!outage.settling()); // still down: nothing is taken anyway
    outage.loaded(5000);
    QVERIFY(outage.settling());
    QCOMPARE(outage.showsDownPicture(now, 5000 + afterMs), old);
    // Once a picture passed, the check is over, whatever follows.
    if (!old) {
        QVERIFY(!outage.settling());
        QVERIFY(!outage.showsDownPicture(down, 5000 + afterMs));
    }
}

void TestCameraRules::profileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << "default" << true;
    QTest::newRow("letters, digits, signs") << "Gate_2.cam-1" << true;
    QTest::newRow("64 characters") << QString(64, u'a') << true;
    QTest::newRow("65 characters") << QString(65, u'a') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a folder up") << ".." << false;
    QTest::newRow("an option") << "-gate" << false;
    QTest::newRow("a path") << "a/b" << false;
    QTest::newRow("not ASCII") << QStringLiteral("t\u00f6r") << false;
}

void TestCameraRules::profileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(profileNameProblem(name).isEmpty(), valid);
    if (valid)
        QVERIFY(profileFolder(name).endsWith(QStringLiteral("/data/framelog/profiles/") + name));
}

void TestCameraRules::aProfileHasOneProcess()
{
    const QString folder = dir.filePath(QStringLiteral("data/framelog/profiles/gate"));
    ProfileLock first;
    first.lock(QStringLiteral("gate"), folder);
    QVERIFY(first.locked());
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    // Another holder (here another open file of this same process) is
    // refused with the holder's name and process.
    ProfileLock second;
    const QString refusal = errorOf([&] { second.lock(QStringLiteral("gate"), folder); });
    QVERIFY2(refusal.startsWith(QStringLiteral("profile \"gate\" is in use by %1 (process %2)")
                                    .arg(QCoreApplication::applicationName())
                                    .arg(getpid())),
             qPrintable(refusal));
    QVERIFY(!second.locked());
    first.unlock();
    second.lock(QStringLiteral("gate"), folder);
    QVERIFY(second.locked());
    // A folder that cannot be made is said so.
    writeFile(dir.filePath(QStringLiteral("plain")), "x", kOwn);
    ProfileLock third;
    QVERIFY(errorOf([&] {
                third.lock(QStringLiteral("x"), dir.filePath(QStringLiteral("plain/x")));
            }).startsWith(QStringLiteral("cannot make the folder of profile \"x\"")));
}

void TestCameraRules::certificatesAreRemembered()
{
    CertificateExceptions store;
    QCOMPARE(store.path(), dir.filePath(QStringLiteral("config/framelog/trusted-certificates")));
    QByteArray other = kSha;
    other[31] = 0;
    QVERIFY(!store.contains(QStringLiteral("cam.example"), kSha));
    store.add(QStringLiteral("Cam.Example"), kSha);
    store.add(QStringLiteral("cam.example"), kSha); // once only
    store.add(QStringLiteral("cam.example:8443"), other);

    // Read anew, as the next start does.
    CertificateExceptions next;
    QVERIFY(next.contains(QStringLiteral("cam.example"), kSha));
    QVERIFY(!next.contains(QStringLiteral("cam.example"), other)); // changed: ask again
    QVERIFY(!next.contains(QStringLiteral("other.example"), kSha));
    QVERIFY(next.contains(QStringLiteral("cam.example:8443"), other));
    QVERIFY(!next.contains(QStringLiteral("cam.example"), QByteArray()));
    QFile file(store.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.count(kShaText.toLatin1()), 1);

    // A line a user broke is passed over; the others still count.
    writeFile(store.path(), "garbage\ncam.example nonsense\n" + text, kOwn);
    QVERIFY(CertificateExceptions().contains(QStringLiteral("cam.example"), kSha));
    // A store that cannot be written says where.
    CertificateExceptions blocked(dir.filePath(QStringLiteral("plain/store")));
    QVERIFY(errorOf([&] {
                blocked.add(QStringLiteral("x"), kSha);
            }).startsWith(QStringLiteral("Cannot remember the certificate in ")));
}

void TestCameraRules::passwordFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode"); // octal; -1: no file at all
    QTest::addColumn<bool>("inCredentials");
    QTest::addColumn<QString>("password"); // or the error's end
    QTest::addColumn<bool>("refused");
    QTest::newRow("the user's alone")
        << QByteArray("s3cret\n") << 0600 << false << "s3cret" << false;
    QTest::newRow("read-only, no newline")
        << QByteArray("s3cret") << 0400 << false << "s3cret" << false;
    QTest::newRow("first line only, CRLF")
        << QByteArray("p w\r\nmore\n") << 0600 << false << "p w" << false;
    QTest::newRow("systemd credential") << QByteArray("cred") << 0400 << true << "cred" << false;
    QTest::newRow("group may read") << QByteArray("leaked") << 0640 << false
                                    << "group or others may read it (mode 0640)" << true;
    QTest::newRow("others may read") << QByteArray("leaked") << 0604 << false
                                     << "group or others may read it (mode 0604)" << true;
    QTest::newRow("missing") << QByteArray() << -1 << false << "No such file or directory" << true;
}

void TestCameraRules::passwordFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(bool, inCredentials);
    QFETCH(QString, password);
    QFETCH(bool, refused);
    QTemporaryDir credentials;
    QTemporaryDir work;
    const QString folder = inCredentials ? credentials.path() : work.path();
    const QString path = QDir(folder).filePath(QStringLiteral("camera-password"));
    if (mode >= 0) {
        writeFile(path, content, kOwn);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
    // A credential is found by its name; a file elsewhere by its path.
    const QString given = inCredentials ? QStringLiteral("camera-password") : path;
    QString read;
    const QString error = errorOf([&] { read = readPasswordFile(given, credentials.path()); });
    if (refused) {
        QVERIFY2(error.startsWith(QStringLiteral("password-file: ") + path + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY2(error.contains(password), qPrintable(error));
        QVERIFY(!error.contains(QString::fromUtf8(content)) || content.isEmpty());
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(read, password);
    }
}

void TestCameraRules::cameraKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: reads, and writes back the same
    QTest::newRow("profile") << "profile"
                             << "gate"
                             << "";
    QTest::newRow("profile none") << "profile"
                                  << "None"
                                  << "";
    QTest::newRow("profile, a path") << "profile"
                                     << "../x"
                                     << "profile: \"../x\" is not a profile name";
    QTest::newRow("user") << "user"
                          << " cam "
                          << "";
    QTest::newRow("password-file") << "password-file"
                                   << "/etc/cam/pw"
                                   << "";
    QTest::newRow("two fingerprints")
        << "trust-certificate" << kShaText.toLower() + ", " + QString(kShaText).remove(':') << "";
    QTest::newRow("a bad fingerprint") << "trust-certificate" << kShaText + ", AB:CD"
                                       << "trust-certificate: \"AB:CD\" is not a SHA-256";
    QTest::newRow("no fingerprint") << "trust-certificate"
                                    << " , "
                                    << "trust-certificate: no fingerprint given";
}

void TestCameraRules::cameraKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, error);
    Recipe recipe;
    const QString problem = errorOf([&] { setRecipeValue(recipe, key, text); });
    if (!error.isEmpty()) {
        QVERIFY2(problem.startsWith(error), qPrintable(problem));
        return;
    }
    QCOMPARE(problem, QString());
    QVERIFY(recipe != Recipe{});
    const QString path = dir.filePath(QStringLiteral("camera.ini"));
    writeRecipe(recipe, path);
    QCOMPARE(readRecipe(path), recipe);
    // Unset, the key is not written at all.
    QVERIFY(!recipeText(Recipe{}).contains(key.toLatin1()));
}

void TestCameraRules::credentialsInThePlan()
{
    const QString secret = writeFile(dir.filePath(QStringLiteral("pw")), "s3cret\n", kOwn);
    const QString open = writeFile(dir.filePath(QStringLiteral("open-pw")), "x\n",
                                   kOwn | QFile::ReadGroup | QFile::ReadOther);
    const QString url = QStringLiteral("http://cam:urlpass@cam.example/");

    const RecordPlan plan =
        planFor({"--url", url, "--user", "cam", "--password-file", secret, "--trust-certificate",
                 kShaText, "--trust-certificate", kShaText.toLower(), "--profile", "gate"});
    const RecordJob &job = plan.jobs.constFirst();
    QCOMPARE(job.password, QStringLiteral("s3cret"));
    QCOMPARE(job.recipe.trustCertificates, QStringList{kShaText}); // the same one, once
    QCOMPARE(job.recipe.profile, std::optional<QString>(QStringLiteral("gate")));
    QCOMPARE(planFor({"--profile", "gate", "--private"}).jobs[0].recipe.profile,
             std::optional<QString>(kNoProfile));
    // The printed recipe names the file, never a password.
    const QByteArray printed = recipeText(job.recipe);
    QVERIFY(printed.contains(secret.toUtf8()));
    QVERIFY(!printed.contains("s3cret"));
    QVERIFY(!printed.contains("urlpass"));
    QVERIFY(printed.contains("http://cam@cam.example/"));

    // A file others may read stops the run; printing the recipe does not
    // read it.
    QVERIFY(errorOf([&] {
                planFor({"--user", "cam", "--password-file", open});
            }).contains(QStringLiteral("group or others may read it")));
    QCOMPARE(planFor({"--user", "cam", "--password-file", open, "--print-recipe"}).jobs[0].password,
             QString());
    QCOMPARE(errorOf([&] {
                 planFor({"--password-file", secret});
             }),
             QStringLiteral("user and password-file go together"));
}

void TestCameraRules::sharedProfilesAgreeOnOffline_data()
{
    QTest::addColumn<QByteArray>("yard");
    QTest::addColumn<QByteArray>("gate");
    QTest::addColumn<QString>("error");
    QTest::newRow("one profile, both online")
        << QByteArray("profile=cams\n") << QByteArray("profile=cams\n") << "";
    QTest::newRow("one profile, both offline") << QByteArray("profile=cams\noffline=true\n")
                                               << QByteArray("profile=cams\noffline=true\n") << "";
    QTest::newRow("one profile, one offline")
        << QByteArray("profile=cams\n") << QByteArray("profile=cams\noffline=true\n")
        << "yard and gate share the profile \"cams\" but not offline";
    QTest::newRow("two profiles") << QByteArray("profile=yard\n")
                                  << QByteArray("profile=gate\noffline=true\n") << "";
    // Each "none" is a profile of its own.
    QTest::newRow("no profile") << QByteArray("profile=none\n") << QByteArray("offline=true\n")
                                << "";
}

void TestCameraRules::sharedProfilesAgreeOnOffline()
{
    QFETCH(QByteArray, yard);
    QFETCH(QByteArray, gate);
    QFETCH(QString, error);
    // Patterns of their own: two recipes writing one file are refused anyway.
    const QString yardFile =
        writeFile(dir.filePath(QStringLiteral("yard.ini")),
                  "url=http://yard.example/\npattern=yard%counter%.jpg\n" + yard, kOwn);
    const QString gateFile =
        writeFile(dir.filePath(QStringLiteral("gate.ini")),
                  "url=http://gate.example/\npattern=gate%counter%.jpg\n" + gate, kOwn);
    const QString problem = errorOf([&] { planFor({yardFile, gateFile}); });
    if (error.isEmpty())
        QCOMPARE(problem, QString());
    else
        QVERIFY2(problem.startsWith(error), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestCameraRules)
#include "test_camera_rules.moc"
