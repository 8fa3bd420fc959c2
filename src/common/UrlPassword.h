#pragma once

// The password of a URL scheme://user:password@host..., taken from the text as
// written (percent-encoded, not decoded), so that it can be hidden from what is
// shown or edited apart and put back without changing the rest of the text.

#include <QString>

struct TUrlPassword
{
    QString Head;             // "postgresql://user", or "postgresql://" without a user part
    QString Password;         // as written
    bool HasPassword = false; // "user:" with an empty password has one
    bool HasUserInfo = false; // an '@' ends a user part
    QString Tail;             // what follows the '@' (or the "://"): "host:5432/db?..."

    // A text without "://" is all Head.
    static TUrlPassword Split(const QString &url);
    // The URL with this password (HasPassword) put back.
    QString Joined() const;
    // The URL without its password: "postgresql://user@host/db".
    QString WithoutPassword() const;
};

// "mqtt://user:***@host/prefix": for logs, errors and the window.
QString HideUrlPassword(const QString &url);
