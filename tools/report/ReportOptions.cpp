#include "ReportOptions.h"

#include "archive/ArchiveConfig.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveTarget.h"

QString TReportOptions::Usage()
{
    return QStringLiteral(
        "Usage: raruzor-report --archive ARCHIVE [options] --format html|pdf|json --out FILE\n"
        "       raruzor-report --config FILE.ini [options] --format html|pdf|json --out FILE\n"
        "Judges a meter's power quality over an interval from the monitor's measurement archive\n"
        "(an SQLite file or postgresql://user[:password]@host[:port]/database) against the limits\n"
        "the meter had set, as the monitor's pages colour the values, and writes the report.\n\n"
        "Options:\n"
        "  --archive ARCHIVE       the archive, opened for reading only\n"
        "  --config FILE.ini       the archive from the file's [Archive] Target, as the poller\n"
        "                          reads it (its INI file serves as it is): a password kept there\n"
        "                          stays off the command line; --archive given as well comes\n"
        "                          first and the file is not read\n"
        "  --meter N               the meter's factory number (may be left out when the archive\n"
        "                          holds one meter)\n"
        "  --from T, --to T        meter time YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD, from included, to\n"
        "                          excluded; by default the last seven whole days the archive holds\n"
        "                          (one of them alone: seven days from or to it)\n"
        "  --format FORMAT         html (one file, charts inside), pdf (A4) or json\n"
        "  --out FILE              the file to write; an existing one is replaced only once the new\n"
        "                          one is complete\n"
        "  --percentile P          the percent of values that must lie within the normal limits\n"
        "                          (default 95)\n"
        "  --coverage P            the percent of the expected values needed for a verdict (default 90)\n"
        "  -h, --help              this text\n"
        "  -v, --version           the version of the program and its tools\n\n"
        "Exit status:\n"
        "  0       the report was written\n"
        "  1       the archive could not be read or holds no data for the meter and the interval,\n"
        "          or the file could not be written\n"
        "  2       a wrong command line, or an INI file that cannot be read or names no archive\n");
}

bool TReportOptions::Parse(const QStringList &arguments, QString &error)
{
    auto value = [&](int &i) -> QString {
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value").arg(arguments[i]);
            return {};
        }
        return arguments[++i];
    };
    bool formatGiven = false;
    for (int i = 1; i < arguments.size() && error.isEmpty(); ++i) {
        const QString &name = arguments[i];
        if (name == QLatin1String("--archive")) {
            Archive = value(i);
            if (const TArchiveTarget target = TArchiveTarget::Parse(Archive); error.isEmpty() && !target.IsValid())
                error = QStringLiteral("--archive: ") +
                        (target.Error().isEmpty() ? QStringLiteral("empty") : target.Error());
        } else if (name == QLatin1String("--config")) {
            ConfigFile = value(i);
        } else if (name == QLatin1String("--meter")) {
            const QString text = value(i);
            bool ok = false;
            const int number = text.toInt(&ok);
            if (error.isEmpty() && (!ok || number < 0))
                error = QStringLiteral("--meter: %1 is not a factory number").arg(text);
            Request.FactoryNumber = number;
        } else if (name == QLatin1String("--from") || name == QLatin1String("--to")) {
            const QString text = value(i);
            const QDateTime time = Archive::TimeFromArgument(text);
            if (error.isEmpty() && !time.isValid())
                error = QStringLiteral("%1 wants YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD, not %2").arg(name, text);
            (name == QLatin1String("--from") ? Request.From : Request.To) = time;
        } else if (name == QLatin1String("--format")) {
            const QString text = value(i);
            formatGiven = true;
            if (text == QLatin1String("html"))
                Format = Report::TFormat::Html;
            else if (text == QLatin1String("pdf"))
                Format = Report::TFormat::Pdf;
            else if (text == QLatin1String("json"))
                Format = Report::TFormat::Json;
            else if (error.isEmpty())
                error = QStringLiteral("--format wants html, pdf or json, not %1").arg(text);
        } else if (name == QLatin1String("--out")) {
            OutFile = value(i);
        } else if (name == QLatin1String("--percentile") || name == QLatin1String("--coverage")) {
            const QString text = value(i);
            bool ok = false;
            const double percent = text.toDouble(&ok);
            if (error.isEmpty() && (!ok || percent <= 0 || percent > 100))
                error = QStringLiteral("%1 wants a percent above 0 and up to 100, not %2").arg(name, text);
            (name == QLatin1String("--percentile") ? Request.Settings.Percentile : Request.Settings.RequiredCoverage) =
                percent;
        } else {
            error = QStringLiteral("unknown option %1").arg(name);
        }
    }
    if (error.isEmpty() && Archive.isEmpty()) {
        if (ConfigFile.isEmpty())
            error = QStringLiteral("--archive or --config is needed");
        else
            Archive::ReadTargetConfig(ConfigFile, Archive, error);
    }
    if (error.isEmpty() && !formatGiven)
        error = QStringLiteral("--format is needed");
    if (error.isEmpty() && OutFile.isEmpty())
        error = QStringLiteral("--out is needed");
    if (error.isEmpty() && Request.From.isValid() && Request.To.isValid() && Request.From >= Request.To)
        error = QStringLiteral("--from must come before --to");
    return error.isEmpty();
}
