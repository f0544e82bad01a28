// The message of a failed action, shown beside the control that caused it and announced as it shows.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace kelm {

namespace ui {
class AnnouncedLabel;
}

class InlineError : public QWidget {
    Q_OBJECT
public:
    explicit InlineError(QWidget *parent = nullptr);

    // Absent hides the view so that it takes no room; an empty text shows the symbol alone.
    void setText(const std::optional<QString> &text);
    std::optional<QString> text() const { return m_text; }

    // Every wrapped line at the width it has, for layouts that do not ask for a height for that width.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    std::optional<QString> m_text;
    QLabel *m_symbol;
    ui::AnnouncedLabel *m_label;
};

} // namespace kelm
