#pragma once

// Where the archive lives: an SQLite file (a path) or a PostgreSQL database
// (a URL postgresql://user[:password]@host[:port]/database[?key=value&...]).
// The query gives libpq's connection parameters (sslmode, sslrootcert, ...)
// and the statement time-out; a key that is neither is refused.

#include <QList>
#include <QPair>
#include <QString>

class TArchiveTarget
{
public:
    enum class TKind { None, SQLite, PostgreSQL };

    static constexpr int kDefaultStatementTimeoutMs = 30000;

    // An empty text is None; a text starting "postgresql://" (or
    // "postgres://") is a server and must parse; anything else is a path.
    static TArchiveTarget Parse(const QString &text);
    static TArchiveTarget File(const QString &path);

    TKind Kind() const { return kind_; }
    bool IsValid() const { return kind_ != TKind::None && error_.isEmpty(); }
    // Why the text names no target ("" when it does).
    QString Error() const { return error_; }

    QString Path() const { return path_; }
    QString Host() const { return host_; }
    int Port() const { return port_; }
    QString User() const { return user_; }
    QString Password() const { return password_; }
    QString Database() const { return database_; }
    // libpq's parameters from the query, in their order.
    const QList<QPair<QString, QString>> &Parameters() const { return parameters_; }
    // Longest a statement may run on the server (statement_timeout).
    int StatementTimeoutMs() const { return statementTimeoutMs_; }

    // For logs and the window: the path, or the URL with the password (and
    // the key's passphrase) hidden.
    QString Display() const;

    bool operator==(const TArchiveTarget &) const = default;

private:
    TKind kind_ = TKind::None;
    QString error_;
    QString path_;
    QString host_;
    int port_ = 5432;
    QString user_;
    QString password_;
    QString database_;
    QList<QPair<QString, QString>> parameters_;
    int statementTimeoutMs_ = kDefaultStatementTimeoutMs;
};
