#pragma once

// A PostgreSQL server of the test run's own: initdb and pg_ctl of Debian's postgresql package
// (found under /usr/lib/postgresql/VERSION/bin, which is not on the PATH) make a cluster in a
// temporary folder and start it listening only on a Unix socket there; it is stopped and removed
// when the object goes. The server refuses to run as root, and CI runs as root: then the folder
// belongs to the server's own unprivileged user "postgres", and initdb and pg_ctl run as that user.

#include <QString>
#include <QTemporaryDir>

#include <memory>

class PostgresServer {
public:
  // Starts a server; none, with `error` saying why, when it cannot.
  static std::unique_ptr<PostgresServer> start(QString& error);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // The folder of the server's socket, and its superuser, who may connect without a password.
  QString socketFolder() const { return folder_.path(); }
  static QString superuser() { return QStringLiteral("qm"); }
  // libpq's socket URI of a database of this server.
  QString url(const QString& database) const;
  // Makes an empty database; false with `error` when it cannot.
  bool createDatabase(const QString& name, QString& error) const;

private:
  PostgresServer(QString binFolder, bool asServerUser);
  bool run(const QString& program, const QStringList& arguments, QString& error) const;

  QTemporaryDir folder_;
  QString binFolder_;
  bool asServerUser_;
  bool started_ = false;
};

// Under CI a test that cannot have its server fails; elsewhere it is skipped with the reason.
#define QM_REQUIRE_POSTGRES(server)                                                  \
  do {                                                                               \
    QString whyNot_;                                                                 \
    (server) = PostgresServer::start(whyNot_);                                       \
    if (!(server)) {                                                                 \
      if (qEnvironmentVariableIsSet("CI")) {                                         \
        QFAIL(qPrintable("no PostgreSQL server could be started: " + whyNot_));     \
      }                                                                              \
      QSKIP(qPrintable("no PostgreSQL server could be started: " + whyNot_));       \
    }                                                                                \
  } while (false)
