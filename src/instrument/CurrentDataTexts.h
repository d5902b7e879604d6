// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/CurrentData.h"

#include <QChar>
#include <QString>

// Everything the "Данные" box and the archive boxes show after a current-data
// read, so the window only copies texts into its labels.
struct CurrentDataTexts {
    QString flow; // Label1
    QString forwardTotal; // Label2
    QString reverseTotal; // Label3
    QString workTime; // Label4
    QString runTime; // Label7
    QString pressure; // Pressure_Label
    QString state; // Label5
    QString serialNumber; // Label6
    QString hourRecords, dayRecords, monthRecords; // "Всего записей:" labels
    QString hourCount, dayCount, monthCount; // the three archive edits
    QString time; // CurTime_Label
    // The archive read buttons: a count register above 1 means records to read.
    bool hourArchiveReadable = false;
    bool dayArchiveReadable = false;
    bool monthArchiveReadable = false;
};

CurrentDataTexts MakeCurrentDataTexts(const CurrentData& data, QChar decimalPoint);

// "Состояние: нет сигнала" when bit 0x40 of the first status byte is set.
QString StateText(const CurrentData& data);
