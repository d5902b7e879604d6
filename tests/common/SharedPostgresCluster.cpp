// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SharedPostgresCluster.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<PostgresCluster>& ClusterSlot()
{
    // One cluster per test program, created on first call.
    static std::unique_ptr<PostgresCluster> cluster;
    return cluster;
}

class ClusterEnvironment : public ::testing::Environment {
public:
    // Stops the server at global teardown, before static destruction.
    void TearDown() override { ClusterSlot().reset(); }
};

// Registered during static initialisation, so gtest calls TearDown after all tests.
[[maybe_unused]] const ::testing::Environment* const kClusterEnvironment
    = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

} // namespace

PostgresCluster* SharedPostgresCluster()
{
    auto& cluster = ClusterSlot();
    if (!cluster) {
        cluster = std::make_unique<PostgresCluster>();
        // A failed start is not retried. The object stays, and every later call fails its test
        // with the same error.
        if (cluster->start()) cluster->exportPassword();
    }
    if (!cluster->isRunning()) {
        ADD_FAILURE() << "the test PostgreSQL server did not start: " << cluster->errorText().toStdString();
        return nullptr;
    }
    return cluster.get();
}
