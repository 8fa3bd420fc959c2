#pragma once

// Where the archive lives: an SQLite file (a path) or a PostgreSQL database
// (a URL postgresql://user[:password]@host[:port]/database).

#include <QString>

class TArchiveTarget
{
public:
    enum class TKind { None, SQLite, PostgreSQL };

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

    // For logs and the window: the path, or the URL with the password hidden.
    QString Display() const;

private:
    TKind kind_ = TKind::None;
    QString error_;
    QString path_;
    QString host_;
    int port_ = 5432;
    QString user_;
    QString password_;
    QString database_;
};
