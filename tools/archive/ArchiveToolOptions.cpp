#include "ArchiveToolOptions.h"

#include "archive/ArchiveConfig.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveTarget.h"

QString TArchiveToolOptions::Usage()
{
    return QStringLiteral(
        "Usage: raruzor-archive COMMAND ARCHIVE [options]\n"
        "       raruzor-archive COMMAND --config FILE.ini [options]\n"
        "Reads the monitor's measurement archive: an SQLite file or\n"
        "postgresql://user[:password]@host[:port]/database.\n\n"
        "Commands:\n"
        "  info ARCHIVE            its meters (id, device type, factory number, address, first and\n"
        "                          last seen, UTC), their cycles and 10-minute rows and the meter time\n"
        "                          they cover, the limits rows, the size and the schema version\n"
        "  export ARCHIVE --meter ID [--from T] [--to T] [--aggregates] --csv FILE.csv\n"
        "                          the meter's cycles (or 10-minute rows) whose meter time is in\n"
        "                          [from, to) as a CSV file like the monitor's snapshots\n"
        "                          (Windows-1251, \";\" after each cell, CR LF)\n"
        "  check ARCHIVE           integrity and schema: prints \"ok\", or what is wrong\n\n"
        "Options:\n"
        "  --config FILE.ini       the archive from the file's [Archive] Target, as the poller\n"
        "                          reads it (its INI file serves as it is): a password kept there\n"
        "                          stays off the command line; an ARCHIVE given as well comes\n"
        "                          first and the file is not read\n\n"
        "Export options:\n"
        "  --meter ID              the meter's id as info lists it\n"
        "  --from T, --to T        meter time YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD (open when left out)\n"
        "  --aggregates            the 10-minute rows (avg, min, max, values_count, flags) instead\n"
        "                          of the cycles\n"
        "  --csv FILE.csv          the file to write; an existing one is replaced only once the new\n"
        "                          one is complete; rows whose time or number does not read\n"
        "                          (an archive edited by hand) are left out and counted\n"
        "  -h, --help              this text\n"
        "  -v, --version           the version of the program and its tools\n\n"
        "The archive is opened for reading only and never changed.\n\n"
        "Exit status:\n"
        "  0       done (check: the archive is sound)\n"
        "  1       the archive could not be read, is not an archive or has problems, or the CSV\n"
        "          file could not be written\n"
        "  2       a wrong command line, or an INI file that cannot be read or names no archive\n");
}

bool TArchiveToolOptions::Parse(const QStringList &arguments, QString &error)
{
    if (arguments.size() < 2) {
        error = QStringLiteral("no command given");
        return false;
    }
    const QString &command = arguments[1];
    if (command == QLatin1String("info"))
        Command = TCommand::Info;
    else if (command == QLatin1String("export"))
        Command = TCommand::Export;
    else if (command == QLatin1String("check"))
        Command = TCommand::Check;
    else {
        error = QStringLiteral("unknown command %1").arg(command);
        return false;
    }
    int first = 2; // the first option
    if (arguments.size() > 2 && !arguments[2].startsWith(QLatin1String("--"))) {
        Archive = arguments[2];
        first = 3;
        if (const TArchiveTarget target = TArchiveTarget::Parse(Archive); !target.IsValid()) {
            error = QStringLiteral("archive: ") + target.Error();
            return false;
        }
    }

    auto value = [&](int &i) -> QString {
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value").arg(arguments[i]);
            return {};
        }
        return arguments[++i];
    };
    const bool exporting = Command == TCommand::Export;
    bool meterGiven = false;
    for (int i = first; i < arguments.size() && error.isEmpty(); ++i) {
        const QString &name = arguments[i];
        if (name == QLatin1String("--config")) {
            ConfigFile = value(i);
        } else if (!exporting) {
            error = QStringLiteral("%1 takes no option %2").arg(command, name);
        } else if (name == QLatin1String("--meter")) {
            const QString text = value(i);
            bool ok = false;
            MeterId = text.toLongLong(&ok);
            if (error.isEmpty() && (!ok || MeterId < 1))
                error = QStringLiteral("--meter: %1 is not a meter id").arg(text);
            meterGiven = true;
        } else if (name == QLatin1String("--from") || name == QLatin1String("--to")) {
            const QString text = value(i);
            const QDateTime time = Archive::TimeFromArgument(text);
            if (error.isEmpty() && !time.isValid())
                error = QStringLiteral("%1 wants YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD, not %2").arg(name, text);
            (name == QLatin1String("--from") ? From : To) = time;
        } else if (name == QLatin1String("--aggregates")) {
            Aggregates = true;
        } else if (name == QLatin1String("--csv")) {
            CsvFile = value(i);
            if (error.isEmpty() && !CsvFile.endsWith(QLatin1String(".csv")))
                error = QStringLiteral("--csv wants a file name ending in .csv");
        } else {
            error = QStringLiteral("unknown option %1").arg(name);
        }
    }
    if (error.isEmpty() && Archive.isEmpty()) {
        if (ConfigFile.isEmpty())
            error =
                QStringLiteral("%1 needs an archive (a file or a postgresql:// URL) or --config FILE.ini").arg(command);
        else
            Archive::ReadTargetConfig(ConfigFile, Archive, error);
    }
    if (error.isEmpty() && exporting && !meterGiven)
        error = QStringLiteral("export needs --meter ID");
    if (error.isEmpty() && exporting && CsvFile.isEmpty())
        error = QStringLiteral("export needs --csv FILE.csv");
    if (error.isEmpty() && From.isValid() && To.isValid() && From >= To)
        error = QStringLiteral("--from must come before --to");
    return error.isEmpty();
}
