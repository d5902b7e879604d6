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
    { "PlainPath", "meters.db", StoreBackend::Sqlite, "meters.db", "", "", 5432, "", "meters.db" },
    { "SqlitePrefix", "sqlite:/var/lib/mirat/meters.db", StoreBackend::Sqlite, "/var/lib/mirat/meters.db", "", "", 5432,
        "", "/var/lib/mirat/meters.db" },
    { "WindowsPath", "C:\\data\\meters.db", StoreBackend::Sqlite, "C:\\data\\meters.db", "", "", 5432, "",
        "C:\\data\\meters.db" },
    { "Postgres", "postgresql://reader@db.example:5433/meters", StoreBackend::PostgreSql, "", "reader", "db.example",
        5433, "meters", "postgresql://reader@db.example:5433/meters" },
    { "DefaultPort", "postgres://reader@10.0.0.5/meters", StoreBackend::PostgreSql, "", "reader", "10.0.0.5", 5432,
        "meters", "postgresql://reader@10.0.0.5:5432/meters" },
    { "NoUser", "postgresql://db.example/meters", StoreBackend::PostgreSql, "", "", "db.example", 5432, "meters",
        "postgresql://db.example:5432/meters" },
    { "Ipv6", "postgresql://reader@[::1]:6000/meters", StoreBackend::PostgreSql, "", "reader", "::1", 6000, "meters",
        "postgresql://reader@[::1]:6000/meters" },
    { "EncodedNames", "postgresql://ch%C3%A9f@db/m%20eters", StoreBackend::PostgreSql, "", "chéf", "db", 5432,
        "m eters", "postgresql://chéf@db:5432/m eters" },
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
    { "NoHost", "postgresql:///meters", StoreProblem::BadAddress, "postgresql://:5432/meters" },
    { "NoDatabase", "postgresql://reader@db", StoreProblem::BadAddress, "postgresql://reader@db:5432/" },
    { "TwoPathParts", "postgresql://reader@db/a/b", StoreProblem::BadAddress, "postgresql://reader@db:5432/a/b" },
    { "PortOutOfRange", "postgresql://reader@db:70000/meters", StoreProblem::BadAddress,
        "postgresql://reader@db:70000/meters" },
    { "Query", "postgresql://reader@db/meters?sslmode=disable", StoreProblem::BadAddress,
        "postgresql://reader@db:5432/meters" },
    { "Password", "postgresql://reader:s3cret@db/meters", StoreProblem::PasswordInAddress,
        "postgresql://reader@db:5432/meters" },
    { "EmptyPassword", "postgresql://reader:@db/meters", StoreProblem::PasswordInAddress,
        "postgresql://reader@db:5432/meters" },
    { "PasswordInBrokenAddress", "postgresql://reader:s3cret@db:port/meters", StoreProblem::BadAddress,
        "postgresql://reader@db:port/meters" },
    { "OtherKindWithPassword", "mysql://reader:s3cret@db/meters", StoreProblem::BadAddress,
        "mysql://reader@db/meters" },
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
