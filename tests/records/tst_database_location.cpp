/*
 * Checks parseDatabaseUrl against tables of rows. PostgreSQL URLs in libpq's URI form must split
 * into the fields of DatabaseLocation, and a sqlite: URL must give the file path. A malformed URL
 * must give no location and an error that contains a given phrase. Each _data function feeds the
 * slot of the same name through QFETCH, so a row's values follow the column order that the slot
 * fetches. describe is checked to rebuild a URL with the password left out.
 */
#include "records/database_location.h"

#include <QtTest>

using qm::records::DatabaseLocation;
using qm::records::parseDatabaseUrl;

class TestDatabaseLocation : public QObject {
  Q_OBJECT

private slots:
  // libpq's URI taken apart into what Qt's driver takes: host (a socket folder when it starts
  // with '/'), port, user, password, database and the other parameters as options.
  void postgresUrls_data() {
    QTest::addColumn<QString>("url");
    // The port is compared as QString::number(port), so a URL that gives no port shows as "0", and
    // an absent text field shows as an empty string.
    QTest::addColumn<QStringList>("parts");  // host, port, user, password, database, options
    QTest::newRow("server") << "postgresql://ann@plant-db:5433/qm" << QStringList{"plant-db", "5433", "ann", "", "qm", ""};
    QTest::newRow("socket") << "postgresql:///qm?host=/run/postgresql" << QStringList{"/run/postgresql", "0", "", "", "qm", ""};
    QTest::newRow("socket with user") << "postgresql:///qm?host=/tmp/x&user=u" << QStringList{"/tmp/x", "0", "u", "", "qm", ""};
    QTest::newRow("short scheme, password") << "postgres://ann:s%40cr%3At@db/qm" << QStringList{"db", "0", "ann", "s@cr:t", "qm", ""};
    QTest::newRow("encoded socket host") << "postgresql://%2Fvar%2Frun%2Fpg/qm" << QStringList{"/var/run/pg", "0", "", "", "qm", ""};
    QTest::newRow("IPv6") << "postgresql://[::1]:5432/qm" << QStringList{"::1", "5432", "", "", "qm", ""};
    QTest::newRow("nothing given") << "postgresql://" << QStringList{"", "0", "", "", "", ""};
    // Query parameters win over the authority part: host h, port 1, user a and database d all give
    // way to k, 2, b and e.
    QTest::newRow("parameters override")
        << "postgresql://a@h:1/d?port=2&user=b&dbname=e&host=k" << QStringList{"k", "2", "b", "", "e", ""};
    // %20 is decoded before the value is joined with ';', and a value holding a space comes out
    // wrapped in single quotes.
    QTest::newRow("other parameters")
        << "postgresql://h/qm?sslmode=require&application_name=QM%20station%201"
        << QStringList{"h", "0", "", "", "qm", "sslmode=require;application_name='QM station 1'"};
    QTest::newRow("non-ASCII database") << "postgresql://h/Pr%C3%BCfst%C3%A4nde" << QStringList{"h", "0", "", "", "Prüfstände", ""};
  }
  void postgresUrls() {
    QFETCH(QString, url);
    QFETCH(QStringList, parts);
    const auto parsed = parseDatabaseUrl(url);
    // When a row fails, the parser's own error is printed, so the failure names its cause.
    QVERIFY2(parsed.location, qPrintable(parsed.error));
    const DatabaseLocation& location = *parsed.location;
    QCOMPARE(location.kind, DatabaseLocation::Kind::PostgreSQL);
    // The six fields are compared as one list, so a mismatch shows them all at once. The extra
    // parentheses stop the braced list's commas from splitting the macro's arguments.
    QCOMPARE((QStringList{location.host, QString::number(location.port), location.user, location.password, location.database,
                          location.options}),
             parts);
  }

  void sqliteUrl() {
    // The path after sqlite: is kept as given, leading slash included.
    const auto parsed = parseDatabaseUrl("sqlite:/data/records.sqlite");
    QVERIFY(parsed.location);
    QCOMPARE(parsed.location->kind, DatabaseLocation::Kind::SQLite);
    QCOMPARE(parsed.location->sqliteFile, QString("/data/records.sqlite"));
  }

  void badUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("why");
    QTest::newRow("other scheme") << "mysql://h/qm" << "is no database URL";
    QTest::newRow("a bare name") << "records" << "is no database URL";
    QTest::newRow("sqlite without file") << "sqlite:" << "needs the database file's name";
    // The port is checked in the authority and in the port= parameter alike. The next two rows
    // match only the start of the message, which quotes the value first.
    QTest::newRow("port not a number") << "postgresql://h:54x/qm" << "the port '54x' is not a number from 1 to 65535";
    QTest::newRow("port too large") << "postgresql://h:70000/qm" << "the port '70000'";
    QTest::newRow("port parameter") << "postgresql://h/qm?port=-1" << "the port '-1'";
    QTest::newRow("broken escape") << "postgresql://h/q%4" << "not followed by two hexadecimal digits";
    QTest::newRow("not hex") << "postgresql://u%zz@h/q" << "not followed by two hexadecimal digits";
    QTest::newRow("several hosts") << "postgresql://h1,h2/qm" << "names several hosts";
    QTest::newRow("unclosed IPv6") << "postgresql://[::1/qm" << "an IPv6 host is written";
    QTest::newRow("parameter without value") << "postgresql://h/qm?sslmode" << "'sslmode' is not a parameter of the form key=value";
    // %3B decodes to ';', so the check must run after decoding.
    QTest::newRow("semicolon in an option") << "postgresql://h/qm?options=a%3Bb" << "may not hold ';'";
  }
  void badUrls() {
    QFETCH(QString, url);
    QFETCH(QString, why);
    const auto parsed = parseDatabaseUrl(url);
    QVERIFY(!parsed.location);
    // Only a phrase is matched, so the wording around it may change without breaking these rows.
    QVERIFY2(parsed.error.contains(why), qPrintable(parsed.error));
  }

  // Messages name the database without its password.
  void describeLeavesThePasswordOut() {
    // A password given in the userinfo is dropped, while user, host and port stay.
    QCOMPARE(describe(*parseDatabaseUrl("postgresql://ann:secret@db:5433/qm").location), QString("postgresql://ann@db:5433/qm"));
    // A password given as a query parameter is dropped too, and the other parameters keep their
    // order.
    QCOMPARE(describe(*parseDatabaseUrl("postgresql:///qm?host=/run/pg&user=u&password=p").location),
             QString("postgresql:///qm?host=/run/pg&user=u"));
  }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestDatabaseLocation)
#include "tst_database_location.moc"
