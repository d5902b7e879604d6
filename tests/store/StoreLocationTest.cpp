// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreLocation.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* name;
    const char* text;
    StoreBackend backend;
    const char* file;
    const char* user;
    const char* host;
    int port;
    const char* database;
    const char* display;
};

const AddressCase kAccepted[] = {
    { "PlainPath", "meters.db", StoreBackend::Sqlite, "meters.db", "", "", 0, "", "meters.db" },
    { "SqlitePrefix", "sqlite:/var/lib/mirat/meters.db", StoreBackend::Sqlite, "/var/lib/mirat/meters.db", "", "", 0,
        "", "/var/lib/mirat/meters.db" },
    { "WindowsPath", "C:\\data\\meters.db", StoreBackend::Sqlite, "C:\\data\\meters.db", "", "", 0, "",
        "C:\\data\\meters.db" },
    // A file whose name looks like a keyword string is named as a file.
    { "SqlitePrefixWithEquals", "sqlite:host=x.db", StoreBackend::Sqlite, "host=x.db", "", "", 0, "", "host=x.db" },
    { "Postgres", "postgresql://reader@db.example:5433/meters", StoreBackend::PostgreSql, "", "reader", "db.example",
        5433, "meters", "postgresql://reader@db.example:5433/meters" },
    // What the address leaves out is libpq's to choose: PGPORT or 5432, PGHOST or the local socket.
    { "DefaultPort", "postgres://reader@10.0.0.5/meters", StoreBackend::PostgreSql, "", "reader", "10.0.0.5", 0,
        "meters", "postgresql://reader@10.0.0.5/meters" },
    { "NoUser", "postgresql://db.example/meters", StoreBackend::PostgreSql, "", "", "db.example", 0, "meters",
        "postgresql://db.example/meters" },
    { "LocalSocket", "postgresql:///meters", StoreBackend::PostgreSql, "", "", "", 0, "meters",
        "postgresql:///meters" },
    { "Ipv6", "postgresql://reader@[::1]:6000/meters", StoreBackend::PostgreSql, "", "reader", "::1", 6000, "meters",
        "postgresql://reader@[::1]:6000/meters" },
    { "EncodedNames", "postgresql://ch%C3%A9f@db/m%20eters", StoreBackend::PostgreSql, "", "chéf", "db", 0, "m eters",
        "postgresql://chéf@db/m eters" },
    { "UriParameters", "postgresql://reader@db/meters?sslmode=verify-full&sslrootcert=%2Fetc%2Fca.pem",
        StoreBackend::PostgreSql, "", "reader", "db", 0, "meters", "postgresql://reader@db/meters" },
    { "UriSocketHost", "postgresql:///meters?host=%2Fvar%2Frun%2Fpostgresql", StoreBackend::PostgreSql, "", "",
        "/var/run/postgresql", 0, "meters", "postgresql://%2Fvar%2Frun%2Fpostgresql/meters" },
    // Debian's local login over the socket.
    { "KeywordsSocket", "host=/var/run/postgresql dbname=meters", StoreBackend::PostgreSql, "", "",
        "/var/run/postgresql", 0, "meters", "host=/var/run/postgresql dbname=meters" },
    { "KeywordsQuoted",
        "  dbname = 'my meters'  user=reader port=5433 sslmode=verify-full sslrootcert='/etc/ca\\'s.pem'",
        StoreBackend::PostgreSql, "", "reader", "", 5433, "my meters", "port=5433 dbname='my meters' user=reader" },
};

class AcceptedAddressTest : public testing::TestWithParam<AddressCase> { };

TEST_P(AcceptedAddressTest, GivesTheLocation)
{
    const AddressCase& c = GetParam();
    const auto parsed = ParseStoreLocation(QString::fromUtf8(c.text));
    ASSERT_TRUE(std::holds_alternative<StoreLocation>(parsed));
    const StoreLocation& location = std::get<StoreLocation>(parsed);
    EXPECT_EQ(location.backend, c.backend);
    EXPECT_EQ(location.filePath, QString::fromUtf8(c.file));
    EXPECT_EQ(location.user, QString::fromUtf8(c.user));
    EXPECT_EQ(location.host, QString::fromUtf8(c.host));
    EXPECT_EQ(location.port, c.port);
    EXPECT_EQ(location.database, QString::fromUtf8(c.database));
    EXPECT_EQ(location.displayName(), QString::fromUtf8(c.display));
}

// The keywords beyond the fields reach libpq as given, and quoted again where they must be.
TEST(AddressParameters, GoToLibpqAsGiven)
{
    const auto uri = ParseStoreLocation(
        QStringLiteral("postgresql://reader@db/meters?sslmode=verify-full&sslrootcert=%2Fetc%2Fmy%20ca.pem"));
    ASSERT_TRUE(std::holds_alternative<StoreLocation>(uri));
    EXPECT_EQ(LibpqKeywords(std::get<StoreLocation>(uri).parameters),
        QStringLiteral("sslmode=verify-full sslrootcert='/etc/my ca.pem'"));
    const auto keywords = ParseStoreLocation(
        QStringLiteral("dbname=m sslmode=verify-full sslrootcert='/etc/ca\\'s.pem' connect_timeout=3"));
    ASSERT_TRUE(std::holds_alternative<StoreLocation>(keywords));
    EXPECT_EQ(LibpqKeywords(std::get<StoreLocation>(keywords).parameters),
        QStringLiteral("sslmode=verify-full sslrootcert='/etc/ca\\'s.pem' connect_timeout=3"));
}

INSTANTIATE_TEST_SUITE_P(Addresses, AcceptedAddressTest, testing::ValuesIn(kAccepted),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* text;
    StoreProblem problem;
    const char* store; // how the refusal names the store
};

const RefusedCase kRefused[] = {
    { "Empty", "", StoreProblem::BadAddress, "" },
    { "SqlitePrefixAlone", "sqlite:", StoreProblem::BadAddress, "sqlite:" },
    { "OtherKind", "mysql://reader@db/meters", StoreProblem::BadAddress, "mysql://reader@db/meters" },
    { "TwoPathParts", "postgresql://reader@db/a/b", StoreProblem::BadAddress, "postgresql://reader@db/a/b" },
    { "PortOutOfRange", "postgresql://reader@db:70000/meters", StoreProblem::BadAddress,
        "postgresql://reader@db:70000/meters" },
    { "UnknownQueryKeyword", "postgresql://reader@db/meters?colour=red", StoreProblem::BadAddress,
        "postgresql://reader@db/meters" },
    { "Password", "postgresql://reader:s3cret@db/meters", StoreProblem::PasswordInAddress,
        "postgresql://reader@db/meters" },
    { "EmptyPassword", "postgresql://reader:@db/meters", StoreProblem::PasswordInAddress,
        "postgresql://reader@db/meters" },
    { "PasswordInQuery", "postgresql://reader@db/meters?password=s3cret", StoreProblem::PasswordInAddress,
        "postgresql://reader@db/meters" },
    { "PasswordInBrokenAddress", "postgresql://reader:s3cret@db:port/meters", StoreProblem::BadAddress,
        "postgresql://reader@db:port/meters" },
    { "OtherKindWithPassword", "mysql://reader:s3cret@db/meters", StoreProblem::BadAddress,
        "mysql://reader@db/meters" },
    { "KeywordPassword", "host=db dbname=meters password=s3cret", StoreProblem::PasswordInAddress,
        "host=db dbname=meters" },
    { "KeywordSslPassword", "dbname=meters sslpassword='s3cret phrase'", StoreProblem::PasswordInAddress,
        "dbname=meters" },
    // Never a file named so: a keyword libpq does not know is refused.
    { "UnknownKeyword", "dbname=meters colour=red", StoreProblem::BadAddress, "dbname=meters" },
    { "KeywordWithoutValue", "host=db dbname", StoreProblem::BadAddress, "host=db dbname" },
    { "UnclosedQuoteAfterPassword", "host=db password='s3cret", StoreProblem::BadAddress, "host=db password=…" },
    { "BadKeywordPort", "host=db port=x dbname=m", StoreProblem::BadAddress, "host=db" },
};

class RefusedAddressTest : public testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedAddressTest, SaysWhyAndNeverRepeatsAPassword)
{
    const RefusedCase& c = GetParam();
    const auto parsed = ParseStoreLocation(QString::fromUtf8(c.text));
    ASSERT_TRUE(std::holds_alternative<StoreError>(parsed));
    const StoreError& error = std::get<StoreError>(parsed);
    EXPECT_EQ(error.problem, c.problem);
    EXPECT_EQ(error.store, QString::fromUtf8(c.store));
    EXPECT_FALSE(StoreErrorText(error).contains(QStringLiteral("s3cret")));
}

INSTANTIATE_TEST_SUITE_P(Addresses, RefusedAddressTest, testing::ValuesIn(kRefused),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
