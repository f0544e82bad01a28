// The two records a transcript keeps of a card once it is gone: the answers sent ("Answer sent") and
// a question withdrawn ("No longer needed").
#pragma once

#include "model/team_question_records.h"

#include <QWidget>

namespace kelm {

// The answers as sent. A secret question's answer is never shown again: it reads as dots.
class TeamAnsweredQuestionView : public QWidget {
    Q_OBJECT
public:
    explicit TeamAnsweredQuestionView(const TeamStoredQuestions &saved, QWidget *parent = nullptr);

    // What the record shows for one question's answer.
    static QString shownAnswer(const TeamStoredQuestions &saved, const TeamQuestion &question);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Draws nothing without a withdrawal.
class TeamQuestionWithdrawalView : public QWidget {
    Q_OBJECT
public:
    explicit TeamQuestionWithdrawalView(const TeamStoredQuestions &saved, QWidget *parent = nullptr);
};

} // namespace kelm
