#pragma once

// Where the equipment records live: the embedded SQLite file by default, or a PostgreSQL server
// that several stations share. The server is named by libpq's connection URI, which Qt's driver
// does not take: it wants host, port, user, database and options one by one, so the URI is taken
// apart here.

#include <QString>

#include <optional>

namespace qm::records {

struct DatabaseLocation {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind = Kind::SQLite;
  QString sqliteFile;  // SQLite only
  // PostgreSQL only; empty texts and port 0 leave libpq's defaults. A host starting with '/' is
  // the folder of the server's Unix socket.
  QString host;
  int port = 0;
  QString user;
  QString password;
  QString database;
  QString options;  // further connection parameters, "key=value" separated by ';' as Qt's driver takes them
};

struct DatabaseLocationParse {
  std::optional<DatabaseLocation> location;
  QString error;  // why the text names no database, when location is empty
};

// `postgresql://[user[:password]@][host][:port][/database][?key=value&...]` (also `postgres://`,
// percent-encoded, host in [] for IPv6; the host, port, user, password and dbname parameters
// override the parts before them), or `sqlite:FILE` for an SQLite file.
DatabaseLocationParse parseDatabaseUrl(const QString& url);

// The file in the user's data folder: $XDG_DATA_HOME/qm-interface/records.sqlite.
DatabaseLocation defaultDatabaseLocation();

// For messages: the URL without its password.
QString describe(const DatabaseLocation& location);

}  // namespace qm::records
