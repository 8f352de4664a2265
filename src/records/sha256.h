#pragma once

// SHA-256 through OpenSSL, which uses the processor's SHA instructions: an asset's history checks
// every approved test's readings against its approval, megabytes at a time, and Qt's own digest
// is about ten times slower.

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

namespace qm::records {

// The digest of the parts one after the other.
QByteArray sha256(std::initializer_list<QByteArrayView> parts);

}  // namespace qm::records
