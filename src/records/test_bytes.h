#pragma once

// The canonical byte forms of a stored test: its readings as the database keeps them (one value
// per test), and its record; an approval's SHA-256 is taken over both, so any later change of a
// reading or a field shows. The forms never change once written (a new form gets a new magic).
//
// Readings: "QMR1", the count (uint32), then per reading a flag byte (1: it has a record number),
// the record number (int32, 0 without), the elapsed milliseconds (int64), the value's length
// (uint32) and bytes, the unit's length (uint32) and bytes. All integers big-endian.
//
// Record: "QMT1", then the fields in this order, each as its length (uint32, big-endian) and its
// UTF-8 bytes (function and mode: their code-page-936 bytes): uuid (lower case, no braces), asset,
// moment (ms since 1970 UTC), UTC offset (s), function, mode, R15, R30, R60, R600, DAR, PI,
// meter's PI, ambient °C, humidity %, winding °C, connection, test volts, R60 corrected,
// correction rule, verdict, reasons (their count, uint32, then each), verdict settings, operator, instrument serial,
// calibration due (YYYY-MM-DD), notes. Numbers in the shortest text that reads back exactly; an
// unknown number or date is empty.

#include "records/stored_test.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace qm::records {

QByteArray canonicalReadings(const std::vector<StoredReading>& readings);
// None when `bytes` is not that form (cut short, other magic, bytes left over).
std::optional<std::vector<StoredReading>> readingsFromCanonical(const QByteArray& bytes);

QByteArray canonicalRecord(const StoredTest& test);

// SHA-256 over the SHA-256 of the canonical readings followed by the canonical record. The
// readings' own digest lets a server hash them where they are, rather than send them.
QByteArray approvalDigest(const StoredTest& test);
// The same from the SHA-256 of the readings as the database holds them and the record of
// `record` (whose readings are not looked at).
QByteArray approvalDigest(QByteArrayView readingsDigest, const StoredTest& record);

}  // namespace qm::records
