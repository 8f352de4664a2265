// The reading table's storage: shown and stored rows, deletion, the change log, the packet-load
// swap, and texts cut to their field width.

#include "log/reading_table.h"

#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

using qm::log::ChangeLogEntry;
using qm::log::ReadingTable;
using qm::log::RowFields;
using qm::log::TextField;

// Registering these vector types lets QTest::addColumn and QFETCH carry them as data-driven test
// columns.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<ChangeLogEntry>)

namespace {

// Builds a row whose Time is a thousand times its number (row 3 gets 3000), with the given Value
// text and a fixed two-byte Unit text; every other text stays null.
RowFields rowNumbered(int no, std::string_view value = "1.23") {
  RowFields row;
  row.No = no;
  row.Time = 1000 * no;
  row.text(TextField::Value) = value;
  row.text(TextField::Unit) = "M\xA6\xB8";
  return row;
}

// Lists the No of each shown row in shown order; it dereferences No, so every shown row in these
// tests must carry one.
std::vector<int> shownNumbers(const ReadingTable& table) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < table.rowCount(); ++i) {
    numbers.push_back(*table.row(i).No);
  }
  return numbers;
}

}  // namespace

// Each slot builds its own ReadingTable, so no state passes from one test to the next.
class TestReadingTable : public QObject {
  Q_OBJECT
private slots:
  // Each change-log entry is {row's place in entering order, 0, kind}: 4 when the row is appended,
  // 2 when it is deleted.
  void deletingRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<std::vector<int>>("deleteAtShownIndex");
    QTest::addColumn<std::vector<int>>("shown");
    QTest::addColumn<std::vector<ChangeLogEntry>>("changeLog");

    QTest::newRow("nothing deleted") << 3 << std::vector<int>{} << std::vector<int>{1, 2, 3}
                                     << std::vector<ChangeLogEntry>{{1, 0, 4}, {2, 0, 4}, {3, 0, 4}};
    QTest::newRow("first row") << 3 << std::vector<int>{0} << std::vector<int>{2, 3}
                               << std::vector<ChangeLogEntry>{{1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {1, 0, 2}};
    QTest::newRow("first twice: rows 1 and 2") << 4 << std::vector<int>{0, 0} << std::vector<int>{3, 4}
                                               << std::vector<ChangeLogEntry>{
                                                      {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {1, 0, 2}, {2, 0, 2}};
    // Indexes count the rows still shown: of rows 1 to 5, index 3 deletes row 4 (logged {4,0,2}),
    // leaving 1,2,3,5, where index 1 is row 2 (logged {2,0,2}).
    QTest::newRow("later row, then an earlier one") << 5 << std::vector<int>{3, 1} << std::vector<int>{1, 3, 5}
                                                    << std::vector<ChangeLogEntry>{{1, 0, 4},
                                                                                   {2, 0, 4},
                                                                                   {3, 0, 4},
                                                                                   {4, 0, 4},
                                                                                   {5, 0, 4},
                                                                                   {4, 0, 2},
                                                                                   {2, 0, 2}};
    QTest::newRow("the last row") << 2 << std::vector<int>{1} << std::vector<int>{1}
                                  << std::vector<ChangeLogEntry>{{1, 0, 4}, {2, 0, 4}, {2, 0, 2}};
    // With two rows, index 2 is past the end: nothing is deleted and nothing is logged.
    QTest::newRow("out of range: nothing") << 2 << std::vector<int>{2} << std::vector<int>{1, 2}
                                           << std::vector<ChangeLogEntry>{{1, 0, 4}, {2, 0, 4}};
  }
  // Appends rows 1 to `rows`, then deletes each listed index in turn against the shown rows left
  // after the previous deletions.
  void deletingRows() {
    QFETCH(int, rows);
    QFETCH(std::vector<int>, deleteAtShownIndex);
    QFETCH(std::vector<int>, shown);
    QFETCH(std::vector<ChangeLogEntry>, changeLog);

    ReadingTable table;
    for (int no = 1; no <= rows; ++no) {
      table.appendAdded(rowNumbered(no));
    }
    for (const int index : deleteAtShownIndex) {
      table.deleteRow(static_cast<std::size_t>(index));
    }
    QCOMPARE(shownNumbers(table), shown);
    QCOMPARE(table.changeLog(), changeLog);
    // Deleted rows stay stored with their fields, marked added and deleted.
    QCOMPARE(table.storedRowCount(), std::size_t(rows));
    // Stored rows keep their entering order, so stored index i holds row i+1; a row missing from
    // `shown` must read state 6, a shown one state 4.
    for (std::size_t i = 0; i < table.storedRowCount(); ++i) {
      const qm::log::StoredRow row = table.storedRow(i);
      QCOMPARE(*row.fields.No, int(i) + 1);
      const bool deleted = std::find(shown.begin(), shown.end(), int(i) + 1) == shown.end();
      QCOMPARE(*row.state, deleted ? 6 : 4);
    }
  }

  // The probed numbers sit on either side of 65,536 and of 1,048,576 (sixteen times 65,536), plus
  // the first and the last row.
  void fieldsReadBackAcrossChunks() {
    ReadingTable table;
    // More than one storage chunk, and more than the sixteen chunks that share a block of memory.
    constexpr int kRows = 1'060'000;
    for (int no = 1; no <= kRows; ++no) {
      // Value texts repeat every 997 rows, so row 65,537 holds "732".
      table.appendAdded(rowNumbered(no, std::to_string(no % 997)));
    }
    RowFields sparse;  // every field null but one; an empty text is not a null text
    sparse.text(TextField::I_Range) = "";
    table.appendAdded(sparse);

    // The sparse row is the last appended, at index kRows.
    QCOMPARE(table.rowCount(), std::size_t(kRows + 1));
    // Every row, as the first ones were moved each time the table outgrew its room for them.
    for (int no = 1; no <= kRows; ++no) {
      QCOMPARE(*table.row(std::size_t(no - 1)).No, no);
    }
    for (const int no : {1, 65'536, 65'537, 1'048'576, 1'048'577, kRows}) {
      const RowFields row = table.row(std::size_t(no - 1));
      QCOMPARE(*row.No, no);
      QCOMPARE(*row.Time, 1000 * no);
      QCOMPARE(*row.text(TextField::Value), std::to_string(no % 997));
      QCOMPARE(*row.text(TextField::Unit), std::string_view("M\xA6\xB8"));
      QVERIFY(!row.text(TextField::V_Range));
    }
    // A null No, Time or Value tests false, while the empty I_Range text still holds a value; the
    // cursor ends on this last appended row.
    const RowFields last = table.row(kRows);
    QVERIFY(!last.No && !last.Time && !last.text(TextField::Value));
    QCOMPARE(*last.text(TextField::I_Range), std::string_view());
    QCOMPARE(table.currentRow(), std::optional<std::size_t>(kRows));
    // The plain adds are kept as one run, yet read out entry by entry.
    QCOMPARE(table.changeLog().size(), std::size_t(kRows + 1));
    QCOMPARE(table.changeLog().back(), (ChangeLogEntry{kRows + 1, 0, 4}));
  }

  // The limit is twenty bytes, and the two bytes A6 B8 are kept or dropped together.
  void textsAreCutToTwentyBytes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("twenty bytes stay") << QByteArray("12345678901234567890") << QByteArray("12345678901234567890");
    QTest::newRow("twenty-one are cut") << QByteArray("123456789012345678901") << QByteArray("12345678901234567890");
    QTest::newRow("ohm sign counts twice") << QByteArray("IR:5000V 1000G\xA6\xB8") << QByteArray("IR:5000V 1000G\xA6\xB8");
    // Cutting between A6 and B8 would leave half a character that no reader can show.
    QTest::newRow("no half ohm sign") << QByteArray("1234567890123456789\xA6\xB8") << QByteArray("1234567890123456789");
    // Here the pair ends exactly at byte 20, so it stays and only "xyz" is dropped.
    QTest::newRow("ohm sign ending at byte 20") << QByteArray("123456789012345678\xA6\xB8xyz")
                                               << QByteArray("123456789012345678\xA6\xB8");
  }
  // The text goes in as a string_view of the array's size and comes back as a QByteArray of the
  // stored size, so every byte is compared, not only those up to a zero.
  void textsAreCutToTwentyBytes() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, stored);
    ReadingTable table;
    RowFields row;
    row.text(TextField::V_Range) = std::string_view(text.constData(), std::size_t(text.size()));
    table.appendAdded(row);
    QCOMPARE(QByteArray(table.row(0).text(TextField::V_Range)->data(), qsizetype(table.row(0).text(TextField::V_Range)->size())),
             stored);
  }

  // A load's writers compare texts as a few words of their bytes: texts that share their first
  // and last bytes, or differ only in their size or in the bytes the words overlap on, stay apart.
  void writersTellLookalikeTextsApart() {
    // The pointer-and-length constructors keep the zero bytes inside the text, which a plain
    // literal would end at.
    const std::vector<std::string> texts{"",
                                         "a",
                                         "ab",
                                         "abb",
                                         "aab",
                                         std::string("a\0b", 3),
                                         std::string("a\0\0b", 4),
                                         "aaaa",
                                         "aaaaa",
                                         "aXaaa",
                                         "aaXaa",
                                         "aaXaaaa",
                                         "aaaXaaa",
                                         "aaaaaaa",
                                         "aaaaaaaa",
                                         "aaaaaaaaa",
                                         std::string(16, 'a'),
                                         std::string(17, 'a'),
                                         std::string(20, 'a'),
                                         "aaaaaaaaXaaaaaaaaa",
                                         "aaaaaaaaaXaaaaaaaaaa",
                                         "aaaaaaaaaaaXaaaaaaaa",
                                         "12345678901234567890",
                                         "12345678X01234567890"};
    // 24 texts written twice make 48 rows, yet the table must hold only 24 text ids, one per
    // distinct text.
    ReadingTable table;
    // Every text twice, the second round in reverse, so that the second meeting finds the first.
    std::vector<std::string> written(texts);
    written.insert(written.end(), texts.rbegin(), texts.rend());
    // reserveRows returns the index of the first reserved row, and each write addresses first + i.
    const std::size_t first = table.reserveRows(written.size());
    {
      // The braces end the writer before commitReservedRows runs, and the rows are read back only
      // after the commit.
      ReadingTable::RowWriter writer(table);
      for (std::size_t i = 0; i < written.size(); ++i) {
        RowFields row;
        row.text(TextField::Value) = written[i];
        writer.write(first + i, row, std::nullopt);
      }
    }
    table.commitReservedRows(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      QCOMPARE(*table.row(i).text(TextField::Value), std::string_view(written[i]));
    }
    QCOMPARE(table.textIdCount(), texts.size());
  }

  // The packet's rows carry no state, state 6 and state 4; only the state-6 row (No 8) is hidden,
  // so 7 and 9 are shown.
  void replaceWithTakesRowsStatesAndChangeLog() {
    ReadingTable table;
    table.appendAdded(rowNumbered(1));
    table.appendAdded(rowNumbered(2));

    ReadingTable packet;
    packet.appendStored(rowNumbered(7), std::nullopt);
    packet.appendStored(rowNumbered(8), 6);
    packet.appendStored(rowNumbered(9), 4);
    packet.appendChangeLogEntry({3, 0, 4});
    packet.appendChangeLogEntry({2, 0, 2});

    QSignalSpy aboutToReset(&table, &ReadingTable::aboutToReset);
    QSignalSpy reset(&table, &ReadingTable::reset);
    // The swap is announced by one aboutToReset and one reset, and afterwards the moved-from
    // packet holds no stored rows.
    table.replaceWith(std::move(packet));

    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(shownNumbers(table), (std::vector<int>{7, 9}));
    QCOMPARE(table.storedRowCount(), std::size_t(3));
    QVERIFY(!table.storedRow(0).state);
    QCOMPARE(table.changeLog(), (std::vector<ChangeLogEntry>{{3, 0, 4}, {2, 0, 2}}));
    QCOMPARE(table.currentRow(), std::optional<std::size_t>(0));
    QCOMPARE(packet.storedRowCount(), std::size_t(0));

    // A row added now is the fourth to enter the table.
    table.appendAdded(rowNumbered(10));
    QCOMPARE(table.changeLog().back(), (ChangeLogEntry{4, 0, 4}));
  }

  // After clear, numbering restarts: the next appended row is logged as 1 even though two rows had
  // entered before.
  void clearStartsAfresh() {
    ReadingTable table;
    table.appendAdded(rowNumbered(1));
    table.deleteRow(0);
    table.appendAdded(rowNumbered(2));
    table.clear();
    QCOMPARE(table.storedRowCount(), std::size_t(0));
    QVERIFY(!table.hasChangeLog());
    QVERIFY(!table.currentRow());
    table.appendAdded(rowNumbered(1));
    QCOMPARE(table.changeLog(), (std::vector<ChangeLogEntry>{{1, 0, 4}}));
  }

  // rowsAppended fires once per append call, so three rows appended from another table still give
  // a single signal.
  void notifications() {
    ReadingTable table;
    QSignalSpy appended(&table, &ReadingTable::rowsAppended);
    QSignalSpy deleted(&table, &ReadingTable::rowDeleted);
    table.appendAdded(rowNumbered(1));
    ReadingTable loaded;
    for (int no = 2; no <= 4; ++no) {
      loaded.appendAdded(rowNumbered(no));
    }
    table.appendAddedRows(loaded);
    table.deleteRow(1);

    QCOMPARE(appended.count(), 2);
    // For that second signal the arguments are 1 and 3, following the single row appended first.
    QCOMPARE(appended.at(1).at(0).value<std::size_t>(), std::size_t(1));
    QCOMPARE(appended.at(1).at(1).value<std::size_t>(), std::size_t(3));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(shownNumbers(table), (std::vector<int>{1, 3, 4}));
    // Deleting shown index 1 removes row 2; the cursor index stays 1, which is now row 3.
    QCOMPARE(table.currentRow(), std::optional<std::size_t>(1));  // the cursor stays in place
  }
};

// Runs the slots under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestReadingTable)
#include "tst_reading_table.moc"
