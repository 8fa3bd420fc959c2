// Broker addresses as the command line and the INI file give them.

#include "mqtt/MqttTarget.h"

#include <gtest/gtest.h>

TEST(MqttTarget, ParsesBrokerAddresses)
{
    const TMqttTarget plain = TMqttTarget::Parse(QStringLiteral(" mqtt://127.0.0.1/raruzor "));
    ASSERT_TRUE(plain.IsValid()) << plain.Error().toStdString();
    EXPECT_FALSE(plain.Tls());
    EXPECT_EQ(plain.Host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(plain.Port(), 1883);
    EXPECT_TRUE(plain.User().isEmpty());
    EXPECT_EQ(plain.Prefix(), QStringLiteral("raruzor"));
    EXPECT_EQ(plain.Display(), QStringLiteral("mqtt://127.0.0.1/raruzor"));

    // user and password percent-decoded; a prefix of several levels
    const TMqttTarget full =
        TMqttTarget::Parse(QStringLiteral("mqtts://mon%40itor:p%3As%2Fw%25d@broker.local:9883/site/one/"));
    ASSERT_TRUE(full.IsValid()) << full.Error().toStdString();
    EXPECT_TRUE(full.Tls());
    EXPECT_EQ(full.Host(), QStringLiteral("broker.local"));
    EXPECT_EQ(full.Port(), 9883);
    EXPECT_EQ(full.User(), QStringLiteral("mon@itor"));
    EXPECT_EQ(full.Password(), QStringLiteral("p:s/w%d"));
    EXPECT_EQ(full.Prefix(), QStringLiteral("site/one"));
    EXPECT_FALSE(full.Display().contains(QStringLiteral("p:s"))) << full.Display().toStdString();
    EXPECT_FALSE(full.Display().contains(QStringLiteral("p%3A"))) << full.Display().toStdString();
    EXPECT_EQ(TMqttTarget::Parse(QStringLiteral("MQTTS://[::1]/r")).Port(), 8883);
    EXPECT_EQ(TMqttTarget::Parse(QStringLiteral("mqtts://[::1]/r")).Display(), QStringLiteral("mqtts://[::1]/r"));

    // an empty text names no broker and is no error
    EXPECT_FALSE(TMqttTarget::Parse(QString()).IsValid());
    EXPECT_TRUE(TMqttTarget::Parse(QStringLiteral("  ")).Error().isEmpty());

    const struct
    {
        const char *Url;
        const char *Says;
    } bad[] = {
        {"tcp://127.0.0.1/raruzor", "mqtt://"},
        {"127.0.0.1:1883", "mqtt://"},
        {"mqtt:///raruzor", "узел"},
        {"mqtt://127.0.0.1", "префикс"},
        {"mqtt://127.0.0.1/", "префикс"},
        {"mqtt://127.0.0.1/a/+/b", "«+»"},
        {"mqtt://127.0.0.1/a/%23", "«#»"},
        {"mqtt://127.0.0.1/a#b", "«#»"},
        {"mqtt://127.0.0.1:99999/raruzor", "адрес"},
        {"mqtt://127.0.0.1:port/raruzor", "адрес"},
        {"mqtt://:pw@127.0.0.1/raruzor", "пароль"},
    };
    for (const auto &[url, says] : bad) {
        const TMqttTarget target = TMqttTarget::Parse(QString::fromUtf8(url));
        EXPECT_FALSE(target.IsValid()) << url;
        EXPECT_TRUE(target.Error().contains(QString::fromUtf8(says))) << url << ": " << target.Error().toStdString();
        EXPECT_TRUE(target.Error().contains(QStringLiteral("mqtt[s]://"))) << url;
    }
}

// A password never shows: not in the address for the logs, not in an error
// text; a user without a password in the URL takes it from the environment.
TEST(MqttTarget, KeepsThePasswordOutOfWhatItShows)
{
    qunsetenv(TMqttTarget::kPasswordVariable);
    EXPECT_EQ(TMqttTarget::Parse(QStringLiteral("mqtt://mon:s3cr3t@127.0.0.1/r")).Display(),
              QStringLiteral("mqtt://mon:***@127.0.0.1/r"));
    for (const char *url : {"mqtt://mon:s3cr3t@127.0.0.1:99999/r", "mqtt://mon:s3cr3t@127.0.0.1:port/r",
                            "mqtt://mon:s3cr3t@127.0.0.1:1883", "mqtt://mon:s3cr3t@[::1/r"}) {
        const TMqttTarget target = TMqttTarget::Parse(QString::fromUtf8(url));
        EXPECT_FALSE(target.IsValid()) << url;
        EXPECT_FALSE(target.Error().contains(QStringLiteral("s3cr3t"))) << target.Error().toStdString();
    }
    EXPECT_TRUE(TMqttTarget::Parse(QStringLiteral("mqtt://mon:s3cr3t@127.0.0.1:99999/r")).Error().contains(u"порт"));

    EXPECT_TRUE(TMqttTarget::Parse(QStringLiteral("mqtt://mon@127.0.0.1/r")).Password().isEmpty());
    qputenv(TMqttTarget::kPasswordVariable, "fr%m env");
    const TMqttTarget fromEnvironment = TMqttTarget::Parse(QStringLiteral("mqtt://mon@127.0.0.1/r"));
    EXPECT_EQ(fromEnvironment.Password(), QStringLiteral("fr%m env"));
    EXPECT_EQ(fromEnvironment.Display(), QStringLiteral("mqtt://mon:***@127.0.0.1/r"));
    EXPECT_EQ(TMqttTarget::Parse(QStringLiteral("mqtt://mon:url@127.0.0.1/r")).Password(), QStringLiteral("url"));
    EXPECT_TRUE(TMqttTarget::Parse(QStringLiteral("mqtt://127.0.0.1/r")).Password().isEmpty());
    qunsetenv(TMqttTarget::kPasswordVariable);
}

// What the poller checks before it connects: a CA file only with mqtts://,
// and credentials in clear text only to this computer without a warning.
// Nothing here connects.
TEST(MqttTarget, TellsCaFilesWithoutTlsAndCredentialsInClearText)
{
    const QString ca = QStringLiteral("/etc/ssl/ca.pem");
    EXPECT_FALSE(TMqttTarget::Parse(QStringLiteral("mqtt://127.0.0.1/r")).CaFileError(ca).isEmpty());
    EXPECT_FALSE(TMqttTarget::Parse(QString()).CaFileError(ca).isEmpty());
    EXPECT_TRUE(TMqttTarget::Parse(QStringLiteral("mqtts://127.0.0.1/r")).CaFileError(ca).isEmpty());
    EXPECT_TRUE(TMqttTarget::Parse(QStringLiteral("mqtt://127.0.0.1/r")).CaFileError(QString()).isEmpty());

    for (const char *url : {"mqtt://mon:pw@broker.local/r", "mqtt://mon@broker.local/r", "mqtt://mon:pw@10.1.2.3/r",
                            "mqtt://mon:pw@[fd00::1]/r", "mqtt://mon:pw@127.0.0.1.example/r"}) {
        const QString warning = TMqttTarget::Parse(QString::fromUtf8(url)).ClearTextWarning();
        EXPECT_TRUE(warning.contains(QStringLiteral("mqtts://"))) << url;
        EXPECT_FALSE(warning.contains(QStringLiteral(":pw@"))) << warning.toStdString();
    }
    for (const char *url : {"mqtt://mon:pw@127.0.0.1/r", "mqtt://mon:pw@127.4.5.6/r", "mqtt://mon:pw@[::1]/r",
                            "mqtt://mon:pw@LocalHost/r", "mqtts://mon:pw@broker.local/r", "mqtt://broker.local/r"})
        EXPECT_TRUE(TMqttTarget::Parse(QString::fromUtf8(url)).ClearTextWarning().isEmpty()) << url;
}
