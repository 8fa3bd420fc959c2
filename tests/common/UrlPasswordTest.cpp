#include "common/UrlPassword.h"

#include <gtest/gtest.h>

// The text around the password is kept as written, so that a URL split for
// the window and joined again is the user's text, unchanged.
TEST(UrlPassword, HiddenAndJoinedAgainAsWritten)
{
    const struct
    {
        const char *Url, *Hidden, *Password;
    } cases[] = {
        {"postgresql://u:p%40ss@[::1]:5433/db?sslmode=require", "postgresql://u:***@[::1]:5433/db?sslmode=require",
         "p%40ss"},
        {"mqtt://u:pa/ss@wo@127.0.0.1:1883/x", "mqtt://u:***@127.0.0.1:1883/x", "pa/ss@wo"}, // not encoded
        {"mqtt://u:@h/x", "mqtt://u:***@h/x", ""},
        {"postgresql://u@h/db", "postgresql://u@h/db", nullptr},
        {"postgresql://h:5432/db?a=b@c", "postgresql://h:5432/db?a=b@c", nullptr},
        {"/var/lib/archive.sqlite", "/var/lib/archive.sqlite", nullptr},
        {"postgresql://u@h/db?sslkey=k&sslpassword=s3&x=1", "postgresql://u@h/db?sslkey=k&sslpassword=***&x=1",
         nullptr},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.Url);
        const TUrlPassword parts = TUrlPassword::Split(url);
        EXPECT_EQ(HideUrlPassword(url), QString::fromUtf8(c.Hidden)) << c.Url;
        EXPECT_EQ(parts.HasPassword, c.Password != nullptr) << c.Url;
        EXPECT_EQ(parts.Password, QString::fromUtf8(c.Password ? c.Password : "")) << c.Url;
        EXPECT_EQ(parts.Joined(), url) << c.Url;
    }
    EXPECT_EQ(TUrlPassword::Split(QStringLiteral("postgresql://u:p@h/db")).WithoutPassword(),
              QStringLiteral("postgresql://u@h/db"));
}
