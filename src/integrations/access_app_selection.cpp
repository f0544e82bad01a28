/*
 * Keeps one program path and shows it as a two-line caption beside a button. The path comes in
 * through setPath(), either from the owner of the row or from the file dialog that choose() opens,
 * and goes out as pathChanged(). choose() returns before a file is picked, so work that depends on
 * the result belongs in its callback.
 */
#include "integrations/access_app_selection.h"

#include "ui/text/ui_style.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace kelm {

AccessAppSelection::AccessAppSelection(QWidget *parent)
    : QWidget(parent)
    , m_label(ui::styledLabel(QString(), ui::TextStyle::Caption, this))
    , m_choose(new QPushButton(QStringLiteral("Choose Access\u2026"), this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label->setWordWrap(true);
    m_label->setMaximumHeight(m_label->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(m_label, 1);
    row->addWidget(m_choose);
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
}

void AccessAppSelection::setPath(const QString &path) {
    // The label test lets the first call through even with an empty path: m_path starts empty too,
    // and the "not found" text would otherwise not appear.
    if (path == m_path && !m_label->text().isEmpty())
        return;
    m_path = path;
    m_label->setText(path.isEmpty() ? QStringLiteral("Access was not found on this computer.") : path);
    m_label->setToolTip(path);
    emit pathChanged(path);
}

void AccessAppSelection::choose(std::function<void()> chosen) {
    auto *dialog =
        new QFileDialog(window(), QStringLiteral("Choose the official Corvanta Access application."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setFilter(QDir::Files | QDir::Executable | QDir::AllDirs | QDir::NoDotAndDotDot);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    const QPointer<AccessAppSelection> self(this);
    connect(dialog, &QFileDialog::fileSelected, this,
            [self, chosen = std::move(chosen)](const QString &file) {
                if (!self || file.isEmpty())
                    return;
                // Stored before the callback runs, so the callback already reads the new path().
                self->setPath(file);
                if (chosen)
                    chosen();
            });
    dialog->open();
}

} // namespace kelm
