#include "records/database_location.h"

#include <QStandardPaths>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace qm::records {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Undoes %XX escapes of UTF-8 bytes; none when an escape is cut short or not hexadecimal.
std::optional<QString> percentDecoded(const QString& text) {
  // Escapes are undone on the UTF-8 bytes, so a multi-byte character arrives as several escapes:
  // "%C3%A9" becomes é.
  const QByteArray in = text.toUtf8();
  QByteArray bytes;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      bytes += in[i];
      continue;
    }
    // The test on i + 2 makes sure two characters follow the '%' before either is read.
    const int high = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(in[i + 2]) : -1;
    if (low < 0) {
      return std::nullopt;
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return QString::fromUtf8(bytes);
}

std::optional<int> portNumber(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  // toInt alone would also accept a sign or surrounding blanks, so the text must also be all
  // digits, and "+5" is refused.
  const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
  return ok && digitsOnly && port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

// A value as libpq's key=value form needs it: quoted when it holds a blank, a quote or a backslash.
QString connectionValue(const QString& value) {
  // An empty value is quoted too, as '', so the key still has a value. For example, "my pw"
  // becomes 'my pw', and a'b becomes 'a\'b'.
  if (!value.isEmpty() && !value.contains(QRegularExpression(R"([\s'\\])"))) {
    return value;
  }
  QString quoted = value;
  quoted.replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
  return '\'' + quoted + '\'';
}

DatabaseLocationParse refused(const QString& why) { return {std::nullopt, why}; }

}  // namespace

DatabaseLocationParse parseDatabaseUrl(const QString& url) {
  if (url.startsWith(QStringLiteral("sqlite:"))) {
    DatabaseLocation location;
    // The 7 skips the "sqlite:" prefix, so "sqlite:/x.db" keeps "/x.db".
    location.sqliteFile = url.mid(7);
    if (location.sqliteFile.isEmpty()) {
      return refused(QStringLiteral("sqlite: needs the database file's name, as in sqlite:/home/me/records.sqlite"));
    }
    return {location, {}};
  }
  QString rest;
  for (const QLatin1String scheme : {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
    if (url.startsWith(scheme)) {
      rest = url.mid(scheme.size());
      break;
    }
  }
  // rest stays null only when neither scheme matched.
  if (rest.isNull()) {
    return refused(QStringLiteral("'%1' is no database URL: give postgresql://USER@HOST:PORT/DATABASE or sqlite:FILE").arg(url));
  }

  DatabaseLocation location;
  location.kind = DatabaseLocation::Kind::PostgreSQL;
  const auto decodedOrRefused = [&url](const QString& part, QString& into) {
    const std::optional<QString> decoded = percentDecoded(part);
    if (decoded) {
      into = *decoded;
    }
    return decoded.has_value();
  };
  const QString badEscape = QStringLiteral("'%1' has a % that is not followed by two hexadecimal digits").arg(url);

  QString query;
  if (const qsizetype mark = rest.indexOf('?'); mark >= 0) {
    query = rest.mid(mark + 1);
    rest.truncate(mark);
  }
  if (const qsizetype slash = rest.indexOf('/'); slash >= 0) {
    if (!decodedOrRefused(rest.mid(slash + 1), location.database)) {
      return refused(badEscape);
    }
    rest.truncate(slash);
  }
  // The last '@' is used, so everything before it, including any earlier '@', is taken as the user
  // and password.
  if (const qsizetype at = rest.lastIndexOf('@'); at >= 0) {
    const QString userPart = rest.left(at);
    const qsizetype colon = userPart.indexOf(':');
    // With no colon, left(-1) returns the whole part as the user and the password is left
    // untouched.
    if (!decodedOrRefused(userPart.left(colon), location.user) ||
        (colon >= 0 && !decodedOrRefused(userPart.mid(colon + 1), location.password))) {
      return refused(badEscape);
    }
    rest = rest.mid(at + 1);
  }
  if (rest.contains(',')) {
    return refused(QStringLiteral("'%1' names several hosts; give one").arg(url));
  }
  QString portText;
  if (rest.startsWith('[')) {
    const qsizetype close = rest.indexOf(']');
    // A ']' may be followed only by the end or by ':' and a port.
    if (close < 0 || (close + 1 < rest.size() && rest[close + 1] != ':')) {
      return refused(QStringLiteral("'%1': an IPv6 host is written [address] or [address]:port").arg(url));
    }
    location.host = rest.mid(1, close - 1);
    // close + 2 skips "]:"; with nothing after ']' the port text is empty.
    portText = rest.mid(close + 2);
  } else {
    const qsizetype colon = rest.indexOf(':');
    // With no colon, left(-1) takes the whole rest as the host.
    if (!decodedOrRefused(rest.left(colon), location.host)) {
      return refused(badEscape);
    }
    portText = colon >= 0 ? rest.mid(colon + 1) : QString();
  }

  QStringList options;
  const auto setPort = [&location](const QString& text) {
    const std::optional<int> port = portNumber(text);
    location.port = port.value_or(0);
    return port.has_value();
  };
  // An empty port text leaves the port as it was.
  if (!portText.isEmpty() && !setPort(portText)) {
    return refused(QStringLiteral("the port '%1' is not a number from 1 to 65535").arg(portText));
  }
  for (const QString& parameter : query.split('&', Qt::SkipEmptyParts)) {
    const qsizetype equals = parameter.indexOf('=');
    QString key;
    QString value;
    // An equals sign at position 0 or none at all is refused, so "=x" and "sslmode" both fail.
    if (equals <= 0 || !decodedOrRefused(parameter.left(equals), key) || !decodedOrRefused(parameter.mid(equals + 1), value)) {
      return refused(QStringLiteral("'%1' is not a parameter of the form key=value").arg(parameter));
    }
    // Parameters are applied after the URL's parts, so ?host= or ?dbname= replace what the URL
    // said.
    if (key == QLatin1String("host")) {
      location.host = value;
    } else if (key == QLatin1String("port")) {
      if (!setPort(value)) {
        return refused(QStringLiteral("the port '%1' is not a number from 1 to 65535").arg(value));
      }
    } else if (key == QLatin1String("user")) {
      location.user = value;
    } else if (key == QLatin1String("password")) {
      location.password = value;
    } else if (key == QLatin1String("dbname")) {
      location.database = value;
    } else if (value.contains(';')) {
      // Qt's driver separates its options by ';'.
      return refused(QStringLiteral("the value of %1 may not hold ';'").arg(key));
    } else {
      options << key + '=' + connectionValue(value);
    }
  }
  // Options keep their query order.
  location.options = options.join(';');
  return {location, {}};
}

DatabaseLocation defaultDatabaseLocation() {
  DatabaseLocation location;
  // Only the file is set here; the kind keeps the value DatabaseLocation gives it.
  location.sqliteFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/qm-interface/records.sqlite");
  return location;
}

QString describe(const DatabaseLocation& location) {
  if (location.kind == DatabaseLocation::Kind::SQLite) {
    return QStringLiteral("sqlite:") + location.sqliteFile;
  }
  // A host that starts with '/' is a directory path, so it cannot stand where the host goes. It
  // goes into ?host= instead, and the user follows it there. The password is never written into
  // the text.
  const bool socket = location.host.startsWith('/');
  QString text = QStringLiteral("postgresql://");
  if (!location.user.isEmpty() && !socket) {
    text += location.user + '@';
  }
  if (!socket) {
    // A host that contains ':' is an IPv6 address, so it is bracketed to keep it apart from the
    // port.
    text += location.host.contains(':') ? '[' + location.host + ']' : location.host;
    if (location.port != 0) {
      text += ':' + QString::number(location.port);
    }
  }
  text += '/' + location.database;
  if (socket) {
    text += QStringLiteral("?host=") + location.host;
    if (!location.user.isEmpty()) {
      text += QStringLiteral("&user=") + location.user;
    }
  }
  return text;
}

}  // namespace qm::records
