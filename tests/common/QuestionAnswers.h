// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/MessageBox.h"

#include <QStringList>

#include <utility>

// Answers the program's yes/no questions with `answer` for the life of the
// object, and keeps the questions' texts.
class QuestionAnswers {
public:
    explicit QuestionAnswers(bool answer)
        : answer_(answer)
    {
        previous_ = SetQuestionHook([this](const ShownMessage& question) {
            asked_ << question.text;
            return answer_;
        });
    }
    ~QuestionAnswers() { SetQuestionHook(std::move(previous_)); }
    QuestionAnswers(const QuestionAnswers&) = delete;
    QuestionAnswers& operator=(const QuestionAnswers&) = delete;

    void setAnswer(bool answer) { answer_ = answer; }
    const QStringList& asked() const { return asked_; }

private:
    bool answer_;
    QStringList asked_;
    QuestionHook previous_;
};
