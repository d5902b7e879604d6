// SPDX-License-Identifier: GPL-3.0-or-later
// PostgreSQL addresses as libpq takes them, against a real server: a keyword
// string and a URI's query reach libpq with every keyword they hold.
#include "StoreTestSupport.h"

#include <unistd.h>

using namespace storetest;

namespace {

// Opens meter stores through PostgreSQL addresses against the shared test server, each test in its
// own new database. SetUp creates that database, and open parses an address into a StoreLocation
// and opens it with a five-second connect timeout. Each test opens once with sslmode=disable,
// which must succeed, and once with sslmode=require, which must end in CannotConnect; that refusal
// shows libpq was given the keyword.
class LibpqAddressTest : public testing::Test {
protected:
    void SetUp() override
    {
        cluster_ = SharedPostgresCluster();
        ASSERT_NE(cluster_, nullptr);
        static int counter = 0;
        // The process id plus a counter that rises with each test keeps database names apart, both
        // between tests and between processes sharing the cluster, e.g. libpq_4120_0 then
        // libpq_4120_1.
        database_ = QStringLiteral("libpq_%1_%2").arg(getpid()).arg(counter++);
        ASSERT_TRUE(cluster_->createDatabase(database_)) << cluster_->errorText().toStdString();
    }

    StoreResult<std::unique_ptr<MeterStore>> open(const QString& address)
    {
        const auto location = ParseStoreLocation(address);
        if (const auto* error = std::get_if<StoreError>(&location)) {
            ADD_FAILURE() << StoreErrorText(*error).toStdString();
            // A parse error fails the test and also comes back as a failed result, so the caller's
            // ok() check fails as well.
            return StoreResult<std::unique_ptr<MeterStore>>::failed(*error);
        }
        StoreOptions options;
        options.connectTimeout = std::chrono::seconds(5);
        return MeterStore::open(std::get<StoreLocation>(location), options);
    }

    PostgresCluster* cluster_ = nullptr;
    QString database_;
};

TEST_F(LibpqAddressTest, AKeywordStringOpensTheStoreAndItsKeywordsReachLibpq)
{
    const QString base = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3")
                             .arg(cluster_->port())
                             .arg(database_, cluster_->user());
    const auto plain = open(base + QStringLiteral(" sslmode=disable application_name='meters round'"));
    ASSERT_TRUE(plain.ok()) << StoreErrorText(plain.error).toStdString();
    ASSERT_TRUE((*plain.value)->registerMeter(5, {}, QDateTime::currentDateTimeUtc()).ok());
    // The display name is the base keyword string, without the sslmode and application_name
    // keywords that were added; the quoted value with a space had to parse for the open to
    // succeed.
    EXPECT_EQ((*plain.value)->location().displayName(),
        QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3")
            .arg(cluster_->port())
            .arg(database_, cluster_->user()));

    // The test server speaks no TLS: a store that asks for it is refused, so the keyword was heard.
    const auto secure = open(base + QStringLiteral(" sslmode=require"));
    ASSERT_FALSE(secure.ok());
    EXPECT_EQ(secure.error.problem, StoreProblem::CannotConnect);
}

TEST_F(LibpqAddressTest, AUrisQueryReachesLibpq)
{
    const QString uri = cluster_->url(database_);
    // The query holds two keywords and both must be accepted; if the query were dropped, the
    // require case below would connect.
    const auto plain = open(uri + QStringLiteral("?sslmode=disable&connect_timeout=4"));
    ASSERT_TRUE(plain.ok()) << StoreErrorText(plain.error).toStdString();
    const auto secure = open(uri + QStringLiteral("?sslmode=require"));
    ASSERT_FALSE(secure.ok());
    EXPECT_EQ(secure.error.problem, StoreProblem::CannotConnect);
}

} // namespace
