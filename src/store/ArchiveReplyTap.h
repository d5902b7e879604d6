// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "link/Exchange.h"
#include "store/StoreValues.h"

#include <map>
#include <optional>

// An exchange that passes everything on and keeps, by index, the record bytes
// of the archive replies that came back whole: the store keeps a record as the
// instrument sent it, reserved bytes included, where a reading keeps it decoded.
class ArchiveReplyTap : public Exchange {
public:
    ArchiveReplyTap(Exchange& inner, ArchiveKind kind);

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override;
    Task<bool> paceArchiveRequest(int delayMs) override { return inner_.paceArchiveRequest(delayMs); }
    LinkKind kind() const override { return inner_.kind(); }

    // The bytes of the last whole reply for the record of `index`, if any came.
    std::optional<ArchiveRecordBytes> recordAt(int index) const;

private:
    Exchange& inner_;
    ArchiveKind kind_;
    std::map<int, ArchiveRecordBytes> records_;
};
