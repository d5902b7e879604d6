// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/MeterStore.h"
#include "store/StoreError.h"
#include "store/StoreLocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace clitest {

// The store at a --db address, opened anew for every look so that it sees
// what the programs wrote; null, with the test failed, when it cannot open.
inline std::unique_ptr<MeterStore> OpenStoreToLookIn(const QString& address)
{
    const auto location = ParseStoreLocation(address);
    if (!std::holds_alternative<StoreLocation>(location)) return nullptr;
    auto opened = MeterStore::open(std::get<StoreLocation>(location));
    if (!opened.ok()) {
        ADD_FAILURE() << StoreErrorText(opened.error).toStdString();
        return nullptr;
    }
    return std::move(*opened.value);
}

} // namespace clitest
