// CRC-32 as zlib computes it, for runs that end at every place of its eight-byte steps and start
// at any alignment: a record's checksum must never depend on where its bytes lie.

#include "core/crc32.h"

#include <QtTest>

#include <string>

class TestCrc32 : public QObject {
  Q_OBJECT

private slots:
  void matchesZlib_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("expected");
    // zlib.crc32 of the first `length` bytes of 0, 1, 2, ... 255, 0, 1, ...
    const std::pair<int, quint32> cases[] = {{0, 0x0},         {1, 0xd202ef8d},  {7, 0xad5809f9},  {8, 0x88aa689f},
                                             {9, 0xbce14302},  {15, 0xa06c675e}, {16, 0xcecee288}, {17, 0x2c183a19},
                                             {63, 0xdbdea683}, {64, 0x100ece8c}, {65, 0x40c06fd8}, {511, 0x023e6488}};
    for (const auto& [length, expected] : cases) {
      QTest::addRow("%d bytes", length) << length << expected;
    }
  }
  void matchesZlib() {
    QFETCH(int, length);
    QFETCH(quint32, expected);
    std::string bytes(static_cast<std::size_t>(length) + 8, '\0');
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        bytes[offset + i] = static_cast<char>(i & 0xFF);
      }
      QCOMPARE(qm::crc32(std::string_view(bytes).substr(offset, static_cast<std::size_t>(length))), expected);
    }
    QCOMPARE(qm::crc32("123456789"), 0xCBF43926U);
  }
};

QTEST_GUILESS_MAIN(TestCrc32)
#include "tst_crc32.moc"
