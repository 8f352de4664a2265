/*
 * Starts a private PostgreSQL cluster for tests and stops it again. start finds the binaries,
 * checks the temporary folder, hands it to the server user when running as root, then runs initdb
 * and pg_ctl start through run. Only after both succeed is started_ set, so the destructor stops
 * only a server that came up. run and createDatabase launch child processes and turn a timeout,
 * crash or nonzero exit into an error text that includes the program's merged output.
 */
#include "postgres_server.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr char kServerUser[] = "postgres";

// The folder of initdb and pg_ctl: the newest version Debian installed, else wherever the PATH has them.
QString serverBinFolder() {
  QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCollator numeric;
  numeric.setNumericMode(true);
  // Numeric collation sorts version folders newest first, so "16" comes before "9", where a plain
  // text sort would put "9" first.
  std::sort(versions.begin(), versions.end(), [&numeric](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
  for (const QString& version : versions) {
    const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
    // A version folder is used only if both programs are executable there; otherwise the next
    // older one is tried.
    if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() && QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable()) {
      return bin;
    }
  }
  // pg_ctl is assumed to live in the same folder as the initdb found on the PATH.
  const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
  return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

}  // namespace

PostgresServer::PostgresServer(QString binFolder, bool asServerUser)
    : binFolder_(std::move(binFolder)), asServerUser_(asServerUser) {}

std::unique_ptr<PostgresServer> PostgresServer::start(QString& error) {
  const QString bin = serverBinFolder();
  if (bin.isEmpty()) {
    error = QStringLiteral("initdb and pg_ctl are not installed (Debian's package postgresql; scripts/install-deps installs it)");
    return nullptr;
  }
  // An effective uid of 0 means root; run then starts every program through runuser as the server
  // user.
  const bool asServerUser = ::geteuid() == 0;
  std::unique_ptr<PostgresServer> server(new PostgresServer(bin, asServerUser));
  if (!server->folder_.isValid()) {
    error = QStringLiteral("no temporary folder: ") + server->folder_.errorString();
    return nullptr;
  }
  if (asServerUser) {
    const passwd* const user = ::getpwnam(kServerUser);
    if (user == nullptr) {
      error = QStringLiteral("the server's user '%1' does not exist").arg(kServerUser);
      return nullptr;
    }
    // Only the top folder is given to the server user, so that initdb can create the data folder
    // and socket inside it.
    if (::chown(QFile::encodeName(server->folder_.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
      error = QStringLiteral("the folder cannot be given to '%1'").arg(kServerUser);
      return nullptr;
    }
  }
  const QString data = server->folder_.filePath(QStringLiteral("data"));
  // Durability is not what these tests measure: no syncs make the cluster in a second.
  if (!server->run(QStringLiteral("initdb"),
                   {QStringLiteral("-D"), data, QStringLiteral("-U"), superuser(), QStringLiteral("-A"), QStringLiteral("trust"),
                    QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                   error)) {
    return nullptr;
  }
  // -k puts the Unix socket in the temporary folder, and the empty listen_addresses turns off TCP
  // listening.
  const QString serverOptions =
      QStringLiteral("-k %1 -c listen_addresses= -c fsync=off -c max_connections=40").arg(server->folder_.path());
  if (!server->run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data, QStringLiteral("-l"), server->folder_.filePath(QStringLiteral("server.log")),
                    QStringLiteral("-o"), serverOptions, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                    QStringLiteral("start")},
                   error)) {
    return nullptr;
  }
  // Set only after pg_ctl start -w has reported success, so a half-made cluster is never stopped.
  server->started_ = true;
  return server;
}

PostgresServer::~PostgresServer() {
  if (started_) {
    QString ignored;
    // Immediate mode stops without waiting for open connections; any error is dropped because a
    // destructor cannot report it.
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("immediate"),
         QStringLiteral("-w"), QStringLiteral("stop")},
        ignored);
  }
}

bool PostgresServer::run(const QString& program, const QStringList& arguments, QString& error) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString path = binFolder_ + '/' + program;
  if (asServerUser_) {
    process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), kServerUser, QStringLiteral("--"), path} + arguments);
  } else {
    process.start(path, arguments);
  }
  // Merged channels let readAll return both stdout and stderr for the error text.
  if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    error = QStringLiteral("%1 failed: %2 %3").arg(program, process.errorString(), QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
  }
  return true;
}

QString PostgresServer::url(const QString& database) const {
  return QStringLiteral("postgresql:///%1?host=%2&user=%3").arg(database, folder_.path(), superuser());
}

bool PostgresServer::createDatabase(const QString& name, QString& error) const {
  QProcess psql;
  psql.setProcessChannelMode(QProcess::MergedChannels);
  psql.start(binFolder_ + QStringLiteral("/psql"),
             {QStringLiteral("-h"), folder_.path(), QStringLiteral("-U"), superuser(), QStringLiteral("-d"), QStringLiteral("postgres"),
              QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
              QStringLiteral("CREATE DATABASE \"%1\"").arg(name)});
  if (!psql.waitForFinished(60'000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
    error = QStringLiteral("CREATE DATABASE %1 failed: %2").arg(name, QString::fromLocal8Bit(psql.readAll()).trimmed());
    return false;
  }
  return true;
}
