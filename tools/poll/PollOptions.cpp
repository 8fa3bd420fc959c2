#include "PollOptions.h"

#include "archive/ArchiveTarget.h"
#include "mqtt/MqttTarget.h"

#include "common/UrlPassword.h"

#include "catalogue/AcceptedConnections.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/CatalogueTypes.h"
#include "catalogue/ConnectionList.h"
#include "engine/PollRun.h"

#include <QFile>

namespace {

bool ToInt(const QString &text, qint64 low, qint64 high, qint64 &value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

// In the order of their names.
QString PolledTypeIdents()
{
    QStringList idents;
    for (TDeviceType type : kPolledDeviceTypes)
        idents << DeviceTypeIdents().at(type);
    idents.sort();
    return idents.join(QStringLiteral(", "));
}

// An error text about a URL with the URL's password hidden: the URL parser's
// texts quote the URL, and parts of it.
QString WithoutPassword(QString text, const QString &url)
{
    const QString trimmed = url.trimmed();
    const TUrlPassword parts = TUrlPassword::Split(trimmed);
    if (parts.Password.isEmpty())
        return text;
    text.replace(trimmed, HideUrlPassword(trimmed));
    text.replace(parts.Password, QStringLiteral("***"));
    return text;
}

// The first line of the file, without its line end.
bool ReadPasswordFile(const QString &fileName, QString &password, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("--password-file: cannot read %1 (%2)").arg(fileName, file.errorString());
        return false;
    }
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    password = QString::fromUtf8(line);
    return true;
}

} // namespace

QString TPollOptions::Usage()
{
    return QStringLiteral(
               "Usage: raruzor-poll (--tcp HOST:PORT | --serial PORT[:BAUD]) [options]\n"
               "       raruzor-poll --connections FILE.ccnn [--ids 1,4,7] [options]\n"
               "       raruzor-poll --config FILE.ini [options]\n"
               "Polls one meter, or every connection of a list at once (a service), with the\n"
               "monitor's engine, without a window.\n\n"
               "One meter:\n"
               "  --tcp HOST:PORT         meter (or converter) on TCP/IP\n"
               "  --serial PORT[:BAUD]    meter on a direct serial line (default 115200 bit/s)\n"
               "  --device-type ID        %1 (dtM7SQ)\n"
               "  --device-address N      device number in the frames (1)\n"
               "  --factory-number N      factory number, used in file names (1); needed with --archive\n"
               "                          and --mqtt, which know a meter by it\n"
               "  --connect-attempts N    attempts to open the channel (1)\n"
               "  --cycles N              stop after N data cycles (0: until Ctrl+C)\n"
               "  --csv-every K           write the CSV snapshot every K cycles into --out\n"
               "  --out DIR               folder of the CSV snapshots (current folder)\n"
               "  --save-oscillograms     also save every oscillogram as COMTRADE files (.cfg and .dat)\n"
               "                          in ~/Documents/VD/Raruzor U7(D5)/COMTRADE/, printing each\n"
               "  --log FILE.log          program log (default: raruzor-poll.log in\n"
               "                          ~/.local/share/VD/Raruzor U7(D5)/); while another poller\n"
               "                          writes it, FILE-PID.log beside it\n"
               "  --write-settings FILE   do not poll: write a monitor settings file (.ini) whose\n"
               "                          only connection, already chosen, is the one given\n\n"
               "A fleet:\n"
               "  --connections FILE      a connection list (.ccnn, binary or text form): every\n"
               "                          connection is polled at once; meters behind one serial\n"
               "                          port one after the other, a cycle each\n"
               "  --ids 1,4,7             only these connection IDs (default: all)\n"
               "  --log-dir DIR           one log per meter, raruzor-poll-<type>-<number>.log\n"
               "                          (default: the program log's folder)\n\n"
               "Both:\n"
               "  --password TEXT         first-level password (none); other users see a command line:\n"
               "                          for a service use --password-file or the INI file\n"
               "  --password-file FILE    the password is the first line of FILE\n"
               "  --attempts N            attempts per command (3; a fleet: the list's own unless given)\n"
               "  --stats-every K         one meter: the link statistics every K cycles; a fleet: a\n"
               "                          summary line per meter every K of its cycles (always at the end)\n"
               "  --no-oscillograms       ask the meters for no oscillograms\n"
               "  --archive FILE|URL      record every cycle and the 10-minute rows in an archive: an\n"
               "                          SQLite file or postgresql://user[:password]@host[:port]/db\n"
               "                          [?sslmode=verify-full&...] (libpq's PGPASSWORD, ~/.pgpass apply)\n"
               "  --archive-spectra       also keep the harmonic spectra of every cycle\n"
               "  --archive-keep-days N   cycles older than N days are deleted (31; 0 keeps all)\n"
               "  --mqtt URL              publish every cycle: mqtt[s]://[user[:password]@]host[:port]/prefix\n"
               "                          (a user without a password: RARUZOR_MQTT_PASSWORD gives it)\n"
               "  --mqtt-ca FILE          CA certificates for mqtts://\n"
               "  --mqtt-queue N          messages kept while the broker is away (10000)\n"
               "  --config FILE.ini       options from a file ([Poll], [Archive], [Mqtt]); options on\n"
               "                          the command line override it\n"
               "  -h, --help              this text\n"
               "  -v, --version           the version of the program and its tools\n"
               "Prints the log's name, every status text and each file it writes; a fleet prefixes each\n"
               "line of a meter with [<type>-<number>]. Ctrl+C (SIGINT, SIGTERM, SIGHUP) asks the engines\n"
               "to stop after the exchange in progress; a second one ends the poller at once. A fleet\n"
               "starts a meter's run that ended by a fault again after 1 s, doubling to 5 min.\n\n"
               "Exit status:\n"
               "  0       the run was stopped (Ctrl+C or --cycles) with no error standing, at least\n"
               "          one data cycle came through and every CSV or oscillogram file was written\n"
               "          (and every cycle recorded in the archive and sent to the broker); a fleet:\n"
               "          stopped by a signal, every meter had a cycle and nothing was lost\n"
               "  1       the run ended by itself or with an error standing, no data cycle came\n"
               "          through, a CSV or oscillogram file could not be written, cycles were lost\n"
               "          to the archive or the broker, or the broker refused the credentials; a\n"
               "          fleet: a meter without a cycle, or cycles lost\n"
               "  2       a wrong command line or INI file, an unreadable connection list, an unknown ID\n"
               "  128+N   a second signal N ended the poller without waiting for the meters\n")
        .arg(PolledTypeIdents());
}

bool TPollOptions::Apply(const QStringList &arguments, int first, QString &error)
{
    auto value = [&](int &i) -> QString {
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value").arg(arguments[i]);
            return {};
        }
        return arguments[++i];
    };
    for (int i = first; i < arguments.size() && error.isEmpty(); ++i) {
        const QString &name = arguments[i];
        given_ << name;
        qint64 number = 0;
        auto numberOf = [&](qint64 low, qint64 high) {
            const QString text = value(i);
            if (error.isEmpty() && !ToInt(text, low, high, number))
                error = QStringLiteral("%1: %2 is not a number in %3..%4").arg(name, text).arg(low).arg(high);
            return number;
        };
        if (name == QLatin1String("--tcp")) {
            const QString target = value(i);
            const int colon = target.lastIndexOf(u':');
            if (colon <= 0 || !ToInt(target.mid(colon + 1), 1, 65535, number)) {
                error = QStringLiteral("--tcp wants HOST:PORT");
                break;
            }
            TcpHost = target.left(colon);
            TcpPort = quint16(number);
        } else if (name == QLatin1String("--serial")) {
            const QString target = value(i);
            const int colon = target.lastIndexOf(u':');
            SerialPort = colon > 0 ? target.left(colon) : target;
            if (colon > 0 && !ToInt(target.mid(colon + 1), 1, 4000000, number)) {
                error = QStringLiteral("--serial wants PORT[:BAUD]");
                break;
            }
            if (colon > 0)
                SerialBaud = quint32(number);
        } else if (name == QLatin1String("--device-type")) {
            DeviceType = value(i);
        } else if (name == QLatin1String("--device-address")) {
            DeviceAddress = quint16(numberOf(0, 65535));
        } else if (name == QLatin1String("--factory-number")) {
            FactoryNumber = qint32(numberOf(0, 2147483647));
        } else if (name == QLatin1String("--password")) {
            Password = value(i);
        } else if (name == QLatin1String("--password-file")) {
            PasswordFile = value(i);
        } else if (name == QLatin1String("--attempts")) {
            Attempts = int(numberOf(1, 1000));
        } else if (name == QLatin1String("--connect-attempts")) {
            ConnectAttempts = int(numberOf(1, 1000));
        } else if (name == QLatin1String("--cycles")) {
            Cycles = int(numberOf(0, 2147483647));
        } else if (name == QLatin1String("--csv-every")) {
            CsvEvery = int(numberOf(0, 2147483647));
        } else if (name == QLatin1String("--stats-every")) {
            StatsEvery = int(numberOf(0, 2147483647));
        } else if (name == QLatin1String("--out")) {
            OutDir = value(i);
        } else if (name == QLatin1String("--log")) {
            LogFile = value(i);
        } else if (name == QLatin1String("--write-settings")) {
            WriteSettings = value(i);
        } else if (name == QLatin1String("--save-oscillograms")) {
            SaveOscillograms = true;
        } else if (name == QLatin1String("--archive")) {
            Archive = value(i);
        } else if (name == QLatin1String("--archive-spectra")) {
            ArchiveSpectra = true;
        } else if (name == QLatin1String("--archive-keep-days")) {
            ArchiveKeepDays = int(numberOf(0, 100000));
        } else if (name == QLatin1String("--no-oscillograms")) {
            NoOscillograms = true;
        } else if (name == QLatin1String("--connections")) {
            Connections = value(i);
        } else if (name == QLatin1String("--ids")) {
            const QString text = value(i);
            Ids.clear();
            for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
                if (!ToInt(part.trimmed(), 0, 2147483647, number)) {
                    error = QStringLiteral("--ids: %1 is not a connection ID").arg(part.trimmed());
                    break;
                }
                Ids << int(number);
            }
        } else if (name == QLatin1String("--log-dir")) {
            LogDir = value(i);
        } else if (name == QLatin1String("--mqtt")) {
            MqttUrl = value(i);
            if (const TMqttTarget target = TMqttTarget::Parse(MqttUrl); error.isEmpty() && !target.IsValid())
                error = QStringLiteral("--mqtt: ") + WithoutPassword(target.Error(), MqttUrl);
        } else if (name == QLatin1String("--mqtt-ca")) {
            MqttCa = value(i);
        } else if (name == QLatin1String("--mqtt-queue")) {
            MqttQueue = int(numberOf(1, 10000000));
        } else if (name == QLatin1String("--config")) {
            value(i); // read before the rest
        } else {
            error = QStringLiteral("unknown option %1").arg(name);
        }
    }
    return error.isEmpty();
}

bool TPollOptions::Parse(const QStringList &arguments, QString &error)
{
    const qsizetype config = arguments.indexOf(QStringLiteral("--config"));
    if (config > 0) {
        if (config + 1 >= arguments.size()) {
            error = QStringLiteral("--config needs a value");
            return false;
        }
        Config = arguments[config + 1];
        QList<TConfigOption> fromFile;
        if (!ReadPollConfig(Config, fromFile, error))
            return false;
        // A meter named on the command line is polled alone: the file's list
        // and what goes with it are left out.
        const bool single =
            arguments.contains(QStringLiteral("--tcp")) || arguments.contains(QStringLiteral("--serial"));
        for (const TConfigOption &option : fromFile) {
            if (single && (option.Name == QLatin1String("--connections") || option.Name == QLatin1String("--ids") ||
                           option.Name == QLatin1String("--log-dir")))
                continue;
            QStringList one{QString(), option.Name};
            if (option.Value)
                one << *option.Value;
            if (!Apply(one, 1, error)) {
                error = QStringLiteral("%1: %2").arg(option.Origin, error);
                return false;
            }
        }
    }
    if (!Apply(arguments, 1, error))
        return false;

    const int modes = int(!TcpHost.isEmpty()) + int(!SerialPort.isEmpty()) + int(!Connections.isEmpty());
    if (modes != 1)
        error = QStringLiteral("give exactly one of --tcp, --serial and --connections");
    if (error.isEmpty() && Fleet()) {
        // what belongs to one meter says nothing of a fleet
        for (const char *single :
             {"--device-type", "--device-address", "--factory-number", "--connect-attempts", "--cycles", "--csv-every",
              "--out", "--save-oscillograms", "--log", "--write-settings"})
            if (given_.contains(QLatin1String(single))) {
                error = QStringLiteral("%1 is for one meter (--tcp, --serial), not --connections").arg(single);
                break;
            }
    } else if (error.isEmpty()) {
        for (const char *fleet : {"--ids", "--log-dir"})
            if (given_.contains(QLatin1String(fleet))) {
                error = QStringLiteral("%1 goes with --connections").arg(fleet);
                break;
            }
    }
    if (error.isEmpty() && Given(QStringLiteral("--password")) && Given(QStringLiteral("--password-file")))
        error = QStringLiteral("give one of --password and --password-file");
    if (error.isEmpty() && !PasswordFile.isEmpty())
        ReadPasswordFile(PasswordFile, Password, error);
    if (error.isEmpty() && !Archive.isEmpty() && !TArchiveTarget::Parse(Archive).IsValid())
        error = QStringLiteral("--archive: ") + WithoutPassword(TArchiveTarget::Parse(Archive).Error(), Archive);
    if (error.isEmpty() && !MqttCa.isEmpty())
        if (const QString ca = TMqttTarget::Parse(MqttUrl).CaFileError(MqttCa); !ca.isEmpty())
            error = QStringLiteral("--mqtt-ca: ") + ca;
    if (error.isEmpty() && !LogFile.isEmpty() && !LogFile.endsWith(QLatin1String(".log")))
        error = QStringLiteral("--log wants a file name ending in .log");
    // One meter: the default number would file every meter polled so as
    // number 1, all of them one meter in the archive and on the broker.
    if (error.isEmpty() && !Fleet() && WriteSettings.isEmpty() && !Given(QStringLiteral("--factory-number")) &&
        (!Archive.isEmpty() || !MqttUrl.isEmpty()))
        error = QStringLiteral("%1 needs --factory-number: the archive and the broker know a meter by its type and "
                               "factory number")
                    .arg(Archive.isEmpty() ? QStringLiteral("--mqtt") : QStringLiteral("--archive"));
    return error.isEmpty();
}

std::shared_ptr<TccnConnection> TPollOptions::MakeConnection(QString &error) const
{
    const int type = IndexOfIdent(DeviceTypeIdents(), DeviceType);
    if (type < 0 || !IsSupportedDeviceType(type)) {
        error = QStringLiteral("--device-type: %1 is not a meter the monitor polls").arg(DeviceType);
        return nullptr;
    }
    auto connection = std::make_shared<TccnConnection>();
    auto device = CreateDevice(DeviceTypeClassNames().at(type));
    device->FactoryNum = FactoryNumber;
    connection->SetCustomDevice(std::move(device));

    auto protocol = std::make_unique<TccnTarvelProtocol>();
    protocol->DeviceAddress = DeviceAddress;
    protocol->MaxAttemptCount = Attempts;
    connection->SetCustomDeviceProtocol(std::move(protocol));

    if (!TcpHost.isEmpty()) {
        auto mode = std::make_unique<TccnDirectTCPIPConMode>();
        mode->TCPIPInterface().IpAddress = TcpHost;
        mode->TCPIPInterface().IpPort = TcpPort;
        mode->MaxAttemptCountOnConnect = ConnectAttempts;
        connection->SetCustomConMode(std::move(mode));
    } else {
        auto mode = std::make_unique<TccnDirect232ConMode>();
        mode->ComPortInterface().PortName = SerialPort;
        mode->ComPortInterface().Baudrate = SerialBaud;
        mode->MaxAttemptCountOnConnect = ConnectAttempts;
        connection->SetCustomConMode(std::move(mode));
    }
    return connection;
}
