/*
 * Lays out the insulation report's pages as positioned texts, lines and pictures, all placed in
 * millimetres from the paper's top-left corner. The constructor works out each run's indices once,
 * in the same order as the runs, so page i reads runs_[i] and indices_[i]. pageContent then
 * places, top to bottom, the heading, the run's line, its record, the curve, the indices, the
 * verdict with its reasons, the signature lines and the page footer. paintPage rebuilds that
 * content on every call and hands it, with the logo, to PagePainter. reportedRuns picks which
 * table runs become pages.
 */
#include "reports/insulation_report.h"

#include "core/ansi_text.h"
#include "reports/insulation_curve.h"
#include "reports/page_painter.h"

#include <QLocale>

#include <algorithm>

namespace qm::reports {
namespace {

// Blue for the title and for the page number and total in the footer.
const QColor kBlue(0, 0, 255);

// Every style made here has its fourth flag false; only kTitle sets it.
TextStyle arial(double points, bool bold = false, QColor colour = Qt::black) {
  return {QStringLiteral("Arial"), points, bold, false, colour};
}

// The band reports' title style.
const TextStyle kTitle{QStringLiteral("Arial"), 14, true, true, kBlue};
const TextStyle kDate = arial(7);
const TextStyle kHeading = arial(11, true);
const TextStyle kLabel = arial(9);
const TextStyle kValue = arial(9, true);
const TextStyle kOverdue = arial(9, true, QColor(176, 0, 0));
const TextStyle kCompany = arial(10, true);
const TextStyle kAddress = arial(8);
const TextStyle kPass = arial(16, true, QColor(0, 128, 0));
const TextStyle kFail = arial(16, true, QColor(176, 0, 0));
const TextStyle kQuestionable = arial(16, true, QColor(176, 112, 0));
const TextStyle kNoVerdict = arial(16, true, QColor(96, 96, 96));
const TextStyle kFooter = arial(10);
const TextStyle kPageNumber = arial(8, false, kBlue);
const TextStyle kPageTotal = arial(9, false, kBlue);

// Stands for an absent or blank value; needed because put drops empty texts.
const QString kNone = QStringLiteral("-");
constexpr double kLineStep = 5.0;  // mm between lines of a block

// Places text on the paper, in millimetres from its top-left corner; centred in `boxWidth` if given.
void put(PageContent& content, const QString& text, double left, double top, const TextStyle& style, double boxWidth = 0) {
  // An empty text adds no item at all.
  if (!text.isEmpty()) {
    content.texts.push_back({text, mm(left), mm(top), mm(boxWidth), &style});
  }
}

// Line points are in tenths of a millimetre, hence the factor 10: y 29 mm becomes 290; the stroke
// width stays in millimetres.
void rule(PageContent& content, double left, double right, double y, double widthMm = 0.2) {
  content.lines.push_back({QPolygonF{{left * 10, y * 10}, {right * 10, y * 10}}, widthMm, Qt::black, Qt::SolidLine});
}

// `text` cut to `width` millimetres, with an ellipsis where it was cut.
QString fitted(const TextStyle& style, const QString& text, double width) {
  // A text that fits comes back untouched; otherwise one character is chopped at a time until the
  // rest plus the ellipsis fits. When nothing fits, only the ellipsis is left.
  if (textWidth(style, text) <= mm(width)) {
    return text;
  }
  QString cut = text;
  while (!cut.isEmpty() && textWidth(style, cut + QStringLiteral("…")) > mm(width)) {
    cut.chop(1);
  }
  return cut + QStringLiteral("…");
}

// `text` in lines of at most `width` millimetres, broken between words where it can be.
QStringList wrapped(const TextStyle& style, const QString& text, double width) {
  QStringList lines;
  QString line;
  // simplified turns tabs and line breaks into single blanks, so words are rejoined with one blank
  // each.
  for (const QString& word : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // A word is only carried over when the line already holds one, so a single word wider than
    // `width` forms its own line and is then cut by fitted.
    if (!line.isEmpty() && textWidth(style, longer) > mm(width)) {
      lines << fitted(style, line, width);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) {
    lines << fitted(style, line, width);
  }
  return lines;
}

// Blank-only text counts as empty, but text that is kept is not trimmed.
QString orNone(const QString& text) { return text.trimmed().isEmpty() ? kNone : text; }
QString ohmsOrNone(const std::optional<double>& ohms) { return ohms ? analysis::ohmsText(*ohms) : kNone; }
QString ratioOrNone(const std::optional<double>& ratio) { return ratio ? QString::number(*ratio, 'f', 2) : kNone; }

// The unit follows the number after one blank, the number in the system locale.
QString measurement(const std::optional<double>& value, const QString& unit) {
  return value ? analysis::measurementText(*value, QLocale::system()) + QLatin1Char(' ') + unit : kNone;
}

// style stays kValue except where an entry sets it; only the calibration date does.
struct Entry {
  QString label;
  QString value;
  const TextStyle* style = &kValue;
};

// Two columns of label and value, from `top` down.
void putEntries(PageContent& content, const std::vector<Entry>& left, const std::vector<Entry>& right, double top) {
  // With these columns both value columns are cut to 58 mm: 108 - 48 - 2 on the left, 198 - 140 on
  // the right.
  constexpr double kLeftLabel = 12;
  constexpr double kLeftValue = 48;
  constexpr double kRightLabel = 108;
  constexpr double kRightValue = 140;
  // Row i sits at top + 5 i mm: six rows from 44 take 44 to 69.
  for (std::size_t i = 0; i < left.size(); ++i) {
    put(content, left[i].label, kLeftLabel, top + kLineStep * static_cast<double>(i), kLabel);
    put(content, fitted(*left[i].style, left[i].value, kRightLabel - kLeftValue - 2), kLeftValue,
        top + kLineStep * static_cast<double>(i), *left[i].style);
  }
  for (std::size_t i = 0; i < right.size(); ++i) {
    put(content, right[i].label, kRightLabel, top + kLineStep * static_cast<double>(i), kLabel);
    put(content, fitted(*right[i].style, right[i].value, 198 - kRightValue), kRightValue,
        top + kLineStep * static_cast<double>(i), *right[i].style);
  }
}

// Pass is green and Fail red; any other verdict falls out of the switch to amber, and no verdict
// is grey.
const TextStyle& verdictStyle(const std::optional<analysis::Verdict>& verdict) {
  if (!verdict) {
    return kNoVerdict;
  }
  switch (*verdict) {
    case analysis::Verdict::Pass: return kPass;
    case analysis::Verdict::Fail: return kFail;
    case analysis::Verdict::Questionable: break;
  }
  return kQuestionable;
}

}  // namespace

// Each kept run gets number index + 1, so chosen index 2 is shown as run 3. Runs come in the order
// of `chosen`, and an index listed twice gives two pages.
std::vector<ReportedRun> reportedRuns(const std::vector<analysis::TestRun>& runs, const analysis::RunRecords& records,
                                      const std::vector<std::size_t>& chosen) {
  std::vector<ReportedRun> reported;
  const auto add = [&](std::size_t index) {
    if (index < runs.size()) {
      reported.push_back({index + 1, runs[index], records.of(index)});
    }
  };
  // Only one of the two loops adds anything, since the second has nothing to go over when `chosen`
  // is empty.
  if (chosen.empty()) {
    for (std::size_t index = 0; index < runs.size(); ++index) {
      add(index);
    }
  }
  for (const std::size_t index : chosen) {
    add(index);
  }
  return reported;
}

// A logo whose bytes are no picture gives a null image, which placeHeading leaves out.
InsulationReport::InsulationReport(std::vector<ReportedRun> runs, std::size_t tableRunCount, InsulationReportOptions options)
    : runs_(std::move(runs)),
      tableRunCount_(tableRunCount),
      printDate_(options.printDate.isEmpty() ? todayInShortDateFormat() : std::move(options.printDate)),
      timeFormat_(options.timeFormat ? std::move(*options.timeFormat) : log::TimeOfDayFormat::systemLongTime()),
      settings_(options.settings),
      company_(std::move(options.company)),
      logo_(QImage::fromData(company_.logo)),
      today_(options.today.isValid() ? options.today : QDate::currentDate()) {
  // At least one run is required; pageCount is the number of runs.
  Q_ASSERT(!runs_.empty());
  indices_.reserve(runs_.size());
  for (const ReportedRun& reported : runs_) {
    indices_.push_back(analysis::analyseRun(reported.run, reported.record.ambientCelsius, reported.record.insulationClass, settings_));
  }
}

QString InsulationReport::title() { return QStringLiteral("INSULATION TEST REPORT"); }

// Each page is the same paper size, whatever the page.
QSizeF InsulationReport::pageSize(std::size_t) const {
  return {toMillimetres(PageSetup::kPaperWidth), toMillimetres(PageSetup::kPaperHeight)};
}

void InsulationReport::paintPage(QPainter& painter, std::size_t page, double pixelsPerMm) const {
  PagePainter(painter, pixelsPerMm).paint(pageContent(page), logo_);
}

void InsulationReport::placeHeading(PageContent& content) const {
  // The logo keeps its shape within 40 x 16 mm at the top left; the company's name and address
  // follow it.
  double textLeft = 10;
  if (!logo_.isNull()) {
    // The logo keeps its shape: 200 x 100 pixels gives scale min(0.2, 0.16) = 0.16, so 32 x 16 mm,
    // and the text starts at 10 + 32 + 4 = 46 mm.
    const double scale = std::min(40.0 / logo_.width(), 16.0 / logo_.height());
    const double width = logo_.width() * scale;
    content.pictures.push_back({mm(10), mm(5), mm(width), mm(logo_.height() * scale)});
    textLeft += width + 4;
  }
  // Name and address end at 160 mm, before "Print Date:" at 168.8 mm.
  put(content, fitted(kCompany, company_.name, 160 - textLeft), textLeft, 5, kCompany);
  const QStringList address = company_.address.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // At most three address lines, 3.5 mm apart from 9.5 mm; blank lines in the address are skipped.
  for (qsizetype i = 0; i < std::min<qsizetype>(address.size(), 3); ++i) {
    put(content, fitted(kAddress, address[i].trimmed(), 160 - textLeft), textLeft, 9.5 + 3.5 * static_cast<double>(i), kAddress);
  }
  put(content, QStringLiteral("Print Date:"), 168.8, 6, kDate);
  put(content, printDate_, 181.4, 6, kDate);
  // Centred in a 190 mm box from 10 mm, so over the same 10 to 200 mm as the rule beneath it.
  put(content, title(), 10, 22, kTitle, 190);
  rule(content, 10, 200, 29);
}

void InsulationReport::placeRecord(PageContent& content, const analysis::TestRecord& record) const {
  const analysis::Instrument& instrument = record.instrument;
  const QString volts = measurement(record.testVolts, QStringLiteral("V"));
  // An invalid date shows the dash rather than a date.
  const QString due = instrument.calibrationDue.isValid()
                          ? QLocale::system().toString(instrument.calibrationDue, QLocale::ShortFormat)
                          : kNone;
  put(content, QStringLiteral("Test record"), 10, 38, kHeading);
  putEntries(content,
             {{QStringLiteral("Asset ID"), orNone(record.assetId)},
              {QStringLiteral("Description"), orNone(record.assetDescription)},
              {QStringLiteral("Site"), orNone(record.site)},
              {QStringLiteral("Connection tested"), orNone(record.connection)},
              {QStringLiteral("Test voltage"), volts},
              {QStringLiteral("Insulation class"), orNone(record.insulationClass)}},
             {{QStringLiteral("Operator"), orNone(record.operatorName)},
              {QStringLiteral("Ambient temperature"), measurement(record.ambientCelsius, QStringLiteral("°C"))},
              {QStringLiteral("Winding temperature"), measurement(record.windingCelsius, QStringLiteral("°C"))},
              {QStringLiteral("Humidity"), measurement(record.humidityPercent, QStringLiteral("% RH"))},
              {QStringLiteral("Instrument"), orNone(instrument.name())},
              {QStringLiteral("Calibration due"), due, analysis::calibrationOverdue(instrument, today_) ? &kOverdue : &kValue}},
             44);
  put(content, QStringLiteral("Notes"), 12, 74, kLabel);
  // Two lines of notes at most; the rest is cut with an ellipsis.
  QStringList notes = wrapped(kValue, orNone(record.notes), 150);
  if (notes.size() > 2) {
    notes[1] = fitted(kValue, notes.mid(1).join(QLatin1Char(' ')) + QStringLiteral("…"), 150);
    notes.resize(2);
  }
  for (qsizetype i = 0; i < notes.size(); ++i) {
    put(content, notes[i], 48, 74 + kLineStep * static_cast<double>(i), kValue);
  }
}

PageContent InsulationReport::pageContent(std::size_t page) const {
  PageContent content;
  // at() throws for a page past the last run rather than reading out of range.
  const ReportedRun& reported = runs_.at(page);
  const analysis::TestRun& run = reported.run;
  const analysis::TestRecord& record = reported.record;
  const analysis::InsulationIndices& indices = indices_.at(page);

  placeHeading(content);
  // A missing first or last reading number shows as "?".
  const auto no = [](const std::optional<std::int32_t>& value) { return value ? QString::number(*value) : QStringLiteral("?"); };
  // elapsed is divided by 1000 and shown as seconds with one decimal: 61240 gives "61.2".
  put(content,
      QStringLiteral("Run %1 of %2:  No %3-%4,  %5,  started %6,  %7 s")
          .arg(reported.number)
          .arg(tableRunCount_)
          .arg(no(run.firstNo), no(run.lastNo), fromAnsi(run.function),
               analysis::runStartText(run, record, timeFormat_, QLocale::system()),
               QString::number(static_cast<double>(run.elapsed) / 1000.0, 'f', 1)),
      12, 31.5, kLabel);
  placeRecord(content, record);

  put(content, QStringLiteral("Resistance against time"), 10, 86, kHeading);
  // The curve fills 165 x 70 mm from (30, 93), between its heading at 86 mm and "Indices" at 180
  // mm.
  placeResistanceCurve(content, run, {mm(30), mm(93), mm(165), mm(70)});

  // The DAR label names whichever ratio the settings chose, since the value in indices.dar follows
  // the same setting.
  const QString darName = settings_.absorptionRatio == analysis::AnalysisSettings::AbsorptionRatio::Sixty15
                              ? QStringLiteral("DAR (R60/R15)")
                              : QStringLiteral("DAR (R60/R30)");
  // A PI that exists but is flagged not meaningful still shows its number, followed by the note.
  const QString pi = ratioOrNone(indices.pi) + (indices.pi && !indices.piMeaningful ? QStringLiteral(" (not meaningful)") : QString());
  // The 40 °C value names the ambient temperature it was corrected from.
  const QString corrected = indices.r60At40C ? analysis::ohmsText(*indices.r60At40C) + QStringLiteral(" (from ") +
                                                   measurement(record.ambientCelsius, QStringLiteral("°C")) + QLatin1Char(')')
                                             : kNone;
  put(content, QStringLiteral("Indices"), 10, 180, kHeading);
  putEntries(content,
             {{QStringLiteral("R15"), ohmsOrNone(indices.r15)},
              {QStringLiteral("R30"), ohmsOrNone(indices.r30)},
              {QStringLiteral("R60"), ohmsOrNone(indices.r60)},
              {QStringLiteral("R600"), ohmsOrNone(indices.r600)}},
             {{darName, ratioOrNone(indices.dar)},
              {QStringLiteral("PI (R600/R60)"), pi},
              {QStringLiteral("Meter's PI"), ratioOrNone(run.meterPolarisationIndex)},
              {QStringLiteral("R60 at 40 °C"), corrected}},
             186);

  put(content, QStringLiteral("Verdict"), 10, 208, kHeading);
  put(content, indices.verdict ? analysis::verdictText(*indices.verdict) : QStringLiteral("NO VERDICT"), 48, 206.5,
      verdictStyle(indices.verdict));
  // Reason lines are 4.5 mm apart and placed only while top is at most 240: 215, 219.5, 224,
  // 228.5, 233 and 237.5 mm, so six lines at most, ending above the signatures at 250 mm. Later
  // lines are dropped.
  double top = 215;
  for (const QString& reason : indices.reasons) {
    for (const QString& line : wrapped(kLabel, reason, 184)) {
      if (top <= 240) {
        put(content, line, 12, top, kLabel);
        top += 4.5;
      }
    }
  }

  struct Signature {
    QString caption;
    double top;
    QString name;
  };
  // "Tested by" carries the operator's name and "Checked by" is left blank; each gets a name rule
  // from 32 to 118 mm and a date rule from 134 to 198 mm, 4 mm below the caption.
  for (const Signature& line : {Signature{QStringLiteral("Tested by"), 250.0, record.operatorName},
                                Signature{QStringLiteral("Checked by"), 264.0, QString()}}) {
    put(content, line.caption, 12, line.top, kLabel);
    put(content, fitted(kValue, line.name, 84), 34, line.top, kValue);
    rule(content, 32, 118, line.top + 4, 0.15);
    put(content, QStringLiteral("Date"), 124, line.top, kLabel);
    rule(content, 134, 198, line.top + 4, 0.15);
  }

  put(content, QStringLiteral("The Page"), 18.5, 280.6, kFooter);
  // page counts from 0, so the first page reads "The Page 1 Of n".
  put(content, QString::number(page + 1), 34.3, 280.6, kPageNumber);
  put(content, QStringLiteral("Of"), 41.8, 280.6, kFooter);
  put(content, QString::number(runs_.size()), 47.0, 280.6, kPageTotal);
  return content;
}

}  // namespace qm::reports
