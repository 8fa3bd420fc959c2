#include "support/WindowTestFixture.h"
#include "support/PumpEvents.h"
#include "catalogue/ConnectionList.h"
#include "catalogue/ProgramSettingsFile.h"
#include "common/Cp1251.h"
#include "common/ProgramLog.h"
#include "common/UserFolders.h"
#include "engine/Engine.h"
#include "engine/MeasurementRecord.h"
#include "engine/RecordSlots.h"
#include "protocol/SimProcess.h"
#include "support/LoopbackConnection.h"
#include "ui/ArchiveGroup.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/MeterMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::PumpUntil;

class ArchiveGroupTest : public testsupport::TWindowTest
{
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        QFile::remove(TArchiveSettings::DefaultFile());
    }
    void TearDown() override
    {
        QFile::remove(TArchiveSettings::DefaultFile());
        TWindowTest::TearDown();
    }

    static QString LogText()
    {
        QFile file(ProgramDataFolder() + TMonitorR5Logger::DefaultFileName());
        return file.open(QIODevice::ReadOnly) ? Cp1251::Decode(file.readAll()) : QString();
    }
};

class TestWindow : public TMainVondForm
{
public:
    using TMainForm::actRun;
    using TMainForm::lblLog;
    using TMainForm::pgctrlMain;
    using TMainForm::tbshtInterface;

    TDataStorageManager *Store() { return Commons()->Store(); }
    template <typename T>
    T *Find(const char *name)
    {
        return findChild<T *>(QLatin1String(name));
    }
    QString SummaryText() { return Find<QLabel>("lblArchiveSummary")->text(); }
};

// Types a value into an edit and leaves it with Return, as the operator does.
void Type(QWidget *edit, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->setText(text);
    else
        static_cast<QSpinBox *>(edit)->setValue(text.toInt());
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

TEST_F(ArchiveGroupTest, DefaultsSettingsFileSummaryTextAndAPasswordKeptOutOfTheLog)
{
    const QString url = QStringLiteral("postgresql://arch:secret@127.0.0.1:1/monitor");
    const QString shownUrl = QStringLiteral("postgresql://arch:***@127.0.0.1:1/monitor");
    {
        TestWindow window;
        window.Initialize();
        window.show();
        EXPECT_TRUE(window.Find<QCheckBox>("chkArchive")->isChecked());
        EXPECT_FALSE(window.Find<QCheckBox>("chkArchiveSpectra")->isChecked());
        EXPECT_EQ(window.Find<QSpinBox>("spnArchiveKeepDays")->value(), 31);
        auto *target = window.Find<QLineEdit>("edtArchiveTarget");
        EXPECT_TRUE(target->text().isEmpty());
        auto *targetLabel = window.Find<QLabel>("lblArchiveTarget");
        EXPECT_EQ(targetLabel->toolTip(),
                  QStringLiteral("Архив: ") + QDir::toNativeSeparators(TArchiveSettings::DefaultFile()));
        auto *openFolder = window.Find<QPushButton>("btnArchiveOpenFolder");
        EXPECT_TRUE(openFolder->isEnabled());
        // the writer opened the default file and told what it holds, through this thread
        ASSERT_TRUE(PumpUntil([&] { return window.SummaryText().endsWith(QStringLiteral("МБ, пусто")); }))
            << window.SummaryText().toStdString();
        EXPECT_TRUE(QFile::exists(TArchiveSettings::DefaultFile()));
        // the page holds the group whole at the window's least size
        window.resize(TMainForm::kMinWidth, TMainForm::kMinHeight);
        QApplication::processEvents();
        const QSize least = window.tbshtInterface->minimumSizeHint();
        EXPECT_LE(least.width(), window.tbshtInterface->width());
        EXPECT_LE(least.height(), window.tbshtInterface->height());
        if (const QString shots = qEnvironmentVariable("MONITOR_SCREENSHOT_DIR"); !shots.isEmpty())
            window.grab().save(QDir(shots).filePath(QStringLiteral("interface.png")));

        // a file picked with the program's dialog is the new target at once
        TFileDialogRequest asked;
        const QString picked = ProgramDocumentsFolder() + QStringLiteral("picked.sqlite");
        SetFileDialogHook([&](const TFileDialogRequest &request, QString &chosen) {
            asked = request;
            chosen = picked;
            return true;
        });
        QTest::mouseClick(window.Find<QPushButton>("btnArchiveFile"), Qt::LeftButton);
        SetFileDialogHook(nullptr);
        EXPECT_EQ(asked.NameFilters, QStringList{QStringLiteral("Архив (*.sqlite)")});
        EXPECT_EQ(target->text(), picked);
        EXPECT_EQ(targetLabel->toolTip(), QStringLiteral("Архив: ") + QDir::toNativeSeparators(picked));
        EXPECT_TRUE(PumpUntil([&] { return QFile::exists(picked); }));

        Type(target, url);
        EXPECT_EQ(targetLabel->toolTip(), QStringLiteral("Архив: ") + shownUrl);
        // the password typed with the address goes to its own field, masked
        auto *password = window.Find<QLineEdit>("edtArchivePassword");
        EXPECT_EQ(target->text(), QStringLiteral("postgresql://arch@127.0.0.1:1/monitor"));
        EXPECT_EQ(password->text(), QStringLiteral("secret"));
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(openFolder->isEnabled()) << "a server has no folder";
        Type(window.Find<QSpinBox>("spnArchiveKeepDays"), QStringLiteral("7"));
        window.Find<QCheckBox>("chkArchiveSpectra")->setChecked(true);
        // nothing listens there: the fault reaches the status line
        ASSERT_TRUE(PumpUntil([&] {
            return window.lblLog->toolTip().startsWith(QStringLiteral("Ошибка записи архива"));
        })) << window.lblLog->toolTip().toStdString();
        window.close();
    }
    TProgramIniFile ini;
    const QString section = QStringLiteral("Archive");
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Enabled"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Target"), {}), url) << "the user's setting, whole";
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("KeepDays"), {}), QStringLiteral("7"));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Spectra"), {}), QStringLiteral("1"));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка записи архива")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret"))) << log.toStdString();
    EXPECT_EQ(QFile::permissions(ini.FileName()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "the settings file holds the password: its user's alone";

    {
        TestWindow window;
        window.Initialize();
        window.show();
        TArchiveSettings expected;
        expected.Target = url;
        expected.KeepDays = 7;
        expected.Spectra = true;
        EXPECT_EQ(window.Find<TArchiveGroupBox>("gbArchive")->Settings(), expected);
        EXPECT_FALSE(window.Find<QLineEdit>("edtArchiveTarget")->text().contains(QStringLiteral("secret")));
        auto *password = window.Find<QLineEdit>("edtArchivePassword");
        EXPECT_EQ(password->text(), QStringLiteral("secret"));
        Type(password, QStringLiteral("n@w"));
        EXPECT_EQ(window.Find<TArchiveGroupBox>("gbArchive")->Settings().Target,
                  QStringLiteral("postgresql://arch:n%40w@127.0.0.1:1/monitor"));
        EXPECT_FALSE(window.Find<QPushButton>("btnArchiveOpenFolder")->isEnabled());
        window.Find<QCheckBox>("chkArchive")->setChecked(false);
        EXPECT_EQ(window.SummaryText(), QStringLiteral("не записывается"));
        window.close();
    }
    EXPECT_EQ(TProgramIniFile().ReadString(section, QStringLiteral("Enabled"), {}), QStringLiteral("0"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    Archive::TSummary summary;
    summary.SizeBytes = 0;
    EXPECT_EQ(ArchiveSummaryText(summary), QStringLiteral("0,0 МБ, пусто"));
    summary.SizeBytes = 12'939'428; // 12.34 MiB
    Archive::TMeterRow first, second;
    first.Cycles = 10;
    first.FirstMeterTime = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 30), Qt::UTC);
    first.LastMeterTime = QDateTime(QDate(2026, 12, 3), QTime(9, 0), Qt::UTC);
    second.Cycles = 5;
    second.FirstMeterTime = QDateTime(QDate(2026, 12, 2), QTime(0, 0), Qt::UTC);
    second.LastMeterTime = QDateTime(QDate(2026, 12, 8), QTime(5, 7, 59), Qt::UTC);
    summary.Meters = {first, second};
    EXPECT_EQ(ArchiveSummaryText(summary), QStringLiteral("12,3 МБ, с 01.12.2026 10:00 по 08.12.2026 05:07"));
}

// The window's runs go to the archive; a change made while polling waits for
// the run's end, then the new writer tells what the file holds.
TEST_F(ArchiveGroupTest, PollingWritesCyclesIntoTheArchiveFile)
{
    testsim::TSimProcess sim({"--fast-clock", "--clock-step", "3"});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("polled.sqlite"));
    ASSERT_TRUE(WriteSettingsPollingInto(sim.Port(), file));
    {
        TestWindow window;
        window.Initialize();
        window.show();
        ASSERT_TRUE(PumpUntil([&] { return window.SummaryText().endsWith(QStringLiteral("пусто")); }));
        window.actRun->trigger();
        ASSERT_TRUE(PumpUntil([&] { return window.actRun->data().toInt() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return window.Store()->Value(VDSlot::Urms) > 0.0f; }));
        Type(window.Find<QSpinBox>("spnArchiveKeepDays"), QStringLiteral("30"));
        QTest::qWait(1500); // the run's writer commits at least once a second
        EXPECT_TRUE(window.SummaryText().endsWith(QStringLiteral("пусто"))) << "the run keeps its writer";

        window.actRun->trigger();
        ASSERT_TRUE(PumpUntil([&] { return window.actRun->data().toInt() == 0; }, 120000));
        ASSERT_TRUE(PumpUntil([&] { return window.SummaryText().contains(QStringLiteral(" по ")); }))
            << window.SummaryText().toStdString();
        QApplication::processEvents(); // the layout makes room for the longer text
        auto *summary = window.Find<QLabel>("lblArchiveSummary");
        EXPECT_GE(summary->width(), summary->sizeHint().width()) << "the span is whole";
        if (const QString shots = qEnvironmentVariable("MONITOR_SCREENSHOT_DIR"); !shots.isEmpty())
            window.grab().save(QDir(shots).filePath(QStringLiteral("interface-archived.png")));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        window.close();
    }
    EXPECT_EQ(TProgramIniFile().ReadString(QStringLiteral("Archive"), QStringLiteral("KeepDays"), {}),
              QStringLiteral("30"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Архив: ") + file));
    qint64 cycles = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("archive-check"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("SELECT count(*) FROM cycles"), db);
        ASSERT_TRUE(query.next());
        cycles = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("archive-check"));
    EXPECT_GT(cycles, 0);
}
