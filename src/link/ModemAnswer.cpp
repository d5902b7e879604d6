// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModemAnswer.h"

namespace {

struct AnswerRule {
    const char* word;
    bool connected;
};

// Tested in this order, every one of them: the last word found decides.
constexpr AnswerRule kAnswerRules[] = {
    { "CONNECT", true },
    { "NO CARRIER", false },
    { "ERROR", false },
    { "NO DIALTONE", false },
    { "BUSY", false },
    { "OK", false },
};

} // namespace

ModemVerdict JudgeModemAnswer(QByteArrayView answer)
{
    ModemVerdict verdict;
    for (const AnswerRule& rule : kAnswerRules) {
        if (!answer.contains(QByteArrayView(rule.word))) continue;
        verdict.recognised = true;
        verdict.connected = rule.connected;
    }
    return verdict;
}

bool ModemAnsweredOk(QByteArrayView answer)
{
    return answer.contains(QByteArrayView("OK"));
}
