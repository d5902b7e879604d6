// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadingFields.h"
#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"
#include "instrument/CurrentData.h"

#include <QChar>
#include <QString>

// The values a read brings, in the window's texts: its labels' captions and
// the texts its labels, edits and lists show. `decimalPoint` is the one the
// window takes from the user's locale; JSON values never depend on it.

ReadingFields CurrentDataFields(const CurrentData& data, QChar decimalPoint);
ReadingFields ClockFields(const ClockData& clock);
// "Расхождение с часами компьютера, с": the instrument's clock minus the computer's.
ReadingField ClockDifferenceField(qint64 seconds);
// clock --if-off-by: the offset found by the read before the clock was set or left.
ReadingField ClockDifferenceFoundField(qint64 seconds);
// What clock --set-now did, told beside the clock it read back.
ReadingField ClockSetField();
// clock --set-now --if-off-by: the clock was within the threshold and left as it was.
ReadingField ClockLeftField(int thresholdSeconds);
ReadingFields CommParamsFields(const CommParams& params);
ReadingFields ConfigFields(const ConfigData& config, QChar decimalPoint);

// "2014-03-05T07:08:09", the instrument's clock fields as sent.
QString DeviceTimeIso(const DeviceTime& time);
