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
