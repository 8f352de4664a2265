// The insulation test report as a reader of its PDF sees it (pdftotext, pdfinfo): a page per chosen
// test run holding the company, the run's date, its own test record with the instrument, the
// indices worked out by hand below, the verdict and its reasons, the lines to sign with the
// operator's name, and the page's number; and a calibration already due in red.

#include "analysis/table_script.h"
#include "report_fixtures.h"
#include "reports/insulation_report.h"
#include "reports/report_export.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using qm::reports::InsulationReport;

namespace {

// A ten-minute test at 1000 V, a reading every 10 s from 10:00:00: 0.5 GΩ rising to exactly
// 1.000 GΩ at 30 s, 1.500 GΩ at 60 s and 4.500 GΩ at 600 s. So DAR = 1.5 / 1.0 = 1.50 and
// PI = 4.5 / 1.5 = 3.00; at 20 °C, R60 at 40 °C = 1.5 GΩ / 2^2 = 375.0 MΩ. Then, under the 500 V
// function, a test of 40 s, which never reaches R60.
QString twoRuns() {
  QStringList rows;
  int no = 1;
  for (int t = 0; t <= 600; t += 10) {
    // The three pieces meet at 30 s (0.5 + 30/60 = 1.0) and 60 s (1.0 + 30/60 = 1.5), and the last
    // climbs 540/180 = 3.0 more to reach 4.5 at 600 s, so R30, R60 and R600 land exactly on
    // readings.
    const double gigohms = t <= 30 ? 0.5 + t / 60.0 : t <= 60 ? 1.0 + (t - 30) / 60.0 : 1.5 + (t - 60) / 180.0;
    // Each row is number, clock time, value, unit prefix and function; the loop from 0 to 600 s in
    // steps of 10 gives 61 rows, numbered 1 to 61.
    rows << QStringLiteral("%1 %2 %3 G 1k").arg(no++).arg(QTime(10, 0).addSecs(t).toString("H:mm:ss")).arg(gigohms, 0, 'f', 3);
  }
  // Five readings from 10:20:00 under the 500 V function, numbered 62 to 66 and rising from 200 to
  // 240 MΩ, so this run lasts 40 s.
  for (int t = 0; t <= 40; t += 10) {
    rows << QStringLiteral("%1 %2 %3 M 500").arg(no++).arg(QTime(10, 20).addSecs(t).toString("H:mm:ss")).arg(200 + t);
  }
  // The rows go to table_script::fill as one string, separated by semicolons.
  return rows.join(u';');
}

QString run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  // Waits at most 60 s; only standard output is returned, so a tool that fails or is missing
  // yields an empty string rather than an error.
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The PDF's pages as lines of text, blanks squeezed.
QList<QStringList> pdfPages(const QString& path) {
  QList<QStringList> pages;
  // The trailing "-" sends the text to standard output; -layout keeps each label on the same line
  // as its value, which is why the expected lines below read like "Asset ID M-204 Operator J.
  // Rivera".
  for (const QString& page : run("pdftotext", {"-layout", path, "-"}).split(u'\f')) {
    QStringList lines;
    for (const QString& line : page.split(u'\n')) {
      if (!line.trimmed().isEmpty()) {
        lines << line.simplified();
      }
    }
    pages << lines;
  }
  // pdftotext ends every page with a form feed, so the split leaves one empty piece at the end.
  pages.removeLast();  // after the last form feed
  return pages;
}

}  // namespace

class TestInsulationReport : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // Skipping in initTestCase skips every test in the class, since each one reads the PDF back
    // with these tools.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty()) {
      QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    }
  }

  void pagePerRunWithRecordIndicesAndVerdict() {
    qm::log::ReadingTable table;
    table_script::fill(table, twoRuns());
    qm::analysis::RunFinder finder(".");
    finder.addRows(table);
    // The 1000 V rows and the 500 V rows must come out as two separate runs, numbered 1 and 2 on
    // the pages.
    QCOMPARE(finder.runs().size(), std::size_t{2});
    qm::analysis::TestRecord record;
    record.assetId = QStringLiteral("M-204");
    record.assetDescription = QStringLiteral("Pump motor");
    record.site = QStringLiteral("Plant 2");
    record.operatorName = QStringLiteral("J. Rivera");
    record.ambientCelsius = 20;
    record.humidityPercent = 55;
    record.insulationClass = QStringLiteral("F");
    record.notes = QStringLiteral("Cable disconnected at the terminal box");
    record.connection = QStringLiteral("U-PE");
    record.testVolts = 1000;
    record.windingCelsius = 35;
    // Model, serial number and calibration due date; 30 Sep 2024 falls after options.today, so
    // this date is not overdue.
    record.instrument = {QStringLiteral("QM840"), QStringLiteral("2301-0042"), QDate(2024, 9, 30)};
    record.date = QDate(2024, 5, 16);
    record.utcOffsetSeconds = 7200;
    qm::analysis::RunRecords records;
    records.set(0, record, 2);
    qm::analysis::TestRecord secondRecord;
    secondRecord.operatorName = QStringLiteral("A. Okafor");
    secondRecord.ambientCelsius = 20;
    // The second record gives only the operator and the ambient temperature, so its other fields
    // print as "-". Its verdict rests on the 40 s run, which has no R60.
    records.set(1, secondRecord, 2);
    qm::reports::InsulationReportOptions options;
    options.printDate = QStringLiteral("2024-05-17");
    options.timeFormat = reports_test::fixedTimeFormat();
    options.company = {QStringLiteral("Rivera Rewinds Ltd"), QStringLiteral("1 Mill Lane\nLeeds LS1 4AB"), QByteArray()};
    options.today = QDate(2024, 5, 17);
    // With an empty selection the report gets a page for both runs, as pageCount confirms; the
    // other tests pass {0} and get a single page.
    const InsulationReport report(qm::reports::reportedRuns(finder.runs(), records, {}), 2, options);
    QCOMPARE(report.pageCount(), std::size_t{2});

    QTemporaryDir dir;
    const QString path = dir.filePath("insulation.pdf");
    QVERIFY(qm::reports::savePdf(report, InsulationReport::title(), path).written());
    const QString info = run("pdfinfo", {path});
    // pdfinfo must report two pages and, as the document title, the string passed from
    // InsulationReport::title().
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Title:\\s+INSULATION TEST REPORT\n")), qPrintable(info));

    const QList<QStringList> pages = pdfPages(path);
    QCOMPARE(pages.size(), 2);
    const QStringList& first = pages[0];
    // Each expected line is compared with a whole squeezed line of the first page, in any order.
    // The date appears after "started" only for the run whose record has a date, and "Meter's PI"
    // is "-" because the table holds no PI from the meter.
    const QStringList expected = {
        "Rivera Rewinds Ltd Print Date: 2024-05-17",
        "1 Mill Lane",
        "Leeds LS1 4AB",
        "INSULATION TEST REPORT",
        "Run 1 of 2: No 1-61, IR:1000V 40G\u03A9, started 16 May 2024 10:00:00, 600.0 s",
        "Asset ID M-204 Operator J. Rivera",
        "Description Pump motor Ambient temperature 20 \u00B0C",
        "Site Plant 2 Winding temperature 35 \u00B0C",
        "Connection tested U-PE Humidity 55 % RH",
        "Test voltage 1000 V Instrument QM840, S/N 2301-0042",
        "Insulation class F Calibration due 30 Sep 2024",
        "Notes Cable disconnected at the terminal box",
        "R30 1.000 G\u03A9 PI (R600/R60) 3.00",
        "R60 1.500 G\u03A9 Meter's PI -",
        "R600 4.500 G\u03A9 R60 at 40 \u00B0C 375.0 M\u03A9 (from 20 \u00B0C)",
        "Verdict PASS",
        "PI is 3.00, at least the minimum of 2.0 for class F",
        "DAR (R60/R30) is 1.50, at least the guide value 1.25",
        "Tested by J. Rivera Date",
        "Checked by Date",
        "The Page 1 Of 2",
    };
    for (const QString& line : expected) {
      QVERIFY2(first.contains(line), qPrintable(line + "\n---\n" + first.join('\n')));
    }
    // The R15 value is matched loosely with \S+ because no reading falls at 15 s; the nearest are
    // at 10 s and 20 s. The line must still appear exactly once, next to DAR 1.50.
    QVERIFY2(first.filter(QRegularExpression("^R15 \\S+ M\u03A9 DAR \\(R60/R30\\) 1\\.50$")).size() == 1, qPrintable(first.join('\n')));

    const QStringList& second = pages[1];
    // This run covers rows 62 to 66 and has no record date, so its start time stands alone.
    for (const QString& line : {QStringLiteral("Run 2 of 2: No 62-66, IR:500V 20G\u03A9, started 10:20:00, 40.0 s"),
                                QStringLiteral("Asset ID - Operator A. Okafor"), QStringLiteral("Tested by A. Okafor Date"),
                                QStringLiteral("Verdict QUESTIONABLE"),
                                QStringLiteral("no reading at 60 s: the run ends at 40.0 s"),
                                QStringLiteral("R60 - Meter's PI -"), QStringLiteral("The Page 2 Of 2")}) {
      QVERIFY2(second.contains(line), qPrintable(line + "\n---\n" + second.join('\n')));
    }
  }

  // The company's logo heads the page, keeping its shape; a calibration due before the day of the
  // report is printed in red, one due that day or later in black.
  void logoAndOverdueCalibration() {
    qm::log::ReadingTable table;
    table_script::fill(table, twoRuns());
    qm::analysis::RunFinder finder(".");
    finder.addRows(table);
    qm::analysis::TestRecord record;
    record.instrument = {QStringLiteral("QM840"), QStringLiteral("2301-0042"), QDate(2024, 5, 16)};
    // The 200 × 50 logo has a 4:1 shape, so the placed picture must keep width = 4 × height.
    QImage logo(200, 50, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    // The calibration is due on 16 May. A report dated 17 May finds it overdue and prints it in
    // red, while one dated 16 May does not.
    for (const auto& [today, red] : {std::pair{QDate(2024, 5, 17), true}, std::pair{QDate(2024, 5, 16), false}}) {
      qm::reports::InsulationReportOptions options;
      options.timeFormat = reports_test::fixedTimeFormat();
      options.company.logo = png;
      options.today = today;
      // forEveryRun attaches the same record to each run, and {0} keeps only the first run's page.
      const InsulationReport report(qm::reports::reportedRuns(finder.runs(), qm::analysis::RunRecords::forEveryRun(record), {0}),
                                    2, options);
      const qm::reports::PageContent page = report.pageContent(0);
      QCOMPARE(page.pictures.size(), std::size_t{1});
      QCOMPARE(page.pictures[0].width, 4 * page.pictures[0].height);
      const auto due = std::find_if(page.texts.begin(), page.texts.end(), [](const qm::reports::PlacedText& text) {
        // The due date is found by its text in the system locale's short format, so the test holds
        // under any locale.
        return text.text == QLocale::system().toString(QDate(2024, 5, 16), QLocale::ShortFormat);
      });
      QVERIFY(due != page.texts.end());
      // The overdue colour is RGB 176, 0, 0; any other colour counts as not red.
      QCOMPARE(due->style->color == QColor(176, 0, 0), red);
    }
  }

  // Without a record: every field says so, and there is no verdict.
  void emptyRecordGivesNoVerdict() {
    qm::log::ReadingTable table;
    table_script::fill(table, twoRuns());
    qm::analysis::RunFinder finder(".");
    finder.addRows(table);
    qm::reports::InsulationReportOptions options;
    options.timeFormat = reports_test::fixedTimeFormat();
    // With no records at all, every record field prints "-" and the start time carries no date.
    // The readings would give a PI, but the verdict is withheld because the ambient temperature is
    // missing.
    const InsulationReport report(qm::reports::reportedRuns(finder.runs(), {}, {0}), 2, options);
    QTemporaryDir dir;
    const QString path = dir.filePath("insulation.pdf");
    QVERIFY(qm::reports::savePdf(report, InsulationReport::title(), path).written());
    const QStringList page = pdfPages(path).value(0);
    for (const QString& line : {QStringLiteral("Run 1 of 2: No 1-61, IR:1000V 40G\u03A9, started 10:00:00, 600.0 s"),
                                QStringLiteral("Asset ID - Operator -"), QStringLiteral("Test voltage - Instrument -"),
                                QStringLiteral("Insulation class - Calibration due -"), QStringLiteral("Verdict NO VERDICT"),
                                QStringLiteral("no verdict: the ambient temperature is not known"),
                                QStringLiteral("Tested by Date"), QStringLiteral("The Page 1 Of 1")}) {
      QVERIFY2(page.contains(line), qPrintable(line + "\n---\n" + page.join('\n')));
    }
  }
};

// QTEST_MAIN supplies main(). The .moc include is needed because this Q_OBJECT class is declared
// in a .cpp file.
QTEST_MAIN(TestInsulationReport)
#include "tst_insulation_report.moc"
