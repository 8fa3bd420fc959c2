// The publisher against a real broker on loopback, started by each test
// through the test-broker script; a subscriber of our own reads back what
// arrived.

#include "archive/ArchiveColumns.h"
#include "engine/RecordSlots.h"
#include "mqtt/MqttMessages.h"
#include "mqtt/MqttPublisher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <arpa/inet.h>
#include <atomic>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A broker of the test's own, stopped at the end.
class TTestBroker
{
public:
    // `options`: USER:PASSWORD, --tls
    explicit TTestBroker(const QStringList &options = {}) : dir_(tmp_.filePath(QStringLiteral("broker")))
    {
        if (Run(QStringList{QStringLiteral("start"), dir_} + options)) {
            QFile file(dir_ + QStringLiteral("/port"));
            if (file.open(QIODevice::ReadOnly))
                port_ = file.readAll().trimmed().toInt();
        }
    }
    ~TTestBroker() { Run({QStringLiteral("stop"), dir_}); }

    int Port() const { return port_; }
    QString Dir() const { return dir_; }
    bool Stop() const { return Run({QStringLiteral("stop-broker"), dir_}); }
    bool Start() const { return Run({QStringLiteral("start-broker"), dir_}); }

private:
    static bool Run(const QStringList &args)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(MONITOR_MQTT_SCRIPT)} + args);
        return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    }

    QTemporaryDir tmp_;
    QString dir_;
    int port_ = 0;
};

struct TReceived
{
    QString Topic;
    QByteArray Payload;
    bool Retained = false;
};

// Subscribes to PREFIX/# at QoS 1 and keeps what arrives; after a broker
// restart the library connects again and the subscription is renewed.
class TSubscriber
{
public:
    explicit TSubscriber(int port)
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto *mosq, void *, int rc) {
            if (rc == 0)
                mosquitto_subscribe(mosq, nullptr, "raruzor/#", 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto *, void *self, int, int, const int *) {
            auto *me = static_cast<TSubscriber *>(self);
            std::lock_guard lock(me->mutex_);
            ++me->subscriptions_;
            me->changed_.notify_all();
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto *, void *self, const mosquitto_message *message) {
            auto *me = static_cast<TSubscriber *>(self);
            std::lock_guard lock(me->mutex_);
            me->received_.push_back({QString::fromUtf8(message->topic),
                                     QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                                     message->retain});
            me->changed_.notify_all();
        });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        connected_ = mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                     mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
    }
    ~TSubscriber()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }

    int Subscriptions()
    {
        std::lock_guard lock(mutex_);
        return subscriptions_;
    }
    // Until the subscription was made (again) `count` times.
    bool WaitSubscribed(int count)
    {
        std::unique_lock lock(mutex_);
        return connected_ && changed_.wait_for(lock, std::chrono::seconds(10), [&] { return subscriptions_ >= count; });
    }

    // What arrived on topics ending with `suffix`, once there are `count` of them (or the time ran out).
    std::vector<TReceived> Wait(const QString &suffix, size_t count)
    {
        return Wait(suffix, count, [](const auto &) { return true; });
    }
    template <typename TDone>
    std::vector<TReceived> Wait(const QString &suffix, size_t count, TDone done)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            const std::vector<TReceived> found = On(suffix);
            return found.size() >= count && done(found);
        });
        return On(suffix);
    }

private:
    std::vector<TReceived> On(const QString &suffix) const
    {
        std::vector<TReceived> found;
        for (const TReceived &message : received_)
            if (message.Topic.endsWith(suffix))
                found.push_back(message);
        return found;
    }

    mosquitto *mosq_ = nullptr;
    bool connected_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TReceived> received_;
    int subscriptions_ = 0;
};

class TReports
{
public:
    TMqttPublisher::TReport Sink()
    {
        return [this](const QString &text, TSeverity severity) {
            std::lock_guard lock(mutex_);
            texts_ << text;
            severities_.push_back(severity);
        };
    }
    // The reports that contain `part`, with their severities.
    std::vector<std::pair<QString, TSeverity>> With(const QString &part) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<QString, TSeverity>> found;
        for (qsizetype i = 0; i < texts_.size(); ++i)
            if (texts_[i].contains(part))
                found.emplace_back(texts_[i], severities_[size_t(i)]);
        return found;
    }
    std::string All() const
    {
        std::lock_guard lock(mutex_);
        return texts_.join(QStringLiteral(" | ")).toStdString();
    }

private:
    mutable std::mutex mutex_;
    QStringList texts_;
    std::vector<TSeverity> severities_;
};

template <typename TCondition>
bool WaitUntil(TCondition condition, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

// Stops the broker, runs `meanwhile`, and starts it again 4.5 s after it went:
// the publisher tries again 1, 3 and 7 s after it lost the broker, the
// subscriber every second, so the subscriber is back first.
template <typename TMeanwhile>
bool Outage(const TTestBroker &broker, TSubscriber &subscriber, TMeanwhile meanwhile)
{
    QElapsedTimer gone;
    gone.start();
    if (!broker.Stop())
        return false;
    const int subscriptions = subscriber.Subscriptions();
    meanwhile();
    QThread::msleep(ulong(std::max<qint64>(0, 4500 - gone.elapsed())));
    return broker.Start() && subscriber.WaitSubscribed(subscriptions + 1);
}

const TMeterIdentity kMeter{QStringLiteral("dtM7SQ"), 4321, 7};
constexpr double kDay = 46000; // 2025-12-09 in the record's day count

TMqttOptions Options(int port, const QString &credentials = {}, int queueLimit = 10000)
{
    TMqttOptions options;
    options.Target =
        TMqttTarget::Parse(QStringLiteral("mqtt://") + credentials + QStringLiteral("127.0.0.1:%1/raruzor").arg(port));
    options.QueueLimit = queueLimit;
    return options;
}

// Awkward floats: long fractions, tiny and huge ones, a negative zero, and
// values that are no number.
float ValueOf(int cycle, size_t quantity)
{
    switch ((size_t(cycle) + quantity) % 7) {
    case 0: return 230.1f + float(cycle);
    case 1: return float(quantity + 1) / 3.0f;
    case 2: return 1.17549435e-38f * float(cycle + 1);
    case 3: return std::nextafter(50.0f, 60.0f);
    case 4: return cycle == 1 ? std::numeric_limits<float>::quiet_NaN() : -0.0f;
    case 5: return cycle == 2 ? std::numeric_limits<float>::infinity() : 3.4028235e38f;
    default: return -float(quantity) * 0.1f;
    }
}

// A cycle at 10:09:51 + 3 s * index of meter time.
TCycleCopy Cycle(int index)
{
    TCycleCopy cycle;
    cycle.MeterDateTime = kDay + (10 * 3600 + 9 * 60 + 51 + 3 * index) / 86400.0;
    cycle.PcTimeUtc = QDateTime(QDate(2025, 12, 9), QTime(7, 9, 51, 123), Qt::UTC).addSecs(3 * index);
    cycle.Data.assign(size_t(VDSlot::DataEnd - VDSlot::DataFirst), 0.0f);
    const auto quantities = Archive::Quantities();
    for (size_t i = 0; i < quantities.size(); ++i)
        cycle.Data[size_t(quantities[i].Slot - VDSlot::DataFirst)] = ValueOf(index, i);
    return cycle;
}

TSettingsCopy Settings()
{
    TSettingsCopy settings;
    settings.MeterDateTime = kDay + 10 / 24.0;
    settings.ReadAtUtc = QDateTime(QDate(2025, 12, 9), QTime(7, 0), Qt::UTC);
    settings.Slots.assign(VDSlot::NominalsCount, 0.0f);
    settings.Slots[VDSlot::UnomPhase] = 57.735f;
    settings.Slots[VDSlot::UnomLine] = 100.0f;
    settings.Slots[VDSlot::Inom] = 600.0f;
    settings.Slots[VDSlot::InomSecondary] = 5.0f;
    return settings;
}

QJsonObject Json(const QByteArray &payload)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.toStdString();
    return document.object();
}

// The number exactly as written after "name": in a payload, read as a float32.
float RawValue(const QByteArray &payload, const QString &name)
{
    const QByteArray key = '"' + name.toUtf8() + "\":";
    const qsizetype at = payload.indexOf(key);
    if (at < 0)
        return -12345.0f;
    const char *begin = payload.constData() + at + key.size();
    if (qstrncmp(begin, "null", 4) == 0)
        return std::numeric_limits<float>::quiet_NaN();
    float value = 0;
    std::from_chars(begin, payload.constData() + payload.size(), value);
    return value;
}

// What reads back from what was sent: the same float32, or null for no number.
bool SameFloat(float read, float sent)
{
    return std::isfinite(sent) ? read == sent && std::signbit(read) == std::signbit(sent) : std::isnan(read);
}

// The cycle indexes of cycle messages, from their meter times.
std::vector<int> CycleIndexes(const std::vector<TReceived> &messages)
{
    const QDateTime first(QDate(2025, 12, 9), QTime(10, 9, 51), Qt::UTC);
    std::vector<int> indexes;
    for (const TReceived &message : messages) {
        const QDateTime time = QDateTime::fromString(Json(message.Payload)[QStringLiteral("meter_time")].toString(),
                                                     QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        indexes.push_back(int(first.secsTo(QDateTime(time.date(), time.time(), Qt::UTC)) / 3));
    }
    return indexes;
}

} // namespace

// Cycles with the float32s handed in, the 10-minute interval the run crossed,
// the retained status and description, "offline" at the end.
TEST(MqttPublisher, PublishesCyclesAggregatesStatusAndMeta)
{
    TTestBroker broker;
    ASSERT_GT(broker.Port(), 0);
    TSubscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed(1));
    TReports reports;
    {
        TMqttPublisher publisher(Options(broker.Port()), kMeter, reports.Sink());
        EXPECT_EQ(publisher.Topic(), QStringLiteral("raruzor/dtM7SQ-4321"));
        publisher.RunStarted(kMeter);
        publisher.SettingsRead(Settings());
        for (int i = 0; i < 5; ++i) // 10:09:51 .. 10:10:03: the 10:00 interval ends at the fourth
            publisher.CycleRead(Cycle(i));
        ASSERT_TRUE(publisher.Flush(10000)) << reports.All();
        const TMqttCounters counters = publisher.Counters();
        EXPECT_TRUE(counters.Connected);
        EXPECT_FALSE(counters.Refused);
        EXPECT_EQ(counters.Dropped, 0u);
        EXPECT_EQ(counters.Waiting, 0u);
        EXPECT_GE(counters.Published, 8u); // 5 cycles, 1 aggregate, status, meta

        const std::vector<TReceived> cycles = subscriber.Wait(QStringLiteral("raruzor/dtM7SQ-4321/cycle"), 5);
        ASSERT_EQ(cycles.size(), 5u);
        EXPECT_EQ(CycleIndexes(cycles), (std::vector<int>{0, 1, 2, 3, 4}));
        const auto quantities = Archive::Quantities();
        for (int i = 0; i < 5; ++i) {
            const TReceived &cycle = cycles[size_t(i)];
            EXPECT_FALSE(cycle.Retained);
            const QJsonObject json = Json(cycle.Payload);
            EXPECT_EQ(json[QStringLiteral("pc_time_utc")].toString(),
                      QDateTime(QDate(2025, 12, 9), QTime(7, 9, 51, 123), Qt::UTC)
                          .addSecs(3 * i)
                          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
            EXPECT_EQ(json[QStringLiteral("values")].toObject().size(), qsizetype(quantities.size()));
            for (size_t q = 0; q < quantities.size(); ++q) {
                const float sent = ValueOf(i, q);
                const float read = RawValue(cycle.Payload, quantities[q].Name);
                EXPECT_TRUE(SameFloat(read, sent))
                    << quantities[q].Name.toStdString() << " of cycle " << i << ": " << read << " != " << sent;
            }
            if (i == 1) {
                EXPECT_TRUE(json[QStringLiteral("values")][quantities[3].Name].isNull());
            }
        }
        EXPECT_EQ(Json(cycles[0].Payload)[QStringLiteral("meter_time")].toString(),
                  QStringLiteral("2025-12-09T10:09:51.000"));
        // shortest texts: 1/3 as a float32, not its double expansion
        EXPECT_TRUE(cycles[0].Payload.contains("\"Urms_b\":0.6666667,")) << cycles[0].Payload.left(200).toStdString();

        const std::vector<TReceived> aggregates = subscriber.Wait(QStringLiteral("/aggregate"), 1);
        ASSERT_EQ(aggregates.size(), 1u);
        const QJsonObject aggregate = Json(aggregates[0].Payload);
        EXPECT_EQ(aggregate[QStringLiteral("interval_start")].toString(), QStringLiteral("2025-12-09T10:00:00.000"));
        EXPECT_EQ(aggregate[QStringLiteral("count")].toInt(), 3);
        EXPECT_EQ(aggregate[QStringLiteral("flags")].toInt(), Archive::afFewValues | Archive::afRunEdge);
        // the three cycles of 10:09 as the archive folds them
        const QJsonObject urmsA = aggregate[QStringLiteral("values")][QStringLiteral("Urms_a")].toObject();
        EXPECT_EQ(float(urmsA[QStringLiteral("max")].toDouble()), ValueOf(0, 0));
        EXPECT_EQ(float(urmsA[QStringLiteral("min")].toDouble()), ValueOf(2, 0));
        EXPECT_EQ(aggregate[QStringLiteral("values")].toObject().size(), qsizetype(quantities.size()));
    }
    const std::vector<TReceived> status = subscriber.Wait(QStringLiteral("/status"), 0, [](const auto &status) {
        return !status.empty() && status.back().Payload == "offline";
    });
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().Payload, "offline");
    bool online = false;
    for (const TReceived &message : status)
        online = online || message.Payload == "online";
    EXPECT_TRUE(online);
    EXPECT_EQ(reports.With(QStringLiteral("подключено к брокеру mqtt://127.0.0.1:")).size(), 1u) << reports.All();

    // A subscriber that comes later gets the retained state.
    TSubscriber late(broker.Port());
    const std::vector<TReceived> lateStatus = late.Wait(QStringLiteral("raruzor/dtM7SQ-4321/status"), 1);
    ASSERT_EQ(lateStatus.size(), 1u);
    EXPECT_TRUE(lateStatus[0].Retained);
    EXPECT_EQ(lateStatus[0].Payload, "offline");
    const std::vector<TReceived> meta = late.Wait(QStringLiteral("raruzor/dtM7SQ-4321/meta"), 1);
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_TRUE(meta[0].Retained);
    const QJsonObject description = Json(meta[0].Payload);
    EXPECT_EQ(description[QStringLiteral("device_type")].toString(), QStringLiteral("dtM7SQ"));
    EXPECT_EQ(description[QStringLiteral("factory_number")].toInt(), 4321);
    EXPECT_EQ(description[QStringLiteral("address")].toInt(), 7);
    const QJsonObject nominals = description[QStringLiteral("nominals")].toObject();
    EXPECT_EQ(float(nominals[QStringLiteral("Unom_phase")][QStringLiteral("value")].toDouble()), 57.735f);
    EXPECT_EQ(nominals[QStringLiteral("Inom")][QStringLiteral("unit")].toString(), QStringLiteral("A"));
    const QJsonObject units = description[QStringLiteral("units")].toObject();
    EXPECT_EQ(units.size(), qsizetype(Archive::Quantities().size()));
    for (const Archive::TQuantity &quantity : Archive::Quantities())
        EXPECT_TRUE(Mqtt::Unit(quantity.Group).has_value()) << quantity.Group.toStdString();
    EXPECT_EQ(units[QStringLiteral("Urms_ab")].toString(), QStringLiteral("V"));
    EXPECT_EQ(units[QStringLiteral("Irms_c")].toString(), QStringLiteral("A"));
    EXPECT_EQ(units[QStringLiteral("F")].toString(), QStringLiteral("Hz"));
    EXPECT_EQ(units[QStringLiteral("dU1_a")].toString(), QStringLiteral("%"));
    EXPECT_EQ(units[QStringLiteral("QSum")].toString(), QStringLiteral("var"));
    EXPECT_EQ(units[QStringLiteral("S_b")].toString(), QStringLiteral("VA"));
    EXPECT_EQ(units[QStringLiteral("Km_a")].toString(), QString());
}

// The broker goes away for a few seconds while cycles keep coming: they wait,
// then all arrive in order; the broker's lost retained state is published
// again.
TEST(MqttPublisher, KeepsEveryCycleInOrderThroughABrokerOutage)
{
    TTestBroker broker;
    ASSERT_GT(broker.Port(), 0);
    TSubscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed(1));
    TReports reports;
    TMqttPublisher publisher(Options(broker.Port()), kMeter, reports.Sink());
    publisher.RunStarted(kMeter);
    publisher.SettingsRead(Settings());
    for (int i = 0; i < 3; ++i)
        publisher.CycleRead(Cycle(i));
    ASSERT_TRUE(publisher.Flush(10000)) << reports.All();
    // the broker acknowledges before it delivers: delivered before it goes
    ASSERT_EQ(subscriber.Wait(QStringLiteral("/cycle"), 3).size(), 3u);

    ASSERT_TRUE(Outage(broker, subscriber, [&] {
        ASSERT_TRUE(WaitUntil([&] { return !publisher.Counters().Connected; }));
        for (int i = 3; i < 10; ++i) {
            publisher.CycleRead(Cycle(i));
            QThread::msleep(300);
        }
        EXPECT_GE(publisher.Counters().Waiting, 7u);
    }));
    ASSERT_TRUE(publisher.Flush(20000)) << reports.All();

    const std::vector<TReceived> cycles = subscriber.Wait(QStringLiteral("/cycle"), 10);
    EXPECT_EQ(CycleIndexes(cycles), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(publisher.Counters().Dropped, 0u);
    EXPECT_TRUE(publisher.Counters().Connected);
    const auto away = reports.With(QStringLiteral("MQTT: нет связи с брокером mqtt://127.0.0.1:"));
    ASSERT_EQ(away.size(), 1u) << reports.All();
    EXPECT_EQ(away[0].second, svWarning);
    EXPECT_EQ(reports.With(QStringLiteral("MQTT: связь с брокером восстановлена")).size(), 1u) << reports.All();

    // The restarted broker kept nothing: status and description came again.
    TSubscriber late(broker.Port());
    const std::vector<TReceived> status = late.Wait(QStringLiteral("/status"), 1);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].Payload, "online");
    EXPECT_EQ(late.Wait(QStringLiteral("/meta"), 1).size(), 1u);
}

// An outage longer than the queue: the oldest messages go and are counted,
// the rest arrive in order.
TEST(MqttPublisher, AQueueShorterThanTheOutageDropsTheOldest)
{
    TTestBroker broker;
    ASSERT_GT(broker.Port(), 0);
    TSubscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed(1));
    TReports reports;
    TMqttPublisher publisher(Options(broker.Port(), {}, 4), kMeter, reports.Sink());
    publisher.RunStarted(kMeter);
    publisher.SettingsRead(Settings());
    ASSERT_TRUE(publisher.Flush(10000)) << reports.All();

    ASSERT_TRUE(Outage(broker, subscriber, [&] {
        ASSERT_TRUE(WaitUntil([&] { return !publisher.Counters().Connected; }));
        for (int i = 4; i < 14; ++i) // 10:10:03 .. 10:10:30, no interval ends
            publisher.CycleRead(Cycle(i));
        ASSERT_TRUE(WaitUntil([&] { return publisher.Counters().Dropped == 6; })) << publisher.Counters().Dropped;
        EXPECT_EQ(publisher.Counters().Waiting, 4u);
    }));
    ASSERT_TRUE(publisher.Flush(20000)) << reports.All();

    EXPECT_EQ(CycleIndexes(subscriber.Wait(QStringLiteral("/cycle"), 4)), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(publisher.Counters().Dropped, 6u);
    EXPECT_EQ(reports.With(QStringLiteral("MQTT: очередь полна")).size(), 1u) << reports.All();
    const auto back = reports.With(QStringLiteral("MQTT: связь с брокером восстановлена"));
    ASSERT_EQ(back.size(), 1u) << reports.All();
    EXPECT_TRUE(back[0].first.contains(QStringLiteral("потеряно сообщений: 6"))) << back[0].first.toStdString();
}

// Wrong credentials are said once as an error and marked Refused; the right
// ones (percent-encoded in the URL) are let in.
TEST(MqttPublisher, ABrokerThatRefusesTheCredentialsIsReportedOnce)
{
    TTestBroker broker({QStringLiteral("monitor:s@cr:et")});
    ASSERT_GT(broker.Port(), 0);
    TReports reports;
    TMqttPublisher refused(Options(broker.Port(), QStringLiteral("monitor:wrong@")), kMeter, reports.Sink());
    ASSERT_TRUE(WaitUntil([&] { return refused.Counters().Refused; })) << reports.All();
    EXPECT_FALSE(refused.Counters().Connected);
    const auto said = reports.With(QStringLiteral("MQTT: брокер отказал в доступе ("));
    ASSERT_EQ(said.size(), 1u) << reports.All();
    // mosquitto answers "not authorised" (5) rather than "bad user name or password" (4)
    EXPECT_TRUE(said[0].first.endsWith(QStringLiteral("(нет прав на подключение)")) ||
                said[0].first.endsWith(QStringLiteral("(неверное имя пользователя или пароль)")))
        << said[0].first.toStdString();
    EXPECT_EQ(said[0].second, svError);
    EXPECT_TRUE(reports.With(QStringLiteral("нет связи")).empty()) << reports.All();

    TMqttPublisher allowed(Options(broker.Port(), QStringLiteral("monitor:s%40cr%3Aet@")), kMeter, {});
    EXPECT_TRUE(WaitUntil([&] { return allowed.Counters().Connected; }));
    EXPECT_FALSE(allowed.Counters().Refused);

    // the password from the environment, for a URL without one
    qputenv(TMqttTarget::kPasswordVariable, "s@cr:et");
    const TMqttOptions options = Options(broker.Port(), QStringLiteral("monitor@"));
    qunsetenv(TMqttTarget::kPasswordVariable);
    TReports fromEnvironment;
    TMqttPublisher withEnvironment(options, kMeter, fromEnvironment.Sink());
    EXPECT_TRUE(WaitUntil([&] { return withEnvironment.Counters().Connected; })) << fromEnvironment.All();
    EXPECT_EQ(fromEnvironment.With(QStringLiteral("подключено к брокеру mqtt://monitor:***@127.0.0.1:")).size(), 1u)
        << fromEnvironment.All();
}

// mqtts: the broker's certificate is checked against the CA file given; without
// it, against the system's authorities, which never signed the test's.
TEST(MqttPublisher, PublishesOverTlsToABrokerSignedByTheGivenAuthority)
{
    TTestBroker broker({QStringLiteral("--tls")});
    ASSERT_GT(broker.Port(), 0);
    TMqttOptions options;
    options.Target = TMqttTarget::Parse(QStringLiteral("mqtts://127.0.0.1:%1/raruzor").arg(broker.Port()));
    options.CaFile = broker.Dir() + QStringLiteral("/ca.pem");
    TReports reports;
    {
        TMqttPublisher publisher(options, kMeter, reports.Sink());
        publisher.RunStarted(kMeter);
        publisher.SettingsRead(Settings());
        publisher.CycleRead(Cycle(0));
        ASSERT_TRUE(publisher.Flush(10000)) << reports.All();
        EXPECT_TRUE(publisher.Counters().Connected);
        EXPECT_GE(publisher.Counters().Published, 3u);
    }

    options.CaFile.clear();
    TReports untrusted;
    TMqttPublisher publisher(options, kMeter, untrusted.Sink());
    publisher.CycleRead(Cycle(0));
    EXPECT_FALSE(publisher.Flush(2000));
    EXPECT_FALSE(publisher.Counters().Connected);
    EXPECT_EQ(untrusted.With(QStringLiteral("MQTT: нет связи с брокером mqtts://127.0.0.1:")).size(), 1u)
        << untrusted.All();
}

namespace {

// The peak resident memory of this process since the last ResetPeak(), in KiB.
qint64 PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A broker gone bad on loopback: it accepts one client, answers its CONNECT,
// then announces a PUBLISH of 256 MB and sends its bytes as fast as it can
// (at most kLimit of them) until the client closes.
class THostileBroker
{
public:
    static constexpr qint64 kLimit = 160ll << 20;

    THostileBroker()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), size) == 0 && listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~THostileBroker()
    {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

    int Port() const { return port_; }
    bool Done() const { return done_; }
    qint64 Sent() const { return sent_; }

private:
    void Serve()
    {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            done_ = true;
            return;
        }
        char connect[512];
        const bool greeted = recv(client, connect, sizeof connect, 0) > 0;
        const unsigned char answer[] = {0x20, 0x02, 0x00, 0x00,        // CONNACK, accepted
                                        0x30, 0xff, 0xff, 0xff, 0x7f}; // PUBLISH of 268 435 455 bytes
        std::vector<char> stream(64 * 1024, 'x');
        if (greeted && send(client, answer, sizeof answer, MSG_NOSIGNAL) == qint64(sizeof answer))
            while (sent_ < kLimit) {
                const qint64 sent = send(client, stream.data(), stream.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                sent_ += sent;
            }
        close(client);
        done_ = true;
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_ = false;
    std::atomic<qint64> sent_ = 0;
    std::thread thread_;
};

} // namespace

// The publisher subscribes to nothing: a broker that streams a huge packet at
// it is cut off after a little, said as an error, before the memory grows.
TEST(MqttPublisher, CutsABrokerThatSendsWhatNoPublisherAsksFor)
{
    THostileBroker broker;
    ASSERT_GT(broker.Port(), 0);
    ASSERT_TRUE(ResetPeak());
    const qint64 before = PeakKiB();
    TReports reports;
    TMqttPublisher publisher(Options(broker.Port()), kMeter, reports.Sink());
    QElapsedTimer waited;
    waited.start();
    while (!broker.Done() && waited.elapsed() < 20000)
        QThread::msleep(2);
    ASSERT_TRUE(broker.Done());
    const qint64 grew = PeakKiB() - before;
    std::printf("sent before the cut: %lld KiB; peak resident memory grew by %lld KiB\n", broker.Sent() / 1024, grew);
    EXPECT_LT(broker.Sent(), THostileBroker::kLimit);
    // Under the address sanitizer the cut comes later (a slower library read)
    // and each byte costs its shadow too: still far below the whole stream.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(grew, 96 * 1024);
#else
    EXPECT_LT(grew, 32 * 1024);
#endif
    ASSERT_TRUE(WaitUntil([&] { return !reports.With(QStringLiteral("соединение разорвано")).empty(); }))
        << reports.All();
    EXPECT_EQ(reports.With(QStringLiteral("соединение разорвано"))[0].second, svError);
}
