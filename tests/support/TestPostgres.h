#pragma once

// Databases on the PostgreSQL server that ctest starts for the archive tests
// (scripts/pg-test-server.sh, fixture archive_pg). The server's URL is in the
// file named by MONITOR_TEST_PG_URL_FILE; a test run outside ctest has none
// and skips, unless MONITOR_REQUIRE_PG=1 makes that a failure (CI).

#include <QSqlDatabase>
#include <QString>
#include <gtest/gtest.h>

// Makes the database `databaseName` afresh (dropped first when it is left from
// an earlier run) and returns its URL, postgresql://test@127.0.0.1:PORT/NAME.
// Tests run side by side, so each uses a name of its own: lower-case letters,
// digits and '_'. Empty when there is no test server; a server that does not
// answer is a test failure.
QString TestPostgresUrl(const QString &databaseName);

// MONITOR_REQUIRE_PG=1: the test server must be there.
bool TestPostgresRequired();

// Opens a QPSQL connection named `connectionName` to a
// postgresql://user[:password]@host[:port]/database URL. The caller closes it
// and removes the connection (QSqlDatabase::removeDatabase) once its copies are gone.
QSqlDatabase OpenTestPostgres(const QString &url, const QString &connectionName);

// Ends the test when `url` is empty: a skip, or a failure when the server is required.
#define SKIP_WITHOUT_TEST_POSTGRES(url)                                                                                \
    do {                                                                                                               \
        if ((url).isEmpty()) {                                                                                         \
            if (TestPostgresRequired())                                                                                \
                FAIL() << "no test PostgreSQL server (MONITOR_REQUIRE_PG=1): run through ctest, fixture archive_pg";   \
            GTEST_SKIP() << "no test PostgreSQL server: run through ctest, which starts one (fixture archive_pg)";     \
        }                                                                                                              \
    } while (false)
